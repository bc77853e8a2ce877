// The fields of a symbol line, which can hold millions of texts: formatted
// into large buffers and written in big writes, on several threads when asked.
#include "symbolline.h"
#include "formatspec.h"
#include "linebreaks.h"
#include "table.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A TAB and the text with a space for each TAB, CR and LF, as write_field
// writes it; `out` has room for length + 1 bytes. Most texts hold none of
// the three, which a look at eight bytes at a time tells.
char* format_field(char* out, const char* text, size_t length) {
    *out++ = '\t';
    std::memcpy(out, text, length);
    size_t k = first_line_break(out, length);
    for (; k < length; k++) {
        char c = out[k];
        if (c == '\t' || c == '\r' || c == '\n') {
            out[k] = ' ';
        }
    }
    return out + length;
}

// A buffer of formatted fields.
struct FieldBuffer {
    std::unique_ptr<char[]> data;
    size_t capacity = 0;
    size_t used = 0;

    explicit FieldBuffer(size_t bytes) : capacity(std::max<size_t>(bytes, 64)) {}

    // Formats a text when it fits; gives whether it did.
    bool take(const char* text) { return take(text, std::strlen(text)); }

    bool take(const char* text, size_t length) {
        if (length + 1 > capacity - used) {
            return false;
        }
        if (!data) {
            data.reset(new char[capacity]);
        }
        used = static_cast<size_t>(format_field(data.get() + used, text, length) - data.get());
        return true;
    }

    void write_to(FILE* f) {
        if (used > 0) {
            fwrite(data.get(), 1, used, f);
        }
        used = 0;
    }
};

// Formats texts into a buffer and writes it whenever it is full; a text too
// long for the buffer is written directly.
struct FieldWriter {
    FILE* f;
    FieldBuffer buffer;

    FieldWriter(FILE* file, size_t bytes) : f(file), buffer(bytes) {}
    ~FieldWriter() { buffer.write_to(f); }

    void add(const char* text) { add(text, std::strlen(text)); }

    void add(const char* text, size_t length) {
        if (buffer.take(text, length)) {
            return;
        }
        buffer.write_to(f);
        if (!buffer.take(text, length)) {
            fputc('\t', f);
            write_field(f, text);
        }
    }
};

// Gives each text at chain positions [from, to) in turn to `take`, until it
// refuses one; gives the position of the refused text, or `to`. The text
// pointers come a block at a time, and each text is fetched a few ahead of
// its turn, since the texts lie in order of first appearance.
template <class Take>
long walk_chain(const IndexTable& table, long from, long to, Take take) {
    const long block = 512;
    const long ahead = 16;
    const char* texts[block];
    for (long pos = from; pos < to; pos += block) {
        long n = std::min(block, to - pos);
        table.chain_texts(static_cast<int>(pos), static_cast<int>(pos + n), texts);
        for (long k = 0; k < std::min(ahead, n); k++) {
            __builtin_prefetch(texts[k]);
        }
        for (long k = 0; k < n; k++) {
            if (k + ahead < n) {
                __builtin_prefetch(texts[k + ahead]);
            }
            if (!take(texts[k])) {
                return pos + k;
            }
        }
    }
    return to;
}

// Range r of the chain is formatted into slot r % window by whichever thread
// claims it, once the range `window` before it has been written; this
// thread writes the ranges in order. A text that does not fit a range's
// buffer ends what the thread formats; this thread writes the rest of the
// range itself.
class ParallelLine {
  public:
    ParallelLine(const IndexTable& table, long n, const SymbolLineSettings& settings, int workers)
        : table(table),
          n(n),
          range(settings.range),
          ranges((n + settings.range - 1) / settings.range),
          window(static_cast<long>(workers) + 2) {
        for (long s = 0; s < window; s++) {
            slots.push_back(Slot{FieldBuffer(settings.bytes), -1, 0});
        }
    }

    void format_ranges() {
        for (;;) {
            long r;
            {
                std::unique_lock<std::mutex> lock(mutex);
                r = next++;
                if (r >= ranges) {
                    return;
                }
                freed.wait(lock, [&] { return r < written + window; });
            }
            Slot& slot = slots[static_cast<size_t>(r % window)];
            slot.stop = walk_chain(table, r * range, end_of(r),
                                   [&](const char* text) { return slot.buffer.take(text); });
            {
                std::lock_guard<std::mutex> lock(mutex);
                slot.range = r;
            }
            ready.notify_all();
        }
    }

    void write_ranges(FILE* f, size_t bytes) {
        FieldWriter rest(f, bytes);
        for (long r = 0; r < ranges; r++) {
            Slot& slot = slots[static_cast<size_t>(r % window)];
            {
                std::unique_lock<std::mutex> lock(mutex);
                ready.wait(lock, [&] { return slot.range == r; });
            }
            slot.buffer.write_to(f);
            walk_chain(table, slot.stop, end_of(r), [&](const char* text) {
                rest.add(text);
                return true;
            });
            rest.buffer.write_to(f);
            {
                std::lock_guard<std::mutex> lock(mutex);
                written = r + 1;
            }
            freed.notify_all();
        }
    }

  private:
    struct Slot {
        FieldBuffer buffer;
        long range;  // the range the buffer holds, once formatted
        long stop;   // the position where its formatting stopped
    };

    long end_of(long r) const { return std::min(n, (r + 1) * range); }

    const IndexTable& table;
    const long n;
    const long range;
    const long ranges;
    const long window;
    std::vector<Slot> slots;
    std::mutex mutex;
    std::condition_variable ready;
    std::condition_variable freed;
    long next = 0;
    long written = 0;
};

}  // namespace

void write_symbol_fields(FILE* f, IndexTable& table, const SymbolLineSettings& settings) {
    int threads = std::max(settings.threads, 1);
    long n = table.length();
    long range = std::max(settings.range, 1);
    long ranges = (n + range - 1) / range;
    if (threads < 2 || ranges < 2) {
        // A line of few symbols gets a buffer of their size: a record of many
        // columns saves many such lines, and a large buffer each would come
        // from the system and go back to it every time.
        size_t bytes = std::min(settings.bytes, 4096 + 64 * static_cast<size_t>(n));
        FieldWriter writer(f, bytes);
        table.settle_walk(threads, [&](const char* const* texts, const size_t* lengths, size_t count) {
            for (size_t k = 0; k < count; k++) {
                writer.add(texts[k], lengths[k]);
            }
        });
        return;
    }
    table.settle(threads);
    int workers = static_cast<int>(std::min<long>(threads - 1, ranges));
    SymbolLineSettings used = settings;
    used.range = static_cast<int>(range);
    ParallelLine line(table, n, used, workers);
    std::vector<std::thread> others;
    for (int t = 0; t < workers; t++) {
        others.emplace_back([&line] { line.format_ranges(); });
    }
    line.write_ranges(f, settings.bytes);
    for (std::thread& other : others) {
        other.join();
    }
}
