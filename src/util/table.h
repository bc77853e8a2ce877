#ifndef COLSIFT_TABLE_H
#define COLSIFT_TABLE_H

#include <cstddef>

// A set of distinct texts with hash lookup, one ordered chain (appended or
// sorted) and dense indices: a key's index is its chain position plus offset.
struct IndexTableSlot {
    char* key;
    int index;
    IndexTableSlot* next;
    IndexTableSlot* hnext;
};

// A slot as the table holds it: also a node of a balanced tree over the chain.
struct IndexTableNode;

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

    // The chain, in order, is also a treap whose nodes know their subtree's
    // size, so a position or a rank is found in logarithmic time.
    IndexTableNode* root;
    unsigned long long seed;
    // While the chain is in sortfunc order a plain search finds a sorted
    // place. Otherwise sorted insertion needs each subtree's greatest key,
    // which is computed at the first such insertion and kept from then on.
    int ordered;
    int greatestkept;
    // Whether every slot's index field holds its index. Appending keeps it;
    // an insertion before the end clears it until enough lookups have gone
    // the slower way through the tree to pay for renumbering the chain.
    int numbered;
    int slowgets;
    // Keys inserted sorted under strcmp into a chain in order, not yet linked
    // into the chain and the tree: a list through their `next` fields, newest
    // first. Any walk, position or index query links them in first.
    IndexTableSlot* pending;
    int npending;
    // For each bucket, one bit per group of hash values held in it, so that
    // most lookups of a new key need not walk the bucket's chain.
    unsigned* present;
    // The chain in order, as the last sort of waiting keys left it, so that a
    // walk can fetch the entries ahead of the cursor; null once the chain
    // has changed since. `orderpos` is the cursor's position in it.
    IndexTableSlot** order;
    int orderpos;
    // Nodes and their keys are carved out of blocks the table owns and frees
    // as a whole, since no key ever leaves a table: `blocks` is the newest
    // block, each block starting with a pointer to the one before it.
    char* blocks;
    char* blockpos;
    size_t blockleft;

    int hash(const char* key);
    IndexTableSlot* lookup(const char* key, int create, int sorted);
    void resize(int n);
    void inlast(IndexTableSlot* slot);
    void sortin(int (*func)(const char*, const char*), IndexTableSlot* slot, int renumber);

  private:
    IndexTableNode* newnode(const char* key);
    void linkin(IndexTableNode* node, int sorted);
    IndexTableSlot* descend(IndexTableNode* node, int sorted);
    void rotateup(IndexTableNode* node);
    void pull(IndexTableNode* node);
    void regreatest();
    void pullall();
    void settle();
    void bulksettle();
    void sortpending();
    void forgetorder();
    void renumber();
    IndexTableNode* select(int pos);
    int rank(IndexTableNode* node);
};

#endif
