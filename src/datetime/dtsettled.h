#ifndef COLSIFT_DTSETTLED_H
#define COLSIFT_DTSETTLED_H

// A column's settled date/time form, compiled once for the many values read
// under it. Private to the library.

#include <cstddef>

#include "dtcalendar.h"

// The common forms (ISO, month-first, day-first and dotted dates, also with
// two-digit years, times with and without seconds, and a date joined to a
// time by a blank or a T) have a reader made for each: a text laid out
// exactly along its form, four digits for %Y and two for the other fields,
// converts on its bytes. Every other
// text, and every other form, goes to datetime_cell; the cells are those
// datetime_cell gives either way.
class SettledForm {
  public:
    // What cell() gives when the bits or the form text are not those compiled.
    static constexpr int kStale = -3;
    // What laid_out_cell() gives when only the general parse can tell.
    static constexpr int kNotLaidOut = -2;

    SettledForm(int bits, const char* spec);

    // datetime_cell(str, bits, spec), or kStale when these are not the bits
    // and the form text compiled.
    int cell(const char* str, int bits, const char* spec) const {
        if (bits != bits_) {
            return kStale;
        }
        if (!reader_) {
            return spec == source_ ? datetime_cell(str, bits, spec) : kStale;
        }
        int cell = reader_(str, spec);
        return cell == kNotLaidOut ? datetime_cell(str, bits, spec) : cell;
    }

    // The cell read from the bytes alone, or kNotLaidOut when the form has no
    // reader or the text does not follow its layout.
    int laid_out_cell(const char* str) const {
        return reader_ ? reader_(str, reader_spec_) : kNotLaidOut;
    }

    // laid_out_cell of a text of `length` bytes, its NUL at str[length]; no
    // byte past that is read, and none past the layout's end.
    int laid_out_cell(const char* str, size_t length) const {
        return sized_reader_ ? sized_reader_(str, length) : kNotLaidOut;
    }

    bool has_reader() const { return reader_ != nullptr; }

  private:
    // A reader checks the form text against its own first (kStale when they
    // differ), then the text against the layout.
    using Reader = int (*)(const char* str, const char* spec);
    // The same reader with the form taken as compiled and the length known.
    using SizedReader = int (*)(const char* str, size_t length);

    int bits_;
    const char* source_;
    Reader reader_ = nullptr;
    SizedReader sized_reader_ = nullptr;
    const char* reader_spec_ = nullptr;
};

#endif
