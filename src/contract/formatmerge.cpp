/*
 * Merges format files column by column into one MergedFormat. A path is first read into a separate
 * Format, whose undecided columns then get their statistics from a second pass over the file, and
 * the result goes to the merge of two formats. That merge builds the new columns in a list of its
 * own and replaces the old ones only after all checks have passed, so a refusal leaves the merged
 * format unchanged. For the first format merged, the columns are simply copied.
 */
#include "formatmerge.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "formatunknown.h"
#include "growable.h"
#include "mergecolumns.h"
#include "table.h"

namespace {

struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};

// Gives an undecided column the statistics its "unknown:" line states (the
// format-file reader passes them over, since inference rebuilds them).
void take_statistics(FormatSpec* column, TokenLink* args) {
    TokenLink* max = args ? args->next : nullptr;
    TokenLink* num = max ? max->next : nullptr;
    // Takes only a line with exactly three arguments: two readable bounds and a count of at least
    // 1. Otherwise the column stays as the reader left it.
    if (column->type() != FORMATSPEC_UNKNOWN || !num || num->next || !is_cont(args->token) ||
        !is_cont(max->token) || !is_posint(num->token) || get_posint(num->token) < 1) {
        return;
    }
    auto* u = static_cast<FormatSpecUnknown*>(column);
    u->unset = 0;
    u->min = get_cont(args->token);
    u->max = get_cont(max->token);
    u->num = u->nseen = get_posint(num->token);
    // The values themselves are not in the file; an empty table keeps the
    // column usable for a refine.
    delete u->table;
    u->table = new IndexTable();
}

// Reads the format file's column lines once more, as Format::read splits
// them, for the statistics of its undecided columns.
void read_statistics(const char* path, Format& form) {
    std::unique_ptr<FILE, FileCloser> f(fopen(path, "r"));
    if (!f) {
        return;
    }
    char separator = get_readtoken_separator_char();
    char quote = get_readtoken_quote_delim();
    // Quotes must stay in the tokens, since a leading one tells a name from a keyword below. Both
    // settings outlive this call, so the old ones are put back at the end.
    set_readtoken_separator_char('\t');
    set_readtoken_quote_delim(0);
    FormatSpec* column = form.nth(0);
    while (TokenLink* record = readtokens(f.get())) {
        if (record->token[0] != '\0' && column) {
            // The fields "age", unknown:, 1, 9, 40 make the second one the keyword and give min 1,
            // max 9 and num 40.
            TokenLink* keyword = record->token[0] == '"' && record->next ? record->next : record;
            if (strcmp(keyword->token, "unknown:") == 0) {
                take_statistics(column, keyword->next);
            }
            column = column->next;
        }
        freetokens(record);
    }
    delete[] freezebuf();
    set_readtoken_separator_char(separator);
    set_readtoken_quote_delim(quote);
}

// The section ends of a format that show in its file: those before its last column.
std::vector<int> inner_sections(Format& form) {
    std::vector<int> ends;
    for (int i = 0; i < form.numsections(); i++) {
        // With 5 columns and sections ending at 2 and 5, only 2 is kept.
        if (form.getsection(i) < form.length()) {
            ends.push_back(form.getsection(i));
        }
    }
    return ends;
}

std::string column_label(int k, const char* name) {
    std::string label = "column " + std::to_string(k);
    return name ? label + " \"" + name + "\"" : label;
}

}  // namespace

int MergedFormat::merge(const char* path, std::string& error) {
    Format part;
    int got = part.read(path);
    // Anything but 1 from the read goes straight back to the caller, with the error text
    // untouched.
    if (got != 1) {
        return got;
    }
    read_statistics(path, part);
    int merged = merge(part, error);
    if (merged != 1) {
        error = "cannot merge \"" + std::string(path) + "\": " + error;
    }
    return merged;
}

int MergedFormat::merge(Format& other, std::string& error) {
    std::vector<std::unique_ptr<FormatSpec>> merged;
    std::vector<int> ends = inner_sections(other);
    if (unset) {
        for (FormatSpec* spec = other.nth(0); spec; spec = spec->next) {
            merged.emplace_back(spec->copy());
        }
    } else {
        if (other.length() != len) {
            error = "the numbers of columns " + std::to_string(len) + " and " +
                    std::to_string(other.length()) + " differ";
            return -2;
        }
        int k = 1;
        for (FormatSpec *a = list, *b = other.nth(0); a && b; a = a->next, b = b->next, k++) {
            if (a->name && b->name && strcmp(a->name, b->name) != 0) {
                error = column_label(k, nullptr) + ": the names \"" + a->name + "\" and \"" +
                        b->name + "\" differ";
                return -2;
            }
            // The name already held wins, and a nameless column takes the other's. Columns come
            // back from merge_columns without a name, so it is set again below.
            const char* name = a->name ? a->name : b->name;
            std::string reason;
            std::unique_ptr<FormatSpec> column = merge_columns(a, b, reason);
            if (!column) {
                error = column_label(k, name) + ": " + reason;
                return -2;
            }
            column->setname(name);
            merged.push_back(std::move(column));
        }
        std::vector<int> mine = inner_sections(*this);
        // Sections conflict only when both formats have inner ones; otherwise those of the side
        // that has them are used.
        if (!mine.empty() && !ends.empty() && mine != ends) {
            error = "the sections differ";
            return -2;
        }
        // Clearing the other's ends skips the rebuild of the hints below, so the sections already
        // held stay.
        if (!mine.empty()) {
            ends.clear();
        }
    }
    // Everything merged: the new columns take the old ones' places.
    for (FormatSpec* spec = list; spec;) {
        FormatSpec* next = spec->next;
        delete spec;
        spec = next;
    }
    FormatSpec** tail = &list;
    for (std::unique_ptr<FormatSpec>& column : merged) {
        *tail = column.release();
        tail = &(*tail)->next;
    }
    len = static_cast<int>(merged.size());
    if (unset || !ends.empty()) {
        section_hints->remove(section_hints->size());
        (*section_hints)[0] = 0;
        // The first hint counts the ends that follow it: ends 2 and 4 give 2, 2, 4.
        for (int end : ends) {
            (*section_hints)[0] = (*section_hints)[0] + 1;
            (*section_hints) << end;
        }
        newsection();
    }
    unset = 0;
    return 1;
}
