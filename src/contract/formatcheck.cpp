#include "formatcheck.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>

#include "blockreader.h"
#include "columnfit.h"
#include "datasource.h"
#include "parallel.h"
#include "pieces.h"
#include "schemaexport.h"

namespace {

// Records checked on this thread before the first try at the threads, which
// need every open date/time form settled.
const long first_gap = 64;

struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};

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

int later_line(long line, long records) {
    long long sum = static_cast<long long>(line) + records;
    return sum > INT_MAX ? INT_MAX : static_cast<int>(sum);
}

// What the records of a stretch of the file gave: counts and the first line
// of each finding, the lines counted from the stretch's start (from 1).
struct Findings {
    struct Misfits {
        long count = 0;
        long first_line = 0;
        std::string first_value;
    };
    std::vector<Misfits> columns;
    long records = 0;
    long values = 0;
    Misfits short_records;
    Misfits long_records;

    explicit Findings(size_t width) : columns(width) {}

    void check(std::vector<ColumnFit>& fits, const TokenLink* record, long line) {
        if (is_empty_record(record)) {
            return;
        }
        records++;
        size_t k = 0;
        const TokenLink* tok = record;
        for (; k < fits.size() && tok; k++, tok = tok->next) {
            values++;
            if (!fits[k].fits(tok->token)) {
                note(columns[k], line, tok->token);
            }
        }
        if (k < fits.size()) {
            note(short_records, line, nullptr);
        } else if (tok) {
            note(long_records, line, nullptr);
        }
    }

    // Adds the findings of the stretch that follows, `before` records on.
    void fold(const Findings& next, long before) {
        for (size_t k = 0; k < columns.size(); k++) {
            fold(columns[k], next.columns[k], before);
        }
        records += next.records;
        values += next.values;
        fold(short_records, next.short_records, before);
        fold(long_records, next.long_records, before);
    }

  private:
    static void note(Misfits& m, long line, const char* text) {
        if (m.count++ == 0) {
            m.first_line = line;
            if (text) {
                m.first_value = one_line(text);
            }
        }
    }

    static void fold(Misfits& into, const Misfits& next, long before) {
        if (next.count > 0 && into.count == 0) {
            into.first_line = later_line(before, next.first_line);
            into.first_value = next.first_value;
        }
        into.count += next.count;
    }
};

// Each thread's own tests of the columns.
struct ThreadFits : PieceWorker {
    std::vector<ColumnFit> fits;
};

struct PieceFindings : PieceState {
    explicit PieceFindings(size_t width) : found(width) {}
    Findings found;
};

class CheckJob : public PieceJob {
    const std::vector<ColumnFit>& fits;
    Findings& total;

  public:
    int line;

    CheckJob(const std::vector<ColumnFit>& f, Findings& t, int l) : fits(f), total(t), line(l) {}

    std::unique_ptr<PieceWorker> worker() const override {
        auto own = std::make_unique<ThreadFits>();
        for (const ColumnFit& fit : fits) {
            own->fits.push_back(fit.copy());
        }
        return own;
    }

    std::unique_ptr<PieceState> fresh(PieceWorker*) const override {
        return std::make_unique<PieceFindings>(fits.size());
    }

    void record(PieceState& piece, PieceWorker* worker, BlockReader& reader) const override {
        static_cast<PieceFindings&>(piece).found.check(static_cast<ThreadFits*>(worker)->fits,
                                                       reader.tokens(), piece.records);
    }

    bool take(PieceState& piece, long end) override {
        total.fold(static_cast<PieceFindings&>(piece).found, line);
        line = later_line(line, piece.records);
        if (global_format_progress) {
            global_format_progress(end);
        }
        return true;
    }
};

// Reports the progress after every so many records, at one test a record.
class ProgressCountdown {
    int left = FORMAT_PROGRESS_RECORDS;

  public:
    void after_record(long at) {
        if (--left > 0) {
            return;
        }
        left = FORMAT_PROGRESS_RECORDS;
        if (global_format_progress) {
            global_format_progress(at);
        }
    }
};

class Checker {
  public:
    explicit Checker(Format& form) : found(0) {
        for (FormatSpec* spec = form.nth(0); spec; spec = spec->next) {
            fits.emplace_back(spec);
            FormatCheckColumn column;
            column.column = static_cast<int>(fits.size());
            column.named = spec->name != nullptr;
            column.name = spec->name ? spec->name : "";
            column.kind = schema_keyword(spec);
            columns.push_back(column);
        }
        found = Findings(fits.size());
    }

