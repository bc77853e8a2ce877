#include "datasource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace {

const unsigned char gzip_magic[2] = {0x1f, 0x8b};

bool is_regular(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// The file behind a name now; standard input is whatever descriptor 0 is.
bool identify(const char* path, struct stat& info) {
    return (is_stdin_path(path) ? fstat(0, &info) : stat(path, &info)) == 0;
}

// Data read through zlib, which passes data without the gzip magic through
// unchanged. The first bytes read may be kept, so that a later reader of a
// source that cannot be reopened gets them again.
struct Source {
    gzFile gz = nullptr;
    std::string kept;       // the first bytes of the data, for later readers
    uint64_t consumed = 0;  // bytes taken from zlib so far
    bool keep_all = false;  // every byte read goes to `kept` too
    bool reopenable = false;  // a regular file: zlib can seek in it
    dev_t device = 0;         // which file it is, to tell a new one of the same name
    ino_t inode = 0;

    ~Source() {
        if (gz) {
            gzclose(gz);
        }
    }

    // Up to `size` bytes at `pos`: kept ones, or fresh ones where zlib stands.
    ssize_t read_at(uint64_t pos, char* buf, size_t size) {
        if (pos < kept.size()) {
            size_t n = std::min<size_t>(size, kept.size() - pos);
            memcpy(buf, kept.data() + pos, n);
            return static_cast<ssize_t>(n);
        }
        if (pos != consumed) {
            errno = ESPIPE;  // the bytes between were read and not kept
            return -1;
        }
        int got = gzread(gz, buf, static_cast<unsigned>(std::min<size_t>(size, INT_MAX / 2)));
        int err = Z_OK;
        if (got == 0) {
            gzerror(gz, &err);  // a truncated stream ends without data, but not cleanly
        }
        if (got < 0 || err != Z_OK) {
            errno = EIO;
            return -1;
        }
        consumed += static_cast<uint64_t>(got);
        if (keep_all && pos == kept.size()) {
            kept.append(buf, static_cast<size_t>(got));
        }
        return got;
    }

    // Keeps at least the first `limit` bytes, or all there are; false on a
    // read error or when the data has already gone past unkept.
    bool keep_head(size_t limit) {
        char chunk[16384];
        while (kept.size() < limit) {
            if (consumed != kept.size()) {
                return false;
            }
            ssize_t got = read_at(consumed, chunk, sizeof chunk);
            if (got <= 0) {
                return got == 0;
            }
            kept.append(chunk, static_cast<size_t>(got));
        }
        return true;
    }
};

std::shared_ptr<Source> open_source(const char* path) {
    int fd = is_stdin_path(path) ? dup(0) : open(path, O_RDONLY);
    if (fd < 0) {
        return nullptr;
    }
    auto source = std::make_shared<Source>();
    source->gz = gzdopen(fd, "rb");
    if (!source->gz) {
        close(fd);
        errno = ENOMEM;
        return nullptr;
    }
    struct stat info;
    if (fstat(fd, &info) == 0) {
        source->reopenable = !is_stdin_path(path) && S_ISREG(info.st_mode);
        source->device = info.st_dev;
        source->inode = info.st_ino;
    }
    return source;
}

// Sources that cannot be opened twice and have been read from already, by
// name: standard input, and pipes whose head or whole data is kept.
std::mutex shared_lock;
std::map<std::string, std::shared_ptr<Source>> shared_sources;

std::shared_ptr<Source> shared_source(const char* path, bool create) {
    std::lock_guard<std::mutex> hold(shared_lock);
    auto found = shared_sources.find(path);
    if (found != shared_sources.end()) {
        struct stat info;
        const Source& known = *found->second;
        if (identify(path, info) && info.st_dev == known.device && info.st_ino == known.inode) {
            return found->second;
        }
        shared_sources.erase(found);  // the name stands for another file now
    }
    if (!create) {
        return nullptr;
    }
    std::shared_ptr<Source> source = open_source(path);
    if (source) {
        shared_sources[path] = source;
    }
    return source;
}

// One reader's place in a source; the stream's cookie.
struct Reader {
    std::shared_ptr<Source> source;
    uint64_t pos = 0;
};

ssize_t reader_read(void* cookie, char* buf, size_t size) {
    Reader* reader = static_cast<Reader*>(cookie);
    ssize_t got = reader->source->read_at(reader->pos, buf, size);
    if (got > 0) {
        reader->pos += static_cast<uint64_t>(got);
    }
    return got;
}

// Telling the position always works; going elsewhere only within what is kept,
// to where zlib stands, or anywhere in a compressed regular file.
int reader_seek(void* cookie, off64_t* offset, int whence) {
    Reader* reader = static_cast<Reader*>(cookie);
    Source& source = *reader->source;
    int64_t target = *offset;
    if (whence == SEEK_CUR) {
        target += static_cast<int64_t>(reader->pos);
    } else if (whence != SEEK_SET) {
        errno = ESPIPE;
        return -1;
    }
    if (target < 0) {
        errno = EINVAL;
        return -1;
    }
    uint64_t to = static_cast<uint64_t>(target);
    if (to != reader->pos && to > source.kept.size() && to != source.consumed) {
        if (!source.reopenable || !source.kept.empty() ||
            gzseek(source.gz, static_cast<z_off_t>(to), SEEK_SET) < 0) {
            errno = ESPIPE;
            return -1;
        }
        source.consumed = to;
    }
    reader->pos = to;
    *offset = static_cast<off64_t>(to);
    return 0;
}

int reader_close(void* cookie) {
    delete static_cast<Reader*>(cookie);
    return 0;
}

FILE* stream_of(std::shared_ptr<Source> source) {
    Reader* reader = new Reader{std::move(source), 0};
    cookie_io_functions_t functions = {reader_read, nullptr, reader_seek, reader_close};
    FILE* f = fopencookie(reader, "r", functions);
    if (!f) {
        delete reader;
    }
    return f;
}

}  // namespace

