/*
 * Finds the separator and quote of a data file by trial: each candidate separator is paired with a
 * quote, the head is split by the real token reader, and the most even split wins. detect_dialect
 * fetches the head, has sniff_dialect choose, and installs the choice in the reader's global
 * settings. The trials change those same settings, so a guard object restores them before the
 * choice is installed. The remaining functions put characters and dialects into words for
 * messages.
 */
#include "sniff.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include "datasource.h"
#include "readtokens.h"

const char sniff_separators[] = {',', '\t', ';', '|', 0};

namespace {

// Tried in this order, so the double quote wins when both seem used.
const char sniff_quotes[] = {'"', '\'', 0};

// Puts the token reader's settings back however the sniffing ends.
class ReaderSettings {
  public:
    ReaderSettings()
        : separator(get_readtoken_separator_char()), quote(get_readtoken_quote_delim()) {}
    ~ReaderSettings() {
        set_readtoken_separator_char(separator);
        set_readtoken_quote_delim(quote);
    }
    ReaderSettings(const ReaderSettings&) = delete;
    ReaderSettings& operator=(const ReaderSettings&) = delete;

  private:
    char separator;
    char quote;
};

struct Score {
    int agreeing = 0;  // records of the most common field count
    int records = 0;   // records that are not blank
    int fields = 0;    // that count

    // Nine tenths in whole numbers, free of rounding: 9 of 10 passes (90 >= 90), 8 of 9 does not
    // (80 < 81). With no records, fields is 0 and the test fails.
    bool steady() const { return fields >= 2 && agreeing * 10 >= records * 9; }
    // Steadier first, then more fields.
    bool better_than(const Score& other) const {
        // Compares the two shares without dividing. For 9 of 10 against 19 of 20 it weighs 9 * 20
        // = 180 against 19 * 10 = 190, so the other is better.
        long mine = static_cast<long>(agreeing) * other.records;
        long theirs = static_cast<long>(other.agreeing) * records;
        return mine != theirs ? mine > theirs : fields > other.fields;
    }
};

// The field counts of the records of `lines` as the token reader splits them.
Score score_of(std::string_view lines, char separator, char quote) {
    Score score;
    if (lines.empty()) {
        return score;
    }
    // The const_cast is needed only for the signature, as mode "r" does not write. The length is
    // passed because a string_view need not end in a NUL.
    std::unique_ptr<FILE, int (*)(FILE*)> f(
        fmemopen(const_cast<char*>(lines.data()), lines.size(), "r"), fclose);
    if (!f) {
        return score;
    }
    set_readtoken_separator_char(separator);
    set_readtoken_quote_delim(quote);
    std::map<int, int> counts;
    while (TokenLink* record = readtokens(f.get())) {
        // A lone empty token is a blank line and would lower the share of agreeing records; a line
        // of separators alone has further tokens and counts.
        if (record->next || record->token[0] != '\0') {
            counts[length(record)]++;
            score.records++;
        }
        freetokens(record);
    }
    // The map runs from few fields to many and the comparison is strict, so on equal numbers the
    // smaller field count stays.
    for (const auto& [fields, number] : counts) {
        if (number > score.agreeing) {
            score.agreeing = number;
            score.fields = fields;
        }
    }
    return score;
}

// A position past the end counts as an edge, and so does CR, so a quote before CR LF still ends
// its field.
bool at_field_edge(std::string_view lines, size_t at, char separator) {
    return at >= lines.size() || lines[at] == separator || lines[at] == '\n' ||
           lines[at] == '\r';
}

// Whether some field begins with the quote and some field ends with it, and
// the quotes pair up.
bool quote_is_used(std::string_view lines, char separator, char quote) {
    // With a comma, "a,b",c has quotes at 0 and 4: the first opens, the second stands before a
    // separator, and two is even. The lone apostrophe of it's does none of this. A doubled quote
    // inside a field adds two and keeps the number even.
    bool opens = false;
    bool closes = false;
    size_t number = 0;
    for (size_t k = 0; k < lines.size(); k++) {
        if (lines[k] != quote) {
            continue;
        }
        number++;
        opens = opens || k == 0 || at_field_edge(lines, k - 1, separator);
        closes = closes || at_field_edge(lines, k + 1, separator);
    }
    return opens && closes && number % 2 == 0;
}

}  // namespace

