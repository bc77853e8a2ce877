// A record reader over large blocks of a data file: the same records and
// fields as readtokens, with each record's byte offset. It owns its settings
// (copied in) and its buffers, so readers in different threads share nothing.
#ifndef COLSIFT_IO_BLOCKREADER_H
#define COLSIFT_IO_BLOCKREADER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "readtokens.h"

struct BlockScan;

// The settings a reader works under; current() gives the global_ settings.
struct ReaderSettings {
    char separator = '\t';
    char quote = 0;
    const char* unknown_tag = nullptr;

    static ReaderSettings current();
};

// Zeroed bytes that begin on a 64-byte boundary, for whole-window loads.
class AlignedBytes {
    std::unique_ptr<char[]> store;
    char* at = nullptr;

  public:
    AlignedBytes() = default;
    explicit AlignedBytes(size_t n)
        : store(new char[n + 64]()),
          at(store.get() + (64 - reinterpret_cast<uintptr_t>(store.get()) % 64) % 64) {}
    char* get() const { return at; }
    char& operator[](size_t i) const { return at[i]; }
};

class BlockReader {
  public:
    static const size_t default_block = size_t(1) << 20;

    explicit BlockReader(const ReaderSettings& settings, size_t block = default_block);
    ~BlockReader();
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;

    // Reads the stream from where it stands with fread. A stream whose
    // position cannot be told (a pipe) counts its offsets from 0, and its
    // first bytes are never taken for a byte-order mark, as with readtokens.
    void open_stream(FILE* f);
    // Reads the file `fd` from byte `begin` on with pread.
    void open_file(int fd, long begin);

    // Reads the next record; false when no record starts before the end.
    bool next();

    const ReaderSettings& reader_settings() const { return settings; }
    int size() const { return static_cast<int>(count); }
    const char* field(int i) const { return nodes[static_cast<size_t>(i)].token; }
    // How many bytes before a field's start may be read, whatever they
    // hold: the texts of a record lie one after the other, the first after
    // that many spare bytes.
    static const size_t field_before = 8;
    // The bytes of field i before its terminating NUL: the texts of a record
    // lie one after the other.
    size_t field_length(int i) const {
        size_t k = static_cast<size_t>(i);
        const char* after = k + 1 < count ? nodes[k + 1].token : text_end;
        return static_cast<size_t>(after - nodes[k].token) - 1;
    }
    // The record's fields as a list whose nodes belong to the reader, valid
    // until the next call of next(); never given to freetokens.
    TokenLink* tokens();
    // Where the record last read began, and where the next one begins.
    long offset() const { return record_offset; }
    long position() const { return base + static_cast<long>(pos); }
    // A read error of the stream or file ended the reading.
    bool failed() const { return read_failed; }
    // Gives up, as at the end, on a record of more than `bytes` bytes (0: no
    // limit); overflowed() then tells.
    void set_record_limit(size_t bytes) { record_limit = bytes; }
    bool overflowed() const { return too_long; }

    struct Cursor;

  private:
    enum class Parsed { record, none, more, general };

    ReaderSettings settings;
    bool special_separator;  // 0 or the space: the general readsep rules
    bool plain;              // records can take parse_plain: a separator other than 0
    std::unique_ptr<BlockScan> scan;
    FILE* stream = nullptr;
    int fd = -1;
    long base = 0;      // the offset of in[0]
    long file_pos = 0;  // where pread goes on
    bool bom_allowed = false;
    bool eof = false;
    bool read_failed = false;
    bool too_long = false;
    size_t record_limit = 0;

    AlignedBytes in;
    size_t in_cap = 0;
    size_t pos = 0;  // the next record's start in `in`
    size_t hi = 0;   // the end of the data in `in`; in[hi] is a NUL sentinel
    std::unique_ptr<char[]> out;  // the texts from field_before on
    size_t out_cap = 0;           // the room from there on
    const char* text_end = nullptr;  // past the last field's NUL

    // Where parse_plain stands in the special bytes: `window_bits` holds those
    // of the 64 bytes of `in` from `window` on not yet taken, all of them from
    // `window_at` on; npos when that is not known.
    static const size_t npos = ~size_t(0);
    size_t window = 0;
    uint64_t window_bits = 0;
    size_t window_at = npos;

    std::vector<TokenLink> nodes;  // the fields, the first `count` of them
    // tokens() keeps the nodes at `linked` linked, but for the one at `cut`.
    const TokenLink* linked = nullptr;
    size_t cut = 0;
    size_t count = 0;
    long record_offset = 0;

    char* texts() const { return out.get() + field_before; }
    void make_texts();
    void reset_source();
    bool refill();
    // Reads on for a record that runs past the buffered bytes; false, and
    // overflowed(), past the record limit.
    bool read_more();
    bool parse(Cursor& c);
    Parsed parse_plain();
    void mask_to(size_t upto);
};

#endif