    void check(const TokenLink* record, int line) { found.check(fits, record, line); }

    // How many threads can check the rest, each asking its own copies of
    // the tests, which must answer alike; fewer than two: none.
    int threads_for_rest(int threads) const {
        long symbols = 0;
        for (const ColumnFit& fit : fits) {
            if (!fit.settled()) {
                return 0;
            }
            if (fit.spec()->type() == FORMATSPEC_SYMBOL) {
                symbols += fit.spec()->getnum();
            }
        }
        // Every thread copies the symbol tables: no more threads than their
        // copies fit in.
        long fitting = copied_symbols_limit / std::max(symbols, 1L);
        return static_cast<int>(std::min(static_cast<long>(threads), fitting));
    }

    ParallelOutcome check_pieces(int fd, long start, int line, const ParallelSettings& settings) {
        // The tests' warnings are silenced before the threads start, so
        // that no thread writes the setting.
        QuietFormat quiet;
        CheckJob job(fits, found, line);
        PiecesOutcome outcome = read_pieces(fd, start, settings, job);
        return {outcome.end, job.line, outcome.finished};
    }

    void finish(FormatCheckResult& result) const {
        result = FormatCheckResult();
        result.columns = static_cast<int>(fits.size());
        result.records = found.records;
        result.values = found.values;
        for (size_t k = 0; k < columns.size(); k++) {
            if (found.columns[k].count > 0) {
                FormatCheckColumn column = columns[k];
                column.misfits = found.columns[k].count;
                column.first_line = static_cast<int>(found.columns[k].first_line);
                column.first_value = found.columns[k].first_value;
                result.misfit_columns.push_back(column);
            }
        }
        result.short_records = found.short_records.count;
        result.first_short_line = static_cast<int>(found.short_records.first_line);
        result.long_records = found.long_records.count;
        result.first_long_line = static_cast<int>(found.long_records.first_line);
    }

  private:
    // Each thread copies every symbol column's table: beyond this many
    // symbols in all copies together, copying costs more than it saves.
    static const long copied_symbols_limit = 1L << 22;

    std::vector<ColumnFit> fits;
    std::vector<FormatCheckColumn> columns;
    Findings found;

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
    Checker checker(form);
    BlockReader reader(ReaderSettings::current());
    reader.open_stream(f.get());
    int line = 0;
    // Counts every record, an empty line included, as inference counts them.
    auto read = [&]() -> TokenLink* {
        if (line < INT_MAX) {
            line++;
        }
        return reader.next() ? reader.tokens() : nullptr;
    };
    TokenLink* record = read();
    if (record && form.check_header(record)) {
        record = read();
    }
    ParallelSettings settings;
    settings.reader = ReaderSettings::current();
    settings.threads = global_thread_count;
    settings.chunk = global_chunk_size;
    // Only a regular file can be cut into pieces; the rest is read on this
    // thread. The first records settle any open date/time form on this
    // thread, as the one-thread check settles it.
    const long size = settings.threads > 1 ? regular_file_size(fileno(f.get())) : -1;
    long gap = first_gap;
    long until_try = size >= 0 ? gap : LONG_MAX;
    // Checks the rest on the threads when it can; true when that reached the end.
    auto rest_on_threads = [&]() {
        const long at = reader.position();
        until_try = size - at < 2 * settings.chunk ? LONG_MAX : gap *= 8;
        ParallelSettings usable = settings;
        usable.threads = checker.threads_for_rest(settings.threads);
        if (until_try == LONG_MAX || usable.threads < 2) {
            return false;
        }
        ParallelOutcome outcome = checker.check_pieces(fileno(f.get()), at, line, usable);
        line = outcome.line;
        if (!outcome.finished) {
            // A piece could not be read: the records go on one by one from
            // its start, and the error shows there.
            fseek(f.get(), outcome.end, SEEK_SET);
            reader.open_stream(f.get());
            until_try = LONG_MAX;
        }
        return outcome.finished;
    };
    ProgressCountdown progress;
    for (; record; record = read()) {
        checker.check(record, line);
        progress.after_record(reader.position());
        if (--until_try == 0 && rest_on_threads()) {
            break;
        }
    }
    checker.finish(result);
    return ferror(f.get()) || reader.failed() ? -1 : 1;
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
