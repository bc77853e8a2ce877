/*
 * Keeps plain values in one heap block that it owns, with a count, a capacity and a cursor into
 * the block. Growing and shrinking share one reallocation routine that carries values and cursor
 * over, so pointers and references taken earlier do not survive it. Indexing sets the cursor just
 * past the element, and the call operator reads on from there.
 */
#ifndef COLSIFT_GROWABLE_H
#define COLSIFT_GROWABLE_H

// A resizable array of plain values with a cursor. The capacity is always a
// whole multiple of the growth step, and the step doubles once the capacity
// passes ten steps, so long runs of appends reallocate rarely.
template <class T>
class Growable {
  public:
    Growable(int n, int chunk)
        : _size(0), _chunk(chunk > 0 ? chunk : 1), num(0), curr(nullptr), vec(nullptr) {
        if (n < 0) {
            n = 0;
        }
        resize(n);
        // Set only after resize, which would otherwise copy n values out of a null block.
        num = n;
    }
    Growable(const Growable& src, int chunk)
        : _size(0), _chunk(chunk > 0 ? chunk : src._chunk), num(0), curr(nullptr), vec(nullptr) {
        copyfrom(src);
    }
    Growable(const Growable&) = delete;
    ~Growable() { delete[] vec; }

    Growable& operator=(const Growable& src) {
        // copyfrom zeroes num first, so assigning an array to itself would empty it.
        if (this != &src) {
            copyfrom(src);
        }
        return *this;
    }

    T* vect() { return vec; }

    // The slot is taken before the block is read: add may reallocate it.
    Growable& operator<<(T value) {
        int k = add(1);
        vec[k] = value;
        return *this;
    }

    T& operator[](int i) {
        // An index past the end extends the array without setting the new slots.
        if (i >= num) {
            add(i - num + 1);
        }
        curr = vec + i + 1;
        return vec[i];
    }

    T& operator()() { return *curr++; }

    Growable& reset() {
        curr = vec;
        return *this;
    }

    int end() { return curr - vec >= num ? 1 : 0; }

    int add(int k) {
        int old = num;
        if (k < 0) {
            return old;
        }
        if (num + k > _size) {
            resize(num + k);
        }
        num += k;
        return old;
    }

    int remove(int k) {
        if (k < 0) {
            return num;
        }
        num -= k;
        if (num < 0) {
            num = 0;
        }
        // With step 8 and capacity 32, 16 values left keep the block, while 15 shrink it to 16.
        if (num < _size - 2 * _chunk) {
            resize(num);
        }
        return num;
    }

    int current() { return static_cast<int>(curr - vec); }
    int size() { return num; }
    int operator!() { return num == 0 ? 1 : 0; }
    operator int() { return num; }

  private:
    int _size;
    int _chunk;
    int num;
    T* curr;
    T* vec;

    void copyfrom(const Growable& src) {
        // With num at 0, resize carries over no old values.
        num = 0;
        resize(src.num);
        num = src.num;
        for (int k = 0; k < num; k++) {
            vec[k] = src.vec[k];
        }
        curr = vec;
    }

    void resize(int n) {
        // With step 8, n = 17 gives (16 / 8 + 1) * 8 = 24.
        int c = ((n - 1) / _chunk + 1) * _chunk;
        if (c == _size) {
            return;
        }
        _size = c;
        if (c > 10 * _chunk) {
            _chunk *= 2;
        }
        T* block = new T[c];
        if (num > c) {
            num = c;
        }
        // The cursor is saved as an offset because its block is freed below.
        long p = vec ? static_cast<long>(curr - vec) : 0;
        if (p > c) {
            p = c;
        }
        for (int k = 0; k < num; k++) {
            block[k] = vec[k];
        }
        delete[] vec;
        vec = block;
        curr = vec + p;
    }
};

#endif
