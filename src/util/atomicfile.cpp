#include "atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace {

// ---- removing named temporaries when a signal ends the process ----

const int kGuardedSignals[] = {SIGINT, SIGTERM, SIGHUP};
const int kSignalCount = 3;
const int kSlots = 8;

// The named temporaries being written. A slot's path is complete before the
// slot is marked used, so the handler never reads a half-written path.
char slot_path[kSlots][PATH_MAX];
std::atomic<int> slot_used[kSlots];

std::mutex guard_mutex;
int active_slots = 0;
bool handler_installed[kSignalCount];
struct sigaction previous_action[kSignalCount];

// Only async-signal-safe calls: unlink, then the signal's default action,
// which ends the process once the handler returns.
extern "C" void remove_temporaries(int sig) {
    for (int k = 0; k < kSlots; k++) {
        if (slot_used[k].load(std::memory_order_acquire)) {
            unlink(slot_path[k]);
        }
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

// Signals a program already catches or ignores are left to it: the handler
// is installed only where the default action would end the process.
void install_handlers() {
    struct sigaction ours = {};
    ours.sa_handler = remove_temporaries;
    sigemptyset(&ours.sa_mask);
    for (int sig : kGuardedSignals) {
        sigaddset(&ours.sa_mask, sig);
    }
    for (int k = 0; k < kSignalCount; k++) {
        handler_installed[k] = false;
        if (sigaction(kGuardedSignals[k], nullptr, &previous_action[k]) == 0 &&
            !(previous_action[k].sa_flags & SA_SIGINFO) &&
            previous_action[k].sa_handler == SIG_DFL) {
            handler_installed[k] = sigaction(kGuardedSignals[k], &ours, nullptr) == 0;
        }
    }
}

void restore_handlers() {
    for (int k = 0; k < kSignalCount; k++) {
        if (handler_installed[k]) {
            sigaction(kGuardedSignals[k], &previous_action[k], nullptr);
        }
    }
}

// Holds the guarded signals back while a few steps run that must not be cut
// in two (creating a file and noting its name, renaming and forgetting it).
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : kGuardedSignals) {
            sigaddset(&set, sig);
        }
        pthread_sigmask(SIG_BLOCK, &set, &saved_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t saved_;
};

// The slot a named temporary was noted in, -1 when every slot is taken (the
// file is then only removed by the ordinary error paths).
int note_temporary(const std::string& path) {
    if (path.size() >= PATH_MAX) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(guard_mutex);
    for (int k = 0; k < kSlots; k++) {
        if (!slot_used[k].load(std::memory_order_relaxed)) {
            memcpy(slot_path[k], path.c_str(), path.size() + 1);
            if (active_slots++ == 0) {
                install_handlers();
            }
            slot_used[k].store(1, std::memory_order_release);
            return k;
        }
    }
    return -1;
}

void forget_temporary(int slot) {
    if (slot < 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(guard_mutex);
    slot_used[slot].store(0, std::memory_order_release);
    if (--active_slots == 0) {
        restore_handlers();
    }
}

// ---- paths ----

// The directory part of a path, with its final slash; empty for a bare name.
std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string basename_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows a chain of symbolic links to the path that is finally written, so the
// link itself stays a link. Gives false for a loop or an unreadable link.
bool resolve_link_target(const char* path, std::string& target) {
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

// A name beside the target that no file has yet, for linking a finished
// unnamed temporary in; the caller retries when it is taken after all.
std::string fresh_name(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    unsigned long mix = static_cast<unsigned long>(now.tv_nsec) ^
                        (static_cast<unsigned long>(getpid()) << 20) ^ counter.fetch_add(1);
    char suffix[16];
    snprintf(suffix, sizeof suffix, ".%06lx", mix & 0xFFFFFF);
    return directory_of(target) + "." + basename_of(target) + suffix;
}

mode_t current_umask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// ---- writing ----

// Flushes and closes the stream; the result stays 1 only if nothing failed.
int finish_stream(FILE* f, int ok) {
    if (fflush(f) != 0 || ferror(f)) {
        ok = 0;
    }
    if (fclose(f) != 0) {
        ok = 0;
    }
    return ok;
}

int write_in_place(const char* path, const std::function<int(FILE*)>& write) {
    FILE* f = fopen(path, "w");
    if (!f) {
        return 0;
    }
    return finish_stream(f, write(f) != 0);
}

// Copies the first `size` bytes of `from` over the start of `to`.
bool copy_bytes(int from, int to, off_t size) {
    char buf[65536];
    for (off_t done = 0; done < size;) {
        ssize_t got = pread(from, buf, sizeof buf, done);
        if (got <= 0) {
            return false;
        }
        for (ssize_t put = 0; put < got;) {
            ssize_t n = pwrite(to, buf + put, static_cast<size_t>(got - put), done + put);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            put += n;
        }
        done += got;
    }
    return true;
}

// The temporary file of one save: unnamed where the system allows, named
// (and noted for the signal handler) otherwise. Whatever is left of it when
// the object ends is removed.
class Temporary {
  public:
    Temporary(const std::string& target, SaveTemporary kind) : target_(target) {
#ifdef O_TMPFILE
        if (kind == SAVE_UNNAMED_FIRST) {
            std::string dir = directory_of(target);
            fd_ = open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        }
#else
        (void)kind;
#endif
        if (fd_ < 0) {
            open_named();
        }
    }
    ~Temporary() {
        SignalsHeld held;
        if (fd_ >= 0) {
            close(fd_);
        }
        drop_name();
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    bool is_open() const { return fd_ >= 0; }

    // Gives the new file the old one's owner and group (where they differ from
    // what a new file gets) and mode; `kept_owner` turns false when the owner
    // or group could not be given. The mode is set last, as a change of owner
    // clears set-id bits. False when the mode could not be set.
    bool take_attributes(const struct stat* old, bool& kept_owner) {
        kept_owner = true;
        struct stat now;
        if (old && fstat(fd_, &now) == 0 && (now.st_uid != old->st_uid || now.st_gid != old->st_gid)) {
            kept_owner = fchown(fd_, old->st_uid, old->st_gid) == 0;
        }
        mode_t mode = old ? old->st_mode & 07777 : 0666 & ~current_umask();
        return fchmod(fd_, mode) == 0;
    }

    // Runs the writer on the file; true when every write and the flush held.
    bool fill(const std::function<int(FILE*)>& write) {
        int copy = dup(fd_);
        FILE* f = copy >= 0 ? fdopen(copy, "w") : nullptr;
        if (!f) {
            if (copy >= 0) {
                close(copy);
            }
            return false;
        }
        return finish_stream(f, write(f) != 0) != 0;
    }

    // Puts the file in the target's place.
    bool replace() {
        if (name_.empty() && !link_in()) {
            return false;
        }
        SignalsHeld held;
        if (rename(name_.c_str(), target_.c_str()) != 0) {
            return false;
        }
        forget_temporary(slot_);
        slot_ = -1;
        name_.clear();
        return true;
    }

    // Copies the text into the target itself, which keeps its owner, group and
    // hard links. Space is reserved first, so a full disk stops the save before
    // the target is touched; signals wait until the copy is whole.
    bool copy_into() {
        off_t size = lseek(fd_, 0, SEEK_END);
        int out = size < 0 ? -1 : open(target_.c_str(), O_WRONLY | O_CLOEXEC);
        if (out < 0) {
            return false;
        }
        bool ok = true;
#ifdef FALLOC_FL_KEEP_SIZE
        if (size > 0 && fallocate(out, FALLOC_FL_KEEP_SIZE, 0, size) != 0) {
            ok = errno == EOPNOTSUPP || errno == ENOSYS;
        }
#endif
        if (ok) {
            SignalsHeld held;
            ok = copy_bytes(fd_, out, size) && ftruncate(out, size) == 0;
        }
        return close(out) == 0 && ok;
    }

  private:
    void open_named() {
        std::string name = directory_of(target_) + "." + basename_of(target_) + ".XXXXXX";
        SignalsHeld held;
        fd_ = mkstemp(&name[0]);
        if (fd_ >= 0) {
            name_ = name;
            slot_ = note_temporary(name_);
        }
    }

    void drop_name() {
        if (!name_.empty()) {
            unlink(name_.c_str());
            name_.clear();
        }
        forget_temporary(slot_);
        slot_ = -1;
    }

    // Gives the unnamed file a name beside the target; where linking is
    // refused (no /proc), its text goes to a named temporary instead.
    bool link_in() {
        std::string proc = "/proc/self/fd/" + std::to_string(fd_);
        for (int tries = 0; tries < 16; tries++) {
            std::string name = fresh_name(target_);
            SignalsHeld held;
            if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                name_ = name;
                slot_ = note_temporary(name_);
                return true;
            }
            if (errno != EEXIST) {
                break;
            }
        }
        off_t size = lseek(fd_, 0, SEEK_END);
        int unnamed = fd_;
        fd_ = -1;
        open_named();
        bool ok = fd_ >= 0 && size >= 0 && copy_bytes(unnamed, fd_, size);
        struct stat st;
        ok = ok && fstat(unnamed, &st) == 0 && fchmod(fd_, st.st_mode & 07777) == 0;
        if (ok && fchown(fd_, st.st_uid, st.st_gid) != 0) {
            ok = false;
        }
        close(unnamed);
        return ok;
    }

    std::string target_;
    std::string name_;  // empty while the file has no name
    int fd_ = -1;
    int slot_ = -1;
};

}  // namespace

int save_file(const char* path, const std::function<int(FILE*)>& write, SaveTemporary temporary) {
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
    // A regular file reached through a link that names no real path (such as
    // an open descriptor of a deleted file) can only be written in place.
    struct stat final_st;
    if (exists && (stat(target.c_str(), &final_st) != 0 || final_st.st_dev != st.st_dev ||
                   final_st.st_ino != st.st_ino)) {
        return write_in_place(path, write);
    }
    Temporary temp(target, temporary);
    if (!temp.is_open()) {
        return 0;
    }
    bool kept_owner = true;
    if (!temp.take_attributes(exists ? &st : nullptr, kept_owner) || !temp.fill(write)) {
        return 0;
    }
    if (exists && (st.st_nlink > 1 || !kept_owner)) {
        return temp.copy_into() ? 1 : 0;
    }
    return temp.replace() ? 1 : 0;
}

int write_file_atomically(const char* path, const std::function<int(FILE*)>& write) {
    return save_file(path, write);
}