bool is_stdin_path(const char* path) {
    return path && strcmp(path, "-") == 0;
}

bool is_gzip_file(const char* path) {
    if (!path || is_stdin_path(path) || !is_regular(path)) {
        return false;
    }
    int fd = open(path, O_RDONLY);
    if (fd < 0) {
        return false;
    }
    unsigned char magic[2] = {0, 0};
    bool gzip = pread(fd, magic, 2, 0) == 2 && memcmp(magic, gzip_magic, 2) == 0;
    close(fd);
    return gzip;
}

FILE* open_data_source(const char* path) {
    if (!path) {
        errno = EINVAL;
        return nullptr;
    }
    bool stdin_or_pipe = is_stdin_path(path) || !is_regular(path);
    std::shared_ptr<Source> source = shared_source(path, is_stdin_path(path));
    if (!source && !stdin_or_pipe && !is_gzip_file(path)) {
        return fopen(path, "r");
    }
    if (!source) {
        source = open_source(path);
    }
    return source ? stream_of(std::move(source)) : nullptr;
}

bool data_source_head(const char* path, size_t limit, std::string& head) {
    head.clear();
    if (!path) {
        return false;
    }
    if (is_stdin_path(path) || !is_regular(path)) {
        std::shared_ptr<Source> source = shared_source(path, true);
        if (!source || !source->keep_head(limit)) {
            return false;
        }
        head = source->kept.substr(0, limit);
        return true;
    }
    FILE* f = open_data_source(path);
    if (!f) {
        return false;
    }
    head.resize(limit);
    head.resize(fread(&head[0], 1, limit, f));
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

DataSourceKeeper::DataSourceKeeper(const char* path) {
    if (!path || (!is_stdin_path(path) && is_regular(path))) {
        return;
    }
    std::shared_ptr<Source> source = shared_source(path, true);
    if (source && source->consumed == source->kept.size()) {
        name = path;
        source->keep_all = true;
        active = true;
    }
}

DataSourceKeeper::~DataSourceKeeper() {
    if (!active) {
        return;
    }
    std::lock_guard<std::mutex> hold(shared_lock);
    auto found = shared_sources.find(name);
    if (found == shared_sources.end()) {
        return;
    }
    found->second->keep_all = false;
    std::string().swap(found->second->kept);
    // A pipe opened again later is a new pipe; standard input stays what it is.
    if (!is_stdin_path(name.c_str())) {
        shared_sources.erase(found);
    }
}
