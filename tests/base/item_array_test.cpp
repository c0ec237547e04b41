/*
 * Exercises two growable arrays of fixed-size items. CItemPtrArray keeps a table of pointers to
 * separate buffers, so an item keeps its address when the table grows or is reordered; CItemArray
 * keeps its items in one block, which growth may move. Small records with a key show which item
 * ended up where, and saved addresses show whether a buffer was reused. The forced allocation
 * failure and the free-on-reset switch act outside the array under test, so they must be put back
 * before other tests run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/item_array.h"
#include "base/memory.h"

namespace {

struct Rec {
    int key;
    int pad;
};

// Shared by the whole process, so a test that counts callbacks sets it to 0 first.
int g_callbacks = 0;
void CountFree(void*) { ++g_callbacks; }
// Orders by key through a difference, so keys must stay small enough for it to fit an int.
int CompareRec(const void* a, const void* b) { return ((const Rec*)a)->key - ((const Rec*)b)->key; }
Rec R(int k) { return Rec{k, 0}; }
int Key(void* p) { return ((Rec*)p)->key; }

// Two slots are filled and the third add doubles the capacity to 4. The address taken before that
// growth must still be that of item 0, because callers may hold on to item pointers.
TEST(ItemPtrArray, GrowsWithoutMovingItems) {
    CItemPtrArray a;
    Rec r = R(1);
    EXPECT_EQ(a.add(&r), 0);  // before init
    ASSERT_EQ(a.init(sizeof(Rec), 2), 1);
    a.add(&r);
    void* first = a.getAt(0);
    r = R(2);
    a.add(&r);
    r = R(3);
    a.add(&r);
    EXPECT_EQ(a.getCapacity(), 4);
    EXPECT_EQ(a.getCount(), 3);
    EXPECT_EQ(a.getAt(0), first);
    EXPECT_EQ(a.getAt(3), nullptr);
    EXPECT_EQ(a.getAt(-1), nullptr);
}

TEST(ItemPtrArray, FailedGrowthLeavesTheArrayAsItWas) {
    CItemPtrArray a;
    ASSERT_EQ(a.init(sizeof(Rec), 2), 1);
    Rec r = R(1);
    a.add(&r);
    a.add(&r);
    SetAllocFailureForTesting(2);  // the second buffer of the next growth fails
    // Going from 2 to 4 slots takes two new buffers. The first is obtained before the second
    // fails, so the array must drop the half-done growth and keep count and capacity at 2; the add
    // after the failure is lifted then works.
    EXPECT_EQ(a.add(&r), 0);
    SetAllocFailureForTesting(0);
    EXPECT_EQ(a.getCount(), 2);
    EXPECT_EQ(a.getCapacity(), 2);
    EXPECT_EQ(a.add(&r), 1);
}

TEST(ItemPtrArray, CallbacksOnRemoveAndFree) {
    g_callbacks = 0;
    {
        CItemPtrArray a;
        a.init(sizeof(Rec), 4);
        a.setFreeCallback(CountFree);
        for (int k = 1; k <= 3; ++k) {
            Rec r = R(k);
            a.add(&r);
        }
        a.removeAt(2);  // the last: no callback
        EXPECT_EQ(g_callbacks, 0);
        void* middle = a.getAt(0);
        // Keys 1 and 2 are left at this point. Removing the first moves its buffer behind the used
        // ones instead of freeing it, so the saved pointer can still be read and key 2 slides to
        // index 0.
        a.removeAt(0);
        EXPECT_EQ(g_callbacks, 1);
        EXPECT_EQ(Key(middle), 0);  // cleared, now the first spare
        EXPECT_EQ(a.getCount(), 1);
        EXPECT_EQ(Key(a.getAt(0)), 2);
        a.freeAll();
        EXPECT_EQ(g_callbacks, 1 + 4);  // once per buffer, used and spare
    }
}

// Inserting shifts table entries, not contents: the buffer at index 2 is found at index 3
// afterwards. An index equal to the count is refused by setAt, which only overwrites existing
// items.
TEST(ItemPtrArray, RemoveAllReusesBuffersAndInsertAtMovesPointers) {
    CItemPtrArray a;
    a.init(sizeof(Rec), 4);
    for (int k = 1; k <= 3; ++k) {
        Rec r = R(k);
        a.add(&r);
    }
    void* first = a.getAt(0);
    void* third = a.getAt(2);
    Rec zero = R(0);
    ASSERT_EQ(a.insertAt(&zero, 0), 1);
    EXPECT_EQ(Key(a.getAt(0)), 0);
    EXPECT_EQ(a.getAt(3), third);
    EXPECT_EQ(a.setAt(&zero, a.getCount()), 0);
    EXPECT_EQ(a.insertAt(&zero, 9), 0);
    EXPECT_EQ(a.getAt(1), first);
    void* front = a.getAt(0);
    // The count drops to 0 but the buffers stay, so the next add fills the same front buffer
    // again.
    a.removeAll();
    Rec r = R(7);
    a.add(&r);
    EXPECT_EQ(a.getAt(0), front);
    EXPECT_EQ(Key(a.getAt(0)), 7);
}

TEST(ItemPtrArray, SortAndFind) {
    CItemPtrArray a;
    a.init(sizeof(Rec), 8);
    for (int k : {5, 1, 3}) {
        Rec r = R(k);
        a.add(&r);
    }
    a.sort(CompareRec);
    EXPECT_EQ(Key(a.getAt(0)), 1);
    EXPECT_EQ(Key(a.getAt(2)), 5);
    Rec key = R(4);
    EXPECT_EQ(a.find(&key, CompareRec), nullptr);
    key = R(5);
    EXPECT_EQ(a.find(&key, CompareRec), a.getAt(2));
    // Searching without an array answers null too.
    EXPECT_EQ(FindItem(nullptr, &key, CompareRec), nullptr);
}

// A compare that contradicts itself leaves the table a reordering of the same items,
// never one with an entry from outside it.
int g_compareCalls = 0;
int AlwaysLess(const void*, const void*) { return -1; }
int AlwaysGreater(const void*, const void*) { return 1; }
// Runs through 0, 1, -1 on successive calls whatever the items are, so the same pair can compare
// differently each time.
int Flipping(const void*, const void*) { return (++g_compareCalls % 3) - 1; }

// With such a compare no particular order can be expected, so only the set of pointers is checked.
// Both lists are sorted by address before comparing, which exposes an entry that was lost,
// duplicated or read from outside the table.
TEST(ItemPtrArray, SortSurvivesACompareThatContradictsItself) {
    for (ItemCompare compare : {AlwaysLess, AlwaysGreater, Flipping}) {
        CItemPtrArray a;
        ASSERT_EQ(a.init(sizeof(Rec), 50), 1);
        for (int k = 0; k < 300; ++k) {
            Rec r = R(k);
            ASSERT_EQ(a.add(&r), 1);
        }
        std::vector<void*> before;
        for (int i = 0; i < a.getCount(); ++i) before.push_back(a.getAt(i));
        a.sort(compare);
        std::vector<void*> after;
        for (int i = 0; i < a.getCount(); ++i) after.push_back(a.getAt(i));
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before);
    }
}

TEST(ItemArray, InsertPositions) {
    struct Case {
        int at;
        bool placed;
        // The -1 in the last row is a filler that is not compared, since the loop stops at the
        // count of 3.
        int keys[4];   // the keys afterwards
    } cases[] = {
        {-1, true, {0, 1, 2, 9}},   // a negative position appends
        {3, true, {0, 1, 2, 9}},    // at the count: appended
        {0, true, {9, 0, 1, 2}},
        {2, true, {0, 1, 9, 2}},
        {4, false, {0, 1, 2, -1}},  // past the end: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        CItemArray a(sizeof(Rec), 2);
        for (int k = 0; k < 3; ++k) {
            Rec r = R(k);
            ASSERT_NE(a.add(&r), nullptr);
        }
        Rec r = R(9);
        void* slot = a.insertAt(&r, c.at);
        EXPECT_EQ(slot != nullptr, c.placed);
        ASSERT_EQ(a.getCount(), c.placed ? 4 : 3);
        for (int i = 0; i < a.getCount(); ++i) EXPECT_EQ(Key(a.getAt(i)), c.keys[i]) << i;
        if (slot) {
            EXPECT_EQ(Key(slot), 9);
        }
    }
    CItemArray a(sizeof(Rec), 2);
    EXPECT_EQ(a.insertAt(nullptr, 0), nullptr);
}

// The process-wide switch decides whether reset keeps the block; it is given back.
TEST(ItemArray, FreeOnResetSwitch) {
    // Saved because the switch is process-wide and would change how reset behaves in later tests.
    const int before = GetItemArrayFreeOnReset();
    for (int on : {0, 1}) {
        SetItemArrayFreeOnReset(on);
        EXPECT_EQ(GetItemArrayFreeOnReset(), on);
        CItemArray a(sizeof(Rec), 4);
        Rec r = R(1);
        ASSERT_NE(a.add(&r), nullptr);
        void* block = a.getData();
        a.reset();
        EXPECT_EQ(a.getCount(), 0);
        EXPECT_EQ(a.getData(), on ? nullptr : block);
        EXPECT_NE(a.add(&r), nullptr) << "the array works on after a reset";
    }
    SetItemArrayFreeOnReset(before);
}

TEST(ItemArray, InlineOperations) {
    CItemArray a(sizeof(Rec), 2);
    for (int k = 0; k < 5; ++k) {
        Rec r = R(k);
        ASSERT_NE(a.add(&r), nullptr);
    }
    // Both arguments are indexes and the last one is included: 1 to 2 turns 0,1,2,3,4 into 0,3,4.
    // A range of 2 to 1 is therefore reversed and refused, not read as one item from index 2.
    ASSERT_EQ(a.removeRange(1, 2), 1);
    ASSERT_EQ(a.getCount(), 3);
    EXPECT_EQ(Key(a.getAt(0)), 0);
    EXPECT_EQ(Key(a.getAt(1)), 3);
    EXPECT_EQ(Key(a.getAt(2)), 4);
    EXPECT_EQ(a.removeRange(2, 1), 0);
    Rec mid = R(9);
    ASSERT_NE(a.insertAt(&mid, 1), nullptr);
    EXPECT_EQ(Key(a.getAt(1)), 9);
    EXPECT_EQ(Key(a.getAt(2)), 3);
    a.sort(CompareRec);
    Rec key = R(9);
    // The sorted keys are 0, 3, 4, 9, so 9 sits at index 3.
    EXPECT_EQ(a.find(&key, CompareRec), a.getAt(3));
    void* block = a.getData();
    a.reset();
    EXPECT_EQ(a.getCount(), 0);
    EXPECT_EQ(a.getData(), block);
    Rec r = R(1);
    EXPECT_NE(a.add(&r), nullptr);
    SetItemArrayFreeOnReset(1);
    a.reset();
    SetItemArrayFreeOnReset(0);   // as the process started
    EXPECT_EQ(a.getData(), nullptr);
}

// An item handed in from the array itself is read from where the growth moved it, not
// from the freed block (a block allocated right after the array's makes it move).
TEST(ItemArray, AnItemOfTheArrayItselfSurvivesTheGrowth) {
    struct Case {
        const char* name;
        int from, at;   // at -1: add
        std::vector<int> keys;
    } cases[] = {
        {"add the first", 0, -1, {0, 1, 2, 3, 0}},
        {"add the last", 3, -1, {0, 1, 2, 3, 3}},
        {"insert the first in the middle", 0, 2, {0, 1, 0, 2, 3}},
        {"insert the last at the start", 3, 0, {3, 0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Four items fill the capacity exactly, so the fifth must grow the block while the source
        // pointer still points into it.
        CItemArray a(sizeof(Rec), 4);
        for (int k = 0; k < 4; ++k) {
            // The second field follows the key, so an item copied only in part or from the wrong
            // place is noticed.
            Rec r{k, 100 + k};
            ASSERT_NE(a.add(&r), nullptr);
        }
        void* neighbour = MemAlloc(4 * sizeof(Rec));
        const void* item = a.getAt(c.from);
        void* slot = c.at < 0 ? a.add(item) : a.insertAt(item, c.at);
        // Released before the asserts, because a failing ASSERT leaves the test at once and would
        // leak it.
        MemFree(neighbour);
        ASSERT_NE(slot, nullptr);
        ASSERT_EQ(a.getCount(), 5);
        for (int i = 0; i < 5; ++i) {
            const Rec* r = static_cast<const Rec*>(a.getAt(i));
            EXPECT_EQ(r->key, c.keys[i]) << i;
            EXPECT_EQ(r->pad, 100 + c.keys[i]) << i;
        }
    }
}

// Three of four slots are in use, so the insert needs no growth and its temporary block is the
// allocation that fails. Key 1 still at index 1 shows that nothing was shifted before the failure.
TEST(ItemArray, FailedMiddleInsertChangesNothing) {
    CItemArray a(sizeof(Rec), 4);
    for (int k = 0; k < 3; ++k) {
        Rec r = R(k);
        a.add(&r);
    }
    Rec r = R(9);
    SetAllocFailureForTesting(1);  // the temporary block
    EXPECT_EQ(a.insertAt(&r, 1), nullptr);
    SetAllocFailureForTesting(0);
    EXPECT_EQ(a.getCount(), 3);
    EXPECT_EQ(Key(a.getAt(1)), 1);
}

}  // namespace
