#include "symbolfold.h"

#include <algorithm>
#include <cstring>

#include "classify.h"
#include "linebreaks.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace {

const size_t text_block = 64 * 1024;

// With threads the new texts are kept in 16 sets by the low four bits of
// their hash: a set's index places its texts by the high bits.
const int shard_bits = 4;

// Values of a piece after which a symbol column of mostly distinct texts
// keeps them all, repeats included.
const size_t dedup_trial = 4096;

// After a piece of mostly distinct texts, every this many pieces one looks
// for its repeats again.
const size_t look_again = 16;

// Texts a piece makes room for at once, at most.
const size_t most_reserved = size_t{1} << 16;

// Pieces that may wait for their fold: the folders keep up, and each
// waiting piece holds its texts.
const size_t most_waiting = 6;

// Waking the folders costs the taking thread a call to the system for each
// one asleep: they are woken once every few pieces (or when room runs out),
// and fold what has come meanwhile.
const size_t wake_every = 3;

// A column holding at most this many texts gives them to its sets.
const int few_held = 1 << 16;

// Texts of a batch that one thread folds as they are read: the batch and its
// texts stay in the processor's cache until the set takes them.
const size_t direct_batch = 2048;

}  // namespace

SymbolPartial::SymbolPartial(uint64_t seed, SymbolHistory* h) : hash_seed(seed), history(h) {
    // One piece in a few looks again: the column may change.
    size_t number = history->made.fetch_add(1, std::memory_order_relaxed);
    looked = !history->distinct.load(std::memory_order_relaxed) || number % look_again == 0;
    deduplicate = looked;
    if (deduplicate) {
        recent.resize(size_t{2} << recent_bits);
    }
    // A little more than the last piece had, and not much beyond a piece's worth.
    size_t last = history->sizes.load(std::memory_order_relaxed);
    order.reserve(std::min(last + last / 8, most_reserved));
}

const char* SymbolPartial::keep(const char* text, size_t size) {
    size_t n = size + 1;
    if (n > left) {
        size_t room = std::max(n, text_block);
        if (room == text_block && !spare.empty()) {
            blocks.push_back({std::move(spare.back()), room});
            spare.pop_back();
        } else {
            blocks.push_back({std::unique_ptr<char[]>(new char[room]), room});
        }
        at = blocks.back().bytes.get();
        left = room;
    }
    char* copy = at;
    std::memcpy(copy, text, n);
    at += n;
    left -= n;
    return copy;
}

void SymbolPartial::grow() {
    std::vector<uint32_t> bigger(slots.empty() ? 256 : 2 * slots.size(), 0);
    size_t mask = bigger.size() - 1;
    for (size_t k = 0; k < order.size(); k++) {
        size_t i = order[k].hash & mask;
        while (bigger[i] != 0) {
            i = (i + 1) & mask;
        }
        bigger[i] = static_cast<uint32_t>(k + 1);
    }
    slots.swap(bigger);
}

