#include "formatdatetime.h"
#include "table.h"

#include <cstring>
#include <memory>
#include <string>

#include "dtcalendar.h"
#include "dtforms.h"
#include "dtparse.h"
#include "dtsettled.h"
#include "moreforms.h"
#include "textsettings.h"

namespace {

// A form specification the code holds until a column takes it over.
using FormText = std::unique_ptr<const char[]>;

// check_datetime of a text without the blanks around it that trimming drops,
// with the form it finds held by `form`; a form counts only when the text
// converts under it.
bool recognise(const char* text, int mask, int& bits, FormText& form) {
    const char* spec = nullptr;
    int found = check_datetime_value(TrimmedField(text).text(), mask, bits, spec);
    form.reset(spec);
    return found != 0;
}

// The cell of a value under a form, the blanks that trimming drops left out.
int cell_of(const char* str, int bits, const char* form) {
    return datetime_cell(TrimmedField(str).text(), bits, form);
}

const char* kind_name(int bits) {
    if (bits & DATETIME_NUMBER_FORMS) {
        return (bits & DATETIME_SECONDS) ? "seconds" : "millisec";
    }
    if (bits & DATETIME_DATE) {
        return (bits & DATETIME_TIME) ? "datetime" : "date";
    }
    return "time";
}

int keyword_bits(const char* keyword) {
    if (strcmp(keyword, "date:") == 0) {
        return DATETIME_DATE;
    }
    if (strcmp(keyword, "time:") == 0) {
        return DATETIME_TIME;
    }
    if (strcmp(keyword, "seconds:") == 0) {
        return DATETIME_SECONDS;
    }
    if (strcmp(keyword, "millisec:") == 0) {
        return DATETIME_MILLISEC;
    }
    return DATETIME_TIME | DATETIME_DATE;
}

// Settles the column's form; the column takes `spec` over.
void adopt_form(FormatSpecDatetime& col, int bits, FormText spec) {
    delete[] col.dtformspec;
    col.dtformbits = bits;
    col.dtformspec = spec.release();
    col.unset = 0;
}

// A format-file line with a form only.
void init_form(FormatSpecDatetime& col, const char* form) {
    const char* kind = kind_name(col.dtformbits);
    if (col.dtformbits & DATETIME_NUMBER_FORMS) {
        format_warning("Too few %s format arguments: %s\n", kind, form);
        return;
    }
    int bits = 0;
    if (validate_datetime_format(form, bits) && (bits & DATETIME_CLOCK_FORMS) == col.dtformbits) {
        adopt_form(col, bits, FormText(copytext(form)));
        return;
    }
    format_warning("Bad %s format form specification argument: %s\n", kind, form);
}

// A format-file line with a first and a last value: the form is derived from
// the first, and the last must fit it.
void init_values(FormatSpecDatetime& col, const char* v1, const char* v2) {
    int bits = 0;
    FormText spec;
    if (recognise(v1, col.dtformbits, bits, spec) &&
        (bits & DATETIME_ALL_FORMS) == col.dtformbits &&
        check_formated_datetime(v2, bits, spec.get())) {
        adopt_form(col, bits, std::move(spec));
        col.first = col.interpret(v1);
        col.last = col.interpret(v2);
        return;
    }
    format_warning("Strange %s format arguments: %s %s\n", kind_name(col.dtformbits), v1, v2);
}

// A format-file line with a form, a first and a last value.
void init_form_values(FormatSpecDatetime& col, const char* form, const char* v1, const char* v2) {
    const char* kind = kind_name(col.dtformbits);
    if (col.dtformbits & DATETIME_NUMBER_FORMS) {
        format_warning("Too many %s format arguments: %s %s %s\n", kind, form, v1, v2);
        return;
    }
    int bits = 0;
    if (!validate_datetime_format(form, bits) || (bits & DATETIME_CLOCK_FORMS) != col.dtformbits) {
        format_warning("Bad %s format form specification argument: %s\n", kind, form);
        return;
    }
    if (!check_formated_datetime(v1, bits, form) || !check_formated_datetime(v2, bits, form)) {
        format_warning("Non-matching %s format arguments: %s %s %s\n", kind, form, v1, v2);
        return;
    }
    adopt_form(col, bits, FormText(copytext(form)));
    col.first = col.interpret(v1);
    col.last = col.interpret(v2);
}

// The column's form compiled again, and the cell of `str` under it.
__attribute__((noinline)) int compile_and_read(std::unique_ptr<SettledForm>& compiled,
                                               const FormatSpecDatetime& col, const char* str) {
    compiled = std::make_unique<SettledForm>(col.dtformbits, col.dtformspec);
    return compiled->cell(str, col.dtformbits, col.dtformspec);
}

}  // namespace

FormatSpecDatetime::FormatSpecDatetime(const char* nm)
    : FormatSpec(nm), dtformbits(0), dtformspec(nullptr), first(-1), last(-1) {}

FormatSpecDatetime::~FormatSpecDatetime() {
    delete[] dtformspec;
}

FormatSpecDatetime::FormatSpecDatetime(const FormatSpecDatetime& other)
    : FormatSpec(other),
      dtformbits(other.dtformbits),
      dtformspec(copytext(other.dtformspec)),
      first(other.first),
      last(other.last),
      choice(other.choice ? std::make_unique<DatetimeChoice>(*other.choice) : nullptr) {}

FormatSpec* FormatSpecDatetime::copy() {
    return new FormatSpecDatetime(*this);
}

