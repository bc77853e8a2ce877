// The date/time column's part in the more forms: the choice between a
// month-first form and its day-first twin, and writing a form that the
// built-in forms would not derive again.
#include <cstring>
#include <string>

#include "dtcalendar.h"
#include "dtforms.h"
#include "formatdatetime.h"
#include "moreforms.h"
#include "textsettings.h"

namespace {

// The cell of a value under a form, blanks around it dropped as on conversion.
int cell_of(const char* str, int bits, const char* form) {
    TrimmedField field(str);
    return datetime_cell(field.text(), bits, form);
}

}  // namespace

// The first value settled a month-first form that it fits day-first too: the
// twin stays open until a value tells the two apart.
void FormatSpecDatetime::offer_choice(const char* str) {
    if (!global_datetime_more_forms || (dtformbits & DATETIME_EXPLICIT) || !dtformspec) {
        return;
    }
    std::string twin = day_first_twin(dtformspec);
    int cell = twin.empty() ? -1 : cell_of(str, dtformbits, twin.c_str());
    if (cell != -1) {
        choice.reset(new DatetimeChoice{twin, cell, cell});
    }
}

// A value that fits only one of the two readings settles the choice; under
// the twin, its range replaces the one gathered so far.
void FormatSpecDatetime::weigh_choice(const char* str) {
    int own = cell_of(str, dtformbits, dtformspec);
    int other = cell_of(str, dtformbits, choice->form.c_str());
    if (own != -1 && other != -1) {
        choice->first = other < choice->first ? other : choice->first;
        choice->last = other > choice->last ? other : choice->last;
        return;
    }
    if (own == -1 && other != -1) {
        delete[] dtformspec;
        dtformspec = copytext(choice->form.c_str());
        first = intfloat(choice->first);
        last = intfloat(choice->last);
    }
    if (own != -1 || other != -1) {
        choice.reset();
    }
}

// A form that is not written is derived again from the first value when the
// line is read; a run without the more forms would derive another one, or
// none, from some of them, so such a form is written.
bool FormatSpecDatetime::form_needs_writing() {
    if (!global_datetime_more_forms || (dtformbits & DATETIME_EXPLICIT) || !dtformspec ||
        first.i == -1 || last.i == -1) {
        return false;
    }
    std::string low = represent(first);
    std::string high = represent(last);
    int bits = 0;
    const char* spec = nullptr;
    bool again = check_datetime_forms(low.c_str(), dtformbits, bits, spec, 0) &&
                 bits == dtformbits && strcmp(spec, dtformspec) == 0 &&
                 check_formated_datetime(high.c_str(), bits, spec);
    delete[] spec;
    return !again;
}
