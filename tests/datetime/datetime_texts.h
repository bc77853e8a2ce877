#ifndef COLSIFT_TESTS_DATETIME_TEXTS_H
#define COLSIFT_TESTS_DATETIME_TEXTS_H

// Date/time texts for differential tests: random texts along a form, near
// and past its edges, each in a heap block of its own size.

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dtparse.h"
#include "formattime.h"
#include "moreforms.h"

namespace dttest {

// A text in a heap block of its own size, so that the sanitizers see a read
// past its end.
class ExactText {
  public:
    explicit ExactText(const std::string& text) : bytes_(new char[text.size() + 1]) {
        memcpy(bytes_.get(), text.c_str(), text.size() + 1);
    }
    const char* get() const { return bytes_.get(); }

  private:
    std::unique_ptr<char[]> bytes_;
};

// A text along a form: numbers around and beyond each field's range (days
// around the end of their month, February of leap and common years), years
// around 1970 and 2037; now and then a number a digit short or long, a wrong
// or missing separator, a sign, a letter in place of any character, blanks in
// front or behind, or the text cut short.
inline std::string text_along(const std::string& spec, std::mt19937& rng) {
    auto pick = [&rng](int low, int high) {
        return low + static_cast<int>(rng() % (high - low + 1));
    };
    auto number = [&](int value, int width) {
        if (rng() % 16 == 0) {
            width += rng() % 2 ? 1 : -1;
        }
        std::string digits = std::to_string(value);
        while (static_cast<int>(digits.size()) < width) {
            digits = "0" + digits;
        }
        return digits.substr(digits.size() - static_cast<size_t>(width < 1 ? 1 : width));
    };
    int year = rng() % 8 ? pick(1968, 2039) : pick(0, 9999);
    int month = rng() % 8 ? pick(1, 12) : pick(0, 19);
    int leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int length = month >= 1 && month <= 12 ? days_in_month(year, month) : 31;
    int day = rng() % 2 ? pick(1, 28) : length + pick(-1, 1) + (month == 2 && !leap && rng() % 2);
    const char junk[] = "+-x. :/\t0Z";
    std::string text;
    for (size_t k = 0; k < spec.size(); k++) {
        if (spec[k] != '%' || k + 1 == spec.size()) {
            text += rng() % 24 ? spec[k] : junk[rng() % (sizeof junk - 1)];
            continue;
        }
        switch (spec[++k]) {
            case 'Y':
                text += number(year, 4);
                break;
            case 'y':
                text += number(year % 100, 2);
                break;
            case 'm':
                text += number(month, 2);
                break;
            case 'd':
                text += number(day, 2);
                break;
            case 'H':
                text += number(rng() % 8 ? pick(0, 23) : pick(24, 99), 2);
                break;
            case 'I':
                text += number(pick(0, 13), 2);
                break;
            case 'M':
                text += number(rng() % 8 ? pick(0, 59) : pick(60, 99), 2);
                break;
            case 'S':
                text += number(rng() % 8 ? pick(0, 59) : pick(60, 99), 2);
                break;
            case 'p':
                text += rng() % 2 ? "AM" : "PM";
                break;
            case 'b':
                text += rng() % 2 ? "Feb" : "Dec";
                break;
            default:
                text += spec[k];
                break;
        }
    }
    switch (rng() % 12) {
        case 0:
            return " " + text;
        case 1:
            return text + " ";
        case 2:
            return text + junk[rng() % (sizeof junk - 1)];
        case 3:
            return text.substr(0, rng() % (text.size() + 1));
        case 4:
            return (rng() % 2 ? "+" : "-") + text;
        case 5:
            return "\t" + text + "\t";
        case 6:
            if (!text.empty()) {
                text[rng() % text.size()] = junk[rng() % (sizeof junk - 1)];
            }
            return text;
        default:
            return text;
    }
}

struct Form {
    std::string spec;
    int bits;
};

inline const char* const kTimeForms[] = {"%H:%M:%S", "%H:%M", "%I:%M:%S %p", "%I:%M %p"};
inline const char* const kDateForms[] = {"%Y-%m-%d", "%y-%m-%d", "%m/%d/%y", "%m/%d/%Y",
                                         "%d/%m %Y", "%b %d %Y", "%d %b %Y"};

// Every form recognition can settle on: each time and date form alone, a date
// and a time joined by a blank either way round, an ISO date joined to a time
// by a T; then forms a format file may give.
inline std::vector<Form> settled_forms() {
    std::vector<std::string> dates(std::begin(kDateForms), std::end(kDateForms));
    dates.insert(dates.end(), kMoreDateForms, kMoreDateForms + kMoreDateFormCount);
    std::vector<Form> forms;
    for (const char* time : kTimeForms) {
        forms.push_back({time, DATETIME_TIME});
    }
    for (const std::string& date : dates) {
        forms.push_back({date, DATETIME_DATE});
        for (const char* time : kTimeForms) {
            forms.push_back({date + " " + time, DATETIME_CLOCK_FORMS});
            forms.push_back({std::string(time) + " " + date, DATETIME_CLOCK_FORMS});
        }
    }
    for (const char* time : kTimeForms) {
        forms.push_back({std::string(kIsoDateForm) + "T" + time, DATETIME_CLOCK_FORMS});
    }
    const Form more[] = {
        {"%Y-%m-%dT%H:%M:%SZ", DATETIME_CLOCK_FORMS},
        {"%Y%m%d", DATETIME_DATE},
        {"(%H:%M)", DATETIME_TIME},
        {"%Y-%m-%d  %H:%M", DATETIME_CLOCK_FORMS},
        {"%Y-%m-%d ", DATETIME_DATE},
        {"%%%Y-%m", DATETIME_DATE},
        {"%Y-%m-%d", DATETIME_DATE | DATETIME_EXPLICIT},
        {"%H:%M:%S", DATETIME_CLOCK_FORMS},
        {"%Y-%m-%d", DATETIME_TIME},
        {"%Y-%m-%", DATETIME_DATE},
        {"%d/%m/%Y %H:%M:%S", DATETIME_DATE},
    };
    forms.insert(forms.end(), std::begin(more), std::end(more));
    return forms;
}

}  // namespace dttest

#endif
