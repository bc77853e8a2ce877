#include "parallel.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "formatwarnings.h"

namespace {

// A record with too few or too many values, and where its warning goes
// among the gathered text.
struct RecordWarning {
    size_t at;
    long record;
    bool too_few;
};

// One piece of the file: nominally the bytes [begin, limit); in fact the
// records from `start` on up to the first record start at or past `limit`.
struct Piece {
    long begin = 0;
    long limit = 0;
    long start = 0;
    long end = 0;
    long records = 0;
    bool overflow = false;
    bool failed = false;
    std::vector<std::unique_ptr<ColumnPartial>> parts;
    std::string text;
    std::vector<RecordWarning> warnings;
};

// The first record start at or past `at`, guessed as the byte after the first
// line end from `at` - 1 on; a guess, since a line end may lie inside quotes.
long guess_record_start(int fd, long at) {
    char window[4096];
    long from = at - 1;
    for (;;) {
        ssize_t n = pread(fd, window, sizeof window, from);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return from;
        }
        const void* lf = memchr(window, '\n', static_cast<size_t>(n));
        if (lf) {
            return from + (static_cast<const char*>(lf) - window) + 1;
        }
        from += n;
    }
}

// Reads the records of a piece from `from` on into fresh partials, as
// Format::internal_add walks columns and fields.
void gather(Piece& piece, long from, BlockReader& reader, int fd,
            const std::vector<std::unique_ptr<PartialMaker>>& makers, size_t record_limit) {
    piece.start = from;
    piece.records = 0;
    piece.overflow = false;
    piece.parts.clear();
    piece.text.clear();
    piece.warnings.clear();
    for (const auto& maker : makers) {
        piece.parts.push_back(maker->make());
    }
    const int columns = static_cast<int>(piece.parts.size());
    reader.set_record_limit(record_limit);
    reader.open_file(fd, from);
    format_warning_capture = &piece.text;
    while (reader.position() < piece.limit && reader.next()) {
        piece.records++;
        int n = reader.size();
        if (n == 1 && reader.field(0)[0] == '\0') {
            continue;
        }
        int both = std::min(n, columns);
        for (int j = 0; j < both; j++) {
            piece.parts[static_cast<size_t>(j)]->add(reader.field(j));
        }
        if (n != columns) {
            piece.warnings.push_back({piece.text.size(), piece.records, n < columns});
        }
    }
    format_warning_capture = nullptr;
    piece.overflow = reader.overflowed();
    piece.failed = reader.failed();
    piece.end = reader.position();
}

int later_line(int line, long records) {
    long long sum = static_cast<long long>(line) + records;
    return sum > INT_MAX ? INT_MAX : static_cast<int>(sum);
}

// Writes a piece's warnings in order, with the line numbers of the file.
void write_warnings(const Piece& piece, int line) {
    size_t done = 0;
    for (const RecordWarning& w : piece.warnings) {
        format_warning_write(piece.text.substr(done, w.at - done));
        format_record_warning(w.too_few, later_line(line, w.record));
        done = w.at;
    }
    format_warning_write(piece.text.substr(done));
}

size_t reader_block(long chunk) {
    long block = std::max(4096L, std::min(chunk, static_cast<long>(BlockReader::default_block)));
    return static_cast<size_t>(block);
}

}  // namespace

std::vector<std::unique_ptr<PartialMaker>> partial_makers(const std::vector<FormatSpec*>& columns) {
    std::vector<std::unique_ptr<PartialMaker>> makers;
    for (FormatSpec* column : columns) {
        std::unique_ptr<PartialMaker> maker = partial_maker(column);
        if (!maker) {
            return {};
        }
        makers.push_back(std::move(maker));
    }
    return makers;
}

ParallelOutcome read_in_parallel(int fd, long start, int line,
                                 const std::vector<FormatSpec*>& columns,
                                 const std::vector<std::unique_ptr<PartialMaker>>& makers,
                                 const ParallelSettings& settings) {
    struct stat st;
    long size = fstat(fd, &st) == 0 ? static_cast<long>(st.st_size) : start;
    // Pieces of a few bytes work, but a huge file is cut into at most about
    // a million of them.
    const long chunk = std::max({1L, settings.chunk, (size - start) >> 20});
    std::vector<std::unique_ptr<Piece>> pieces;
    for (long at = start; at < size || pieces.empty(); at += chunk) {
        auto piece = std::make_unique<Piece>();
        piece->begin = at;
        piece->limit = at + chunk;
        pieces.push_back(std::move(piece));
    }
    // The last piece reads on to the end, wherever that is by then.
    pieces.back()->limit = LONG_MAX;
    const size_t count = pieces.size();
    // A guessed start inside quotes could read on as one endless record: a
    // guess is given up past a few pieces' worth of one record.
    const size_t speculative_limit = static_cast<size_t>(std::max(4 * chunk, 1L << 20));
    // Pieces gathered ahead of the merge wait in memory: a few per thread.
    const size_t window = static_cast<size_t>(settings.threads + 2);

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<bool> ready(count, false);
    size_t claimed = 0;
    size_t merged = 0;
    bool stop = false;

    auto work = [&]() {
        BlockReader reader(settings.reader, reader_block(chunk));
        for (;;) {
            size_t i;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return stop || claimed >= count || claimed < merged + window; });
                if (stop || claimed >= count) {
                    return;
                }
                i = claimed++;
            }
            Piece& piece = *pieces[i];
            long from = i == 0 ? start : guess_record_start(fd, piece.begin);
            gather(piece, from, reader, fd, makers, i == 0 ? 0 : speculative_limit);
            {
                std::lock_guard<std::mutex> lock(mutex);
                ready[i] = true;
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < settings.threads; t++) {
        threads.emplace_back(work);
    }

    ParallelOutcome outcome{start, line, false};
    BlockReader own(settings.reader, reader_block(chunk));
    long expected = start;
    for (size_t i = 0; i < count; i++) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return static_cast<bool>(ready[i]); });
        }
        Piece& piece = *pieces[i];
        if (piece.start != expected || piece.overflow) {
            // The guessed start was wrong: this piece is read again from the
            // true end of the one before.
            gather(piece, expected, own, fd, makers, 0);
        }
        bool exact = !piece.failed;
        for (size_t j = 0; exact && j < columns.size(); j++) {
            exact = piece.parts[j]->can_merge(columns[j]);
        }
        if (!exact) {
            break;
        }
        for (size_t j = 0; j < columns.size(); j++) {
            piece.parts[j]->merge(columns[j]);
        }
        write_warnings(piece, line);
        line = later_line(line, piece.records);
        expected = piece.end;
        outcome = {expected, line, i + 1 == count};
        if (global_format_progress) {
            global_format_progress(expected);
        }
        pieces[i].reset();
        {
            std::lock_guard<std::mutex> lock(mutex);
            merged = i + 1;
        }
        changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    changed.notify_all();
    for (std::thread& t : threads) {
        t.join();
    }
    return outcome;
}
