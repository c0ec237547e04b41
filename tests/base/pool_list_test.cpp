// The pooled list: blocks taken and given back, order, merge sort, search and the
// iterator's positional work.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "base/memory.h"
#include "base/pool_list.h"

namespace {

// Counts the blocks the list asks for and gives back; can refuse one.
int g_allocs = 0;
int g_releases = 0;
// One-shot: the next CountingAlloc clears it as it refuses, so a test sets it again before each
// allocation that must fail.
int g_failNext = 0;
void* CountingAlloc(size_t size) {
    if (g_failNext) {
        g_failNext = 0;
        return nullptr;
    }
    // A refused request returns above, so only requests passed on to malloc are counted.
    ++g_allocs;
    return std::malloc(size);
}
void CountingRelease(void* block) {
    ++g_releases;
    std::free(block);
}

// Lets a test tell a search that had to sort from one that did not.
int g_compares = 0;
int CompareInt(const void* a, const void* b) {
    ++g_compares;
    // Positive when a is larger. The difference cannot overflow for the small keys used here, 100
    // at most.
    return *static_cast<const int*>(a) - *static_cast<const int*>(b);
}

// Items are an int key and a second int telling equal keys apart.
struct Row {
    int key;
    int serial;
};
// Ignores serial, so rows with one key compare equal and serial shows which came first.
int CompareRowKey(const void* a, const void* b) {
    return static_cast<const Row*>(a)->key - static_cast<const Row*>(b)->key;
}

// Copies the items in list order. The walk ends at the end() node, not at null, and never reads
// that node's item; an empty list has head() equal to end() and gives an empty vector.
std::vector<int> Ints(const CPoolList& list) {
    std::vector<int> out;
    for (PoolNode* n = list.head(); n != list.end(); n = n->getNext()) out.push_back(*static_cast<int*>(n->item()));
    return out;
}

class PoolListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The counters are globals shared by the tests, so they start from zero here, before the
        // list takes its first block from the counting allocator.
        g_allocs = g_releases = g_failNext = g_compares = 0;
        list.setAllocator(CountingAlloc, CountingRelease);
    }
    void add(std::initializer_list<int> values) {
        // A failed ASSERT returns from add only, not from the test that called it.
        for (int v : values) ASSERT_NE(list.addTail(&v), nullptr);
    }
    CPoolList list{sizeof(int), 20};
};

TEST_F(PoolListTest, BlocksAreTakenPerBlockSizeAndGivenBackWhenEmptied) {
    // With 20 nodes to a block, items 0 to 19 fit into one allocation and the 21st needs a second.
    for (int i = 0; i < 20; ++i) ASSERT_NE(list.addTail(&i), nullptr);
    EXPECT_EQ(g_allocs, 1);
    int v = 20;
    list.addTail(&v);
    EXPECT_EQ(g_allocs, 2);
    EXPECT_EQ(list.getBlockCount(), 2);

    // Removals recycle nodes without asking for memory; the last one gives all back.
    list.removeHead();
    // The count goes from 21 to 20 and back to 21, within the two blocks already held.
    list.addHead(&v);
    EXPECT_EQ(g_allocs, 2);
    while (!list.isEmpty()) list.removeTail();
    // Both blocks go back once the list is empty, so the next add has to allocate again.
    EXPECT_EQ(g_releases, 2);
    EXPECT_EQ(list.getBlockCount(), 0);
    list.addTail(&v);
    EXPECT_EQ(g_allocs, 3);
}

TEST_F(PoolListTest, OnlyItemRemovedReturnsEveryBlockAndTheEnd) {
    int v = 7;
    PoolNode* n = list.addTail(&v);
    // The only item has no follower, so the end node is returned.
    EXPECT_EQ(list.removeNode(n), list.end());
    EXPECT_EQ(g_releases, 1);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.front(), nullptr);
    // The end node is no item: removing it does nothing and returns it again.
    EXPECT_EQ(list.removeNode(list.end()), list.end());
}

