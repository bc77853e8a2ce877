#ifndef COLSIFT_DTFORMS_H
#define COLSIFT_DTFORMS_H

// Recognition of date, time and epoch-count text, and of form specifications.

// Form bits of a date/time column.
enum {
    DATETIME_TIME = 1,
    DATETIME_DATE = 2,
    DATETIME_EXPLICIT = 4,
    DATETIME_SECONDS = 8,
    DATETIME_MILLISEC = 16
};

// The forms of clock text, of epoch counts, and every form check_datetime can
// find in a text.
const int DATETIME_CLOCK_FORMS = DATETIME_TIME | DATETIME_DATE;
const int DATETIME_NUMBER_FORMS = DATETIME_SECONDS | DATETIME_MILLISEC;
const int DATETIME_ALL_FORMS = DATETIME_CLOCK_FORMS | DATETIME_NUMBER_FORMS;

// Recognises date, time or epoch-count text under the mask of allowed forms;
// on success sets bits and a new[]-allocated form specification (null for the
// number forms) and returns 1.
int check_datetime(const char* str, int mask, int& bits, const char*& spec);
int check_formated_datetime(const char* str, int bits, const char* spec);
int validate_datetime_format(const char* spec, int& bits);

// Non-zero: more forms are tried after the built-in ones, in recognition and
// when a column settles its form: ISO 8601 date-times with a T (and a zone Z
// or +hh:mm kept in the form), %Y/%m/%d, and day-first dates. A column whose
// first dates read either way keeps the reading all its values fit. Off by
// default.
void set_datetime_more_forms(int on);
int get_datetime_more_forms();

// check_datetime with the built-in forms alone (`more` 0) or with the more
// forms after them; check_datetime itself follows the setting above.
int check_datetime_forms(const char* str, int mask, int& bits, const char*& spec, int more);

#endif
