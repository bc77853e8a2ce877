/*
 * Checks an array that grows in steps, seen only from outside: a changed storage block tells when
 * the capacity ran out. Indexing and the call operator share one cursor with reset, end and
 * current; indexing leaves it just past the element used, and the call reads an element and moves
 * on. room_left appends while it measures, so it comes after the checks of size and contents, or
 * its extra elements have to be counted in.
 */
#include <gtest/gtest.h>

#include <vector>

#include "growable.h"

namespace {

// How many more elements fit before the storage block is reallocated. The
// array allocates the new block before freeing the old one, so a changed
// vect() means a reallocation. Appends to the array while probing.
template <class T>
int room_left(Growable<T>& g) {
    T* block = g.vect();
    int appended = 0;
    while (g.vect() == block) {
        g << T();
        appended++;
    }
    // The append that moved the block did not fit in the old one. With 5 elements in a block of
    // 10, the sixth append moves it and the answer is 5.
    return appended - 1;
}

// The element counts at which a series of one-element appends reallocated.
std::vector<int> reallocations(int step, int appends) {
    Growable<int> g(0, step);
    std::vector<int> at;
    for (int k = 1; k <= appends; k++) {
        int* block = g.vect();
        g << k;
        if (g.vect() != block) {
            at.push_back(k);
        }
    }
    return at;
}

TEST(Growable, NewArrayHoldsOneStep) {
    struct Case {
        // The capacity is the count rounded up to whole steps, and one step at least: 11 of step
        // 10 gives 20, and 0 gives 10.
        int count;
        int step;
        int capacity;
    };
    const Case cases[] = {{0, 10, 10},  {5, 10, 10},   {10, 10, 10},
                          {11, 10, 20}, {0, 128, 128}, {200, 10, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " of step " << c.step);
        Growable<int> g(c.count, c.step);
        EXPECT_EQ(g.size(), c.count);
        EXPECT_EQ(static_cast<int>(g), c.count);
        EXPECT_EQ(!g, c.count == 0 ? 1 : 0);
        g.reset();
        EXPECT_EQ(g.end(), c.count == 0 ? 1 : 0);
        EXPECT_EQ(room_left(g), c.capacity - c.count);
    }
}

TEST(Growable, HugeStepAllocatesAtOnce) {
    Growable<long long> g(0, 1048576);
    EXPECT_EQ(room_left(g), 1048576);
}

TEST(Growable, StepDoublesAsCapacityPassesTenSteps) {
    // Each number is one past a full block. The gaps are 10 up to 121, then 20 up to 241, then 40.
    const std::vector<int> expected = {11,  21,  31,  41,  51,  61,  71,  81,  91,  101, 111, 121,
                                       141, 161, 181, 201, 221, 241, 281, 321, 361, 401, 441, 481};
    EXPECT_EQ(reallocations(10, 500), expected);
    // Step 128: eleven steps (1408) double the step to 256.
    const std::vector<int> big = {129,  257,  385,  513,  641,  769, 897,
                                  1025, 1153, 1281, 1409, 1537, 1793};
    EXPECT_EQ(reallocations(128, 2000), big);
}

TEST(Growable, AppendedValuesSurviveReallocation) {
    Growable<int> g(0, 3);
    for (int k = 0; k < 1000; k++) {
        g << k * 7;
    }
    ASSERT_EQ(g.size(), 1000);
    for (int k = 0; k < 1000; k++) {
        ASSERT_EQ(g.vect()[k], k * 7) << k;
    }
}

TEST(Growable, IndexingExtendsAndMovesCursor) {
    Growable<int> g(0, 10);
    // Writing past the end of an empty array makes it 8 long and puts the cursor at 8, which is
    // also the end.
    g[7] = 70;
    EXPECT_EQ(g.size(), 8);
    EXPECT_EQ(g.current(), 8);
    EXPECT_EQ(g.end(), 1);
    for (int k = 0; k < 7; k++) {
        g[k] = k * 10;
    }
    EXPECT_EQ(g.current(), 7);
    g.reset();
    std::vector<int> walked;
    while (!g.end()) {
        walked.push_back(g());
    }
    EXPECT_EQ(walked, (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70}));
    // Indexing within the array neither extends it nor keeps the cursor.
    EXPECT_EQ(g[2], 20);
    EXPECT_EQ(g.size(), 8);
    EXPECT_EQ(g.current(), 3);
    EXPECT_EQ(g(), 30);
    // Far beyond the capacity: values below stay, the array extends.
    g[99] = 1;
    EXPECT_EQ(g.size(), 100);
    EXPECT_EQ(g.vect()[7], 70);
}

