#include "textsettings.h"

#include <cstring>
#include <string>
#include <vector>

#include "readtokens.h"

int global_readtoken_trim = 0;
int global_readtoken_unknown_count = 0;
int global_readtoken_unknown_more = 0;

namespace {

// The added missing-value texts, each a copy of what was given.
std::vector<std::string>& added_tags() {
    static std::vector<std::string> tags;
    return tags;
}

bool has_outer_blank(const char* s) {
    return s[0] != '\0' && (is_field_blank(s[0]) || is_field_blank(s[strlen(s) - 1]));
}

void note_settings() {
    global_readtoken_unknown_more = global_readtoken_trim || global_readtoken_unknown_count;
}

}  // namespace

void TrimmedField::trim() {
    const char* s = original_;
    if (!has_outer_blank(s)) {
        return;
    }
    const char* begin = s;
    const char* end = s + strlen(s);
    while (begin < end && is_field_blank(*begin)) {
        begin++;
    }
    while (end > begin && is_field_blank(end[-1])) {
        end--;
    }
    size_t n = static_cast<size_t>(end - begin);
    copy_.reset(new char[n + 1]);
    memcpy(copy_.get(), begin, n);
    copy_[n] = '\0';
    text_ = copy_.get();
}

int test_trimmed_text(const char* s, int (*test)(const char*)) {
    if (!has_outer_blank(s)) {
        return 0;
    }
    TrimmedField field(s);
    return test(field.text());
}

int is_unknown_by_settings(const char* s) {
    for (const std::string& tag : added_tags()) {
        if (tag == s) {
            return 1;
        }
    }
    return test_trimmed(s, is_unknown);
}

void set_readtoken_trim(int on) {
    global_readtoken_trim = on ? 1 : 0;
    note_settings();
}

int get_readtoken_trim() {
    return global_readtoken_trim;
}

void add_readtoken_unknown_tag(const char* tag) {
    if (!tag) {
        return;
    }
    added_tags().emplace_back(tag);
    global_readtoken_unknown_count = static_cast<int>(added_tags().size());
    note_settings();
}

void clear_readtoken_unknown_tags() {
    added_tags().clear();
    global_readtoken_unknown_count = 0;
    note_settings();
}

int get_readtoken_unknown_tag_count() {
    return global_readtoken_unknown_count;
}

const char* get_readtoken_unknown_tag_at(int i) {
    if (i < 0 || i >= global_readtoken_unknown_count) {
        return nullptr;
    }
    return added_tags()[static_cast<size_t>(i)].c_str();
}
