#include "format.h"
#include "growable.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "formatdispatch.h"
#include "formattime.h"
#include "formatunknown.h"

int global_format_quiet = 0;
void (*global_format_before_warning)() = nullptr;
void (*global_format_progress)(long position) = nullptr;

void format_warning(const char* fmt, ...) {
    if (global_format_quiet) {
        return;
    }
    if (global_format_before_warning) {
        global_format_before_warning();
    }
    va_list args;
    va_start(args, fmt);
    vfprintf(stderr, fmt, args);
    va_end(args);
}

// Writes the runs between TAB, CR and LF whole: a symbol line can hold
// millions of texts.
void write_field(FILE* f, const char* text) {
    while (*text) {
        size_t run = strcspn(text, "\t\r\n");
        fwrite(text, 1, run, f);
        text += run;
        if (*text) {
            fputc(' ', f);
            text++;
        }
    }
}

char* copytext(const char* s) {
    if (!s) {
        return nullptr;
    }
    size_t n = strlen(s) + 1;
    char* t = new char[n];
    memcpy(t, s, n);
    return t;
}

FormatSpec::FormatSpec(const char* nm) : name(copytext(nm)), next(nullptr), unset(1) {}

FormatSpec::~FormatSpec() {
    delete[] name;
}

FormatSpec* FormatSpec::copy() {
    return nullptr;
}

void FormatSpec::init(TokenLink*) {}

void FormatSpec::setname(const char* nm) {
    char* fresh = copytext(nm);
    delete[] name;
    name = fresh;
}

char* FormatSpec::stripname(TokenLink*& tok) {
    if (!tok || tok->token[0] != '"') {
        return nullptr;
    }
    const char* text = tok->token + 1;
    size_t n = strlen(text);
    if (n > 0 && text[n - 1] == '"') {
        n--;
    }
    char* nm = new char[n + 1];
    memcpy(nm, text, n);
    nm[n] = '\0';
    tok = tok->next;
    return nm;
}

void FormatSpec::printname(FILE* f) {
    if (!name) {
        return;
    }
    fputc('"', f);
    write_field(f, name);
    fputs("\"\t", f);
}

void FormatSpec::add(const char*) {}

void FormatSpec::save(FILE*) {}

intfloat FormatSpec::interpret(const char*) {
    return intfloat(-1);
}

const char* FormatSpec::represent(intfloat) {
    return "?";
}

int FormatSpec::get_discr(int) {
    return -1;
}

const char* FormatSpec::get_symbol(int) {
    return nullptr;
}

void FormatSpec::usurp(FormatSpecUnknown*) {}

int FormatSpec::type() {
    return FORMATSPEC_NYI;
}

int FormatSpec::getnum() {
    return -1;
}

// The directory part of a path, with its final slash; empty for a bare name.
static std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

static std::string basename_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows a chain of symbolic links to the path that is finally written, so the
// link itself stays a link. Gives false for a loop or an unreadable link.
static bool resolve_link_target(const char* path, std::string& target) {
    target = path;
    std::vector<char> buf(4097);
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return true;
        }
        ssize_t n = readlink(target.c_str(), buf.data(), buf.size());
        if (n <= 0 || static_cast<size_t>(n) >= buf.size()) {
            return false;
        }
        std::string link(buf.data(), static_cast<size_t>(n));
        target = link[0] == '/' ? link : directory_of(target) + link;
    }
    return false;
}

static mode_t current_umask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// Flushes and closes the stream; the result stays 1 only if nothing failed.
static int finish_stream(FILE* f, int ok) {
    if (fflush(f) != 0 || ferror(f)) {
        ok = 0;
    }
    if (fclose(f) != 0) {
        ok = 0;
    }
    return ok;
}

static int write_in_place(const char* path, const std::function<int(FILE*)>& write) {
    FILE* f = fopen(path, "w");
    if (!f) {
        return 0;
    }
    return finish_stream(f, write(f) != 0);
}

// Writes a temporary file beside the target and renames it over the target.
static int write_replacing(const std::string& target, const struct stat* old,
                           const std::function<int(FILE*)>& write) {
    std::string temp = directory_of(target) + "." + basename_of(target) + ".XXXXXX";
    int fd = mkstemp(&temp[0]);
    if (fd < 0) {
        return 0;
    }
    mode_t mode = old ? old->st_mode & 07777 : 0666 & ~current_umask();
    FILE* f = fchmod(fd, mode) == 0 ? fdopen(fd, "w") : nullptr;
    if (!f) {
        close(fd);
        unlink(temp.c_str());
        return 0;
    }
    int ok = finish_stream(f, write(f) != 0);
    if (ok && rename(temp.c_str(), target.c_str()) != 0) {
        ok = 0;
    }
    if (!ok) {
        unlink(temp.c_str());
    }
    return ok;
}

