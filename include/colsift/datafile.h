#ifndef COLSIFT_DATAFILE_H
#define COLSIFT_DATAFILE_H

#include <cstdio>
#include <memory>

#include "data.h"
#include "intfloat.h"

// The reader of record blocks is internal to the library.
class BlockReader;

// A data set whose rows stay in the data file. It remembers where each record
// starts, converts a record only when its row is asked for, and keeps the last
// eight converted rows in a cache. The file is scanned forward lazily, only as
// far as the highest row asked for, so memory stays at eight rows plus eight
// bytes per located record.
//
// While the scan goes on, size() is one more than the rows located so far; it
// is exact once an access has met the end of the file. A row pointer is a
// cache slot: it shows that row until eight further rows have been brought in.
//
// Rows cannot be added, removed, sorted or saved: newentry gives null, save
// gives -1, remove and sort do nothing.
//
// Choices:
// - After clear() on its own (outside read), the positions located so far are
//   forgotten: every access gives null until read starts a file again, and
//   size() keeps its value. A clear before any row was located changes nothing.
// - After read_stop() the file is closed: rows still in the cache are given,
//   any other row gives null.
// - Without an attached format of known length no file is started: read_start
//   and read give -1 and every access gives null.
class DataFileObject : public DataObject {
  protected:
    Growable<long long>* offsets;
    long long scanpos;
    int ncache;
    int* cachenr;
    intfloat** cache;
    int lastcache;
    int* translation;
    int ntranslation;
    int fd;
    FILE* file;
    int scandone;

  public:
    // Attaches `form` (not owned) and starts the data file with init.
    DataFileObject(Format* form, const char* path);
    DataFileObject(const DataFileObject&) = delete;
    DataFileObject& operator=(const DataFileObject&) = delete;
    ~DataFileObject() override;

    // Sets up the positions and the cache, then starts the file (if any).
    void init(const char* path);

    void clear() override;
    void remove(int start, int count) override;
    intfloat* newentry() override;
    int read(const char* path, int append) override;
    int save(const char* path, int own) override;
    void sort(int (*cmp)(intfloat*, intfloat*)) override;
    intfloat* operator[](int i) override;

    // Opens the file and reads its first record: 1, or -1 when it cannot be opened.
    virtual int read_start(const char* path);
    // Ends the scan and closes the file; the located rows stay counted.
    virtual void read_stop();
    // Re-reads the record at `pos` into `row`: 1 converted, 0 blank, -1 at the
    // end of the file or on a read error.
    virtual int read_one(long long pos, intfloat* row);

  private:
    // Reads on from scanpos through large blocks, telling each record's start.
    std::unique_ptr<BlockReader> scanner;

    void release();
    void allocate_cache();
    void free_cache();
    int next_slot();
    intfloat* cached_row(int row);
    intfloat* reread_row(int row);
    intfloat* scan_to(int row);
    void convert(TokenLink* record, intfloat* row);
    void end_scan(int rows);
};

#endif
