#pragma once
// A doubly linked list of fixed-size plain records. Nodes come from blocks allocated
// in bulk and are recycled through a free chain; an emptied list gives every block
// back. A modification counter tells the search when its index of nodes is stale.
// One thread only (the list control keeps its rows in one).
#include <cstddef>
#include <cstdint>

using PoolAllocateFn = void* (*)(size_t size);
using PoolReleaseFn = void (*)(void* block);
// (a, b) → int. The sort orders items so that compare(earlier, later) >= 0.
using PoolCompareFn = int (*)(const void* a, const void* b);
using PoolItemFn = void (*)(void* item);

// A node: the links, a free tag for the caller, then the item bytes.
struct PoolNode {
    PoolNode* next;
    PoolNode* prev;
    uint32_t tag;

    // The item bytes start at a fixed, aligned offset behind the header.
    static constexpr size_t kItemOffset = 32;
    void* item() { return reinterpret_cast<char*>(this) + kItemOffset; }
    const void* item() const { return reinterpret_cast<const char*>(this) + kItemOffset; }
    static PoolNode* fromItem(const void* item) {
        return item ? reinterpret_cast<PoolNode*>(const_cast<char*>(static_cast<const char*>(item)) - kItemOffset)
                    : nullptr;
    }
    uint32_t getTag() const { return tag; }
    void setTag(uint32_t value) { tag = value; }
    PoolNode* getNext() const { return next; }
};

class CPoolList {
public:
    explicit CPoolList(int itemSize);
    CPoolList(int itemSize, int nodesPerBlock);
    // The other list's item size and block size; none of its items.
    CPoolList(const CPoolList& other);
    CPoolList& operator=(const CPoolList&) = delete;
    ~CPoolList();

    // Empties the list (its blocks are given back), then takes the new sizes.
    // 0 for an item size below 0 or a block of fewer than one node.
    int init(int itemSize, int nodesPerBlock);
    void setAllocator(PoolAllocateFn allocate, PoolReleaseFn release);

    // Link a copy of the item last / first. NULL when no node could be had or the
    // item is missing; the list is then unchanged.
    PoolNode* addTail(const void* item);
    PoolNode* addHead(const void* item);
    // Link a zero-filled node at that place.
    PoolNode* newTail();
    PoolNode* newHead();
    PoolNode* newAfter(PoolNode* node);
    PoolNode* newBefore(PoolNode* node);

    void removeHead();
    void removeTail();
    // Unlinks and releases the node and returns the node that followed it (end()
    // after the last one). end() itself is returned unchanged; NULL gives NULL.
    PoolNode* removeNode(PoolNode* node);
    PoolNode* removeItem(void* item);
    // No items, no blocks; the index and the modification count stay as they are.
    void removeAll();

    void* front() const;
    void* back() const;
    // Copy the first / last item into out: 1, or 0 when the list is empty.
    int front(void* out) const;
    int back(void* out) const;
    PoolNode* nodeAt(int i) const;
    void* itemAt(int i) const;
    bool contains(const PoolNode* node) const;
    void* nextItem(const void* item) const;
    void* prevItem(const void* item) const;

    // Searches with compare(key, item) a list kept in the order sort() gives with the
    // same compare. After any change the list is sorted again first and an index of
    // its nodes rebuilt, so repeated searches are binary ones.
    PoolNode* find(const void* key, PoolCompareFn compare);
    int indexOf(const void* key, PoolCompareFn compare);
    // The items changed in place: the next search sorts again.
    void touch();

    // Merge sort on the links (see CPoolListIter::sort).
    void sort(PoolCompareFn compare);

    PoolNode* end() const { return m_end; }
    PoolNode* head() const { return m_sentinel.next; }
    PoolNode* tail() const { return m_sentinel.prev; }
    bool isEmpty() const { return m_itemCount == 0; }
    int getCount() const { return m_itemCount; }
    int getItemSize() const { return m_itemSize; }
    int getNodesPerBlock() const { return m_nodesPerBlock; }
    uint32_t getModCount() const { return m_modCount; }
    int getBlockCount() const;

private:
    void resetRing();
    void releaseBlocks();
    PoolNode* takeNode(PoolNode* before);
    void releaseNode(PoolNode* node);
    void bumpModCount();
    size_t nodeStride() const;
    void rebuildIndex();

    uint32_t m_modCount = 0;
    PoolNode** m_index = nullptr;
    int m_indexCapacity = 0;
    PoolNode m_sentinel{};
    PoolNode* m_end = nullptr;
    PoolNode* m_freeNodes = nullptr;
    void* m_blocks = nullptr;
    int m_itemSize = 0;
    int m_nodesPerBlock = 0;
    int m_itemCount = 0;
    PoolAllocateFn m_allocate = nullptr;
    PoolReleaseFn m_release = nullptr;
};

// Walks a list and inserts or removes where it stands. Standing on end() means
// standing at the end; an iterator without a list stands nowhere.
class CPoolListIter {
public:
    explicit CPoolListIter(CPoolList* list, PoolCompareFn compare = nullptr);
    ~CPoolListIter();
    CPoolListIter(const CPoolListIter&) = default;
    CPoolListIter& operator=(const CPoolListIter&) = default;

    void setCompare(PoolCompareFn compare) { m_compare = compare; }

    // Moves to the first node: its item, or NULL (and no move) when empty.
    void* first();
    int first(void* out);
    // Moves on; false when that reaches the end (or the iterator already stood there).
    bool next();
    // Moves to the node when it is one of this list's nodes: 1, else 0.
    int moveTo(PoolNode* node);
    // Nodes from the current one to the end.
    int remaining() const;

    PoolNode* getNode() const { return m_node; }
    void* getItem() const;
    int copyOut(void* out) const;
    int copyIn(const void* item);
    uint32_t getTag() const;
    void setTag(uint32_t tag);
    bool atEnd() const;
    bool isEmpty() const;

    int addTail(const void* item);
    int addTail();
    int addHead(const void* item);
    int addHead();
    // A new node before / after the current one (a copy of item, or zero-filled).
    // 0 when the iterator stands nowhere or no node could be had. The end closes the
    // ring between the last node and the first: before it is the tail, after it the
    // head, so at the end insertBefore appends and insertAfter puts the node first.
    int insertBefore(const void* item);
    int insertBefore();
    int insertAfter(const void* item);
    int insertAfter();
    // Removes the current node and stands on the one that followed it.
    void remove();
    void removeHead();
    void removeTail();
    // Copies the first item out and removes it; 0 when empty.
    int popFront(void* out);
    void forEach(PoolItemFn fn);

    // Merge sort of the whole list on its links: a run is split after its first
    // n / 2 nodes and the halves merged, taking the first half's head while
    // compare(second head, first head) < 0. So compare(earlier, later) >= 0
    // afterwards, and of two equal items the one from the second half comes first.
    void sort(PoolCompareFn compare);
    // Inserts a copy where it keeps the order sort() gives with the iterator's
    // compare: after every item that may stand before it. Returns the new node, NULL
    // without a compare or a node. The iterator stays where it stood.
    PoolNode* sortedInsert(const void* item);

private:
    void stepOffIfOn(PoolNode* node);

    CPoolList* m_list;
    PoolNode* m_node;
    PoolCompareFn m_compare;
};