TEST(Growable, AddReservesAndReturnsFirstNewPosition) {
    Growable<int> g(9, 10);
    EXPECT_EQ(g.add(3), 9);
    EXPECT_EQ(g.size(), 12);
    EXPECT_EQ(room_left(g), 8);
    // The 12 elements became 21 because room_left appended nine, eight that fitted and one that
    // moved the block. Adding zero or fewer changes nothing and gives the size.
    EXPECT_EQ(g.add(0), 21);
    EXPECT_EQ(g.add(-4), 21);
    EXPECT_EQ(g.size(), 21);
}

TEST(Growable, RemoveShrinksOnlyPastTwoSteps) {
    struct Case {
        int removed;
        int left;
        int capacity;  // after the removal
    };
    // From 1000 elements with capacity 1024 and step 128.
    const Case cases[] = {{0, 1000, 1024}, {232, 768, 1024}, {233, 767, 768}, {601, 399, 512},
                          {1000, 0, 128},  {5000, 0, 128},   {-5, 1000, 1024}};
    // 1000 elements take eight steps, 1024. Leaving 768 frees 256, exactly two steps, and the
    // block stays; leaving 767 frees 257, and the block shrinks to 768. Removing more than there
    // is empties the array, and a negative count removes nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "remove " << c.removed);
        Growable<int> g(0, 128);
        g.add(1000);
        for (int k = 0; k < 1000; k++) {
            g[k] = k;
        }
        EXPECT_EQ(g.remove(c.removed), c.left);
        EXPECT_EQ(g.size(), c.left);
        for (int k = 0; k < c.left; k++) {
            ASSERT_EQ(g.vect()[k], k);
        }
        EXPECT_EQ(room_left(g), c.capacity - c.left);
    }
}

TEST(Growable, CursorKeepsPositionAcrossReallocation) {
    Growable<int> g(0, 10);
    for (int k = 0; k < 10; k++) {
        g << k;
    }
    // Indexed only to put the cursor at 5. The ten elements fill the block, so the next append has
    // to move it.
    g[4];
    int* block = g.vect();
    g << 10;
    ASSERT_NE(g.vect(), block);
    EXPECT_EQ(g.current(), 5);
    EXPECT_EQ(g(), 5);

    // A shrink clamps the cursor to the new capacity.
    Growable<int> s(0, 10);
    s.add(100);
    // The cursor stands at 80 when 95 of 100 elements go. It drops to the new capacity 10, not to
    // the size 5, so end() must also hold for a cursor beyond the last element.
    s[79];
    EXPECT_EQ(s.remove(95), 5);
    EXPECT_EQ(s.current(), 10);
    EXPECT_EQ(s.end(), 1);
}

TEST(Growable, CopiesAreIndependent) {
    Growable<int> g(0, 4);
    for (int k = 0; k < 9; k++) {
        g << k;
    }
    Growable<int> dup(g, 0);
    Growable<int> other(0, 16);
    // The array already holds a value and has another step, so the assignment has to replace
    // contents, not just fill an empty array.
    other << 99;
    other = g;
    g[0] = -1;
    for (Growable<int>* c : {&dup, &other}) {
        ASSERT_EQ(c->size(), 9);
        EXPECT_NE(c->vect(), g.vect());
        c->reset();
        for (int k = 0; k < 9; k++) {
            EXPECT_EQ((*c)(), k);
        }
        EXPECT_EQ(c->end(), 1);
    }
    Growable<int>& same = other;
    // Self-assignment: freeing the old block before copying from it would lose the nine elements.
    other = same;
    EXPECT_EQ(other.size(), 9);
}

TEST(Growable, NonPositiveStepAndNegativeCountAreSafe) {
    // A negative count is taken as 0, and a step of 0 must still let the array grow, here to 50
    // elements.
    Growable<int> g(-3, 0);
    EXPECT_EQ(g.size(), 0);
    for (int k = 0; k < 50; k++) {
        g << k;
    }
    EXPECT_EQ(g.size(), 50);
    EXPECT_EQ(g.vect()[49], 49);
    EXPECT_EQ(g.remove(50), 0);
}

}  // namespace
