#ifndef COLSIFT_TABLE_H
#define COLSIFT_TABLE_H

// A set of distinct texts with hash lookup, one ordered chain (appended or
// sorted) and dense indices: a key's index is its chain position plus offset.
struct IndexTableSlot {
    char* key;
    int index;
    IndexTableSlot* next;
    IndexTableSlot* hnext;
};

class IndexTable {
public:
    IndexTable();
    ~IndexTable();
    IndexTable(const IndexTable&) = delete;
    IndexTable& operator=(const IndexTable&) = delete;

    IndexTable* copy();
    void insert(const char* key);
    void insert_last(const char* key);
    void sort(int (*func)(const char*, const char*), int start);
    int get(const char* key);
    char* nth(int i);
    void reset();
    char* next();
    int length();

protected:
    int size;
    int bsize;
    int num;
    int offset;
    int (*sortfunc)(const char*, const char*);
    IndexTableSlot** table;
    IndexTableSlot* first;
    IndexTableSlot* last;
    IndexTableSlot* curr;

    int hash(const char* key);
    IndexTableSlot* lookup(const char* key, int create, int sorted);
    void resize(int n);
    void inlast(IndexTableSlot* slot);
    void sortin(int (*func)(const char*, const char*), IndexTableSlot* slot, int renumber);
};

#endif
