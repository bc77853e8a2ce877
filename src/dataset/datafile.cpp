#include "datafile.h"
#include "blockreader.h"
#include "growable.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "dataheader.h"
#include "formatlist.h"

static const int CACHE_SLOTS = 8;
static const int OFFSETS_STEP = 1048576;
static const size_t SCAN_BLOCK = 64 * 1024;

DataFileObject::DataFileObject(Format* form, const char* path)
    : DataObject(form, static_cast<const char*>(nullptr)),
      offsets(nullptr),
      scanpos(0),
      ncache(0),
      cachenr(nullptr),
      cache(nullptr),
      lastcache(-1),
      translation(nullptr),
      ntranslation(0),
      fd(-1),
      file(nullptr),
      scandone(1) {
    init(path);
}

DataFileObject::~DataFileObject() {
    release();
    // The base's destructor frees what its own row array holds, which is nothing.
    num = 0;
}

// Closes the file and frees everything init set up.
void DataFileObject::release() {
    read_stop();
    if (file) {
        fclose(file);
        file = nullptr;
        fd = -1;
    }
    delete offsets;
    offsets = nullptr;
    free_cache();
    delete[] translation;
    translation = nullptr;
    ntranslation = 0;
}

void DataFileObject::init(const char* path) {
    release();
    offsets = new Growable<long long>(0, OFFSETS_STEP);
    scanpos = 0;
    allocate_cache();
    num = 0;
    scandone = 1;
    if (path) {
        read_start(path);
    }
}

void DataFileObject::allocate_cache() {
    ncache = CACHE_SLOTS;
    cachenr = new int[ncache];
    cache = new intfloat*[ncache];
    for (int k = 0; k < ncache; k++) {
        cachenr[k] = -1;
        cache[k] = new intfloat[std::max(len, 0)];
    }
    lastcache = -1;
}

void DataFileObject::free_cache() {
    for (int k = 0; k < ncache; k++) {
        delete[] cache[k];
    }
    delete[] cache;
    delete[] cachenr;
    cache = nullptr;
    cachenr = nullptr;
    ncache = 0;
}

void DataFileObject::clear() {
    if (num != 0) {
        delete offsets;
        offsets = new Growable<long long>(0, OFFSETS_STEP);
    }
    free_cache();
    allocate_cache();
}

void DataFileObject::remove(int, int) {}

intfloat* DataFileObject::newentry() {
    return nullptr;
}

int DataFileObject::save(const char*, int) {
    return -1;
}

void DataFileObject::sort(int (*)(intfloat*, intfloat*)) {}

int DataFileObject::read(const char* path, int) {
    read_stop();
    if (file) {
        fclose(file);
        file = nullptr;
        fd = -1;
    }
    clear();
    num = 0;
    delete[] translation;
    translation = nullptr;
    ntranslation = 0;
    return read_start(path) == 1 ? num : -1;
}

int DataFileObject::read_start(const char* path) {
    if (!path || !form || form->length() < 0) {
        return -1;
    }
    fd = open(path, O_RDONLY);
    file = fd >= 0 ? fdopen(fd, "r") : nullptr;
    if (!file) {
        if (fd >= 0) {
            close(fd);
        }
        fd = -1;
        fprintf(stderr, "Failed to open data file \"%s\"\n", path);
        return -1;
    }
    // The scan goes through pread; a file that cannot seek (a pipe) gives its
    // first record only, as no record of it could be read again.
    bool seekable = lseek(fd, 0, SEEK_CUR) >= 0;
    scanner = std::make_unique<BlockReader>(ReaderSettings::current(), SCAN_BLOCK);
    if (seekable) {
        scanner->open_file(fd, 0);
    } else {
        scanner->open_stream(file);
    }
    TokenLink* record = scanner->next() ? scanner->tokens() : nullptr;
    if (record && form->check_header(record)) {
        translation = take_header(form, record, hasnames(), ntranslation);
    } else if (record && !is_blank_record(record)) {
        int slot = next_slot();
        convert(record, cache[slot]);
        cachenr[slot] = 0;
        *offsets << 0LL;
        num++;
    }
    scanpos = seekable ? scanner->position() : -1;
    num++;
    scandone = 0;
    return 1;
}

