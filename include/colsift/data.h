#ifndef COLSIFT_DATA_H
#define COLSIFT_DATA_H

#include <cstdio>

#include "format.h"
#include "intfloat.h"

// A whole data file held in memory under a Format: one row of `len` cells per
// record, each cell made by its column's interpret. Rows can be appended,
// removed, sorted, blocked from indexed access and written back as TAB text.
//
// Every operation is virtual and they reach each other through the virtual
// table, so a derived data set can replace single pieces.
//
// Without an attached format of known length nothing can be read or saved:
// read and save give -1 and no row is touched. Rows are allocated with room
// for every column of the format even when it has grown since it was attached,
// so conversion never writes outside a row.
class DataObject {
  protected:
    int bl;
    int num;
    int len;
    Format* form;
    int ownform;
    Growable<intfloat*>* data;

  public:
    DataObject();
    // Attaches `f` (not owned) and reads `datafile` unless it is null.
    DataObject(Format* f, const char* datafile);
    // Attaches `f` (not owned) and reads the open stream, which stays open.
    DataObject(Format* f, FILE* stream);
    // Reads the format file into a format of its own, then the data file.
    DataObject(const char* formatfile, const char* datafile);
    DataObject(const DataObject&) = delete;
    DataObject& operator=(const DataObject&) = delete;

    virtual ~DataObject();
    virtual void clear();
    virtual void remove(int start, int count);
    virtual intfloat* newentry();
    // Gives the number of rows held afterwards, or -1 (the message is printed).
    // The data file may be "-" for standard input, a pipe, or gzip data.
    virtual int read(const char* path, int append);
    // A non-zero `own` writes with this class's writer even in a derived class.
    // Gives 0, or -1 with the old file left untouched.
    virtual int save(const char* path, int own);
    virtual char* getname(int i);
    virtual int findname(const char* nm);
    virtual int hasnames();
    virtual void sort(int (*cmp)(intfloat*, intfloat*));
    virtual intfloat* operator[](int i);
    virtual void block(int i);
    virtual int size();
    virtual int length();
    virtual Format* format();
    virtual void setformat(Format* f, int own);

  protected:
    virtual int read_file(FILE* f, int append);
    virtual int internal_read(FILE* f);
    virtual int internal_save(FILE* f);
};

#endif
