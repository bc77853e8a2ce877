#include "formatcheck.h"

#include <climits>
#include <cstdio>
#include <memory>

#include "columnfit.h"
#include "datasource.h"
#include "schemaexport.h"

namespace {

struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};

// Reads the next record and counts it, an empty line included, as inference
// counts its records.
TokenLink* read_counted(FILE* f, int& line) {
    if (line < INT_MAX) {
        line++;
    }
    return readtokens(f);
}

bool is_empty_record(const TokenLink* record) {
    return !record || (!record->next && record->token[0] == '\0');
}

// A value as one field of a report line: TAB, CR and LF become spaces.
std::string one_line(const char* text) {
    std::string s(text);
    for (char& c : s) {
        if (c == '\t' || c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return s;
}

class Checker {
  public:
    Checker(Format& form, FormatCheckResult& out) : result(out) {
        int k = 0;
        for (FormatSpec* spec = form.nth(0); spec; spec = spec->next) {
            fits.emplace_back(spec);
            FormatCheckColumn column;
            column.column = ++k;
            column.named = spec->name != nullptr;
            column.name = spec->name ? spec->name : "";
            column.kind = schema_keyword(spec);
            columns.push_back(column);
        }
        result = FormatCheckResult();
        result.columns = k;
    }

    void check(TokenLink* record, int line) {
        if (is_empty_record(record)) {
            return;
        }
        result.records++;
        size_t k = 0;
        TokenLink* tok = record;
        for (; k < fits.size() && tok; k++, tok = tok->next) {
            result.values++;
            if (!fits[k].fits(tok->token)) {
                note_misfit(columns[k], line, tok->token);
            }
        }
        if (k < fits.size()) {
            note_record(result.short_records, result.first_short_line, line);
        } else if (tok) {
            note_record(result.long_records, result.first_long_line, line);
        }
    }

    void finish() {
        for (const FormatCheckColumn& column : columns) {
            if (column.misfits > 0) {
                result.misfit_columns.push_back(column);
            }
        }
    }

  private:
    FormatCheckResult& result;
    std::vector<ColumnFit> fits;
    std::vector<FormatCheckColumn> columns;

    static void note_misfit(FormatCheckColumn& column, int line, const char* text) {
        if (column.misfits++ == 0) {
            column.first_line = line;
            column.first_value = one_line(text);
        }
    }

    static void note_record(long& count, int& first_line, int line) {
        if (count++ == 0) {
            first_line = line;
        }
    }
};

std::string plural(long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

long FormatCheckResult::misfits() const {
    long total = 0;
    for (const FormatCheckColumn& column : misfit_columns) {
        total += column.misfits;
    }
    return total;
}

int format_check(Format& form, const char* datafile, FormatCheckResult& result) {
    std::unique_ptr<FILE, FileCloser> f(open_data_source(datafile));
    if (!f) {
        return 0;
    }
    Checker checker(form, result);
    int line = 0;
    TokenLink* record = read_counted(f.get(), line);
    if (record && form.check_header(record)) {
        freetokens(record);
        record = read_counted(f.get(), line);
    }
    int until_progress = FORMAT_PROGRESS_RECORDS;
    while (record) {
        checker.check(record, line);
        freetokens(record);
        if (--until_progress == 0) {
            until_progress = FORMAT_PROGRESS_RECORDS;
            if (global_format_progress) {
                global_format_progress(ftell(f.get()));
            }
        }
        record = read_counted(f.get(), line);
    }
    checker.finish();
    return ferror(f.get()) ? -1 : 1;
}

std::string format_check_report(const FormatCheckResult& result) {
    std::string report;
    for (const FormatCheckColumn& c : result.misfit_columns) {
        report += "Column " + std::to_string(c.column);
        if (c.named) {
            report += " \"" + one_line(c.name.c_str()) + "\"";
        }
        report += " (" + c.kind + "): " + plural(c.misfits, "value does", "values do") +
                  " not fit, the first on line " + std::to_string(c.first_line) + ": " +
                  c.first_value + "\n";
    }
    if (result.short_records > 0) {
        report += "Records with too few values: " + std::to_string(result.short_records) +
                  ", the first on line " + std::to_string(result.first_short_line) + "\n";
    }
    if (result.long_records > 0) {
        report += "Records with too many values: " + std::to_string(result.long_records) +
                  ", the first on line " + std::to_string(result.first_long_line) + "\n";
    }
    if (!report.empty()) {
        report += "Total: " + std::to_string(result.misfits()) + " of " +
                  std::to_string(result.values) + " values in " +
                  std::to_string(result.misfit_columns.size()) + " of " +
                  std::to_string(result.columns) + " columns do not fit, " +
                  std::to_string(result.short_records + result.long_records) + " of " +
                  std::to_string(result.records) + " records have too few or too many values\n";
    }
    return report;
}
