// The rest of a data file read by several threads: cut into pieces at record
// boundaries, each piece's records gathered by one thread, and the pieces
// taken in file order by the calling thread, so that what is taken is what
// reading the records one by one would give.
#ifndef COLSIFT_INFER_PIECES_H
#define COLSIFT_INFER_PIECES_H

#include <memory>
#include <string>
#include <vector>

#include "blockreader.h"

struct ParallelSettings {
    ReaderSettings reader;
    int threads = 1;
    long chunk = 2L << 20;
};

// What a thread keeps of one piece: the job's own part, the warnings its
// records gave (format_warning is captured while they are read) and their
// count.
class PieceState {
  public:
    virtual ~PieceState();
    std::vector<std::string> warnings;
    long records = 0;
};

// The state one thread keeps across its pieces.
class PieceWorker {
  public:
    virtual ~PieceWorker();
};

class PieceJob {
  public:
    virtual ~PieceJob();
    // Called on the calling thread, once for every thread, before any starts.
    virtual std::unique_ptr<PieceWorker> worker() const;
    // Called on the threads.
    virtual std::unique_ptr<PieceState> fresh(PieceWorker* worker) const = 0;
    virtual void record(PieceState& state, PieceWorker* worker, BlockReader& reader) const = 0;
    // Called on the calling thread, in file order; `end` is where the piece's
    // records end. False: the piece cannot be taken, and reading stops before it.
    virtual bool take(PieceState& state, long end) = 0;
};

struct PiecesOutcome {
    long end;       // where the records not taken begin
    bool finished;  // every record up to the end of the file was taken
};

// Reads the file `fd` from the record start `start` on.
PiecesOutcome read_pieces(int fd, long start, const ParallelSettings& settings, PieceJob& job);

// The size of the regular file `fd`, or -1.
long regular_file_size(int fd);

#endif
