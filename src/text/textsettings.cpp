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

// The first characters of the texts that can stand for a missing value by the
// settings: most texts are told apart by their first character alone.
bool unknown_first[256];

bool has_outer_blank(const char* s) {
    return s[0] != '\0' && (is_field_blank(s[0]) || is_field_blank(s[strlen(s) - 1]));
}

void note_settings() {
    global_readtoken_unknown_more = global_readtoken_trim || global_readtoken_unknown_count;
    for (bool& first : unknown_first) {
        first = false;
    }
    for (const std::string& tag : added_tags()) {
        unknown_first[static_cast<unsigned char>(tag[0])] = true;
    }
    // Trimmed, a padded text starts with a blank, or with the first character
    // of a missing-value text (the tag's is tested where it is read).
    for (char c : {' ', '\t', '*', '-', '?'}) {
        unknown_first[static_cast<unsigned char>(c)] |= global_readtoken_trim != 0;
    }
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
    const char* tag = global_unknown_tag;
    if (tag && tag[0] == s[0] && strcmp(s + 1, tag + 1) == 0) {
        return 1;
    }
    unsigned char first = static_cast<unsigned char>(s[0]);
    if (!unknown_first[first] && !(global_readtoken_trim && tag && tag[0] == s[0])) {
        return 0;
    }
    for (const std::string& added : added_tags()) {
        if (strcmp(added.c_str(), s) == 0) {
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
