/*
 * Runs one of three jobs in place of a normal run: holding a data file to a saved format,
 * combining format files, or bringing data files into a format file. run_contract_option is the
 * way in: parse_contract_line separates the mode from the other arguments, then one of the run
 * functions does the work and turns result codes into a message and an exit status. The options
 * change settings shared with the token reader, so they are applied before any data is read.
 */
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "colsift.h"
#include "columnfit.h"
#include "datasource.h"
#include "formatcheck.h"
#include "formatinto.h"
#include "formatmerge.h"
#include "sniff.h"

namespace {

enum class Mode { none, check, merge, into };

struct ContractLine {
    Mode mode = Mode::none;
    const char* target = nullptr;  // the value of --merge or --into
    std::vector<std::string> files;
};

// The message is itself the printf format and must hold exactly one %s. Outside text goes in as
// the argument, so a percent sign in a file name is printed as it stands.
int error(const char* message, const std::string& file) {
    printf(message, file.c_str());
    return 1;
}

bool takes_value(const char* arg) {
    return strcmp(arg, "-s") == 0 || strcmp(arg, "-q") == 0 || strcmp(arg, "-u") == 0;
}

Mode mode_of(const char* arg) {
    return strcmp(arg, "--check") == 0   ? Mode::check
           : strcmp(arg, "--merge") == 0 ? Mode::merge
           : strcmp(arg, "--into") == 0  ? Mode::into
                                         : Mode::none;
}

// Takes the mode out of the arguments before "--" (a value of -s, -q or -u
// is never taken for one), then every other option as a normal run takes
// them; the rest are file names. Gives 0 for a command line that cannot be
// used, with `note` saying why when the usage text alone would not.
int parse_contract_line(int argc, char** argv, ContractLine& line, RunOptions& options,
                        std::string& note) {
    // Keeps the shape of argv, program name first, because the option parser is handed this vector
    // in place of the real one.
    std::vector<char*> rest{argv[0]};
    bool bad = false;
    bool names_only = false;
    for (int i = 1; i < argc; i++) {
        Mode mode = names_only ? Mode::none : mode_of(argv[i]);
        if (mode == Mode::none) {
            rest.push_back(argv[i]);
            names_only = names_only || strcmp(argv[i], "--") == 0;
            // The value is copied along unexamined. In "-s --check a.csv" the word --check becomes
            // the separator value, no mode is found, and the run is left to the caller.
            if (!names_only && takes_value(argv[i]) && i + 1 < argc) {
                rest.push_back(argv[++i]);
            }
            continue;
        }
        // A second mode is only noted, not returned at once: the caller needs line.mode set to
        // tell a misused mode from a line without one.
        bad = bad || line.mode != Mode::none;
        line.mode = mode;
        if (mode != Mode::check) {
            bad = bad || i + 1 >= argc;
            // The next argument is the target whatever it says, even when it looks like an option.
            line.target = i + 1 < argc ? argv[++i] : nullptr;
        }
    }
    // Leaves before any option is applied, so a line without a mode changes no settings.
    if (line.mode == Mode::none) {
        return 1;
    }
    int count = static_cast<int>(rest.size());
    rest.push_back(nullptr);
    // The options are applied before `bad` is looked at, so a note they give survives even when
    // the mode was misused too.
    if (!apply_command_options(count, rest.data(), options, note) || bad) {
        return 0;
    }
    if (options.detect || options.fresh || options.explain || !options.schema.empty() ||
        !options.from_form.empty()) {
        note = "The options --detect, --fresh, --schema, --from-form and --explain do not go with "
               "--check, --merge or --into\n";
        return 0;
    }
    // Skips the program name and stops before the null pointer at the end.
    line.files.assign(rest.begin() + 1, rest.begin() + count);
    // With a single file the format name is derived from the data file's name, which standard
    // input does not have.
    if (line.mode == Mode::check && line.files.size() == 1 &&
        is_stdin_path(line.files[0].c_str())) {
        note = "Standard input (-) as the data file needs a format-file name\n";
        return 0;
    }
    return 1;
}

bool is_regular_file(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

int run_check(const std::string& datafile, const std::string& formatfile) {
    Format form;
    int got = is_regular_file(formatfile.c_str()) ? form.read(formatfile.c_str()) : 0;
    if (got == 0) {
        return error("Error: Failed to open format file \"%s\"\n", formatfile);
    }
    if (got < 0) {
        return error("Error: Failed to read format file \"%s\"\n", formatfile);
    }
    if (!format_has_decided_column(form)) {
        return error("Error: malformed format file \"%s\"\n", formatfile);
    }
    FormatCheckResult result;
    // The return value tells only whether the data could be read; whether it fits is in `result`,
    // filled through the reference. Exit status 1 covers both, but a misfit is reported on
    // standard error and a failure on standard output.
    int checked = run_with_progress(datafile.c_str(),
                                    [&]() { return format_check(form, datafile.c_str(), result); });
    if (checked == 0) {
        return error("Error: Failed to open data file \"%s\"\n", datafile);
    }
    if (checked < 0) {
        return error("Error: Failed to read data file \"%s\"\n", datafile);
    }
    fputs(format_check_report(result).c_str(), stderr);
    return result.fits() ? 0 : 1;
}

// Inputs are folded one by one into a single format, and `out` is written only after the last has
// gone in, so a failing input leaves the output file as it was.
int run_merge(const char* out, const std::vector<std::string>& inputs) {
    MergedFormat merged;
    for (const std::string& input : inputs) {
        std::string why;
        int got = merged.merge(input.c_str(), why);
        if (got == 0) {
            return error("Error: Failed to open format file \"%s\"\n", input);
        }
        if (got == -1) {
            return error("Error: Failed to read format file \"%s\"\n", input);
        }
        // Codes other than 1, 0 and -1 come with their reason in `why`, which is printed in place
        // of a file name.
        if (got != 1) {
            return error("Error: %s\n", why);
        }
    }
    if (!merged.save(out)) {
        return error("Error: Failed to write format file \"%s\"\n", out);
    }
    return 0;
}

int run_into(const char* formatfile, const std::vector<std::string>& datafiles) {
    // Names the file at fault, a data file or the format file depending on the status.
    std::string failed;
    int status = format_into(formatfile, datafiles, failed, [](Format& form, const char* datafile) {
        return run_with_progress(datafile, [&]() { return form.construct(datafile); });
    });
    switch (status) {
        case FORMAT_INTO_DONE:
            return 0;
        case FORMAT_INTO_OPEN_DATA:
            return error("Error: Failed to open data file \"%s\"\n", failed);
        case FORMAT_INTO_READ_DATA:
            return error("Error: Failed to read data file \"%s\"\n", failed);
        case FORMAT_INTO_READ_FORMAT:
            return error("Error: Failed to read format file \"%s\"\n", failed);
        case FORMAT_INTO_MALFORMED:
            return error("Error: malformed format file \"%s\"\n", failed);
        case FORMAT_INTO_NO_COLUMNS:
        case FORMAT_INTO_UNDECIDED: {
            // The head is fetched only to word the message. The column number just separates none
            // from some, so 1 stands for any positive count.
            std::string head;
            data_source_head(failed.c_str(), SNIFF_HEAD_BYTES, head);
            int columns = status == FORMAT_INTO_NO_COLUMNS ? 0 : 1;
            return report_no_decided_column(failed.c_str(), columns, head);
        }
        // Whatever has no case above is reported as a failed write, so a new status needs a case
        // of its own.
        default:
            return error("Error: Failed to write format file \"%s\"\n", failed);
    }
}

}  // namespace

int run_contract_option(int argc, char** argv) {
    ContractLine line;
    RunOptions options;
    std::string note;
    int ok = parse_contract_line(argc, argv, line, options, note);
    if (line.mode == Mode::none) {
        return -1;
    }
    const std::vector<std::string>& files = line.files;
    if (!ok || files.empty() || (line.mode == Mode::check && files.size() > 2)) {
        fputs(colsift_usage, stdout);
        fputs(note.c_str(), stdout);
        return COLSIFT_EXIT_USAGE;
    }
    // The optional keeps the object alive to the end of the function, so when asked for it spans
    // the whole run.
    std::optional<QuietFormat> quiet;
    if (options.quiet) {
        quiet.emplace();
    }
    switch (line.mode) {
        case Mode::check:
            return run_check(files[0],
                             files.size() == 2 ? files[1] : derived_format_name(files[0]));
        case Mode::merge:
            return run_merge(line.target, files);
        default:
            return run_into(line.target, files);
    }
}
