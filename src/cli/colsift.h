#ifndef COLSIFT_COLSIFT_H
#define COLSIFT_COLSIFT_H

#include <cstdio>
#include <functional>
#include <string>

#include "readtokens.h"
#include <vector>

#include "format.h"

struct SchemaDialect;

// Printed on standard output whenever the command line cannot be used.
extern const char colsift_usage[];

// What the options beyond -s, -q and -u ask of a run.
struct RunOptions {
    bool quiet = false;   // --quiet: global_format_quiet for the run
    bool fresh = false;   // --fresh: an existing format file is not read
    bool detect = false;  // --detect: separator and quote from the data
    bool separator_given = false;  // -s was applied
    bool quote_given = false;      // -q was applied
    std::string schema;     // --schema: "json" or "sql" after the run; empty: none
    std::string from_form;  // --from-form: export this format file alone, without a data file
    bool explain = false;   // --explain: say on standard error why each column got its kind
};

// One option of the command line. An option with `apply` is applied by
// parse_command_line: given the next argument when it has a `value`, it
// records itself in the run options, or gives false to refuse the value.
struct CommandOption {
    const char* name;   // "--quiet"
    const char* value;  // the name of its value in the help, or null
    const char* help;
    bool (*apply)(RunOptions& options, const char* value);
};

// The appliers of -j and --chunk-size: a count of 1 or more, given to the
// reader's thread or piece-size setting.
template <class Count, void (*set)(Count)>
bool set_reader_count(RunOptions&, const char* value) {
    int n = 0;
    bool ok = is_posint(value) && get_int32(value, n) && n > 0;
    set(static_cast<Count>(n));
    return ok;
}

// Every option, in the order of the help, ended by a row of nulls.
extern const CommandOption colsift_options[];

// Printed by --help: the usage line and one line per option.
extern const std::string colsift_help;

// Exit status of a command line that cannot be used.
const int COLSIFT_EXIT_USAGE = 2;

// Applies the options -s, -q and -u to the token reader and removes each
// applied option with its value from argv (argc drops by two each time).
// Returns 1 when every option had an acceptable value, else 0; a refused
// option stays in argv. The -u setting points into argv itself.
int handle_readtoken_flags(int& argc, char** argv);

// The format file that belongs to a data file: a final ".data", ".txt" or
// ".csv" becomes ".form", any other name gets ".form" appended.
std::string derived_format_name(const std::string& datafile);

// Applies every option (those of handle_readtoken_flags and those of the
// table with `apply`) and removes it from argv, which keeps the program name
// and the file names in order, those after "--" included. Returns 0 at a
// refused option or an unknown one that begins with "--", with `note` saying
// which.
int apply_command_options(int& argc, char** argv, RunOptions& options, std::string& note);

// Applies the options and picks out the file names; the format file's name is
// derived when none is given. Returns 0 when the command line is bad, with a
// line for after the usage text in `note` when the usage text alone would not
// tell why. After "--" every argument is a file name; before it an argument
// that begins with "--" must be an option (--help and --version beside other
// arguments are file names). "-" as the data file is standard input, and then
// the format file must be named.
int parse_command_line(int& argc, char** argv, std::string& datafile, std::string& formatfile,
                       RunOptions& options, std::string& note);
int parse_command_line(int& argc, char** argv, std::string& datafile, std::string& formatfile);

// A command line of exactly one argument, "--help" or "--version", prints the
// help or "colsift VERSION" to `out` and gives the exit status (1 when the
// text could not be written). Any other command line gives -1: a file named
// --help is still reached as ./--help or beside other arguments.
int handle_info_option(int argc, char** argv, FILE* out);

// Data files larger than this show a progress line while standard error is a
// terminal.
const long COLSIFT_PROGRESS_MIN_SIZE = 64L * 1024 * 1024;

// The progress line after `done` of `total` bytes in `seconds`: per cent read,
// and once a rate can be told, MB/s and the time left.
std::string progress_text(long done, long total, double seconds);

// Reports, on standard output, that inference from the data file decided no
// column: none at all (`columns` 0, told why from the data's start `head`),
// or only undecided ones. Gives the exit status 1.
int report_no_decided_column(const char* datafile, int columns, const std::string& head);

// Runs `work` over the data file with the progress line shown meanwhile, as
// a run's inference shows it; gives what `work` gives.
int run_with_progress(const char* datafile, const std::function<int()>& work);

// The runs that hold data to a format file or combine format files:
//   colsift --check [options] DATAFILE [FORMATFILE]
//   colsift --merge OUT IN...
//   colsift --into FORMATFILE [options] DATAFILE...
// The option may stand anywhere before a "--". Gives -1 when the
// command line names none of them, else the exit status of the run (the
// usage text and errors on standard output, as for a normal run).
int run_contract_option(int argc, char** argv);

// Reads the format file if there is one, infers the columns from the data
// file and writes the format file. Returns the exit status; error messages go
// to standard output.
int run_colsift(const char* datafile, const char* formatfile);
int run_colsift(const char* datafile, const char* formatfile, const RunOptions& options);

// The `apply` of --schema (refusing any value but "json" and "sql"),
// --from-form and --explain in the option table.
bool set_schema(RunOptions& options, const char* kind);
bool set_from_form(RunOptions& options, const char* formatfile);
bool set_explain(RunOptions& options, const char*);

// Hooks of a run: `before` just before the data file is read, `after` once
// the format file has been written (`written` true), or once the run has
// found no column it could decide and writes none (`written` false).
struct RunHooks {
    std::function<void(Format&)> before;
    std::function<void(Format&, bool written)> after;
};

class InferenceNotes;

// The lines of --explain for a run's format and notes: the first line's
// header decision, then one line per column. `refining` tells that the run
// started from a format file.
std::vector<std::string> explanation_lines(Format& form, const InferenceNotes& notes, bool refining);

// The hooks that carry out --schema and --explain around a run on `datafile`
// and `formatfile`; empty ones without those options. The exports are named
// after the data file, or after the format file when the data comes from
// standard input.
RunHooks export_hooks(const RunOptions& options, const std::string& datafile,
                      const std::string& formatfile);

// The dialect the token reader is set to, for the JSON export.
SchemaDialect reader_dialect(bool header);

// Prints the "json" or "sql" export of `form` on standard output: `name`
// names the table or resource, `datafile` (when not empty) is its path.
void print_schema(Format& form, const std::string& kind, const std::string& name,
                  const std::string& datafile, bool header);

// Reads the format file of --from-form and prints its export. Returns the
// exit status; errors go to standard output as the run's do.
int run_schema_of_form(const RunOptions& options);

#endif