void FormatSpecDatetime::init(TokenLink* tok) {
    init_name(tok);
    dtformbits = tok ? keyword_bits(tok->token) : DATETIME_TIME | DATETIME_DATE;
    delete[] dtformspec;
    dtformspec = nullptr;
    unset = 1;
    first = last = intfloat(-1);
    const char* args[4];
    int count = 0;
    for (TokenLink* t = tok ? tok->next : nullptr; t && count < 4; t = t->next) {
        args[count++] = t->token;
    }
    switch (count) {
        case 0:
            break;
        case 1:
            init_form(*this, args[0]);
            break;
        case 2:
            init_values(*this, args[0], args[1]);
            break;
        case 3:
            init_form_values(*this, args[0], args[1], args[2]);
            break;
        default:
            format_warning("Too many %s format arguments: %s %s %s %s ...\n", kind_name(dtformbits),
                           args[0], args[1], args[2], args[3]);
            break;
    }
}

void FormatSpecDatetime::add(const char* str) {
    if (is_unknown(str)) {
        return;
    }
    if (choice) {
        weigh_choice(str);
    }
    bool first_value = first.i == -1;
    intfloat v = interpret(str);
    if (v.i == -1) {
        return;
    }
    if (first_value) {
        offer_choice(str);
    }
    if (first.i == -1 || v.i < first.i) {
        first = v;
    }
    if (v.i > last.i) {
        last = v;
    }
}

// A form derived from a value is not written: the first value written lets
// the next reading derive it again.
void FormatSpecDatetime::save(FILE* f) {
    printname(f);
    fprintf(f, "%s:", kind_name(dtformbits));
    if (((dtformbits & DATETIME_EXPLICIT) || form_needs_writing()) && dtformspec) {
        fputc('\t', f);
        write_field(f, dtformspec);
    }
    if (first.i != -1 && last.i != -1) {
        fputc('\t', f);
        write_field(f, represent(first));
        fputc('\t', f);
        write_field(f, represent(last));
    }
    fputc('\n', f);
}

// The form is compiled again whenever the bits or the form text have changed
// since: both are members anyone may set.
inline int FormatSpecDatetime::settled_cell(const char* str) {
    int cell = compiled ? compiled->cell(str, dtformbits, dtformspec) : SettledForm::kStale;
    return cell != SettledForm::kStale ? cell : compile_and_read(compiled, *this, str);
}

intfloat FormatSpecDatetime::interpret(const char* text) {
    if (is_unknown(text)) {
        return intfloat(-1);
    }
    TrimmedField field(text);
    const char* str = field.text();
    if (unset) {
        int bits = 0;
        FormText spec;
        if (recognise(str, dtformbits, bits, spec) && (bits & DATETIME_ALL_FORMS) == dtformbits) {
            adopt_form(*this, bits, std::move(spec));
        } else {
            format_warning("Unrecognized %s form: %s\n", kind_name(dtformbits), text);
            return intfloat(-1);
        }
    }
    int cell = settled_cell(str);
    if (cell == -1) {
        format_warning("Bad %s value: %s\n", kind_name(dtformbits), text);
    }
    return intfloat(cell);
}

const char* FormatSpecDatetime::represent(intfloat v) {
    if (v.i == -1) {
        return "?";
    }
    if (dtformbits & DATETIME_MILLISEC) {
        snprintf(represent_buffer, sizeof represent_buffer, "%lld000", static_cast<long long>(v.i));
        return represent_buffer;
    }
    if (dtformbits & DATETIME_SECONDS) {
        snprintf(represent_buffer, sizeof represent_buffer, "%d", v.i);
        return represent_buffer;
    }
    if (!dtformspec) {
        return "?";
    }
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    get_date(v.i, year, month, day);
    get_time(v.i, hour, minute, second);
    string_formated_datetime(represent_buffer, dtformbits, dtformspec, year, month, day, hour,
                             minute, second);
    return represent_buffer[0] ? represent_buffer : "?";
}

// Replays the undecided column's distinct texts: the first one recognised in
// any form settles this column's form.
void FormatSpecDatetime::adopt(const ColumnStats& stats) {
    if (!stats.table) {
        return;
    }
    IndexTable* table = stats.table;
    table->reset();
    for (const char* text = table->next(); text; text = table->next()) {
        int bits = 0;
        FormText spec;
        if (unset && recognise(text, DATETIME_ALL_FORMS, bits, spec)) {
            adopt_form(*this, bits, std::move(spec));
        }
        add(text);
    }
}

// Any date/time form fits while the column's form is open, its own form once
// it is settled.
int FormatSpecDatetime::fits_value(const char* text) {
    if (!unset) {
        return check_formated_datetime(TrimmedField(text).text(), dtformbits, dtformspec) != 0;
    }
    int bits = 0;
    FormText form;
    return recognise(text, DATETIME_ALL_FORMS, bits, form);
}

// The first value settled a month-first form that it fits day-first too: the
// twin stays open until a value tells the two apart.
void FormatSpecDatetime::offer_choice(const char* str) {
    if (!reading_may_open()) {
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

bool FormatSpecDatetime::reading_open() const {
    return choice != nullptr;
}

bool FormatSpecDatetime::reading_may_open() const {
    return global_datetime_more_forms && !(dtformbits & DATETIME_EXPLICIT) && dtformspec;
}

int FormatSpecDatetime::type() {
    return FORMATSPEC_DATETIME;
}

void FormatSpecDatetime::get_time(int v, int& hour, int& minute, int& second) {
    hour = minute = second = 0;
    if (!(dtformbits & DATETIME_TIME)) {
        return;
    }
    int s = v % 86400;
    hour = s / 3600;
    minute = (s / 60) % 60;
    second = s % 60;
}

void FormatSpecDatetime::get_date(int v, int& year, int& month, int& day) {
    year = month = day = 0;
    if (!(dtformbits & DATETIME_DATE)) {
        return;
    }
    date_of_day_count((dtformbits & DATETIME_TIME) ? v / 86400 : v, year, month, day);
}
