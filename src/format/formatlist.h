#ifndef COLSIFT_FORMATLIST_H
#define COLSIFT_FORMATLIST_H

// Helpers of the Format list and of the records it reads, private to the
// library: the list itself, inference and the data sets share them.

#include <memory>

#include "formatspec.h"

// The link that points behind the last column: where the next column goes.
inline FormatSpec** tail_link(FormatSpec** head) {
    FormatSpec** link = head;
    while (*link) {
        link = &(*link)->next;
    }
    return link;
}

// A record of one empty field: an empty line, which holds no values.
inline bool is_blank_record(const TokenLink* record) {
    return !record || (!record->next && record->token[0] == '\0');
}

// A record the reader gave, freed with freetokens when it goes out of scope.
struct TokenListFree {
    void operator()(TokenLink* list) const { freetokens(list); }
};
using TokenList = std::unique_ptr<TokenLink, TokenListFree>;

// An open stream, closed when it goes out of scope.
struct StreamClose {
    void operator()(FILE* f) const { fclose(f); }
};
using Stream = std::unique_ptr<FILE, StreamClose>;

#endif
