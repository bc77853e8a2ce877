#ifndef COLSIFT_TEXTSETTINGS_H
#define COLSIFT_TEXTSETTINGS_H

// The classifiers' settings beyond the token reader's three: blanks around a
// field, and more missing-value texts. Read on every value, so kept as plain
// variables; set only through the accessors in readtokens.h.

#include <memory>

extern int global_readtoken_trim;
extern int global_readtoken_unknown_count;
// Non-zero while either setting above is: is_unknown then has more to test.
extern int global_readtoken_unknown_more;

// Whether `s`, neither empty nor a single * - ?, stands for a missing value
// while a setting above is on: the tag, one of the texts given with
// add_readtoken_unknown_tag, or a missing value once trimmed.
int is_unknown_by_settings(const char* s);

inline bool is_field_blank(char c) {
    return c == ' ' || c == '\t';
}

// A field's text with the blanks around it dropped while trimming is on; the
// text itself otherwise, and when it has no such blanks (no copy then).
class TrimmedField {
  public:
    explicit TrimmedField(const char* s) : original_(s), text_(s) {
        if (global_readtoken_trim) {
            trim();
        }
    }
    TrimmedField(const TrimmedField&) = delete;
    TrimmedField& operator=(const TrimmedField&) = delete;
    const char* text() const { return text_; }
    bool trimmed() const { return text_ != original_; }

  private:
    void trim();
    const char* original_;
    const char* text_;
    std::unique_ptr<char[]> copy_;
};

// The classifier `test` applied to the text trimmed, when trimming is on and
// the text has blanks at an end; 0 otherwise. Classifiers call it once their
// own test of the text as it is has failed; without trimming that costs one
// test of the setting.
int test_trimmed_text(const char* s, int (*test)(const char*));
inline int test_trimmed(const char* s, int (*test)(const char*)) {
    return global_readtoken_trim ? test_trimmed_text(s, test) : 0;
}

// test_trimmed for a classifier whose scan of `s` stopped at `stop`: unless
// the text starts with a blank or the scan stopped at one, the trimmed text
// stops the scan at the same character, and the test fails without a copy.
inline int test_trimmed_at(const char* s, const char* stop, int (*test)(const char*)) {
    return global_readtoken_trim && (is_field_blank(*s) || is_field_blank(*stop))
               ? test_trimmed_text(s, test)
               : 0;
}

#endif
