#include "atomicfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

// The directory part of a path, with its final slash; empty for a bare name.
static std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

static std::string basename_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows a chain of symbolic links to the path that is finally written, so the
// link itself stays a link. Gives false for a loop or an unreadable link.
static bool resolve_link_target(const char* path, std::string& target) {
    target = path;
    std::vector<char> buf(4097);
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return true;
        }
        ssize_t n = readlink(target.c_str(), buf.data(), buf.size());
        if (n <= 0 || static_cast<size_t>(n) >= buf.size()) {
            return false;
        }
        std::string link(buf.data(), static_cast<size_t>(n));
        target = link[0] == '/' ? link : directory_of(target) + link;
    }
    return false;
}

static mode_t current_umask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// Flushes and closes the stream; the result stays 1 only if nothing failed.
static int finish_stream(FILE* f, int ok) {
    if (fflush(f) != 0 || ferror(f)) {
        ok = 0;
    }
    if (fclose(f) != 0) {
        ok = 0;
    }
    return ok;
}

static int write_in_place(const char* path, const std::function<int(FILE*)>& write) {
    FILE* f = fopen(path, "w");
    if (!f) {
        return 0;
    }
    return finish_stream(f, write(f) != 0);
}

// Writes a temporary file beside the target and renames it over the target.
static int write_replacing(const std::string& target, const struct stat* old,
                           const std::function<int(FILE*)>& write) {
    std::string temp = directory_of(target) + "." + basename_of(target) + ".XXXXXX";
    int fd = mkstemp(&temp[0]);
    if (fd < 0) {
        return 0;
    }
    mode_t mode = old ? old->st_mode & 07777 : 0666 & ~current_umask();
    FILE* f = fchmod(fd, mode) == 0 ? fdopen(fd, "w") : nullptr;
    if (!f) {
        close(fd);
        unlink(temp.c_str());
        return 0;
    }
    int ok = finish_stream(f, write(f) != 0);
    if (ok && rename(temp.c_str(), target.c_str()) != 0) {
        ok = 0;
    }
    if (!ok) {
        unlink(temp.c_str());
    }
    return ok;
}

int write_file_atomically(const char* path, const std::function<int(FILE*)>& write) {
    if (!path || !*path || !write) {
        return 0;
    }
    struct stat st;
    bool exists = stat(path, &st) == 0;
    if (!exists && errno != ENOENT) {
        return 0;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        return write_in_place(path, write);
    }
    // A file its owner made read-only stays protected: renaming over it would
    // bypass the permission that writing it in place respects.
    if (exists && access(path, W_OK) != 0) {
        return 0;
    }
    std::string target;
    if (!resolve_link_target(path, target)) {
        return 0;
    }
    if (!exists) {
        return write_replacing(target, nullptr, write);
    }
    // A regular file reached through a link that names no real path (such as
    // an open descriptor of a deleted file) can only be written in place.
    struct stat final_st;
    if (stat(target.c_str(), &final_st) != 0 || final_st.st_dev != st.st_dev ||
        final_st.st_ino != st.st_ino) {
        return write_in_place(path, write);
    }
    return write_replacing(target, &st, write);
}
