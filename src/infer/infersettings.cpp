/*
 * Holds the process-wide inference settings and the list edits made around the final guess. The
 * setters reduce their input to known values, so callers can compare without checking again.
 * UndecidedSnapshot must be taken before that guess, since restore swaps its copies in for what
 * the guess decided; limit_symbol_columns runs last, on the settled list.
 */
#include "infersettings.h"

#include "formatdispatch.h"
#include "inferencenotes.h"

namespace {

int exact = 0;
int header_mode = FORMAT_HEADER_GUESS;
int max_symbols = -1;

}  // namespace

void set_format_exact(int on) {
    exact = on ? 1 : 0;
}

int get_format_exact() {
    return exact;
}

void set_format_header(int mode) {
    header_mode = mode == FORMAT_HEADER_NAMES || mode == FORMAT_HEADER_DATA ? mode
                                                                            : FORMAT_HEADER_GUESS;
}

int get_format_header() {
    return header_mode;
}

void set_format_max_symbols(int limit) {
    max_symbols = limit < 0 ? -1 : limit;
}

int get_format_max_symbols() {
    return max_symbols;
}

// A column of free text (names, messages) would put every one of its texts on
// its symbol line; past the limit it is passed over instead.
void limit_symbol_columns(FormatSpec** head, int limit) {
    if (limit < 0) {
        return;
    }
    int number = 1;
    for (FormatSpec** link = head; *link; link = &(*link)->next, number++) {
        FormatSpec* column = *link;
        int count = column->getnum();
        // The limit itself is allowed: at 3, a column of 3 texts stays and one of 4 is replaced.
        if (column->type() != FORMATSPEC_SYMBOL || count <= limit) {
            continue;
        }
        if (column->name) {
            format_warning("Symbol column \"%s\" has %d distinct texts, more than %d: ignored\n",
                           column->name, count, limit);
        } else {
            format_warning("Symbol column %d has %d distinct texts, more than %d: ignored\n",
                           number, count, limit);
        }
        if (global_inference_notes) {
            ColumnNote& note = global_inference_notes->column(number - 1);
            note.how = NOTE_SYMBOL_LIMIT;
            note.distinct = count;
            // For this kind of note, seen carries the limit, not a count of values.
            note.seen = limit;
        }
        FormatSpec* ignored = format_create('-');
        ignored->next = column->next;
        ignored->name = column->name;
        // The name now belongs to the new column, so the old one must let go of it before it is
        // destroyed.
        column->name = nullptr;
        *link = ignored;
        delete column;
    }
}

UndecidedSnapshot::UndecidedSnapshot(FormatSpec* list, bool keep) {
    for (FormatSpec* column = keep ? list : nullptr; column; column = column->next) {
        bool undecided = column->type() == FORMATSPEC_UNKNOWN;
        // A decided column still takes a null entry, keeping index and position equal: undecided,
        // decided, undecided gives copy, null, copy.
        kept_.emplace_back(undecided ? column->copy() : nullptr);
    }
}

bool UndecidedSnapshot::restore(FormatSpec** head) {
    bool any = false;
    FormatSpec** link = head;
    for (size_t k = 0; k < kept_.size() && *link; k++, link = &(*link)->next) {
        if (!kept_[k]) {
            continue;
        }
        // Keeps the replaced column alive until its next link has been read, then destroys it.
        std::unique_ptr<FormatSpec> decided(*link);
        FormatSpec* undecided = kept_[k].release();
        undecided->next = decided->next;
        *link = undecided;
        any = true;
    }
    kept_.clear();
    return any;
}
