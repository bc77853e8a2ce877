/*
 * Converts the records left after the first into rows, on several threads where that pays.
 * worth_it decides first; then read_pieces drives a RowsJob, which gives a thread its own
 * FormatCopy and gathers a piece's rows in a RowsState until take passes them on. The job holds
 * `how` and `keep` by reference, so both must outlive it. convert_record is the one conversion
 * that this path and the sequential reader share.
 */
#include "dataparallel.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "formatlist.h"
#include "formatwarnings.h"
#include "partial.h"
#include "pieces.h"

void convert_record(const RowConversion& how, TokenLink* record, intfloat* row) {
    std::fill(row, row + how.cells, intfloat(-1));
    if (how.translation) {
        how.form->insert_input_translated(record, row, how.translation, how.ntranslation);
    } else {
        how.form->insert_input(record, row);
    }
}

namespace {

// Each thread copies every column of the format once: beyond this many
// symbols in all copies together, copying costs more than it saves.
const long copied_symbols_limit = 1L << 22;

struct FormatCopy : PieceWorker {
    Format format;
};

// Owns its rows until take hands them over; those of a piece that is never taken are freed here.
struct RowsState : PieceState {
    std::vector<intfloat*> rows;
    ~RowsState() override {
        for (intfloat* row : rows) {
            delete[] row;
        }
    }
};

class RowsJob : public PieceJob {
    const RowConversion& how;
    const std::function<void(intfloat*)>& keep;

  public:
    RowsJob(const RowConversion& h, const std::function<void(intfloat*)>& k) : how(h), keep(k) {}

    std::unique_ptr<PieceWorker> worker() const override {
        auto copy = std::make_unique<FormatCopy>();
        // Columns are added in their original order, so the indexes in a shared translation fit
        // the copy as well.
        for (FormatSpec* spec = how.form->nth(0); spec; spec = spec->next) {
            copy->format.add(spec->copy());
        }
        return copy;
    }

    std::unique_ptr<PieceState> fresh(PieceWorker*) const override {
        return std::make_unique<RowsState>();
    }

    void record(PieceState& piece, PieceWorker* worker, BlockReader& reader) const override {
        TokenLink* record = reader.tokens();
        if (is_blank_record(record)) {
            return;
        }
        // Only the format is swapped for the thread's own; the translation pointer still refers to
        // the caller's array.
        RowConversion mine = how;
        mine.form = &static_cast<FormatCopy*>(worker)->format;
        intfloat* row = new intfloat[how.cells];
        convert_record(mine, record, row);
        static_cast<RowsState&>(piece).rows.push_back(row);
    }

    bool take(PieceState& piece, long) override {
        RowsState& state = static_cast<RowsState&>(piece);
        for (intfloat* row : state.rows) {
            keep(row);
        }
        // `keep` has the rows now; left in the list, they would be freed by the destructor while
        // still in use.
        state.rows.clear();
        for (const std::string& warning : state.warnings) {
            format_warning_write(warning);
        }
        return true;
    }
};

bool worth_it(FILE* f, long at, const RowConversion& how, const ParallelSettings& settings) {
    // With one thread the size is -1, so the difference below is negative and the answer is no for
    // a positive chunk.
    long size = settings.threads > 1 ? regular_file_size(fileno(f)) : -1;
    if (size - at < 2 * settings.chunk) {
        return false;
    }
    long symbols = 0;
    for (FormatSpec* spec = how.form->nth(0); spec; spec = spec->next) {
        if (!converts_on_a_copy(spec)) {
            return false;
        }
        if (spec->type() == FORMATSPEC_SYMBOL) {
            symbols += spec->getnum();
        }
    }
    // With 4 threads, 1048576 symbols still pass, since 4 * 1048576 is exactly the limit.
    return symbols * settings.threads <= copied_symbols_limit;
}

}  // namespace

bool convert_rest_in_parallel(FILE* f, long& at, const RowConversion& how,
                              const std::function<void(intfloat*)>& keep) {
    ParallelSettings settings;
    settings.reader = ReaderSettings::current();
    settings.threads = global_thread_count;
    settings.chunk = global_chunk_size;
    if (!worth_it(f, at, how, settings)) {
        return false;
    }
    RowsJob job(how, keep);
    PiecesOutcome outcome = read_pieces(fileno(f), at, settings, job);
    if (outcome.end != at) {
        at = outcome.end;
        fseek(f, at, SEEK_SET);
    }
    return outcome.finished;
}
