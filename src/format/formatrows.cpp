// Conversion of records to rows of cells and of rows back to text.
#include "format.h"

int* Format::get_translation(TokenLink* header, int& count) {
    count = ::length(header);
    int* translation = new int[count];
    int k = 0;
    for (TokenLink* tok = header; tok; tok = tok->next, k++) {
        translation[k] = findcolumnnr(tok->token);
    }
    return translation;
}

void Format::insert_input(TokenLink* record, intfloat* row) {
    TokenLink* tok = record;
    FormatSpec* column = list;
    int filled = 0;
    for (; column && tok; column = column->next, tok = tok->next, filled++) {
        row[filled] = column->interpret(tok->token);
    }
    if (column) {
        format_warning("Too few values in input\n");
    } else if (tok) {
        format_warning("Too many values in input\n");
    }
    // Rows are often fresh allocations: columns a short record did not reach
    // get the missing value rather than whatever the memory held.
    for (; column; column = column->next, filled++) {
        row[filled] = intfloat(-1);
    }
}

void Format::insert_input_translated(TokenLink* record, intfloat* row, int* translation,
                                     int count) {
    for (int k = 0; k < len; k++) {
        row[k] = intfloat(-1);
    }
    // Columns are found from the one found last, so a header in column order
    // costs one step per field rather than a walk from the first column.
    FormatSpec* at = list;
    int atpos = 0;
    TokenLink* tok = record;
    int k = 0;
    for (; tok && k < count; tok = tok->next, k++) {
        int target = translation[k];
        if (target < 0 || target >= len) {
            continue;
        }
        if (target < atpos) {
            at = list;
            atpos = 0;
        }
        for (; at && atpos < target; atpos++) {
            at = at->next;
        }
        if (at) {
            row[target] = at->interpret(tok->token);
        }
    }
    if (k < count) {
        format_warning("Too few values in input\n");
    } else if (tok) {
        format_warning("Too many values in input\n");
    }
}

void Format::save_output(FILE* f, intfloat* row) {
    int k = 0;
    for (FormatSpec* column = list; column && k < len; column = column->next, k++) {
        if (k > 0) {
            fputc('\t', f);
        }
        const char* text = column->represent(row[k]);
        write_field(f, text ? text : "");
    }
    fputc('\n', f);
}

void Format::save_header(FILE* f) {
    int k = 0;
    for (FormatSpec* column = list; column; column = column->next, k++) {
        if (k > 0) {
            fputc('\t', f);
        }
        write_field(f, column->name ? column->name : "");
    }
    fputc('\n', f);
}
