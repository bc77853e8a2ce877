// What one piece of a data file contributes to one column, gathered apart
// from the column and folded into it later, in file order, with exactly the
// effect that adding the piece's values one by one would have had.
#ifndef COLSIFT_INFER_PARTIAL_H
#define COLSIFT_INFER_PARTIAL_H

#include <cstddef>
#include <memory>

#include "format.h"

class ColumnPartial {
  public:
    virtual ~ColumnPartial();
    // Takes one value of the piece, as the column's add would; its warnings
    // are the ones add gives.
    virtual void add(const char* text) = 0;
    // The same for a text whose length is known.
    virtual void add(const char* text, size_t length) {
        static_cast<void>(length);
        add(text);
    }
    // Whether folding into `column`, in the state it now has, is exact.
    virtual bool can_merge(FormatSpec* column) const = 0;
    virtual void merge(FormatSpec* column) = 0;

    // Which of the kinds that add_fields calls directly this is, if any.
    enum class Known : unsigned char { none, cont, discr, binary, datetime };
    Known known = Known::none;
};

class BlockReader;

// Adds field j of the reader's record to partial j, for j < n, as each
// one's add(text, length) would; the number and date/time kinds are called
// directly, the others through add.
void add_fields(const std::unique_ptr<ColumnPartial>* parts, int n, const BlockReader& reader);

// Makes empty partials for one column; built while no thread reads the
// column, then used by every thread at once.
class PartialMaker {
  public:
    virtual ~PartialMaker();
    virtual std::unique_ptr<ColumnPartial> make() const = 0;
};

// The maker of a symbol column's partials (src/infer/symbolfold.cpp).
std::unique_ptr<PartialMaker> symbol_partial_maker();

// The maker for a column in its present state, or null when partials of it
// could not be folded in exactly (a column that some value may still decide,
// a range that may wrap, a state that only the order of values explains).
std::unique_ptr<PartialMaker> partial_maker(FormatSpec* column);

// Whether converting values with a copy of the column gives the cells the
// column itself gives, and leaves nothing in the column that the conversion
// would have changed: kinds whose conversion reads only settled state (a
// column that learns values while converting does not qualify).
bool converts_on_a_copy(FormatSpec* column);

#endif
