// Inference of a format from a data file: the first record makes the columns,
// every further one refines them, and undecided columns are replaced by the
// kind their values prove.
#include "format.h"

#include <climits>
#include <memory>

#include "datasource.h"
#include "formatdispatch.h"
#include "formatlist.h"
#include "inferencenotes.h"

void (*global_format_progress)(long position) = nullptr;

namespace {

// Frees `record` (its nodes go back to the reader first) and reads the next
// one into it, counting it, an empty line included. The count saturates: a
// file of more than 2^31 records must not overflow it.
void read_counted(FILE* f, int& line, TokenList& record) {
    record.reset();
    if (line < INT_MAX) {
        line++;
    }
    record.reset(readtokens(f));
}

// Puts a decided column in the place of the undecided one that `link` points
// to, and destroys the old one. The name moves over, so a name the user wrote
// in the format file survives the decision.
FormatSpec* replace_column(FormatSpec** link, std::unique_ptr<FormatSpec> fresh) {
    std::unique_ptr<FormatSpec> old(*link);
    fresh->next = old->next;
    delete[] fresh->name;
    fresh->name = old->name;
    old->name = nullptr;
    *link = fresh.release();
    return *link;
}

// The column an undecided column becomes at this value, or null while the value
// proves nothing and the statistics (consulted past 500 values) settle nothing.
std::unique_ptr<FormatSpec> decide_column(FormatSpecUnknown* column, char* text, int& how) {
    std::unique_ptr<FormatSpec> fresh(format_guess(text, 0));
    how = NOTE_VALUE;
    if (!fresh && !column->unset && column->nseen > 500) {
        fresh.reset(format_guess_unknown(column));
        how = NOTE_STATISTICS;
    }
    if (fresh) {
        fresh->usurp(column);
    }
    return fresh;
}

}  // namespace

int Format::construct(const char* path) {
    Stream f(open_data_source(path));
    if (!f) {
        return 0;
    }
    int line = 0;
    std::unique_ptr<char[]> candidate_buffer;
    TokenList candidate;
    TokenList record;
    if (unset) {
        read_counted(f.get(), line, candidate);
        candidate_buffer.reset(freezebuf());
        read_counted(f.get(), line, record);
        // Empty lines make no columns: they come from the next line that has fields.
        while (record && is_blank_record(record.get())) {
            read_counted(f.get(), line, record);
        }
        internal_construct(record.get());
        unset = 0;
        read_counted(f.get(), line, record);
    } else {
        read_counted(f.get(), line, record);
        if (record && check_header(record.get())) {
            read_counted(f.get(), line, record);
        }
    }
    // A countdown keeps the per-record cost of progress reports to one test.
    int until_progress = FORMAT_PROGRESS_RECORDS;
    while (record) {
        internal_add(record.get(), line);
        if (--until_progress == 0) {
            until_progress = FORMAT_PROGRESS_RECORDS;
            if (global_format_progress) {
                global_format_progress(ftell(f.get()));
            }
        }
        read_counted(f.get(), line, record);
    }
    internal_guess();
    // The header decision waits until every column is settled: a header line is
    // only recognisable against the finished kinds.
    if (candidate) {
        if (check_header(candidate.get())) {
            extract_header(candidate.get());
        } else {
            internal_add(candidate.get(), 1);
        }
    }
    // A stream that failed (a directory, an I/O error) ended early: not a success.
    return ferror(f.get()) ? -1 : 1;
}

void Format::internal_construct(TokenLink* record) {
    if (is_blank_record(record)) {
        return;
    }
    FormatSpec** tail = tail_link(&list);
    if (global_inference_notes) {
        global_inference_notes->count(record, INT_MAX);
    }
    for (TokenLink* tok = record; tok; tok = tok->next) {
        FormatSpec* spec = format_guess(tok->token, 1);
        if (global_inference_notes && spec->type() != FORMATSPEC_UNKNOWN) {
            global_inference_notes->settled(len, NOTE_FIRST_RECORD, 2, tok->token, nullptr);
        }
        spec->add(tok->token);
        *tail = spec;
        tail = &spec->next;
        len++;
    }
}

void Format::internal_add(TokenLink* record, int line) {
    if (is_blank_record(record)) {
        return;
    }
    FormatSpec** link = &list;
    TokenLink* tok = record;
    if (global_inference_notes) {
        global_inference_notes->count(record, len);
    }
    for (int position = 0; *link && tok; link = &(*link)->next, tok = tok->next, position++) {
        FormatSpec* column = *link;
        if (column->type() == FORMATSPEC_UNKNOWN) {
            auto* undecided = static_cast<FormatSpecUnknown*>(column);
            int how = 0;
            std::unique_ptr<FormatSpec> fresh = decide_column(undecided, tok->token, how);
            if (fresh) {
                if (global_inference_notes) {
                    global_inference_notes->settled(position, how, line, tok->token, undecided);
                }
                column = replace_column(link, std::move(fresh));
            }
        }
        column->add(tok->token);
    }
    if (*link) {
        format_warning("Too few values in input, on line %d\n", line);
    } else if (tok) {
        format_warning("Too many values in input, on line %d\n", line);
    }
}

void Format::internal_guess() {
    int position = -1;
    for (FormatSpec** link = &list; *link; link = &(*link)->next) {
        position++;
        if ((*link)->type() != FORMATSPEC_UNKNOWN) {
            continue;
        }
        FormatSpecUnknown* column = static_cast<FormatSpecUnknown*>(*link);
        std::unique_ptr<FormatSpec> fresh(format_guess_unknown(column));
        if (fresh) {
            if (global_inference_notes) {
                global_inference_notes->settled(position, NOTE_END, 0, nullptr, column);
            }
            fresh->usurp(column);
            replace_column(link, std::move(fresh));
        }
    }
}
