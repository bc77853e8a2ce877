#include "partial.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

#include "blockreader.h"
#include "classify.h"
#include "dtsettled.h"
#include "formatbinary.h"
#include "formatcont.h"
#include "formatdatetime.h"
#include "formatdiscr.h"
#include "formatignore.h"
#include "formatsymbol.h"
#include "formatunknown.h"
#include "kindutil.h"
#include "shapebounds.h"
#include "textsettings.h"

ColumnPartial::~ColumnPartial() = default;
PartialMaker::~PartialMaker() = default;

namespace {

template <class Partial>
class SimpleMaker : public PartialMaker {
  public:
    std::unique_ptr<ColumnPartial> make() const override { return std::make_unique<Partial>(); }
};

// An ignored column takes nothing.
class NothingPartial final : public ColumnPartial {
  public:
    void add(const char*) override {}
    void add(const char*, size_t) override {}
    bool can_merge(FormatSpec*) const override { return true; }
    void merge(FormatSpec*) override {}
};

// A binary column keeps nothing but warns about values outside 0 to 1.
class BinaryPartial final : public ColumnPartial {
  public:
    BinaryPartial() { known = Known::binary; }
    void add(const char* text) override {
        check_binary_value(text);
    }
    void add(const char* text, size_t) override { add(text); }
    bool can_merge(FormatSpec*) const override { return true; }
    void merge(FormatSpec*) override {}
};

// A column that the piece must leave as it is: exact as long as every value
// of the piece is a missing one (an undecided column that no value of its
// statistics can decide then, or a date/time column whose form is open).
class MissingOnlyPartial final : public ColumnPartial {
    bool other = false;

  public:
    void add(const char* text) override { other = other || !classify::unknown_text(text); }
    void add(const char* text, size_t) override { add(text); }
    bool can_merge(FormatSpec*) const override { return !other; }
    void merge(FormatSpec*) override {}
};

// The shapes of the texts that a range partial has taken, made once the
// partial has taken enough values to pay for them (a wide file's many
// partials mostly take few), and each text's part in them.
class TakenShapes {
    // Until made, the shapes of none, shared.
    const ShapeBounds* view = &none;
    std::unique_ptr<ShapeBounds> made;
    unsigned count = 0;
    static const ShapeBounds none;
    ShapeBounds::Key key;
    bool shaped = false;

  public:
    // Whether taking the padded text `s` of `n` bytes, neither missing nor
    // refused when of a noted shape, would change nothing: then, as for a
    // missing value, the partial leaves it.
    bool hold(const char* s, size_t n) {
        shaped = false;
        return view->holds(s, n, key, shaped);
    }
    // After hold gave false: whether the text has a noted shape and at most
    // 8 bytes, and then its get_cont.
    bool shaped_word(size_t n) const { return shaped && n <= 8; }
    float value(const char* s, size_t n) const { return view->value(s, n, key); }
    // After hold gave false for the padded text `s` of `n` bytes and the
    // partial has taken its value.
    void taken(const char* s, size_t n) {
        if (shaped) {
            made->widen(s, n, key);
            return;
        }
        if (!made) {
            if (++count < 32) {
                return;
            }
            made = std::make_unique<ShapeBounds>();
            view = made.get();
        }
        classify::ShortDecimal d;
        if (n - 1 < 16 && classify::scan_short_decimal(s, d)) {
            made->note(s, n);
        }
    }
};

const ShapeBounds TakenShapes::none{};

// A text with the bytes before it that the shapes read: a copy, when short
// enough for them to read it at all.
class PaddedText {
    char copy[ShapeBounds::before + 17] = {};
    const char* at;

  public:
    PaddedText(const char* s, size_t n) : at(s) {
        if (n <= 16) {
            memcpy(copy + ShapeBounds::before, s, n + 1);
            at = copy + ShapeBounds::before;
        }
    }
    PaddedText(const PaddedText&) = delete;
    PaddedText& operator=(const PaddedText&) = delete;
    const char* text() const { return at; }
};

// The adds of a range partial: padded texts, those of its taken shapes
// passed over.
template <class Partial>
class TakesPadded : public ColumnPartial {
  public:
    void add(const char* text) final { add(text, strlen(text)); }
    void add(const char* text, size_t length) final {
        PaddedText padded(text, length);
        take(padded.text(), length);
    }
    // add for a padded text of `length` bytes: the texts that change
    // nothing are passed over in line, the others taken out of line.
    void take(const char* text, size_t length) {
        if (!shapes.hold(text, length)) {
            static_cast<Partial*>(this)->take_other(text, length);
        }
    }

  protected:
    TakenShapes shapes;
};

bool is_regular_range(float min, float max) {
    return !std::isnan(min) && !std::isnan(max) && min <= max;
}

bool is_frozen_range(float min, float max) {
    return std::isnan(min) && std::isnan(max);
}

// The range of a continuous column. From a range with min <= max, adding a
// value moves an end only past it, so the earliest of equal values stays (0
// and -0 print differently); a not-a-number value moves nothing. Only a first
// value that is not a number differs: it freezes both ends for good.
class ContPartial final : public TakesPadded<ContPartial> {
    FormatSpecCont acc{nullptr};
    bool started = false;
    bool first_nan = false;
    float nan_value = 0;