int write_file_atomically(const char* path, const std::function<int(FILE*)>& write) {
    if (!path || !*path || !write) {
        return 0;
    }
    struct stat st;
    bool exists = stat(path, &st) == 0;
    if (!exists && errno != ENOENT) {
        return 0;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        return write_in_place(path, write);
    }
    // A file its owner made read-only stays protected: renaming over it would
    // bypass the permission that writing it in place respects.
    if (exists && access(path, W_OK) != 0) {
        return 0;
    }
    std::string target;
    if (!resolve_link_target(path, target)) {
        return 0;
    }
    if (!exists) {
        return write_replacing(target, nullptr, write);
    }
    // A regular file reached through a link that names no real path (such as
    // an open descriptor of a deleted file) can only be written in place.
    struct stat final_st;
    if (stat(target.c_str(), &final_st) != 0 || final_st.st_dev != st.st_dev ||
        final_st.st_ino != st.st_ino) {
        return write_in_place(path, write);
    }
    return write_replacing(target, &st, write);
}

static void destroy_columns(FormatSpec* spec) {
    while (spec) {
        FormatSpec* next = spec->next;
        delete spec;
        spec = next;
    }
}

// The link that points behind the last column: where the next column goes.
static FormatSpec** tail_link(FormatSpec** head) {
    FormatSpec** link = head;
    while (*link) {
        link = &(*link)->next;
    }
    return link;
}

static bool is_empty_record(const TokenLink* record) {
    return !record || (!record->next && record->token[0] == '\0');
}

Format::Format() : len(0), unset(1), list(nullptr), section_hints(new Growable<int>(0, 10)) {
    (*section_hints)[0] = 0;
}

Format::~Format() {
    destroy_columns(list);
    delete section_hints;
}

int Format::read(const char* path) {
    char separator = get_readtoken_separator_char();
    char quote = get_readtoken_quote_delim();
    // A character device (/dev/full, /dev/zero, a terminal) gives bytes without
    // end, so reading it would never finish: it counts as a file that cannot
    // be opened.
    struct stat st;
    if (stat(path, &st) == 0 && S_ISCHR(st.st_mode)) {
        return 0;
    }
    FILE* f = fopen(path, "r");
    if (!f) {
        return 0;
    }
    set_readtoken_separator_char('\t');
    set_readtoken_quote_delim(0);
    destroy_columns(list);
    list = nullptr;
    len = 0;
    section_hints->remove(section_hints->size());
    (*section_hints)[0] = 0;

    FormatSpec** tail = &list;
    bool in_section = false;
    for (;;) {
        TokenLink* record = readtokens(f);
        if (record && record->token[0] != '\0') {
            FormatSpec* spec = format_create(record);
            spec->init(record);
            *tail = spec;
            tail = &spec->next;
            len++;
            freetokens(record);
            in_section = true;
            continue;
        }
        freetokens(record);
        if (in_section) {
            newsection();
            in_section = false;
        }
        // A read error ends the file as its end does; the reader would only
        // give empty records from then on.
        if (feof(f) || ferror(f)) {
            break;
        }
    }
    // A read error part-way leaves only part of the file read: the caller
    // must not take the list for the whole file (and save over it).
    int failed = ferror(f);
    fclose(f);
    // One symbol line can hold millions of texts; the token buffer it grew
    // to is given back rather than kept for the data file's short lines.
    delete[] freezebuf();
    unset = 0;
    set_readtoken_separator_char(separator);
    set_readtoken_quote_delim(quote);
    return failed ? -1 : 1;
}

int Format::save(const char* path) {
    return write_file_atomically(path, [this](FILE* f) {
        int section = 0;
        int k = 0;
        for (FormatSpec* spec = list; spec; spec = spec->next, k++) {
            if (getsection(section) == k) {
                fputc('\n', f);
                section++;
            }
            spec->save(f);
        }
        return 1;
    });
}

void Format::add(FormatSpec* spec) {
    if (!spec) {
        return;
    }
    *tail_link(&list) = spec;
    len++;
    unset = 0;
}

int Format::numsections() {
    return (*section_hints)[0];
}

int Format::getsection(int i) {
    if (i < 0 || i >= numsections()) {
        return -1;
    }
    return (*section_hints)[i + 1];
}

void Format::newsection() {
    int count = numsections();
    if ((*section_hints)[count] == len) {
        return;
    }
    (*section_hints)[0] = count + 1;
    (*section_hints) << len;
}

