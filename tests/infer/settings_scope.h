/*
 * Applies global settings for the length of one scope. The defaults of InferSettings are the
 * values that reset() sets, so a SettingsScope made without arguments gives plain defaults; a
 * default changed in one place must change in the other.
 */
#ifndef COLSIFT_TESTS_SETTINGS_SCOPE_H
#define COLSIFT_TESTS_SETTINGS_SCOPE_H

// The inference and classifier settings for one test: given ones applied, and
// every setting back at its default before and after.

#include <string>
#include <vector>

#include "format.h"
#include "formattime.h"
#include "readtokens.h"

struct InferSettings {
    int exact = 0;
    int header = FORMAT_HEADER_GUESS;
    std::vector<std::string> missing;
    int trim = 0;
    int more_forms = 0;
    int max_symbols = -1;
};

class SettingsScope {
  public:
    explicit SettingsScope(const InferSettings& settings = InferSettings()) {
        // Tags are added to those already there, so the old ones must go first.
        reset();
        set_format_exact(settings.exact);
        set_format_header(settings.header);
        for (const std::string& text : settings.missing) {
            add_readtoken_unknown_tag(text.c_str());
        }
        set_readtoken_trim(settings.trim);
        set_datetime_more_forms(settings.more_forms);
        set_format_max_symbols(settings.max_symbols);
    }
    ~SettingsScope() { reset(); }
    // A copy's destructor would reset the settings while the first scope still needs them.
    SettingsScope(const SettingsScope&) = delete;
    SettingsScope& operator=(const SettingsScope&) = delete;

    static void reset() {
        set_format_exact(0);
        set_format_header(FORMAT_HEADER_GUESS);
        clear_readtoken_unknown_tags();
        set_readtoken_trim(0);
        set_datetime_more_forms(0);
        set_format_max_symbols(-1);
        set_readtoken_separator_char('\t');
        set_readtoken_quote_delim(0);
        set_readtoken_unknown_tag(nullptr);
    }
};

#endif