  public:
    ContPartial() { known = Known::cont; }
    __attribute__((noinline)) void take_other(const char* text, size_t length) {
        float val = 0;
        if (shapes.shaped_word(length)) {
            // A number: only a missing value is passed over.
            if (classify::unknown_text(text)) {
                return;
            }
            val = shapes.value(text, length);
        } else if (!value_to_absorb(
                       text, [&val](const char* s) { return read_cont(s, val); }, "cont")) {
            return;
        }
        if (acc.unset && std::isnan(val)) {
            // Not a number: remembered when first, and the range stays unstarted.
            if (!started) {
                first_nan = true;
                nan_value = val;
            }
            started = true;
            return;
        }
        take_into_range(acc.unset, acc.min, acc.max, val);
        started = true;
        // A number text is never a not-a-number value: the range holds it.
        shapes.taken(text, length);
    }
    bool can_merge(FormatSpec* column) const override {
        const FormatSpecCont* c = static_cast<FormatSpecCont*>(column);
        return !started || c->unset || is_regular_range(c->min, c->max) ||
               is_frozen_range(c->min, c->max);
    }
    void merge(FormatSpec* column) override {
        FormatSpecCont* c = static_cast<FormatSpecCont*>(column);
        if (!started) {
            return;
        }
        if (c->unset) {
            c->unset = 0;
            c->min = first_nan ? nan_value : acc.min;
            c->max = first_nan ? nan_value : acc.max;
            return;
        }
        if (is_frozen_range(c->min, c->max) || acc.unset) {
            return;
        }
        if (acc.min < c->min) {
            c->min = acc.min;
        }
        if (acc.max > c->max) {
            c->max = acc.max;
        }
    }
};

// The range of a discrete column. Ranges are counted in 64 bits, so from a
// range of one value or more, adding a value widens it to hold the value and
// nothing else: the range after the piece is the union, and adding the
// piece's least and greatest values to the column gives exactly that.
class DiscrPartial final : public TakesPadded<DiscrPartial> {
    bool any = false;
    int least = 0;
    int greatest = 0;

  public:
    DiscrPartial() { known = Known::discr; }
    __attribute__((noinline)) void take_other(const char* text, size_t length) {
        int value = 0;
        if (!value_to_absorb(
                text, [&value](const char* s) { return classify::int32_text(s, value); },
                "discr")) {
            return;
        }
        if (!any) {
            any = true;
            least = greatest = value;
        } else if (value < least) {
            least = value;
        } else if (value > greatest) {
            greatest = value;
        }
        shapes.taken(text, length);
    }
    bool can_merge(FormatSpec* column) const override {
        const FormatSpecDiscr* d = static_cast<FormatSpecDiscr*>(column);
        return !d->dynamic && (d->unset || d->num >= 1);
    }
    void merge(FormatSpec* column) override {
        if (any) {
            // As values, not texts: "%d" of one may be a missing-value text.
            FormatSpecDiscr* d = static_cast<FormatSpecDiscr*>(column);
            d->add_value(least);
            d->add_value(greatest);
        }
    }
};

// The first and last points of a date/time column of a settled form. The
// copy starts from the column's first and last, which the piece's points can
// only widen, as folding them in would; with a first value, the copy, like
// the column, opens no day-first reading of its own.
//
// Texts laid out along a form with a reader are read on their bytes while
// adding them to the copy could do nothing else: it has a first value (so
// opens no reading), keeps no reading open and holds the form compiled here.
// A missing value is passed over, as add passes it; every other text, and one
// that reads as no cell (whose warning add gives), goes to add.
class DatetimePartial final : public ColumnPartial {
    std::unique_ptr<FormatSpec> acc;
    FormatSpecDatetime* values;  // acc as a date/time column
    int bits;
    std::string spec;
    SettledForm form;
    bool direct;

    bool reads_directly() const {
        return form.has_reader() && !values->unset && !values->reading_open() &&
               values->first.i != -1 && values->dtformbits == bits && values->dtformspec &&
               spec == values->dtformspec;
    }

  public:
    explicit DatetimePartial(FormatSpec* settled)
        : acc(settled->copy()),
          values(static_cast<FormatSpecDatetime*>(acc.get())),
          bits(values->dtformbits),
          spec(values->dtformspec ? values->dtformspec : ""),
          form(bits, values->dtformspec ? spec.c_str() : nullptr),
          direct(reads_directly()) {
        known = Known::datetime;
    }
    void add(const char* text) override { add(text, strlen(text)); }
    void add(const char* text, size_t length) override {
        if (direct) {
            if (classify::unknown_text(text)) {
                return;
            }
            int cell = global_readtoken_trim ? -1 : form.laid_out_cell(text, length);
            if (cell >= 0) {
                values->first.i = cell < values->first.i ? cell : values->first.i;
                values->last.i = cell > values->last.i ? cell : values->last.i;
                return;
            }
        }
        acc->add(text);
        direct = reads_directly();
    }
    bool can_merge(FormatSpec*) const override { return true; }
    void merge(FormatSpec* column) override {
        const FormatSpecDatetime* from = values;
        FormatSpecDatetime* to = static_cast<FormatSpecDatetime*>(column);
        if (from->first.i != -1 && (to->first.i == -1 || from->first.i < to->first.i)) {
            to->first = from->first;
        }
        if (from->last.i > to->last.i) {
            to->last = from->last;
        }
    }
};

class DatetimeMaker : public PartialMaker {
    std::unique_ptr<FormatSpec> settled;

