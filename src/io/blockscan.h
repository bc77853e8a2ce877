// The block reader's scanning state, shared by its general parse
// (blockreader.cpp) and its fast one (blockparse.cpp).
#ifndef COLSIFT_IO_BLOCKSCAN_H
#define COLSIFT_IO_BLOCKSCAN_H

#include <cstdint>
#include <memory>

#include "runscan.h"

struct BlockScan {
    RunCopier copy;
    RunStops field;
    RunStops quoted;
    SpecialMasker masker;
    SpecialBytes special;
    // The masks of the windows of `in`, those of [0, masked) made.
    std::unique_ptr<uint64_t[]> masks;
    size_t masked = 0;
    bool short_masks = false;  // parse_plain ran past them
};

#endif
