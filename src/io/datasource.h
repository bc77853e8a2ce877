#ifndef COLSIFT_DATASOURCE_H
#define COLSIFT_DATASOURCE_H

#include <cstddef>
#include <cstdio>
#include <string>

// Opening a data file for reading: a path, or "-" for standard input. Data
// that begins with the gzip magic bytes is decompressed on the way, whatever
// the file is called.
//
// A regular uncompressed file comes as a plain stream of that file, as fopen
// gives it. Everything else (standard input, a pipe, a compressed file) comes
// as a stream that reads through zlib: it tells its position, and a
// compressed regular file can seek; standard input and pipes cannot go back.

// Whether `path` stands for standard input.
bool is_stdin_path(const char* path);

// Whether the file at `path` begins with the gzip magic bytes. Standard input
// and anything but a regular file give false: they are not peeked at here.
bool is_gzip_file(const char* path);

// The stream of the data file, or null (errno set) when it cannot be opened.
// The caller closes it with fclose.
FILE* open_data_source(const char* path);

// Up to the first `limit` bytes of the data, as open_data_source gives them,
// into `head`; false when the data cannot be opened or read. What is taken
// from standard input or a pipe for this is kept and given again, in front of
// the rest, by the next open_data_source of the same name.
bool data_source_head(const char* path, size_t limit, std::string& head);

// While it lives, everything read from standard input or a pipe under `path`
// is kept, so the data can be opened and read once more from the start (a
// data set that infers its format from the file, then reads the file). For a
// regular file it does nothing.
class DataSourceKeeper {
  public:
    explicit DataSourceKeeper(const char* path);
    ~DataSourceKeeper();
    DataSourceKeeper(const DataSourceKeeper&) = delete;
    DataSourceKeeper& operator=(const DataSourceKeeper&) = delete;

  private:
    std::string name;
    bool active = false;
};

#endif