// A text holding a TAB, CR or LF is replaced by its saved form in `scratch`.
void SymbolPartial::saved_form(const char*& text, size_t length) {
    scratch.assign(text, length);
    for (char& c : scratch) {
        if (c == '\t' || c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    text = scratch.c_str();
}

void SymbolPartial::add(const char* text) {
    add(text, std::strlen(text));
}

// A text's first and last bytes, read in words, and the recent slot they
// pick: the words and the bytes between them are the whole text.
struct SymbolPartial::Look {
    uint64_t first = 0;
    uint64_t last = 0;
    size_t slot;
};

__attribute__((always_inline)) inline SymbolPartial::Look SymbolPartial::look_at(
    const char* text, size_t size) {
    Look look;
    if (size >= 8) {
        std::memcpy(&look.first, text, 8);
        std::memcpy(&look.last, text + size - 8, 8);
    } else if (size >= 4) {
        uint32_t a;
        uint32_t b;
        std::memcpy(&a, text, 4);
        std::memcpy(&b, text + size - 4, 4);
        look.first = a;
        look.last = b;
    } else {
        for (size_t k = 0; k < size; k++) {
            look.first = look.first << 8 | static_cast<unsigned char>(text[k]);
        }
    }
    uint64_t key = (look.first ^ (look.last << 29 | look.last >> 35) ^ size) * 0x9e3779b97f4a7c15ull;
    look.slot = static_cast<size_t>(key >> (64 - recent_bits));
    return look;
}

__attribute__((always_inline)) inline bool SymbolPartial::Recent::same(const Look& look,
                                                                      const char* bytes,
                                                                      size_t size) const {
    return length == size && first == look.first && last == look.last &&
           (size <= 16 || std::memcmp(text + 8, bytes + 8, size - 16) == 0);
}

void SymbolPartial::add(const char* text, size_t size) {
    seen = true;
    if (classify::unknown_text(text)) {
        return;
    }
    if (text[size] != '\0') {
        size = std::strlen(text);
    }
    if (deduplicate) {
        if (++values == dedup_trial && (handed + order.size()) * 4 > values * 3) {
            // Mostly distinct: finding the few repeats here costs more than
            // the column's table pays for them.
            deduplicate = false;
            std::vector<uint32_t>().swap(slots);
            std::vector<Recent>().swap(recent);
        } else {
            // A text like the one last met at its slot is a repeat, told
            // without hashing it: the same bytes in its saved form.
            Look look = look_at(text, size);
            const Recent* ways = &recent[2 * look.slot];
            if (ways[0].same(look, text, size) || ways[1].same(look, text, size)) {
                return;
            }
            add_once(text, size, look);
            return;
        }
    }
    if (first_line_break(text, size) != size) {
        saved_form(text, size);
    }
    push(text, size, XXH3_64bits_withSeed(text, size, hash_seed));
}

void SymbolPartial::add_once(const char* text, size_t size, const Look& look) {
    // The text met last takes the first way of the slot, the one before the second.
    Recent* ways = &recent[2 * look.slot];
    ways[1] = ways[0];
    Recent& like = ways[0];
    if (first_line_break(text, size) != size) {
        saved_form(text, size);
    }
    uint64_t hash = XXH3_64bits_withSeed(text, size, hash_seed);
    if (2 * (order.size() + 1) > slots.size()) {
        grow();
    }
    size_t mask = slots.size() - 1;
    size_t i = hash & mask;
    for (; slots[i] != 0; i = (i + 1) & mask) {
        const HashedText& e = order[slots[i] - 1];
        if (e.hash == hash && e.length == size && std::memcmp(e.text, text, size) == 0) {
            like = {look.first, look.last, size, e.text};
            return;
        }
    }
    slots[i] = static_cast<uint32_t>(order.size() + 1);
    push(text, size, hash);
    if (!order.empty()) {
        // Not handed over with its batch.
        like = {look.first, look.last, size, order.back().text};
    }
}

void SymbolPartial::fold_as_read(SymbolFold* fold) {
    direct = fold;
    order.reserve(direct_batch);
}

void SymbolPartial::push(const char* text, size_t size, uint64_t hash) {
    order.push_back({keep(text, size), size, hash});
    if (direct && order.size() == direct_batch) {
        hand_over();
    }
}

// The batch goes to the fold; its blocks take the next one. A repeat of a
// text handed over is kept again, and the set finds it.
void SymbolPartial::hand_over() {
    direct->fold_batch(order.data(), order.size(), hash_seed);
    handed += order.size();
    order.clear();
    std::fill(slots.begin(), slots.end(), 0);
    std::fill(recent.begin(), recent.end(), Recent{});
    for (auto& block : blocks) {
        if (block.room == text_block) {
            spare.push_back(std::move(block.bytes));
        }
    }
    blocks.clear();
    left = 0;
}

void SymbolPartial::finished() {
    std::vector<uint32_t>().swap(slots);
    history->sizes.store(order.size(), std::memory_order_relaxed);
    if (looked) {
        history->distinct.store(!deduplicate, std::memory_order_relaxed);
    }
}

void SymbolPartial::merge(FormatSpec* column) {
    if (!seen) {
        return;
    }
    if (order.empty()) {
        column->add("");
        return;
    }
    static_cast<FormatSpecSymbol*>(column)->add_hashed(order.data(), order.size(), hash_seed);
}

namespace {

class SymbolMaker : public PartialMaker {
    const uint64_t seed = index_table_seed();
    mutable SymbolHistory history;

  public:
    std::unique_ptr<ColumnPartial> make() const override {
        return std::make_unique<SymbolPartial>(seed, &history);
    }
};

}  // namespace

std::unique_ptr<PartialMaker> symbol_partial_maker() {
    return std::make_unique<SymbolMaker>();
}

SymbolFold::SymbolFold(FormatSpecSymbol* c, int threads)
    : column(c) {
    const uint64_t seed = index_table_seed();
    // Many sets, each with a growing index, would hold much unused room.
    const bool tight = threads > 1;
    for (int s = 0; s < (tight ? 1 << shard_bits : 1); s++) {
        shards.push_back(std::make_unique<TextSet>(seed, tight));
    }
    // A column of few texts gives them to the sets, held back, so that the
    // sets alone tell the new texts.
    if (column->table->length() <= few_held) {
        std::vector<const char*> held(static_cast<size_t>(column->table->length()));
        column->table->entry_texts(held.data());
        for (const char* text : held) {
            size_t length = std::strlen(text);
            HashedText hashed{text, length, XXH3_64bits_withSeed(text, length, seed)};
            shards[hashed.hash & (shards.size() - 1)]->insert_all(&hashed, 1, seed);
        }
        for (auto& shard : shards) {
            shard->keep_back();
        }
        sets_know_column = true;
    } else {
        // The column is asked instead, which needs its index.
        column->table->index_now();
    }
    if (threads <= 1) {
        shards[0]->mark();
        return;
    }
    // As many folders as share the shards evenly.
    size_t count = 1;
    while (2 * count <= static_cast<size_t>(threads) && 2 * count <= shards.size()) {
        count *= 2;
    }
    done.assign(count, 0);
    for (size_t t = 0; t < count; t++) {
        folders.emplace_back(&SymbolFold::fold, this, t);
    }
}

SymbolFold::~SymbolFold() {
    finish();
}

void SymbolFold::take(std::unique_ptr<ColumnPartial> part) {
    std::unique_ptr<SymbolPartial> texts(static_cast<SymbolPartial*>(part.release()));
    texts->finished();
    if (texts->any()) {
        column->unset = 0;
    }
    if (folders.empty()) {
        fold_piece(*texts, 0, unheld);
        shards[0]->mark();
        untaken = false;
        return;
    }
    std::unique_lock<std::mutex> lock(mutex);
    waiting.push_back(std::move(texts));
    pieces++;
    const bool full = waiting.size() > most_waiting;
    if (!full && pieces - woken < wake_every) {
        return;
    }
    woken = pieces;
    lock.unlock();
    arrived.notify_all();
    if (full) {
        lock.lock();
        room.wait(lock, [&] { return waiting.size() <= most_waiting; });
    }
}

void SymbolFold::fold_as_read(ColumnPartial& part) {
    if (folders.empty()) {
        static_cast<SymbolPartial&>(part).fold_as_read(this);
    }
}

void SymbolFold::fold_batch(const HashedText* texts, size_t n, uint64_t seed) {
    untaken = true;
    fold_texts(texts, n, seed, 0, unheld);
}

void SymbolFold::fold_piece(const SymbolPartial& piece, size_t folder,
                            std::vector<std::vector<HashedText>>& mine) {
    fold_texts(piece.texts().data(), piece.texts().size(), piece.seed(), folder, mine);
}

void SymbolFold::fold_texts(const HashedText* texts, size_t n, uint64_t seed, size_t folder,
                            std::vector<std::vector<HashedText>>& mine) {
    if (shards.size() == 1 && sets_know_column) {
        shards[0]->insert_all(texts, n, seed);
        return;
    }
    const size_t count = shards.size() / mine.size();
    const uint64_t mask = shards.size() - 1;
    for (const HashedText* text = texts; text != texts + n; text++) {
        uint64_t s = text->hash & mask;
        if (s % count == folder && (sets_know_column || !column->table->holds(*text, seed))) {
            mine[s / count].push_back(*text);
        }
    }
    for (size_t k = 0; k < mine.size(); k++) {
        shards[folder + k * count]->insert_all(mine[k].data(), mine[k].size(), seed);
        mine[k].clear();
    }
}

// Each folder keeps the shards s with s % folders == its number, and takes
// from every piece the texts of its shards that the column does not hold.
void SymbolFold::fold(size_t folder) {
    const size_t count = done.size();
    std::vector<std::vector<HashedText>> mine(shards.size() / count);
    for (;;) {
        SymbolPartial* piece;
        {
            std::unique_lock<std::mutex> lock(mutex);
            arrived.wait(lock, [&] { return closing || done[folder] < pieces; });
            if (done[folder] >= pieces) {
                return;
            }
            piece = waiting[done[folder] - first].get();
        }
        fold_piece(*piece, folder, mine);
        // A piece every folder has taken is let go, and freed outside the lock.
        std::vector<std::unique_ptr<SymbolPartial>> folded;
        {
            std::lock_guard<std::mutex> lock(mutex);
            done[folder]++;
            size_t least = *std::min_element(done.begin(), done.end());
            for (; first < least; first++) {
                folded.push_back(std::move(waiting.front()));
                waiting.pop_front();
            }
        }
        if (!folded.empty()) {
            room.notify_one();
        }
    }
}

void SymbolFold::finish() {
    if (finished) {
        return;
    }
    finished = true;
    {
        std::lock_guard<std::mutex> lock(mutex);
        closing = true;
    }
    arrived.notify_all();
    for (std::thread& t : folders) {
        t.join();
    }
    if (untaken) {
        // The piece that handed them over was not taken.
        shards[0]->forget_since_mark();
    }
    int held = column->table->length();
    column->table->absorb(shards, static_cast<int>(std::max<size_t>(folders.size(), 1)));
    column->num += column->table->length() - held;
}
