// The texts that the pieces of a file give a symbol column, and their fold
// into the column: the new texts go to sets (on several threads, each
// folder keeps the sets of some ranges of hashes), and the column's table
// takes those sets whole at the end.
#ifndef COLSIFT_INFER_SYMBOLFOLD_H
#define COLSIFT_INFER_SYMBOLFOLD_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "formatsymbol.h"
#include "partial.h"
#include "table.h"
#include "textset.h"

// The texts of one piece of a symbol column, in order of first appearance,
// so that the column gets its new texts in the very order it would have got
// them one by one: each text once, or, when most texts of the piece differ,
// every text as it came (the column's table finds the repeats). They are kept in their saved form (a TAB,
// CR or LF as a space, as the column keeps them) and hashed under the
// tables' seed, so the column's table takes them without reading them
// again. The texts lie in blocks; an open-addressing index finds them.
//
// On one thread the fold may take them as they come, a batch at a time
// (fold_as_read): the batch is read again while it is still in the cache,
// and its blocks are used again for the next one.
class SymbolFold;

// What the pieces of one symbol column showed, for the next ones.
struct SymbolHistory {
    std::atomic<size_t> sizes{0};       // texts the last piece finished holding
    std::atomic<size_t> made{0};        // pieces made
    std::atomic<bool> distinct{false};  // the last piece that looked kept its repeats
};

class SymbolPartial : public ColumnPartial {
  public:
    // The room for as many texts as the last piece had is made at once.
    // After a piece of mostly distinct texts, most pieces keep their repeats
    // without looking for them first.
    SymbolPartial(uint64_t seed, SymbolHistory* history);
    void add(const char* text) override;
    void add(const char* text, size_t length) override;
    bool can_merge(FormatSpec*) const override { return true; }
    void merge(FormatSpec* column) override;

    // Whether the piece had any value, a missing one included.
    bool any() const { return seen; }
    const std::vector<HashedText>& texts() const { return order; }
    uint64_t seed() const { return hash_seed; }
    // No text comes any more: the index goes.
    void finished();
    // The fold takes each full batch of texts as it is made; the texts left
    // at the end are taken with the piece.
    void fold_as_read(SymbolFold* fold);

  private:
    const char* keep(const char* text, size_t size);
    void grow();
    void saved_form(const char*& text, size_t length);
    void push(const char* text, size_t size, uint64_t hash);
    struct Look;
    static Look look_at(const char* text, size_t size);
    void add_once(const char* text, size_t size, const Look& look);
    void hand_over();

    const uint64_t hash_seed;
    SymbolHistory* const history;
    bool looked;  // the piece looks for its repeats at first
    std::vector<HashedText> order;
    std::vector<uint32_t> slots;  // entry number + 1; 0 for an empty slot
    // While deduplicating, for each of a few slots picked from a text's
    // length and ends, the two texts met there last: their length, their
    // first and last bytes as look_at reads them, and their kept copy.
    struct Recent {
        uint64_t first = 0;
        uint64_t last = 0;
        size_t length = ~size_t{0};
        const char* text = nullptr;
        // The same bytes in the saved form as the text looked at.
        bool same(const Look& look, const char* bytes, size_t size) const;
    };
    static const int recent_bits = 7;
    std::vector<Recent> recent;
    struct Block {
        std::unique_ptr<char[]> bytes;
        size_t room;
    };
    std::vector<Block> blocks;
    std::vector<std::unique_ptr<char[]>> spare;  // ordinary blocks of a batch handed over
    SymbolFold* direct = nullptr;
    size_t handed = 0;  // texts handed over
    size_t left = 0;
    char* at = nullptr;
    bool seen = false;
    bool deduplicate = true;
    size_t values = 0;  // texts other than missing ones, while deduplicating
    std::string scratch;
};

// Folds the pieces of one symbol column, taken in file order: the texts the
// column does not hold go to sets, on threads of their own when there are
// several, as each piece is taken when there is one. The column's table is
// only read until finish, which gives it the sets whole.
class SymbolFold {
  public:
    SymbolFold(FormatSpecSymbol* column, int threads);
    ~SymbolFold();
    SymbolFold(const SymbolFold&) = delete;
    SymbolFold& operator=(const SymbolFold&) = delete;

    // The partial of the next piece; waits while many pieces wait to be folded.
    void take(std::unique_ptr<ColumnPartial> part);
    // Folds what waits and gives the column its new texts.
    void finish();

    // On one thread, lets the partial of a piece hand its texts over as it
    // reads them (SymbolPartial::fold_as_read); with threads it does nothing.
    void fold_as_read(ColumnPartial& part);
    // Takes a batch of texts of the piece being read.
    void fold_batch(const HashedText* texts, size_t n, uint64_t seed);

  private:
    void fold(size_t folder);
    // Gives the folder's shards the texts of the piece that the column does
    // not hold; `mine` is scratch, one list per shard of the folder.
    void fold_piece(const SymbolPartial& piece, size_t folder,
                    std::vector<std::vector<HashedText>>& mine);
    void fold_texts(const HashedText* texts, size_t n, uint64_t seed, size_t folder,
                    std::vector<std::vector<HashedText>>& mine);

    FormatSpecSymbol* column;
    bool sets_know_column = false;  // the sets hold the column's texts, held back
    // One thread: batches of the piece being read went to the set since the
    // last piece was taken; when that piece is not taken they are forgotten.
    bool untaken = false;
    // One thread: the texts of a batch the column does not hold.
    std::vector<std::vector<HashedText>> unheld = std::vector<std::vector<HashedText>>(1);
    std::vector<std::unique_ptr<TextSet>> shards;
    std::vector<std::thread> folders;
    std::mutex mutex;
    std::condition_variable arrived;  // a piece came, or the fold closes
    std::condition_variable room;     // a piece was let go
    std::deque<std::unique_ptr<SymbolPartial>> waiting;
    size_t first = 0;            // piece number of waiting.front()
    size_t pieces = 0;           // pieces taken
    size_t woken = 0;            // pieces taken when the folders were last woken
    std::vector<size_t> done;    // per folder: pieces it has folded
    bool closing = false;
    bool finished = false;
};

#endif
