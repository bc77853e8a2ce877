#ifndef COLSIFT_SNIFF_H
#define COLSIFT_SNIFF_H

#include <string>
#include <string_view>

// How the first lines of a data file seem to be written.
struct Dialect {
    char separator = '\t';
    char quote = 0;  // 0: no quoting seen
    int fields = 0;  // the steady number of fields per record
};

// The separators tried, in the order that settles a tie.
extern const char sniff_separators[];

// How much of a data file is looked at.
const size_t SNIFF_HEAD_BYTES = 64 * 1024;

// Chooses the separator (one of sniff_separators, or `separator` when it is
// not 0) and the quote character (double or single quote, none, or `quote`
// when it is not 0) under which the complete lines of `head` split into the
// steadiest number of fields, two or more, as the token reader splits them;
// a quote counts only where fields begin and end with it and its number is
// even. False when no choice gives at least nine records in ten one count
// of two or more fields. The token reader's settings are left as they were.
bool sniff_dialect(std::string_view head, char separator, char quote, Dialect& found);

// The name of a separator ("comma", "TAB", ...) and how it is typed as the
// value of an option in a shell.
std::string separator_name(char separator);
std::string shell_word(char c);

// The one-line hint for data read as one field per record that `dialect`
// splits, without its "colsift: " lead.
std::string separator_hint(const Dialect& dialect);

// --detect: sets the separator and the quote that were not given from the
// head of the data file and, when `say`, tells on standard error what it
// chose. Nothing happens when both were given or the data cannot be read.
void detect_dialect(const char* datafile, bool separator_given, bool quote_given, bool say);

// The number of fields of the first record in `head` that is not blank, as
// the token reader splits it; 0 when there is none.
int first_record_fields(const std::string& head);

#endif