int Format::simple_construct(const char* letters) {
    if (!letters) {
        format_warning("No format string provided.\n");
        return 0;
    }
    FormatSpec** tail = tail_link(&list);
    for (const char* p = letters; *p; p++) {
        *tail = format_create(*p);
        tail = &(*tail)->next;
        len++;
    }
    unset = 0;
    return 1;
}

FormatSpec* Format::findcolumn(const char* nm) {
    return nth(findcolumnnr(nm));
}

int Format::findcolumnnr(const char* nm) {
    if (!nm) {
        return -1;
    }
    int k = 0;
    for (FormatSpec* spec = list; spec; spec = spec->next, k++) {
        if (spec->name && strcmp(spec->name, nm) == 0) {
            return k;
        }
    }
    return -1;
}

// ---- inference of the columns from a data file ----

// Reads the next record and counts it, an empty line included. The count
// saturates: a file of more than 2^31 records must not overflow it.
static TokenLink* read_counted(FILE* f, int& line) {
    if (line < INT_MAX) {
        line++;
    }
    return readtokens(f);
}

int Format::construct(const char* path) {
    FILE* f = fopen(path, "r");
    if (!f) {
        return 0;
    }
    int line = 0;
    TokenLink* candidate = nullptr;
    char* candidate_buffer = nullptr;
    TokenLink* record = nullptr;
    if (unset) {
        candidate = read_counted(f, line);
        candidate_buffer = freezebuf();
        record = read_counted(f, line);
        internal_construct(record);
        freetokens(record);
        unset = 0;
        record = read_counted(f, line);
    } else {
        record = read_counted(f, line);
        if (record && check_header(record)) {
            freetokens(record);
            record = read_counted(f, line);
        }
    }
    // A countdown keeps the per-record cost of progress reports to one test.
    int until_progress = FORMAT_PROGRESS_RECORDS;
    while (record) {
        internal_add(record, line);
        freetokens(record);
        if (--until_progress == 0) {
            until_progress = FORMAT_PROGRESS_RECORDS;
            if (global_format_progress) {
                global_format_progress(ftell(f));
            }
        }
        record = read_counted(f, line);
    }
    internal_guess();
    // The header decision waits until every column is settled: a header line is
    // only recognisable against the finished kinds.
    if (candidate) {
        if (check_header(candidate)) {
            extract_header(candidate);
        } else {
            internal_add(candidate, 1);
        }
        freetokens(candidate);
    }
    delete[] candidate_buffer;
    // A stream that failed (a directory, an I/O error) ended early: not a success.
    int failed = ferror(f);
    fclose(f);
    return failed ? -1 : 1;
}

void Format::internal_construct(TokenLink* record) {
    if (is_empty_record(record)) {
        return;
    }
    FormatSpec** tail = tail_link(&list);
    for (TokenLink* tok = record; tok; tok = tok->next) {
        FormatSpec* spec = format_guess(tok->token, 1);
        spec->add(tok->token);
        *tail = spec;
        tail = &spec->next;
        len++;
    }
}

// Puts a decided column in the place of the undecided one that `link` points
// to, and destroys the old one. The name moves over, so a name the user wrote
// in the format file survives the decision.
static FormatSpec* replace_column(FormatSpec** link, FormatSpec* fresh) {
    FormatSpec* old = *link;
    fresh->next = old->next;
    delete[] fresh->name;
    fresh->name = old->name;
    old->name = nullptr;
    *link = fresh;
    delete old;
    return fresh;
}

// The column an undecided column becomes at this value, or null while the value
// proves nothing and the statistics (consulted past 500 values) settle nothing.
static FormatSpec* decide_column(FormatSpecUnknown* column, char* text) {
    FormatSpec* fresh = format_guess(text, 0);
    if (!fresh && !column->unset && column->nseen > 500) {
        fresh = format_guess_unknown(column);
    }
    if (fresh) {
        fresh->usurp(column);
    }
    return fresh;
}

void Format::internal_add(TokenLink* record, int line) {
    if (is_empty_record(record)) {
        return;
    }
    FormatSpec** link = &list;
    TokenLink* tok = record;
    for (; *link && tok; link = &(*link)->next, tok = tok->next) {
        FormatSpec* column = *link;
        if (column->type() == FORMATSPEC_UNKNOWN) {
            FormatSpec* fresh = decide_column(static_cast<FormatSpecUnknown*>(column), tok->token);
            if (fresh) {
                column = replace_column(link, fresh);
            }
        }
        column->add(tok->token);
    }
    if (*link) {
        format_warning("Too few values in input, on line %d\n", line);
    } else if (tok) {
        format_warning("Too many values in input, on line %d\n", line);
    }
}