bool sniff_dialect(std::string_view head, char separator, char quote, Dialect& found) {
    // A head cut off in the middle of a line ends at its last complete line.
    size_t end = head.rfind('\n');
    // Without any line end the view is empty, no candidate scores, and the result is false.
    std::string_view lines = head.substr(0, end == std::string_view::npos ? 0 : end + 1);
    // Has to be made before the first score_of call, which overwrites the settings it saves.
    ReaderSettings keep;
    Score best;
    bool any = false;
    for (const char* s = sniff_separators; *s; s++) {
        char sep = separator ? separator : *s;
        char chosen_quote = quote;
        // Chosen anew for each separator, because what counts as a field edge depends on it.
        if (!quote) {
            for (const char* q = sniff_quotes; *q && !chosen_quote; q++) {
                chosen_quote = quote_is_used(lines, sep, *q) ? *q : 0;
            }
        }
        Score score = score_of(lines, sep, chosen_quote);
        // `found` is written only on an improvement, so it keeps its old contents when nothing is
        // steady.
        if (score.steady() && (!any || score.better_than(best))) {
            best = score;
            any = true;
            found.separator = sep;
            found.quote = chosen_quote;
            found.fields = score.fields;
        }
        if (separator) {
            break;
        }
    }
    return any;
}

namespace {

std::string quote_name(char quote) {
    return quote ? std::string("quote ") + quote : std::string("no quote");
}

}  // namespace

void detect_dialect(const char* datafile, bool separator_given, bool quote_given, bool say) {
    std::string head;
    Dialect found;
    // 0 stands for "not given", so given characters must already be in the reader's settings.
    char separator = separator_given ? get_readtoken_separator_char() : 0;
    char quote = quote_given ? get_readtoken_quote_delim() : 0;
    if ((separator && quote) || !data_source_head(datafile, SNIFF_HEAD_BYTES, head)) {
        return;
    }
    if (!sniff_dialect(head, separator, quote, found)) {
        // The settings are back to what they were, so the getters name what the run will really
        // use.
        if (say) {
            fprintf(stderr, "colsift: detected no steady separator; reading with separator %s, %s\n",
                    separator_name(get_readtoken_separator_char()).c_str(),
                    quote_name(get_readtoken_quote_delim()).c_str());
        }
        return;
    }
    set_readtoken_separator_char(found.separator);
    set_readtoken_quote_delim(found.quote);
    if (say) {
        fprintf(stderr, "colsift: detected separator %s, %s\n",
                separator_name(found.separator).c_str(), quote_name(found.quote).c_str());
    }
}

// Splits with the reader's current settings, so the dialect has to be settled first.
int first_record_fields(const std::string& head) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(
        fmemopen(const_cast<char*>(head.data()), head.size(), "r"), fclose);
    int fields = 0;
    while (f && fields == 0) {
        TokenLink* record = readtokens(f.get());
        if (!record) {
            break;
        }
        // A blank record gives 0, which sends the loop on to the next one.
        fields = record->next || record->token[0] ? length(record) : 0;
        freetokens(record);
    }
    return fields;
}

namespace {

// How the characters that separate or quote are named, and typed in a shell.
struct CharacterWords {
    char c;
    const char* name;
    // Quoted where a shell would otherwise take the character as syntax.
    const char* typed;
};
const CharacterWords character_words[] = {
    {',', "comma", ","},     {';', "semicolon", "';'"}, {'|', "pipe", "'|'"},
    {'\t', "TAB", "$'\\t'"}, {'"', "\"", "'\"'"},      {'\'', "'", "\"'\""},
};

const CharacterWords* words_of(char c) {
    for (const CharacterWords& w : character_words) {
        if (w.c == c) {
            return &w;
        }
    }
    return nullptr;
}

}  // namespace

std::string separator_name(char separator) {
    const CharacterWords* w = words_of(separator);
    return w ? w->name : std::string("'") + separator + "'";
}

std::string shell_word(char c) {
    const CharacterWords* w = words_of(c);
    return w ? w->typed : std::string("'") + c + "'";
}

std::string separator_hint(const Dialect& dialect) {
    // For a comma and a double quote the advice ends in: try -s , -q '"'
    std::string hint = "every record is one field; the data looks " +
                       separator_name(dialect.separator) + "-separated: try -s " +
                       shell_word(dialect.separator);
    if (dialect.quote) {
        hint += std::string(" -q ") + shell_word(dialect.quote);
    }
    return hint;
}