  public:
    explicit DatetimeMaker(FormatSpec* column) : settled(column->copy()) {}
    std::unique_ptr<ColumnPartial> make() const override {
        return std::make_unique<DatetimePartial>(settled.get());
    }
};

// Whether an undecided column is likely to stay as it is: one that has had
// only missing values so far. (Missing values leave any undecided column as
// it is unless its statistics settle it at the next field; one that has had
// values will mostly get more, and any value of a piece makes that piece
// unmergeable, so such a column is better read record by record.)
bool stays_undecided(FormatSpecUnknown* column) {
    return column->unset != 0;
}

}  // namespace

std::unique_ptr<PartialMaker> partial_maker(FormatSpec* column) {
    const std::type_info& kind = typeid(*column);
    if (kind == typeid(FormatSpecIgnore)) {
        return std::make_unique<SimpleMaker<NothingPartial>>();
    }
    if (kind == typeid(FormatSpecBinary)) {
        return std::make_unique<SimpleMaker<BinaryPartial>>();
    }
    if (kind == typeid(FormatSpecCont)) {
        FormatSpecCont* c = static_cast<FormatSpecCont*>(column);
        if (c->unset || is_regular_range(c->min, c->max) || is_frozen_range(c->min, c->max)) {
            return std::make_unique<SimpleMaker<ContPartial>>();
        }
        return nullptr;
    }
    if (kind == typeid(FormatSpecDiscr)) {
        FormatSpecDiscr* d = static_cast<FormatSpecDiscr*>(column);
        bool regular = d->unset || d->num >= 1;
        return !d->dynamic && regular ? std::make_unique<SimpleMaker<DiscrPartial>>() : nullptr;
    }
    if (kind == typeid(FormatSpecSymbol)) {
        return symbol_partial_maker();
    }
    if (kind == typeid(FormatSpecDatetime)) {
        FormatSpecDatetime* d = static_cast<FormatSpecDatetime*>(column);
        if (d->unset) {
            return std::make_unique<SimpleMaker<MissingOnlyPartial>>();
        }
        // A column without a value yet may open a reading at its first one,
        // which a piece's copy would open at each piece's first.
        if (d->reading_open() || (d->first.i == -1 && d->reading_may_open())) {
            return nullptr;
        }
        return d->last.i >= -1 ? std::make_unique<DatetimeMaker>(column) : nullptr;
    }
    if (kind == typeid(FormatSpecUnknown)) {
        if (stays_undecided(static_cast<FormatSpecUnknown*>(column))) {
            return std::make_unique<SimpleMaker<MissingOnlyPartial>>();
        }
        return nullptr;
    }
    return nullptr;
}

bool converts_on_a_copy(FormatSpec* column) {
    const std::type_info& kind = typeid(*column);
    if (kind == typeid(FormatSpecIgnore) || kind == typeid(FormatSpecBinary) ||
        kind == typeid(FormatSpecUnknown)) {
        return true;
    }
    if (kind == typeid(FormatSpecCont) || kind == typeid(FormatSpecDatetime)) {
        return !column->unset;
    }
    if (kind == typeid(FormatSpecDiscr)) {
        return !column->unset && !static_cast<FormatSpecDiscr*>(column)->dynamic;
    }
    if (kind == typeid(FormatSpecSymbol)) {
        return !column->unset && !static_cast<FormatSpecSymbol*>(column)->dynamic;
    }
    return false;
}

// The reader's fields are padded texts.
void add_fields(const std::unique_ptr<ColumnPartial>* parts, int n, const BlockReader& reader) {
    static_assert(BlockReader::field_before >= ShapeBounds::before,
                  "the shapes read the bytes before a field");
    for (int j = 0; j < n; j++) {
        ColumnPartial* part = parts[j].get();
        const char* text = reader.field(j);
        switch (part->known) {
            case ColumnPartial::Known::cont:
                static_cast<ContPartial*>(part)->take(text, reader.field_length(j));
                break;
            case ColumnPartial::Known::discr:
                static_cast<DiscrPartial*>(part)->take(text, reader.field_length(j));
                break;
            case ColumnPartial::Known::binary:
                static_cast<BinaryPartial*>(part)->BinaryPartial::add(text);
                break;
            case ColumnPartial::Known::datetime:
                static_cast<DatetimePartial*>(part)->DatetimePartial::add(text,
                                                                          reader.field_length(j));
                break;
            default:
                part->add(text, reader.field_length(j));
        }
    }
}
