// Inference of a format from a data file: the first record makes the columns,
// every further one refines them, and undecided columns are replaced by the
// kind their values prove. The records come through the block reader; once
// every column can take partial states, the rest of a regular file is read
// on several threads.
#include "format.h"

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "blockreader.h"
#include "datasource.h"
#include "formatdispatch.h"
#include "formatlist.h"
#include "inferencenotes.h"
#include "infersettings.h"
#include "parallel.h"

void (*global_format_progress)(long position) = nullptr;

namespace {

// A record kept while the rest of the file is read: the header candidate.
class KeptRecord {
    std::vector<std::string> texts;
    std::vector<TokenLink> nodes;

  public:
    explicit KeptRecord(const BlockReader& reader) : nodes(static_cast<size_t>(reader.size())) {
        for (int i = 0; i < reader.size(); i++) {
            texts.emplace_back(reader.field(i));
        }
        for (size_t i = 0; i < nodes.size(); i++) {
            nodes[i].token = &texts[i][0];
            nodes[i].next = i + 1 < nodes.size() ? &nodes[i + 1] : nullptr;
        }
    }
    TokenLink* list() { return nodes.empty() ? nullptr : &nodes[0]; }
};

// Records between two looks at whether the rest can be read in parallel; the
// gap grows eightfold after each parallel run that stopped early.
const long first_gap = 64;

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
    if (!fresh && !get_format_exact() && !column->unset && column->nseen > 500) {
        fresh.reset(format_guess_unknown(column));
        how = NOTE_STATISTICS;
    }
    if (fresh) {
        fresh->usurp(column);
    }
    return fresh;
}

}  // namespace

void format_record_warning(bool too_few, int line) {
    if (too_few) {
        format_warning("Too few values in input, on line %d\n", line);
    } else {
        format_warning("Too many values in input, on line %d\n", line);
    }
}

int Format::construct(const char* path) {
    Stream stream(open_data_source(path));
    FILE* f = stream.get();
    if (!f) {
        return 0;
    }
    BlockReader reader(ReaderSettings::current());
    reader.open_stream(f);
    // Every read counts, an empty line and the end included; the count
    // saturates, so a file of more than 2^31 records does not overflow it.
    int line = 0;
    auto read = [&]() -> TokenLink* {
        if (line < INT_MAX) {
            line++;
        }
        return reader.next() ? reader.tokens() : nullptr;
    };
    std::unique_ptr<KeptRecord> candidate;
    TokenLink* record = nullptr;
    if (unset) {
        // A first line known to be data makes the columns like any second line.
        if (get_format_header() != FORMAT_HEADER_DATA) {
            if (read()) {
                candidate = std::make_unique<KeptRecord>(reader);
            }
        } else if (global_inference_notes) {
            global_inference_notes->told(false);
        }
        record = read();
        // Empty lines make no columns: they come from the next line that has fields.
        while (record && is_blank_record(record)) {
            record = read();
        }
        internal_construct(record);
        unset = 0;
        record = read();
    } else {
        record = read();
        if (record && check_header(record)) {
            record = read();
        }
    }
    ParallelSettings settings;
    settings.reader = ReaderSettings::current();
    settings.threads = global_thread_count;
    settings.chunk = global_chunk_size;
    // The notes of --explain count every value as it is added: they need the
    // records one by one.
    const long size =
        !global_inference_notes ? regular_file_size(fileno(f)) : -1;
    long gap = first_gap;
    long until_try = size >= 0 ? gap : LONG_MAX;
    // A countdown keeps the per-record cost of progress reports to one test.
    int until_progress = FORMAT_PROGRESS_RECORDS;
    while (record) {
        internal_add(record, line);
        if (--until_progress == 0) {
            until_progress = FORMAT_PROGRESS_RECORDS;
            if (global_format_progress) {
                global_format_progress(reader.position());
            }
        }
        if (--until_try == 0) {
            until_try = gap;
            long at = reader.position();
            std::vector<FormatSpec*> columns;
            for (FormatSpec* spec = list; spec; spec = spec->next) {
                columns.push_back(spec);
            }
            std::vector<std::unique_ptr<PartialMaker>> makers;
            if (size - at < 2 * settings.chunk) {
                until_try = LONG_MAX;
            } else if ((makers = partial_makers(columns)).size() == columns.size()) {
                ParallelOutcome outcome =
                    read_in_parallel(fileno(f), at, line, columns, makers, settings);
                line = outcome.line;
                if (outcome.finished) {
                    break;
                }
                // Some piece could not be folded in exactly: the records go on
                // one by one from its start.
                fseek(f, outcome.end, SEEK_SET);
                reader.open_stream(f);
                gap *= 8;
                until_try = gap;
            }
        }
        record = read();
    }
    UndecidedSnapshot before_guess(list, candidate && get_format_exact());
    internal_guess();
    // The header decision waits until every column is settled: a header line is
    // only recognisable against the finished kinds.
    if (candidate) {
        TokenLink* first = candidate->list();
        if (check_header(first)) {
            extract_header(first);
        } else {
            // Decided from all values, the first line's included, when exact.
            bool again = before_guess.restore(&list);
            internal_add(first, 1);
            if (again) {
                internal_guess();
            }
        }
    }
    limit_symbol_columns(&list, get_format_max_symbols());
    // A stream that failed (a directory, an I/O error) ended early: not a success.
    return ferror(f) || reader.failed() ? -1 : 1;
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
            int at = get_format_header() == FORMAT_HEADER_DATA ? 1 : 2;
            global_inference_notes->settled(len, NOTE_FIRST_RECORD, at, tok->token, nullptr);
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
    if (*link || tok) {
        format_record_warning(*link != nullptr, line);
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