void Format::internal_guess() {
    for (FormatSpec** link = &list; *link; link = &(*link)->next) {
        if ((*link)->type() != FORMATSPEC_UNKNOWN) {
            continue;
        }
        FormatSpecUnknown* column = static_cast<FormatSpecUnknown*>(*link);
        FormatSpec* fresh = format_guess_unknown(column);
        if (fresh) {
            fresh->usurp(column);
            replace_column(link, fresh);
        }
    }
}

// Whether a text fits a date/time column as data: any date/time form while the
// column's form is open, its own form once settled.
static bool fits_datetime(FormatSpecDatetime* column, const char* text) {
    if (!column->unset) {
        return check_formated_datetime(text, column->dtformbits, column->dtformspec) != 0;
    }
    int bits = 0;
    const char* form = nullptr;
    const int all_forms = DATETIME_TIME | DATETIME_DATE | DATETIME_SECONDS | DATETIME_MILLISEC;
    int found = check_datetime(text, all_forms, bits, form);
    delete[] form;
    return found != 0;
}

int Format::check_header(TokenLink* record) {
    int fits = 0;
    int misfits = 0;
    TokenLink* tok = record;
    for (FormatSpec* column = list; column && tok; column = column->next, tok = tok->next) {
        const char* text = tok->token;
        int kind = column->type();
        if (is_unknown(text) || kind == FORMATSPEC_SYMBOL) {
            continue;
        }
        bool fit = kind == FORMATSPEC_DATETIME
                       ? fits_datetime(static_cast<FormatSpecDatetime*>(column), text)
                       : is_cont(text) != 0;
        (fit ? fits : misfits)++;
    }
    return misfits > fits ? 1 : 0;
}

void Format::extract_header(TokenLink* record) {
    TokenLink* tok = record;
    FormatSpec* column = list;
    for (; column && tok; column = column->next, tok = tok->next) {
        std::string_view text = tok->token;
        if (!text.empty() && text.front() == '"') {
            text.remove_prefix(1);
            if (!text.empty() && text.back() == '"') {
                text.remove_suffix(1);
            }
        }
        column->setname(std::string(text).c_str());
    }
    if (column) {
        format_warning("Too few header names in input\n");
    } else if (tok) {
        format_warning("Too many header names in input\n");
    }
}

// ---- conversion of records to rows and back ----

int* Format::get_translation(TokenLink* header, int& count) {
    count = ::length(header);
    int* translation = new int[count];
    int k = 0;
    for (TokenLink* tok = header; tok; tok = tok->next, k++) {
        translation[k] = findcolumnnr(tok->token);
    }
    return translation;
}

void Format::insert_input(TokenLink* record, intfloat* row) {
    TokenLink* tok = record;
    FormatSpec* column = list;
    int filled = 0;
    for (; column && tok; column = column->next, tok = tok->next, filled++) {
        row[filled] = column->interpret(tok->token);
    }
    if (column) {
        format_warning("Too few values in input\n");
    } else if (tok) {
        format_warning("Too many values in input\n");
    }
    // Rows are often fresh allocations: columns a short record did not reach
    // get the missing value rather than whatever the memory held.
    for (; column; column = column->next, filled++) {
        row[filled] = intfloat(-1);
    }
}

void Format::insert_input_translated(TokenLink* record, intfloat* row, int* translation,
                                     int count) {
    for (int k = 0; k < len; k++) {
        row[k] = intfloat(-1);
    }
    // Columns are found from the one found last, so a header in column order
    // costs one step per field rather than a walk from the first column.
    FormatSpec* at = list;
    int atpos = 0;
    TokenLink* tok = record;
    int k = 0;
    for (; tok && k < count; tok = tok->next, k++) {
        int target = translation[k];
        if (target < 0 || target >= len) {
            continue;
        }
        if (target < atpos) {
            at = list;
            atpos = 0;
        }
        for (; at && atpos < target; atpos++) {
            at = at->next;
        }
        if (at) {
            row[target] = at->interpret(tok->token);
        }
    }
    if (k < count) {
        format_warning("Too few values in input\n");
    } else if (tok) {
        format_warning("Too many values in input\n");
    }
}

void Format::save_output(FILE* f, intfloat* row) {
    int k = 0;
    for (FormatSpec* column = list; column && k < len; column = column->next, k++) {
        if (k > 0) {
            fputc('\t', f);
        }
        const char* text = column->represent(row[k]);
        write_field(f, text ? text : "");
    }
    fputc('\n', f);
}

void Format::save_header(FILE* f) {
    int k = 0;
    for (FormatSpec* column = list; column; column = column->next, k++) {
        if (k > 0) {
            fputc('\t', f);
        }
        write_field(f, column->name ? column->name : "");
    }
    fputc('\n', f);
}
