#ifndef COLSIFT_INTFLOAT_H
#define COLSIFT_INTFLOAT_H

// One cell of a converted row: an int or a float in four bytes. The integer -1
// (all bits set) is the missing value for every column kind.
union intfloat {
    int i;
    float f;

    intfloat() {}
    intfloat(float v) : f(v) {}
    intfloat(int v) : i(v) {}
    operator float() const { return f; }
    operator int() const { return i; }
};

static_assert(sizeof(intfloat) == 4, "a cell is four bytes");

#endif
