// The header decision: whether a first line names the columns, and taking the
// names from it.
#include "format.h"

#include <string>
#include <string_view>

#include "inferencenotes.h"

// Each column says whether the text reads as one of its values; a line with
// more misfits than fits is a header.
int Format::check_header(TokenLink* record) {
    if (get_format_header() != FORMAT_HEADER_GUESS) {
        bool names = get_format_header() == FORMAT_HEADER_NAMES;
        if (global_inference_notes) {
            global_inference_notes->told(names);
        }
        return names ? 1 : 0;
    }
    int fits = 0;
    int misfits = 0;
    TokenLink* tok = record;
    for (FormatSpec* column = list; column && tok; column = column->next, tok = tok->next) {
        const char* text = tok->token;
        if (is_unknown(text)) {
            continue;
        }
        int fit = column->fits_value(text);
        if (fit >= 0) {
            (fit ? fits : misfits)++;
        }
    }
    if (global_inference_notes) {
        global_inference_notes->voted(record, len, fits, misfits, misfits > fits);
    }
    return misfits > fits ? 1 : 0;
}

void Format::extract_header(TokenLink* record) {
    TokenLink* tok = record;
    FormatSpec* column = list;
    for (; column && tok; column = column->next, tok = tok->next) {
        std::string_view text = tok->token;
        if (!text.empty() && text.front() == '"') {
            text.remove_prefix(1);
            if (!text.empty() && text.back() == '"') {
                text.remove_suffix(1);
            }
        }
        column->setname(std::string(text).c_str());
    }
    if (column) {
        format_warning("Too few header names in input\n");
    } else if (tok) {
        format_warning("Too many header names in input\n");
    }
}
