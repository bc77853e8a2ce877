#include "pieces.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "formatwarnings.h"

PieceState::~PieceState() = default;
PieceWorker::~PieceWorker() = default;
PieceJob::~PieceJob() = default;

std::unique_ptr<PieceWorker> PieceJob::worker() const {
    return nullptr;
}

namespace {

// One piece of the file: nominally the bytes [begin, limit); in fact the
// records from `start` on up to the first record start at or past `limit`.
struct Piece {
    long begin = 0;
    long limit = 0;
    long start = 0;
    long end = 0;
    bool overflow = false;
    bool failed = false;
    std::unique_ptr<PieceState> state;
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

void gather(Piece& piece, long from, BlockReader& reader, int fd, const PieceJob& job,
            PieceWorker* worker, size_t record_limit) {
    piece.start = from;
    piece.state = job.fresh(worker);
    PieceState& state = *piece.state;
    reader.set_record_limit(record_limit);
    reader.open_file(fd, from);
    format_warning_capture = &state.warnings;
    while (reader.position() < piece.limit && reader.next()) {
        state.records++;
        job.record(state, worker, reader);
    }
    format_warning_capture = nullptr;
    piece.overflow = reader.overflowed();
    piece.failed = reader.failed();
    piece.end = reader.position();
}

// A thread's reader takes 256 KiB at a time (less for smaller pieces): large
// enough for few system calls, small enough for many threads' buffers.
size_t reader_block(long chunk) {
    return static_cast<size_t>(std::max(4096L, std::min(chunk, 256L << 10)));
}

}  // namespace

long regular_file_size(int fd) {
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return -1;
    }
    return static_cast<long>(st.st_size);
}

PiecesOutcome read_pieces(int fd, long start, const ParallelSettings& settings, PieceJob& job) {
    long size = std::max(start, regular_file_size(fd));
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
    // Pieces gathered ahead of the merge wait in memory: a few per thread,
    // and no more than a dozen, which keep the merge as busy as more do.
    const size_t window = static_cast<size_t>(std::min(settings.threads + 2, 12));
    std::vector<std::unique_ptr<PieceWorker>> workers;
    for (int t = 0; t <= settings.threads; t++) {
        workers.push_back(job.worker());
    }

    // Workers wait for room in the window, the calling thread for the piece
    // it takes next; each is woken only for what it waits for.
    std::mutex mutex;
    std::condition_variable room;
    std::condition_variable arrived;
    std::vector<bool> ready(count, false);
    size_t claimed = 0;
    size_t taken = 0;
    bool stop = false;

    auto work = [&](PieceWorker* worker) {
        BlockReader reader(settings.reader, reader_block(chunk));
        for (;;) {
            size_t i;
            {
                std::unique_lock<std::mutex> lock(mutex);
                room.wait(lock, [&] { return stop || claimed >= count || claimed < taken + window; });
                if (stop || claimed >= count) {
                    return;
                }
                i = claimed++;
            }
            Piece& piece = *pieces[i];
            long from = i == 0 ? start : guess_record_start(fd, piece.begin);
            gather(piece, from, reader, fd, job, worker, i == 0 ? 0 : speculative_limit);
            bool wanted;
            {
                std::lock_guard<std::mutex> lock(mutex);
                ready[i] = true;
                wanted = i == taken;
            }
            if (wanted) {
                arrived.notify_one();
            }
        }
    };
    // With one thread the calling thread reads each piece itself, from the
    // true end of the one before: the batched fold still pays.
    const bool alone = settings.threads <= 1;
    std::vector<std::thread> threads;
    for (int t = 0; !alone && t < settings.threads; t++) {
        threads.emplace_back(work, workers[static_cast<size_t>(t)].get());
    }

    PiecesOutcome outcome{start, false};
    BlockReader own(settings.reader, reader_block(chunk));
    for (size_t i = 0; i < count; i++) {
        if (!alone) {
            std::unique_lock<std::mutex> lock(mutex);
            arrived.wait(lock, [&] { return static_cast<bool>(ready[i]); });
        }
        Piece& piece = *pieces[i];
        if (alone || piece.start != outcome.end || piece.overflow) {
            // Read alone, or the guessed start was wrong: the piece is read
            // from the true end of the one before.
            gather(piece, outcome.end, own, fd, job, workers.back().get(), 0);
        }
        if (piece.failed || !job.take(*piece.state, piece.end)) {
            break;
        }
        outcome = {piece.end, i + 1 == count};
        pieces[i].reset();
        {
            std::lock_guard<std::mutex> lock(mutex);
            taken = i + 1;
        }
        room.notify_one();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    room.notify_all();
    for (std::thread& t : threads) {
        t.join();
    }
    return outcome;
}
