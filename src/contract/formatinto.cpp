/*
 * Folds a list of data files into one format file, one run per file. Each run reads the state so
 * far into a new Format, runs inference on the next data file and saves the result for the run
 * after it. Results between runs go to a temporary file, so the format file itself is written only
 * by the last run, and an error before that leaves it as it was.
 */
#include "formatinto.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

bool is_regular_file(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// Only regular files count as empty: a pipe can also report size 0 while data is still to come.
bool is_empty_file(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
}

// The format file between two runs: a temporary file, removed at the end.
class Intermediate {
  public:
    Intermediate() = default;
    ~Intermediate() {
        if (!path.empty()) {
            unlink(path.c_str());
        }
    }
    Intermediate(const Intermediate&) = delete;
    Intermediate& operator=(const Intermediate&) = delete;

    // Creates the file on the first call that can and returns the same name from then on; null
    // while none could be created.
    const char* name() {
        std::error_code failed;
        std::filesystem::path folder = std::filesystem::temp_directory_path(failed);
        if (path.empty() && !failed) {
            std::string pattern = (folder / "colsift-XXXXXX").string();
            int fd = mkstemp(&pattern[0]);
            if (fd >= 0) {
                close(fd);
                path = pattern;
            }
        }
        return path.empty() ? nullptr : path.c_str();
    }

  private:
    std::string path;
};

}  // namespace

bool format_has_decided_column(Format& form) {
    FormatSpec* spec = form.nth(0);
    while (spec && spec->type() == FORMATSPEC_UNKNOWN) {
        spec = spec->next;
    }
    return spec != nullptr;
}

int format_into(const char* formatfile, const std::vector<std::string>& datafiles,
                std::string& failed, const std::function<int(Format&, const char*)>& construct) {
    // Index of the last file that is not empty, since that run must write the format file: for
    // sizes 10, 0, 20, 0 it is 2.
    size_t last = datafiles.size();
    for (size_t k = 0; k < datafiles.size(); k++) {
        if (!is_empty_file(datafiles[k].c_str())) {
            last = k;
        }
    }
    Intermediate between;
    const char* state = is_regular_file(formatfile) ? formatfile : nullptr;
    for (size_t k = 0; k < datafiles.size(); k++) {
        const char* datafile = datafiles[k].c_str();
        if (is_empty_file(datafile)) {
            format_warning("Passed over the empty data file \"%s\"\n", datafile);
            continue;
        }
        Format form;
        int got = state ? form.read(state) : 0;
        // A result of 0 goes on with the new form, while a file that was read but has no decided
        // column is refused.
        if (got < 0 || (got == 1 && !format_has_decided_column(form))) {
            failed = formatfile;
            return got < 0 ? FORMAT_INTO_READ_FORMAT : FORMAT_INTO_MALFORMED;
        }
        int inferred = construct ? construct(form, datafile) : form.construct(datafile);
        if (inferred <= 0) {
            failed = datafile;
            return inferred == 0 ? FORMAT_INTO_OPEN_DATA : FORMAT_INTO_READ_DATA;
        }
        if (!format_has_decided_column(form)) {
            failed = datafile;
            return form.length() <= 0 ? FORMAT_INTO_NO_COLUMNS : FORMAT_INTO_UNDECIDED;
        }
        const char* target = k == last ? formatfile : between.name();
        if (!target || !form.save(target)) {
            failed = formatfile;
            return FORMAT_INTO_WRITE;
        }
        state = target;
    }
    return FORMAT_INTO_DONE;
}
