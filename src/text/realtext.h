#ifndef COLSIFT_REALTEXT_H
#define COLSIFT_REALTEXT_H

// The text of a real number as a format file holds it.
struct RealText {
    char text[32];
};

// "%g" (six significant digits) wherever that reads back to the same float;
// otherwise the shortest text that does, so a saved range always covers the
// values it was made from.
RealText real_text(float value);

#endif
