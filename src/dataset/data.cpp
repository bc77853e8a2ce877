#include "data.h"
#include "blockreader.h"
#include "datasource.h"
#include "growable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dataheader.h"
#include "dataparallel.h"
#include "formatlist.h"

// The comparison of the sort in progress, and the adapter qsort calls with two
// pointers to row pointers.
static int (*intern_sfunc)(intfloat*, intfloat*) = nullptr;

static int hfunc(const void* a, const void* b) {
    return intern_sfunc(*static_cast<intfloat* const*>(a), *static_cast<intfloat* const*>(b));
}

static int format_length(Format* f) {
    return f ? f->length() : 0;
}

// Cells to allocate per row: `len`, or more when the format has grown since it
// was attached, since conversion writes one cell per column of the format.
static int row_cells(Format* f, int len) {
    return std::max(std::max(len, format_length(f)), 0);
}

DataObject::DataObject()
    : bl(-1), num(0), len(0), form(nullptr), ownform(0), data(new Growable<intfloat*>(0, 128)) {}

DataObject::DataObject(Format* f, const char* datafile) : DataObject() {
    form = f;
    len = format_length(f);
    if (datafile) {
        read(datafile, 0);
    }
}

DataObject::DataObject(Format* f, FILE* stream) : DataObject() {
    form = f;
    len = format_length(f);
    if (stream) {
        read_file(stream, 0);
    }
}

DataObject::DataObject(const char* formatfile, const char* datafile) : DataObject() {
    form = new Format();
    ownform = 1;
    // A format file read only in part (a read error) is as unusable as one
    // that cannot be opened.
    if (!formatfile || form->read(formatfile) != 1) {
        len = -1;
        fprintf(stderr, "Failed to read format file \"%s\"\n", formatfile ? formatfile : "");
        return;
    }
    len = form->length();
    if (datafile) {
        read(datafile, 0);
    }
}

DataObject::~DataObject() {
    clear();
    delete data;
    if (ownform) {
        delete form;
    }
}

void DataObject::clear() {
    // Frees what the row array holds: a derived set may count rows it keeps elsewhere.
    int held = data->size();
    intfloat** rows = data->vect();
    for (int k = 0; k < held; k++) {
        delete[] rows[k];
    }
    data->remove(held);
    num = 0;
}

void DataObject::remove(int start, int count) {
    if (start < 0 || start >= num || count <= 0) {
        return;
    }
    count = std::min(count, num - start);
    intfloat** rows = data->vect();
    for (int k = start; k < start + count; k++) {
        delete[] rows[k];
    }
    std::copy(rows + start + count, rows + num, rows + start);
    data->remove(count);
    num -= count;
}

intfloat* DataObject::newentry() {
    intfloat* row = new intfloat[row_cells(form, len)];
    *data << row;
    num++;
    return row;
}

int DataObject::read(const char* path, int append) {
    if (!path) {
        return -1;
    }
    FILE* f = open_data_source(path);
    if (!f) {
        fprintf(stderr, "Failed to read data file \"%s\"\n", path);
        return -1;
    }
    int result = read_file(f, append);
    fclose(f);
    if (result < 0) {
        fprintf(stderr, "Failed to read data file \"%s\"\n", path);
    }
    return result;
}

int DataObject::read_file(FILE* f, int append) {
    if (!form || form->length() < 0) {
        return -1;
    }
    if (!append) {
        clear();
    }
    int before = num;
    if (!internal_read(f)) {
        // A read error leaves no rows of a half-read file behind.
        remove(before, num - before);
        return -1;
    }
    return num;
}

int DataObject::internal_read(FILE* f) {
    if (!form || form->length() < 0) {
        return 0;
    }
    int* translation = nullptr;
    int ntranslation = 0;
    // The whole stream is read, so it is read in large blocks.
    BlockReader reader(ReaderSettings::current());
    reader.open_stream(f);
    auto next = [&reader]() { return reader.next() ? reader.tokens() : nullptr; };
    TokenLink* record = next();
    // Only the very first record can be a header line.
    if (record && form->check_header(record)) {
        translation = take_header(form, record, hasnames(), ntranslation);
        record = next();
    }
    RowConversion how{form, row_cells(form, len), translation, ntranslation};
    auto keep = [this](intfloat* row) {
        *data << row;
        num++;
    };
    // The first row is converted here: columns settle at their first value,
    // and only settled columns convert alike on copies in other threads.
    bool first = true;
    for (; record; record = next()) {
        if (is_blank_record(record)) {
            continue;
        }
        intfloat* row = new intfloat[how.cells];
        convert_record(how, record, row);
        keep(row);
        if (first) {
            first = false;
            long at = reader.position();
            if (convert_rest_in_parallel(f, at, how, keep)) {
                break;
            }
            if (at != reader.position()) {
                reader.open_stream(f);
            }
        }
    }
    delete[] translation;
    return ferror(f) || reader.failed() ? 0 : 1;
}

int DataObject::save(const char* path, int own) {
    int ok = write_file_atomically(path, [this, own](FILE* f) {
        return own ? DataObject::internal_save(f) : internal_save(f);
    });
    if (!ok) {
        fprintf(stderr, "Failed to save data to file \"%s\"\n", path ? path : "");
        return -1;
    }
    return 0;
}

int DataObject::internal_save(FILE* f) {
    if (!form || form->length() < 0) {
        return 0;
    }
    if (hasnames()) {
        form->save_header(f);
    }
    // A row is sure to hold `len` cells only: columns the format gained after
    // it was attached are written as missing, never read from beyond a row.
    int columns = form->length();
    std::vector<intfloat> padded(static_cast<size_t>(columns > len ? columns : 0), intfloat(-1));
    intfloat** rows = data->vect();
    for (int k = 0; k < num; k++) {
        intfloat* row = rows[k];
        if (columns > len) {
            std::copy(row, row + len, padded.begin());
            row = padded.data();
        }
        form->save_output(f, row);
    }
    return 1;
}

char* DataObject::getname(int i) {
    FormatSpec* column = form ? form->nth(i) : nullptr;
    return column ? column->name : nullptr;
}

int DataObject::findname(const char* nm) {
    if (!form || !nm) {
        return -1;
    }
    int k = 0;
    for (FormatSpec* column = form->nth(0); column; column = column->next, k++) {
        if (column->name && strcmp(column->name, nm) == 0) {
            return k;
        }
    }
    return -1;
}

int DataObject::hasnames() {
    if (!form) {
        return 0;
    }
    for (FormatSpec* column = form->nth(0); column; column = column->next) {
        if (column->name) {
            return 1;
        }
    }
    return 0;
}

void DataObject::sort(int (*cmp)(intfloat*, intfloat*)) {
    if (!cmp || num < 2) {
        return;
    }
    intern_sfunc = cmp;
    qsort(data->vect(), num, sizeof(intfloat*), hfunc);
}

intfloat* DataObject::operator[](int i) {
    if (i < 0 || i >= size()) {
        return nullptr;
    }
    if (bl >= 0 && i >= bl) {
        i++;
    }
    return data->vect()[i];
}

void DataObject::block(int i) {
    bl = i;
}

int DataObject::size() {
    return bl >= 0 ? num - 1 : num;
}

int DataObject::length() {
    return len;
}

Format* DataObject::format() {
    return form;
}

void DataObject::setformat(Format* f, int own) {
    if (form) {
        return;
    }
    form = f;
    len = format_length(f);
    ownform = own;
}
