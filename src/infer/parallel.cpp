#include "parallel.h"

#include <algorithm>
#include <climits>
#include <string>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "formatsymbol.h"
#include "symbolfold.h"
#include "table.h"
#include "formatwarnings.h"

namespace {

// A record with too few or too many values, and where its warning goes
// among the gathered ones.
struct RecordWarning {
    size_t at;
    long record;
    bool too_few;
};

struct InferenceState : PieceState {
    std::vector<std::unique_ptr<ColumnPartial>> parts;
    std::vector<RecordWarning> lengths;
};

int later_line(int line, long records) {
    long long sum = static_cast<long long>(line) + records;
    return sum > INT_MAX ? INT_MAX : static_cast<int>(sum);
}

// Walks a record's columns and fields side by side as Format::internal_add
// does, each field going to its column's partial.
class InferenceJob : public PieceJob {
    const std::vector<FormatSpec*>& columns;
    const std::vector<std::unique_ptr<PartialMaker>>& makers;

  public:
    int line;
    // Per column, the threads that fold a symbol column's texts, or null.
    std::vector<std::unique_ptr<SymbolFold>> folds;

    InferenceJob(const std::vector<FormatSpec*>& c,
                 const std::vector<std::unique_ptr<PartialMaker>>& m, int l)
        : columns(c), makers(m), line(l), folds(c.size()) {}

    std::unique_ptr<PieceState> fresh(PieceWorker*) const override {
        auto state = std::make_unique<InferenceState>();
        for (size_t j = 0; j < makers.size(); j++) {
            state->parts.push_back(makers[j]->make());
            if (folds[j]) {
                folds[j]->fold_as_read(*state->parts[j]);
            }
        }
        return state;
    }

    void record(PieceState& piece, PieceWorker*, BlockReader& reader) const override {
        InferenceState& state = static_cast<InferenceState&>(piece);
        int n = reader.size();
        if (n == 1 && reader.field(0)[0] == '\0') {
            return;
        }
        const int width = static_cast<int>(state.parts.size());
        int both = std::min(n, width);
        add_fields(state.parts.data(), both, reader);
        if (n != width) {
            state.lengths.push_back({state.warnings.size(), state.records, n < width});
        }
    }

    bool take(PieceState& piece, long end) override {
        InferenceState& state = static_cast<InferenceState&>(piece);
        for (size_t j = 0; j < columns.size(); j++) {
            if (!state.parts[j]->can_merge(columns[j])) {
                return false;
            }
        }
        for (size_t j = 0; j < columns.size(); j++) {
            if (folds[j]) {
                folds[j]->take(std::move(state.parts[j]));
            } else {
                state.parts[j]->merge(columns[j]);
            }
        }
        // The warnings in order, with the line numbers of the file.
        size_t done = 0;
        for (const RecordWarning& w : state.lengths) {
            for (; done < w.at; done++) {
                format_warning_write(state.warnings[done]);
            }
            format_record_warning(w.too_few, later_line(line, w.record));
        }
        for (; done < state.warnings.size(); done++) {
            format_warning_write(state.warnings[done]);
        }
        line = later_line(line, state.records);
        if (global_format_progress) {
            global_format_progress(end);
        }
        return true;
    }
};

}  // namespace

std::vector<std::unique_ptr<PartialMaker>> partial_makers(const std::vector<FormatSpec*>& columns) {
    std::vector<std::unique_ptr<PartialMaker>> makers;
    for (FormatSpec* column : columns) {
        std::unique_ptr<PartialMaker> maker = partial_maker(column);
        if (!maker) {
            return {};
        }
        makers.push_back(std::move(maker));
    }
    return makers;
}

ParallelOutcome read_in_parallel(int fd, long start, int line,
                                 const std::vector<FormatSpec*>& columns,
                                 const std::vector<std::unique_ptr<PartialMaker>>& makers,
                                 const ParallelSettings& settings) {
    InferenceJob job(columns, makers, line);
    // A symbol column's new texts gather in sets that its table takes at the
    // end; with threads they are folded on threads of their own, since on
    // the merging thread their lookups would hold up every other column.
    for (size_t j = 0; j < columns.size(); j++) {
        if (columns[j]->type() == FORMATSPEC_SYMBOL) {
            job.folds[j] = std::make_unique<SymbolFold>(static_cast<FormatSpecSymbol*>(columns[j]),
                                                        settings.threads);
        }
    }
    PiecesOutcome outcome = read_pieces(fd, start, settings, job);
    for (auto& fold : job.folds) {
        if (fold) {
            fold->finish();
        }
    }
#ifdef __GLIBC__
    // Each thread's pieces were made in a heap of its own, and those heaps
    // keep the pages of the freed pieces (some tens of MB on a large file):
    // they go back before the sort and the save need room.
    if (settings.threads > 1) {
        malloc_trim(0);
    }
#endif
    // The texts the pieces brought wait for their sorted place: sorted now,
    // on the threads, rather than on one at the next walk. One thread sorts
    // them at the next walk, which for a symbol line takes the texts as the
    // sort places them.
    for (FormatSpec* column : columns) {
        if (settings.threads > 1 && column->type() == FORMATSPEC_SYMBOL) {
            static_cast<FormatSpecSymbol*>(column)->table->settle(settings.threads);
        }
    }
    return {outcome.end, job.line, outcome.finished};
}