TEST_F(PoolListTest, FailedAllocationLeavesTheListUnchanged) {
    add({1, 2});
    // Two items leave 18 free nodes in their block. Emptying the list gives that block back, so
    // the next add must reach the allocator, where the refusal waits.
    list.removeAll();
    g_failNext = 1;
    int v = 3;
    EXPECT_EQ(list.addTail(&v), nullptr);
    g_failNext = 1;
    EXPECT_EQ(list.newHead(), nullptr);
    EXPECT_EQ(list.getCount(), 0);
    EXPECT_EQ(list.head(), list.end());
    // The refusal has cleared its own flag, so the same add now succeeds.
    EXPECT_NE(list.addTail(&v), nullptr);
}

TEST_F(PoolListTest, PositionsAndNeighbours) {
    add({10, 20, 30});
    int v = 5;
    list.addHead(&v);
    EXPECT_EQ(Ints(list), (std::vector<int>{5, 10, 20, 30}));
    EXPECT_EQ(*static_cast<int*>(list.itemAt(2)), 20);
    // Valid positions are 0 to 3 for four items; one below and one above both give null.
    EXPECT_EQ(list.itemAt(-1), nullptr);
    EXPECT_EQ(list.itemAt(4), nullptr);
    int out = 0;
    // Given a buffer, back copies the last item out and returns 1; without one it returns a
    // pointer to the item.
    ASSERT_EQ(list.back(&out), 1);
    EXPECT_EQ(out, 30);
    void* twenty = list.itemAt(2);
    EXPECT_EQ(*static_cast<int*>(list.nextItem(twenty)), 30);
    EXPECT_EQ(*static_cast<int*>(list.prevItem(twenty)), 10);
    EXPECT_EQ(list.nextItem(list.back()), nullptr);
    EXPECT_EQ(list.prevItem(list.front()), nullptr);
    EXPECT_EQ(list.nextItem(nullptr), nullptr);

    // removeNode hands back the follower, never the released node.
    PoolNode* after = list.removeItem(twenty);
    // Of 5, 10, 20, 30 the 20 went, so its follower is 30.
    EXPECT_EQ(*static_cast<int*>(after->item()), 30);
    EXPECT_EQ(Ints(list), (std::vector<int>{5, 10, 30}));
    PoolNode* n = list.newAfter(list.nodeAt(0));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(*static_cast<int*>(n->item()), 0);   // unfilled nodes come zeroed
    EXPECT_TRUE(list.contains(n));
    EXPECT_EQ(list.newAfter(nullptr), nullptr);
}

TEST_F(PoolListTest, SortPutsTheLargestFirst) {
    add({3, 1, 2});
    // CompareInt is positive for a larger first argument, yet the sort puts the largest in front;
    // searches rely on the same descending order.
    CPoolListIter it(&list);
    it.sort(CompareInt);
    EXPECT_EQ(Ints(list), (std::vector<int>{3, 2, 1}));
    // The back links follow the new order too.
    EXPECT_EQ(*static_cast<int*>(list.back()), 1);
    EXPECT_EQ(*static_cast<int*>(list.prevItem(list.back())), 2);
}

TEST_F(PoolListTest, SortTakesTheSecondHalfFirstOnEqualKeys) {
    CPoolList rows(sizeof(Row), 4);
    for (Row r : {Row{1, 0}, Row{1, 1}}) rows.addTail(&r);
    rows.sort(CompareRowKey);
    // Two rows split into halves of one row each. On the tie the second half is taken first, so
    // serial 1, added last, leads.
    EXPECT_EQ(static_cast<Row*>(rows.itemAt(0))->serial, 1);
    EXPECT_EQ(static_cast<Row*>(rows.itemAt(1))->serial, 0);
}

TEST_F(PoolListTest, FindSortsOnceAfterChanges) {
    add({4, 9, 1, 7});
    int key = 7;
    g_compares = 0;
    EXPECT_EQ(list.indexOf(&key, CompareInt), 1);   // re-sorted to 9, 7, 4, 1
    EXPECT_EQ(Ints(list), (std::vector<int>{9, 7, 4, 1}));
    // Holds the compares of the sort and the search together, the measure for the second lookup.
    int sortingRun = g_compares;
    g_compares = 0;
    PoolNode* n = list.find(&key, CompareInt);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(*static_cast<int*>(n->item()), 7);
    EXPECT_LT(g_compares, sortingRun);   // a binary search, no sort
    // Halving four items takes at most three compares: 4, then 2, then 1 left.
    EXPECT_LE(g_compares, 3);
    int missing = 5;
    EXPECT_EQ(list.find(&missing, CompareInt), nullptr);
    EXPECT_EQ(list.indexOf(&missing, CompareInt), -1);

    // A change, even in place, makes the next search sort again.
    *static_cast<int*>(list.itemAt(3)) = 100;
    // The list cannot see a write through an item pointer. Without this call it would still count
    // as sorted and search 9, 7, 4, 100 by halves.
    list.touch();
    key = 100;
    EXPECT_EQ(list.indexOf(&key, CompareInt), 0);
}

