#include "format.h"
#include "growable.h"

#include <sys/stat.h>

#include <cstring>

#include "formatdispatch.h"
#include "formatlist.h"

static void destroy_columns(FormatSpec* spec) {
    while (spec) {
        FormatSpec* next = spec->next;
        delete spec;
        spec = next;
    }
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
    Stream f(fopen(path, "r"));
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
        TokenList record(readtokens(f.get()));
        if (record && record->token[0] != '\0') {
            FormatSpec* spec = format_create(record.get());
            spec->init(record.get());
            *tail = spec;
            tail = &spec->next;
            len++;
            in_section = true;
            continue;
        }
        record.reset();
        if (in_section) {
            newsection();
            in_section = false;
        }
        // A read error ends the file as its end does; the reader would only
        // give empty records from then on.
        if (feof(f.get()) || ferror(f.get())) {
            break;
        }
    }
    // A read error part-way leaves only part of the file read: the caller
    // must not take the list for the whole file (and save over it).
    int failed = ferror(f.get());
    f.reset();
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
