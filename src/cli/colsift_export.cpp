/*
 * Prints a format as a schema and an account of its inference, either straight from a saved format
 * file or around a normal run. The option setters only record the request in RunOptions;
 * run_schema_of_form and export_hooks act on it later, and both print through print_schema. Of the
 * two hooks, before has to run ahead of inference so that notes are collected, and after has to
 * follow it, since it detaches the global pointer and reads what was gathered.
 */
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "colsift.h"
#include "datasource.h"
#include "format.h"
#include "inferencenotes.h"
#include "readtokens.h"
#include "schemaexport.h"

namespace {

// Also false for a format without columns, so an empty format never claims a header.
bool names_every_column(Format& form) {
    for (FormatSpec* spec = form.nth(0); spec; spec = spec->next) {
        if (!spec->name) {
            return false;
        }
    }
    return form.nth(0) != nullptr;
}

}  // namespace

bool set_schema(RunOptions& options, const char* kind) {
    if (strcmp(kind, "json") != 0 && strcmp(kind, "sql") != 0) {
        return false;
    }
    options.schema = kind;
    return true;
}

bool set_from_form(RunOptions& options, const char* formatfile) {
    options.from_form = formatfile;
    return true;
}

bool set_explain(RunOptions& options, const char*) {
    return options.explain = true;
}

// Copies the token reader's settings as they stand at the call, so the options must have been
// applied by then.
SchemaDialect reader_dialect(bool header) {
    SchemaDialect dialect;
    dialect.separator = get_readtoken_separator_char();
    dialect.quote = get_readtoken_quote_delim();
    dialect.unknown_tag = get_readtoken_unknown_tag();
    dialect.header = header;
    return dialect;
}

void print_schema(Format& form, const std::string& kind, const std::string& name,
                  const std::string& datafile, bool header) {
    // Only JSON carries the dialect and the data file name. Everything but "sql" comes out as
    // JSON, so set_schema is what keeps other words out.
    std::string text = kind == "sql" ? schema_sql(form, name)
                                     : schema_json(form, reader_dialect(header), name, datafile);
    fputs(text.c_str(), stdout);
}

int run_schema_of_form(const RunOptions& options) {
    const char* path = options.from_form.c_str();
    Format form;
    struct stat info;
    // A device or a pipe could be read without end.
    int got = stat(path, &info) == 0 && S_ISREG(info.st_mode) ? form.read(path) : 0;
    // A path that is no regular file was given 0 above and is reported like one that cannot be
    // opened.
    if (got == 0) {
        printf("Error: Failed to open format file \"%s\"\n", path);
        return 1;
    }
    if (got < 0) {
        printf("Error: Failed to read format file \"%s\"\n", path);
        return 1;
    }
    // One decided column is enough; a format with none, or with no columns, is refused.
    bool decided = false;
    for (FormatSpec* spec = form.nth(0); spec; spec = spec->next) {
        decided = decided || spec->type() != FORMATSPEC_UNKNOWN;
    }
    if (!decided) {
        printf("Error: malformed format file \"%s\"\n", path);
        return 1;
    }
    print_schema(form, options.schema, schema_table_name(options.from_form), "",
                 names_every_column(form));
    // Buffered output may fail only when flushed, so the exit status waits for the flush and also
    // looks for an earlier write error.
    return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
}

RunHooks export_hooks(const RunOptions& options, const std::string& datafile,
                      const std::string& formatfile) {
    RunHooks hooks;
    if (options.schema.empty() && !options.explain) {
        return hooks;
    }
    // The hooks run after this function has returned, so they hold copies and never refer to its
    // arguments.
    std::string kind = options.schema;
    bool explain = options.explain;
    bool piped = is_stdin_path(datafile.c_str());
    std::string name = schema_table_name(piped ? formatfile : datafile);
    std::string path = piped ? "" : datafile;
    // The notes live as long as the hooks; inference sees them only during the run.
    auto notes = std::make_shared<InferenceNotes>();
    auto refining = std::make_shared<bool>(false);
    hooks.before = [notes, refining](Format& form) {
        *refining = form.length() >= 0;
        global_inference_notes = notes.get();
    };
    hooks.after = [kind, explain, name, path, notes, refining](Format& form, bool written) {
        global_inference_notes = nullptr;
        if (explain) {
            for (const std::string& line : explanation_lines(form, *notes, *refining)) {
                fprintf(stderr, "%s\n", line.c_str());
            }
        }
        // The explanation above comes out even when no format file was written; the schema does
        // not.
        if (written && !kind.empty()) {
            print_schema(form, kind, name, path,
                         notes->first_line.header);
        }
    };
    return hooks;
}
