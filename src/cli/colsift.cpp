#include "colsift.h"

#include <sys/stat.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "datasource.h"
#include "format.h"
#include "inferflags.h"
#include "readtokens.h"
#include "sniff.h"

#ifndef COLSIFT_VERSION
#define COLSIFT_VERSION "unknown"
#endif

#define COLSIFT_USAGE_LINE \
    "Usage: colsift [-s separator][-q quotechar][-u unknowntag] <datafile> [<formatfile>]\n"

const char colsift_usage[] = COLSIFT_USAGE_LINE;

namespace {

bool set_quiet(RunOptions& options, const char*) {
    return options.quiet = true;
}

bool set_fresh(RunOptions& options, const char*) {
    return options.fresh = true;
}

bool set_detect(RunOptions& options, const char*) {
    return options.detect = true;
}

}  // namespace

// One row per option, in the order of the help. The rows without `apply` are
// handled elsewhere: -s, -q and -u by handle_readtoken_flags, --check, --merge
// and --into by run_contract_option, --help and --version by
// handle_info_option.
const CommandOption colsift_options[] = {
    {"-s", "separator", "field separator of the data file, one character (default TAB)", nullptr},
    {"-q", "quotechar", "quote character of the data file, one character (default none)", nullptr},
    {"-u", "unknowntag", "one more text that counts as a missing value", nullptr},
    {"--detect", nullptr,
     "choose separator and quote from the first 64 KB of the data (-s, -q win)", set_detect},
    {"--fresh", nullptr, "infer from the data alone, ignoring an existing format file", set_fresh},
    {"--quiet", nullptr, "print no warnings about the data and the format file", set_quiet},
    {"--schema", "json|sql",
     "after the run, print a JSON Table Schema or an SQL CREATE TABLE of the result", set_schema},
    {"--from-form", "formatfile", "with --schema and no data file: export that format file alone",
     set_from_form},
    {"--explain", nullptr, "after the run, say on standard error why each column got its kind",
     set_explain},
    {"-j", "threads", "threads that read the data file (default: every processor)",
     set_reader_count<int, set_readtoken_threads>},
    {"--chunk-size", "bytes", "smallest piece of the data file one thread reads (default 2 MiB)",
     set_reader_count<long, set_readtoken_chunk_size>},
    {"--exact", nullptr, "decide undecided columns once, from all their values", apply_exact},
    {"--header", nullptr, "the first line holds the column names", apply_header},
    {"--no-header", nullptr, "the first line is data", apply_no_header},
    {"--missing", "text", "one more missing-value text; may be repeated", apply_missing},
    {"--trim", nullptr, "blanks around numbers and dates are not part of them", apply_trim},
    {"--more-forms", nullptr, "also ISO date-times with T, %Y/%m/%d and day-first dates",
     apply_more_forms},
    {"--max-symbols", "n", "symbol columns of more than n distinct texts are ignored",
     apply_max_symbols},
    {"--check", nullptr, "check the data file against the format file, change nothing", nullptr},
    {"--merge", "out", "merge the format files named into the format file out", nullptr},
    {"--into", "form", "refine the format file form by each data file named, in turn", nullptr},
    {"--help", nullptr, "print this help and exit", nullptr},
    {"--version", nullptr, "print the version and exit", nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

namespace {

std::string help_text() {
    std::vector<std::string> heads;
    size_t width = 13;
    for (const CommandOption* o = colsift_options; o->name; o++) {
        heads.push_back(std::string(o->name) + (o->value ? std::string(" ") + o->value : ""));
        width = std::max(width, heads.back().size());
    }
    std::string text = COLSIFT_USAGE_LINE;
    for (size_t k = 0; k < heads.size(); k++) {
        heads[k].resize(width + 2, ' ');
        text += "  " + heads[k] + colsift_options[k].help + "\n";
    }
    return text;
}

}  // namespace

const std::string colsift_help = help_text();

namespace {

// Removes argv[i] and argv[i + 1], the terminating null pointer moving along.
void remove_option(int& argc, char** argv, int i) {
    for (int k = i; k + 2 <= argc; k++) {
        argv[k] = argv[k + 2];
    }
    argc -= 2;
}

bool is_single_character(const char* s) {
    return s[0] != '\0' && s[1] == '\0';
}

// Only a regular file can hold column lines; a device or a pipe might be read
// without end (/dev/full gives NUL bytes for ever).
bool is_regular_file(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

bool has_decided_column(Format& form) {
    for (FormatSpec* spec = form.nth(0); spec; spec = spec->next) {
        if (spec->type() != FORMATSPEC_UNKNOWN) {
            return true;
        }
    }
    return false;
}

int report(const char* message, const char* file) {
    printf(message, file);
    return 1;
}

int construct_with_progress(Format& form, const char* datafile) {
    return run_with_progress(datafile, [&]() { return form.construct(datafile); });
}

}  // namespace

int handle_info_option(int argc, char** argv, FILE* out) {
    if (argc != 2) {
        return -1;
    }
    if (strcmp(argv[1], "--help") == 0) {
        fputs(colsift_help.c_str(), out);
    } else if (strcmp(argv[1], "--version") == 0) {
        fputs("colsift " COLSIFT_VERSION "\n", out);
    } else {
        return -1;
    }
    return fflush(out) == 0 && !ferror(out) ? 0 : 1;
}

int handle_readtoken_flags(int& argc, char** argv) {
    int ok = 1;
    int i = 1;
    while (i < argc) {
        const char* arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool is_char_option = strcmp(arg, "-s") == 0 || strcmp(arg, "-q") == 0;
        if (is_char_option && value && is_single_character(value)) {
            if (arg[1] == 's') {
                set_readtoken_separator_char(value[0]);
            } else {
                set_readtoken_quote_delim(value[0]);
            }
            remove_option(argc, argv, i);
        } else if (strcmp(arg, "-u") == 0 && value) {
            set_readtoken_unknown_tag(value);
            remove_option(argc, argv, i);
        } else {
            if (is_char_option || strcmp(arg, "-u") == 0) {
                ok = 0;
            }
            i++;
        }
    }
    return ok;
}

std::string derived_format_name(const std::string& datafile) {
    size_t dot = datafile.rfind('.');
    if (dot != std::string::npos && dot >= 1) {
        std::string ending = datafile.substr(dot);
        if (ending == ".data" || ending == ".txt" || ending == ".csv") {
            return datafile.substr(0, dot) + ".form";
        }
    }
    return datafile + ".form";
}

namespace {

const CommandOption* find_option(const char* name) {
    for (const CommandOption* o = colsift_options; o->name; o++) {
        if (strcmp(o->name, name) == 0) {
            return o;
        }
    }
    return nullptr;
}

// Whether the one-character option `name` is applied among `args`, where
// handle_readtoken_flags would apply it.
bool char_option_applied(const std::vector<char*>& args, const char* name) {
    bool applied = false;
    for (size_t k = 1; k + 1 < args.size(); k++) {
        bool is_char_option = strcmp(args[k], "-s") == 0 || strcmp(args[k], "-q") == 0;
        if (is_char_option && is_single_character(args[k + 1])) {
            applied = applied || strcmp(args[k], name) == 0;
            k++;
        } else if (strcmp(args[k], "-u") == 0) {
            k++;
        }
    }
    return applied;
}

// Applies the options of the table that have `apply` to `options` and
// removes them from `args` (after the program name); --help and --version
// stay, as file names. Gives false at an unknown argument that begins with
// "--" or an option without a fitting value, its text in `note`.
bool apply_table_options(std::vector<char*>& args, RunOptions& options, std::string& note) {
    for (size_t k = 1; k < args.size();) {
        const char* arg = args[k];
        const CommandOption* option = find_option(arg);
        if (option ? !option->apply : strncmp(arg, "--", 2) != 0) {
            k++;
            continue;
        }
        size_t used = option && option->value ? 2 : 1;
        const char* value = used == 2 && k + 1 < args.size() ? args[k + 1] : nullptr;
        if (!option || (used == 2 && !value) || !option->apply(options, value)) {
            note = !option ? std::string("Unknown option: ") + arg + "\n"
                           : std::string("Option ") + arg + " needs a fitting value\n";
            return false;
        }
        args.erase(args.begin() + static_cast<long>(k), args.begin() + static_cast<long>(k + used));
    }
    return true;
}

}  // namespace

int apply_command_options(int& argc, char** argv, RunOptions& options, std::string& note) {
    // Whatever follows "--" is a file name. The options before it are applied
    // as always; the value of -u is never taken for the end mark.
    std::vector<char*> front(argv, argv + argc);
    std::vector<char*> back;
    for (size_t k = 1; k < front.size(); k++) {
        if (strcmp(front[k], "-u") == 0) {
            k++;
        } else if (strcmp(front[k], "--") == 0) {
            back.assign(front.begin() + static_cast<long>(k) + 1, front.end());
            front.resize(k);
            break;
        }
    }
    options.separator_given = char_option_applied(front, "-s");
    options.quote_given = char_option_applied(front, "-q");
    int front_count = static_cast<int>(front.size());
    front.push_back(nullptr);
    int ok = handle_readtoken_flags(front_count, front.data());
    front.resize(static_cast<size_t>(front_count));
    ok = ok && apply_table_options(front, options, note);
    front.insert(front.end(), back.begin(), back.end());
    argc = static_cast<int>(front.size());
    std::copy(front.begin(), front.end(), argv);
    argv[argc] = nullptr;
    return ok;
}

int parse_command_line(int& argc, char** argv, std::string& datafile, std::string& formatfile,
                       RunOptions& options, std::string& note) {
    int ok = apply_command_options(argc, argv, options, note);
    if (ok && !options.from_form.empty()) {
        // A format file alone can only be exported.
        bool alone = argc == 1 && !options.schema.empty() && !options.explain;
        note = alone ? "" : "--from-form needs --schema, and takes no data file and no --explain\n";
        return alone ? 1 : 0;
    }
    if (!ok || argc < 2 || argc > 3) {
        return 0;
    }
    if (argc == 2 && is_stdin_path(argv[1])) {
        note = "Standard input (-) as the data file needs a format-file name\n";
        return 0;
    }
    datafile = argv[1];
    formatfile = argc == 3 ? argv[2] : derived_format_name(datafile);
    return 1;
}

int parse_command_line(int& argc, char** argv, std::string& datafile, std::string& formatfile) {
    RunOptions options;
    std::string note;
    return parse_command_line(argc, argv, datafile, formatfile, options, note);
}

namespace {

// Sets the library's quiet switch for as long as it lives.
class QuietRun {
  public:
    explicit QuietRun(bool quiet) : before(global_format_quiet) {
        if (quiet) {
            global_format_quiet = 1;
        }
    }
    ~QuietRun() { global_format_quiet = before; }
    QuietRun(const QuietRun&) = delete;
    QuietRun& operator=(const QuietRun&) = delete;

  private:
    int before;
};

}  // namespace

int run_colsift(const char* datafile, const char* formatfile) {
    return run_colsift(datafile, formatfile, RunOptions());
}

int run_colsift(const char* datafile, const char* formatfile, const RunOptions& options) {
    QuietRun quiet(options.quiet);
    if (options.detect) {
        detect_dialect(datafile, options.separator_given, options.quote_given, !options.quiet);
    }
    // Notes for a person at a terminal; scripted runs see only the warnings.
    bool terminal = isatty(2) && !options.quiet;
    bool hint_wanted = terminal && !options.separator_given && !options.detect;
    Format form;
    int got = !options.fresh && is_regular_file(formatfile) ? form.read(formatfile) : 0;
    // Only part of the format file was read: saving would lose the rest.
    if (got < 0) {
        return report("Error: Failed to read format file \"%s\"\n", formatfile);
    }
    if (got == 1 && !has_decided_column(form)) {
        return report("Error: malformed format file \"%s\"\n", formatfile);
    }
    // Inference from nothing keeps the data's start too: it tells why, should
    // the data give no column.
    std::string head;
    if ((hint_wanted || (terminal && got == 1) || got != 1) &&
        data_source_head(datafile, SNIFF_HEAD_BYTES, head) && got == 1) {
        int fields = first_record_fields(head);
        if (fields > 0 && fields != form.length()) {
            fprintf(stderr,
                    "colsift: the format file has %d column%s, the data's first record %d "
                    "field%s\n",
                    form.length(), form.length() == 1 ? "" : "s", fields, fields == 1 ? "" : "s");
        }
    }
    RunHooks hooks = export_hooks(options, datafile, formatfile);
    if (hooks.before) {
        hooks.before(form);
    }
    int inferred = construct_with_progress(form, datafile);
    Dialect split;
    if (inferred > 0 && hint_wanted && form.length() == 1 &&
        sniff_dialect(head, 0, get_readtoken_quote_delim(), split)) {
        fprintf(stderr, "colsift: %s\n", separator_hint(split).c_str());
    }
    if (inferred == 0) {
        return report("Error: Failed to open data file \"%s\"\n", datafile);
    }
    if (inferred < 0) {
        return report("Error: Failed to read data file \"%s\"\n", datafile);
    }
    // The next run would refuse a format file without a decided column, so
    // none is written: a run from nothing that decided no column fails here.
    if (!has_decided_column(form)) {
        if (hooks.after) {
            hooks.after(form, false);  // --explain still says why
        }
        return report_no_decided_column(datafile, form.length(), head);
    }
    if (!form.save(formatfile)) {
        return report("Error: Failed to write format file \"%s\"\n", formatfile);
    }
    if (hooks.after) {
        hooks.after(form, true);
    }
    return 0;
}

#ifndef COLSIFT_NO_MAIN
int main(int argc, char** argv) {
    int status = handle_info_option(argc, argv, stdout);
    if (status >= 0) {
        return status;
    }
    set_readtoken_threads(static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN))));
#ifdef __GLIBC__
    // Large blocks come from the system and go back to it when freed: left
    // to adjust itself, the C library keeps freed blocks of up to 32 MB in
    // its heaps, and the pieces and tables a run lets go stay resident.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    status = run_contract_option(argc, argv);
    if (status >= 0) {
        return status;
    }
    std::string datafile;
    std::string formatfile;
    RunOptions options;
    std::string note;
    if (!parse_command_line(argc, argv, datafile, formatfile, options, note)) {
        fputs(colsift_usage, stdout);
        fputs(note.c_str(), stdout);
        return COLSIFT_EXIT_USAGE;
    }
    if (!options.from_form.empty()) {
        return run_schema_of_form(options);
    }
    return run_colsift(datafile.c_str(), formatfile.c_str(), options);
}
#endif
