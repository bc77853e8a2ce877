#ifndef COLSIFT_SYMBOLLINE_H
#define COLSIFT_SYMBOLLINE_H

#include <cstddef>
#include <cstdio>

class IndexTable;

// How a symbol line is written: on how many threads, in ranges of how many
// symbols, each formatted into a buffer of how many bytes.
struct SymbolLineSettings {
    int threads = 1;
    int range = 32768;
    size_t bytes = size_t{2} << 20;
};

// Writes a TAB and each of the table's symbols, in chain order, as
// write_field writes them. The table is settled first; on one thread a
// table whose chain waits for its sort is written as the sort places the
// texts (settle_walk). With threads, ranges of the chain are formatted on
// them while this thread writes the finished ranges in order; a bounded
// number of them is held at once.
void write_symbol_fields(FILE* f, IndexTable& table, const SymbolLineSettings& settings);

#endif
