// The progress line of a run over a large data file on a terminal.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

#include "colsift.h"
#include "datasource.h"
#include "format.h"

namespace {

double monotonic_seconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

const char erase_line[] = "\r\033[K";
const double progress_interval = 0.25;

// The one progress line of a run; the library reaches it through the two
// hooks, which carry no context, hence the single static state.
struct ProgressState {
    long total = 0;
    double start = 0;
    double last_drawn = 0;
    bool drawn = false;  // drawn at least once
    bool shown = false;  // on the terminal now
};
ProgressState progress;

void erase_progress() {
    if (progress.shown) {
        fputs(erase_line, stderr);
        progress.shown = false;
    }
}

// The first report is drawn at once, later ones at most every quarter second,
// also when a warning has erased the line in between.
void show_progress(long position) {
    double now = monotonic_seconds();
    if (progress.drawn && now - progress.last_drawn < progress_interval) {
        return;
    }
    std::string text = progress_text(position, progress.total, now - progress.start);
    fprintf(stderr, "%s%s", erase_line, text.c_str());
    progress.last_drawn = now;
    progress.drawn = true;
    progress.shown = true;
}

// Shows the progress of inference over a large data file while it lives, when
// standard error is a terminal; scripts reading standard error see only the
// warnings.
class ProgressLine {
  public:
    explicit ProgressLine(const char* datafile) {
        struct stat info;
        // Compressed data is read further than the file is long: no share to show.
        if (!isatty(2) || stat(datafile, &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_size <= COLSIFT_PROGRESS_MIN_SIZE || is_gzip_file(datafile)) {
            return;
        }
        progress = ProgressState();
        progress.total = static_cast<long>(info.st_size);
        progress.start = monotonic_seconds();
        global_format_before_warning = erase_progress;
        global_format_progress = show_progress;
        active = true;
    }
    ~ProgressLine() {
        if (active) {
            erase_progress();
            global_format_before_warning = nullptr;
            global_format_progress = nullptr;
        }
    }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

  private:
    bool active = false;
};

// Minutes and seconds, with hours in front when there are any.
std::string clock_text(double seconds) {
    long total = static_cast<long>(std::clamp(seconds, 0.0, 1e9) + 0.5);
    char text[32];
    if (total >= 3600) {
        snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    } else {
        snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    }
    return text;
}

}  // namespace

int run_with_progress(const char* datafile, const std::function<int()>& work) {
    ProgressLine line(datafile);
    return work();
}

std::string progress_text(long done, long total, double seconds) {
    done = std::max(0L, done);
    if (total > 0) {
        done = std::min(done, total);
    }
    int percent = total > 0 ? static_cast<int>(100.0 * static_cast<double>(done) / total) : 100;
    char text[96];
    int n = snprintf(text, sizeof text, "colsift: %3d%% read", percent);
    // A rate from the first tenth of a second says little.
    if (seconds >= 0.1 && done > 0) {
        double rate = static_cast<double>(done) / seconds;
        std::string left = clock_text(static_cast<double>(total - done) / rate);
        snprintf(text + n, sizeof text - n, ", %.1f MB/s, %s left", rate / 1e6, left.c_str());
    }
    return text;
}