TEST_F(PoolListTest, IteratorWalksAndRemoves) {
    add({1, 2, 3});
    CPoolListIter it(&list);
    // A new iterator stands at the end, so first() has to come before any item is read.
    EXPECT_TRUE(it.atEnd());
    EXPECT_EQ(*static_cast<int*>(it.first()), 1);
    // The current item is included in the count.
    EXPECT_EQ(it.remaining(), 3);
    // next() tells whether it now stands on an item: true for 2 and 3, false when it steps past 3.
    EXPECT_TRUE(it.next());
    EXPECT_TRUE(it.next());
    EXPECT_FALSE(it.next());
    EXPECT_FALSE(it.next());   // stays at the end
    EXPECT_TRUE(it.atEnd());
    EXPECT_EQ(it.getItem(), nullptr);

    // remove on the last node leaves the iterator at the end.
    ASSERT_EQ(it.moveTo(list.nodeAt(2)), 1);
    it.remove();
    EXPECT_TRUE(it.atEnd());
    EXPECT_EQ(Ints(list), (std::vector<int>{1, 2}));

    // remove in the middle stands on the follower.
    it.first();
    it.remove();
    EXPECT_EQ(*static_cast<int*>(it.getItem()), 2);
}

TEST_F(PoolListTest, IteratorMoveToRefusesAForeignNode) {
    add({1, 2});
    CPoolList other(sizeof(int), 4);
    int v = 9;
    PoolNode* foreign = other.addTail(&v);
    CPoolListIter it(&list);
    it.first();
    // A refused move leaves the iterator where it was, on 1. The list's own end node is refused as
    // well.
    EXPECT_EQ(it.moveTo(foreign), 0);
    EXPECT_EQ(*static_cast<int*>(it.getItem()), 1);
    EXPECT_EQ(it.moveTo(list.end()), 0);
}