void DataFileObject::read_stop() {
    if (scandone) {
        return;
    }
    num--;
    scanner.reset();
    fclose(file);
    file = nullptr;
    fd = -1;
    scandone = 1;
}

int DataFileObject::read_one(long long pos, intfloat* row) {
    if (!file || fseek(file, pos, SEEK_SET) != 0) {
        return -1;
    }
    TokenLink* record = readtokens(file);
    if (!record || is_blank_record(record)) {
        freetokens(record);
        if (feof(file) || ferror(file)) {
            clearerr(file);
            return -1;
        }
        return 0;
    }
    if (ferror(file)) {
        freetokens(record);
        clearerr(file);
        return -1;
    }
    convert(record, row);
    freetokens(record);
    return 1;
}

intfloat* DataFileObject::operator[](int i) {
    if (i < 0) {
        return nullptr;
    }
    if (bl >= 0 && i >= bl) {
        if (i == INT_MAX) {
            return nullptr;
        }
        i++;
    }
    if (scandone && i >= num) {
        return nullptr;
    }
    if (scandone || i < num - 1) {
        intfloat* row = cached_row(i);
        return row ? row : reread_row(i);
    }
    return scan_to(i);
}

int DataFileObject::next_slot() {
    lastcache = (lastcache + 1) % ncache;
    return lastcache;
}

// Searches from the slot filled last backwards, wrapping round once.
intfloat* DataFileObject::cached_row(int row) {
    for (int step = 0; step < ncache; step++) {
        int slot = ((lastcache - step) % ncache + ncache) % ncache;
        if (cachenr[slot] == row) {
            return cache[slot];
        }
    }
    return nullptr;
}

intfloat* DataFileObject::reread_row(int row) {
    // Positions are gone after a bare clear, and the file after read_stop.
    if (!file || row >= offsets->size()) {
        return nullptr;
    }
    int slot = next_slot();
    if (read_one(offsets->vect()[row], cache[slot]) != 1) {
        return nullptr;
    }
    cachenr[slot] = row;
    return cache[slot];
}

// The scan met the end of the file or a read error: `rows` is now exact.
void DataFileObject::end_scan(int rows) {
    clearerr(file);
    num = rows;
    scandone = 1;
}

// Locates the records up to `row` and converts only that one.
intfloat* DataFileObject::scan_to(int row) {
    if (offsets->size() != num - 1 || scanpos < 0 || !scanner) {
        return nullptr;
    }
    // The reader's settings apply as they stand at each access.
    ReaderSettings now = ReaderSettings::current();
    const ReaderSettings& had = scanner->reader_settings();
    if (scanner->position() != scanpos || had.separator != now.separator ||
        had.quote != now.quote) {
        scanner = std::make_unique<BlockReader>(now, SCAN_BLOCK);
        scanner->open_file(fd, static_cast<long>(scanpos));
    }
    TokenLink* record = nullptr;
    for (int j = num - 1; j <= row; j++) {
        for (;;) {
            bool got = scanner->next();
            // A record cut short by a read error is not a row.
            if (!got || scanner->failed()) {
                end_scan(j);
                return nullptr;
            }
            record = scanner->tokens();
            if (!is_blank_record(record)) {
                break;
            }
            scanpos = scanner->position();
        }
        *offsets << scanpos;
        scanpos = scanner->position();
    }
    int slot = next_slot();
    convert(record, cache[slot]);
    cachenr[slot] = row;
    num = row + 2;
    return cache[slot];
}

// Fills a cache row. A format grown since the cache was made converts into a
// row of its own length first, so no cell is written outside the slot.
void DataFileObject::convert(TokenLink* record, intfloat* row) {
    int cells = form->length();
    std::vector<intfloat> wide;
    intfloat* target = row;
    if (cells > len) {
        wide.resize(cells);
        target = wide.data();
    }
    std::fill(target, target + std::max(cells, len), intfloat(-1));
    if (translation) {
        form->insert_input_translated(record, target, translation, ntranslation);
    } else {
        form->insert_input(record, target);
    }
    if (target != row) {
        std::copy(target, target + len, row);
    }
}
