/*
 * Infers the format of a data file and saves it, building on an existing format file if there is
 * one. main has parse_command_line strip the reader options and settle the two file names, then
 * run_colsift loads, infers and saves. The options go straight into the token reader's global
 * settings, so they are handled before any data is read. Defining COLSIFT_NO_MAIN leaves out main,
 * so the other functions can be linked into a program with its own.
 */
#include "colsift.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "format.h"
#include "readtokens.h"

const char colsift_usage[] =
    "Usage: colsift [-s separator][-q quotechar][-u unknowntag] <datafile> [<formatfile>]\n";

namespace {

// Removes argv[i] and argv[i + 1], the terminating null pointer moving along.
void remove_option(int& argc, char** argv, int i) {
    // With argc 5 and i 1, entries 3, 4 and the null pointer at 5 move to 1, 2 and 3, and argc
    // becomes 3.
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

}  // namespace

int handle_readtoken_flags(int& argc, char** argv) {
    int ok = 1;
    int i = 1;
    // A removal slides the next argument into place i, so i advances only past what is kept. A bad
    // option stays in argv and the scan goes on, still applying later good ones.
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
    // A name that is only an ending is kept whole: a.csv gives a.form, but .csv gives .csv.form.
    // Other endings stay as well, so a.tsv gives a.tsv.form.
    if (dot != std::string::npos && dot >= 1) {
        std::string ending = datafile.substr(dot);
        if (ending == ".data" || ending == ".txt" || ending == ".csv") {
            return datafile.substr(0, dot) + ".form";
        }
    }
    return datafile + ".form";
}

int parse_command_line(int& argc, char** argv, std::string& datafile, std::string& formatfile) {
    int ok = handle_readtoken_flags(argc, argv);
    // Counted after the options are gone: the program name plus one or two files.
    if (!ok || argc < 2 || argc > 3) {
        return 0;
    }
    datafile = argv[1];
    formatfile = argc == 3 ? argv[2] : derived_format_name(datafile);
    return 1;
}

int run_colsift(const char* datafile, const char* formatfile) {
    Format form;
    // An absent format file is no error; inference then starts from nothing. One that was read but
    // decides no column stops the run before it could be overwritten.
    if (is_regular_file(formatfile) && form.read(formatfile) && !has_decided_column(form)) {
        return report("Error: malformed format file \"%s\"\n", formatfile);
    }
    int inferred = form.construct(datafile);
    if (inferred == 0) {
        return report("Error: Failed to open data file \"%s\"\n", datafile);
    }
    if (inferred < 0) {
        return report("Error: Failed to read data file \"%s\"\n", datafile);
    }
    // Reached only after inference succeeded, so unreadable data leaves an earlier format file
    // untouched.
    if (!form.save(formatfile)) {
        return report("Error: Failed to write format file \"%s\"\n", formatfile);
    }
    return 0;
}

#ifndef COLSIFT_NO_MAIN
int main(int argc, char** argv) {
    std::string datafile;
    std::string formatfile;
    if (!parse_command_line(argc, argv, datafile, formatfile)) {
        fputs(colsift_usage, stdout);
        return COLSIFT_EXIT_USAGE;
    }
    return run_colsift(datafile.c_str(), formatfile.c_str());
}
#endif