TEST_F(PoolListTest, IteratorInsertsAndPops) {
    add({1, 3});
    CPoolListIter it(&list);
    it.first();
    it.next();
    int two = 2, zero = 0, four = 4;
    // The iterator stands on 3 throughout, so 2 goes before it, 4 after it and 0 to the front.
    ASSERT_EQ(it.insertBefore(&two), 1);
    ASSERT_EQ(it.insertAfter(&four), 1);
    ASSERT_EQ(it.addHead(&zero), 1);
    EXPECT_EQ(Ints(list), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(*static_cast<int*>(it.getItem()), 3);   // the iterator did not move
    it.setTag(77);
    EXPECT_EQ(list.nodeAt(3)->getTag(), 77u);

    // removeHead / popFront step an iterator off the node they take.
    it.first();
    int out = -1;
    // The iterator stood on 0, the node being taken, and is moved to the follower, 1, before that
    // node is released.
    ASSERT_EQ(it.popFront(&out), 1);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(*static_cast<int*>(it.getItem()), 1);
    // An iterator over no list reports failure with 0 instead of touching anything.
    CPoolListIter nowhere(nullptr);
    EXPECT_EQ(nowhere.insertBefore(&two), 0);
    EXPECT_EQ(nowhere.popFront(&out), 0);

    // At the end, between the tail and the head of the ring.
    CPoolListIter atEnd(&list);
    ASSERT_TRUE(atEnd.atEnd());
    int five = 5, nine = 9;
    ASSERT_EQ(atEnd.insertBefore(&five), 1);
    ASSERT_EQ(atEnd.insertAfter(&nine), 1);
    EXPECT_EQ(Ints(list), (std::vector<int>{9, 1, 2, 3, 4, 5})) << "before the end: last; after it: first";
    EXPECT_TRUE(atEnd.atEnd());
}

// Items in and out where the iterator stands, and unfilled nodes linked before one.
TEST_F(PoolListTest, CopyInCopyOutAndNewBefore) {
    add({1, 3});
    CPoolListIter it(&list);
    int out = -1;
    EXPECT_EQ(it.copyOut(&out), 0) << "at the end there is no item";
    it.first();
    it.next();
    ASSERT_EQ(it.copyOut(&out), 1);
    EXPECT_EQ(out, 3);
    const int seven = 7;
    // Overwrites the current item in place: 3 becomes 7 and the count stays 2.
    ASSERT_EQ(it.copyIn(&seven), 1);
    EXPECT_EQ(Ints(list), (std::vector<int>{1, 7}));
    EXPECT_EQ(it.copyIn(nullptr), 0);

    PoolNode* second = list.nodeAt(1);
    PoolNode* fresh = list.newBefore(second);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(*static_cast<int*>(fresh->item()), 0) << "zero-filled";
    EXPECT_EQ(Ints(list), (std::vector<int>{1, 0, 7}));
    EXPECT_EQ(list.newBefore(nullptr), nullptr);
    PoolNode* first = list.newBefore(list.nodeAt(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(list.head(), first);
    for (int i = 0; i < 16; ++i) ASSERT_NE(list.newTail(), nullptr);   // the first block is full
    EXPECT_EQ(list.getCount(), 20);
    // Four nodes and sixteen more fill the block of 20, so this insert is the first that needs the
    // allocator.
    g_failNext = 1;
    EXPECT_EQ(list.newBefore(list.nodeAt(0)), nullptr) << "no block to be had";
    EXPECT_EQ(list.getCount(), 20);
}

// Record gets nothing but the item, so it reports through globals. It does not check the bound:
// reset the count first and visit no more than eight items.
int g_seen[8];
int g_seenCount = 0;
void Record(void* item) { g_seen[g_seenCount++] = *static_cast<int*>(item); }

TEST_F(PoolListTest, ForEachVisitsHeadToTail) {
    g_seenCount = 0;
    add({5, 6, 7});
    CPoolListIter it(&list);
    it.forEach(Record);
    ASSERT_EQ(g_seenCount, 3);
    EXPECT_EQ(g_seen[0], 5);
    EXPECT_EQ(g_seen[2], 7);
    EXPECT_TRUE(it.atEnd());
}

TEST_F(PoolListTest, SortedInsertKeepsTheSortOrderAndAgreesWithFind) {
    // sortedInsert uses the comparison given to the iterator here; without one it returns null and
    // adds nothing.
    CPoolListIter it(&list, CompareInt);
    for (int v : {2, 5, 1, 4, 3}) ASSERT_NE(it.sortedInsert(&v), nullptr);
    EXPECT_EQ(Ints(list), (std::vector<int>{5, 4, 3, 2, 1}));
    // In descending order key 5 is at 0 and key 1 at 4, hence 5 - key.
    for (int key = 1; key <= 5; ++key) EXPECT_EQ(list.indexOf(&key, CompareInt), 5 - key);
    EXPECT_EQ(Ints(list), (std::vector<int>{5, 4, 3, 2, 1}));   // the search found it sorted

    CPoolListIter noCompare(&list);
    int v = 9;
    EXPECT_EQ(noCompare.sortedInsert(&v), nullptr);
}

TEST_F(PoolListTest, InitAndCopyStartEmpty) {
    add({1, 2, 3});
    // A copy takes over the item size and the nodes per block, but none of the items.
    CPoolList copy(list);
    EXPECT_EQ(copy.getCount(), 0);
    EXPECT_EQ(copy.getItemSize(), (int)sizeof(int));
    EXPECT_EQ(copy.getNodesPerBlock(), 20);
    // init drops the three items and gives their one block back before the new sizes apply.
    ASSERT_EQ(list.init(sizeof(Row), 8), 1);
    EXPECT_EQ(list.getCount(), 0);
    EXPECT_EQ(g_releases, 1);
    EXPECT_EQ(list.init(-1, 8), 0);
    int v = 1;
    EXPECT_EQ(list.addTail(&v), nullptr);   // refused sizes take no node
}

}  // namespace
