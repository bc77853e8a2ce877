// Converting the rest of a data file into rows on several threads: each
// thread converts with its own copy of the columns, the rows and warnings of
// each piece are taken in file order.
#ifndef COLSIFT_DATASET_DATAPARALLEL_H
#define COLSIFT_DATASET_DATAPARALLEL_H

#include <cstdio>
#include <functional>

#include "format.h"

struct RowConversion {
    Format* form;
    int cells;
    int* translation;
    int ntranslation;
};

// Converts a record into a row; cells the record does not reach stay missing.
void convert_record(const RowConversion& how, TokenLink* record, intfloat* row);

// When the rest of the stream `f`, from the record start `at` on, is worth
// converting on several threads (a regular file, threads asked for, enough
// bytes left, every column converting alike on a copy, copies small enough),
// converts it, giving each row to `keep` in file order, and returns true when
// every record up to the end was taken; otherwise the records from `at` on
// are left to the caller; when `at` moved, the stream has been put there.
bool convert_rest_in_parallel(FILE* f, long& at, const RowConversion& how,
                              const std::function<void(intfloat*)>& keep);

#endif
