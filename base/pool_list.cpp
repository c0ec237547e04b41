/*
 * Keeps fixed-size records in a ring of nodes closed by a sentinel inside the list object, and
 * lets an iterator walk and edit that ring. Insertions go through takeNode, which recycles a free
 * node or carves a new block; single removals go through releaseNode, which puts the node on the
 * free chain. Both change the modification count, which tells indexOf to sort and rebuild its node
 * index before searching. Sorting only relinks nodes, so a node keeps its address until it is
 * removed. An iterator holds a bare node pointer and does not learn of removals made elsewhere.
 */
#include "base/pool_list.h"

#include <cstring>
#include <limits>

#include "base/memory.h"

namespace {

constexpr int kDefaultNodesPerBlock = 64;
constexpr int kIndexSpare = 1024;
// A block starts with the link to the previous block, padded to the node alignment.
constexpr size_t kBlockHeader = 16;
// Block header, item offset and node stride are all multiples of 16, so items are 16-byte aligned
// as long as the allocator returns blocks aligned that way.
constexpr size_t kAlign = 16;

static_assert(sizeof(PoolNode) <= PoolNode::kItemOffset, "node header must fit before the item");

// The link occupies the first bytes of the block itself, so the chain of blocks needs no storage
// of its own.
void*& BlockNext(void* block) { return *static_cast<void**>(block); }

// Sorts a chain of n nodes linked through next (the last one's next is not read)
// and returns its new head; the sorted chain ends with next = NULL.
PoolNode* SortRun(PoolNode* head, int n, PoolCompareFn compare) {
    // A run of one is cut off here: its next still points into the rest of the chain, and the
    // merge stops only at NULL.
    if (n < 2) {
        if (head) head->next = nullptr;
        return head;
    }
    int firstCount = n / 2;
    PoolNode* lastOfFirst = head;
    for (int i = 1; i < firstCount; ++i) lastOfFirst = lastOfFirst->next;
    // Read before the recursion, because sorting the first half rewrites its links and the way to
    // the second half would be lost.
    PoolNode* second = lastOfFirst->next;
    PoolNode* a = SortRun(head, firstCount, compare);
    PoolNode* b = SortRun(second, n - firstCount, compare);
    // A node on the stack serves as the head to append to, so the first merged node needs no
    // special case.
    PoolNode merged{};
    PoolNode* out = &merged;
    while (a && b) {
        // With a compare returning a - b, larger values come first. For 1, 3, 2 the second half is
        // sorted to 3, 2; then compare(3, 1) = 2 takes 3, compare(2, 1) = 1 takes 2, and the
        // leftover 1 ends the chain: 3, 2, 1.
        if (compare(b->item(), a->item()) < 0) {
            out->next = a;
            a = a->next;
        } else {
            out->next = b;
            b = b->next;
        }
        out = out->next;
    }
    out->next = a ? a : b;
    return merged.next;
}

}  // namespace

// ---- CPoolList ----

CPoolList::CPoolList(int itemSize) : CPoolList(itemSize, kDefaultNodesPerBlock) {}

CPoolList::CPoolList(int itemSize, int nodesPerBlock) {
    resetRing();
    init(itemSize, nodesPerBlock);
}

// The ring is built anew because its links hold the address of the list's own sentinel. The other
// list's allocator hooks are not taken over: init finds none set here and installs the defaults.
CPoolList::CPoolList(const CPoolList& other) {
    resetRing();
    init(other.m_itemSize, other.m_nodesPerBlock);
}

CPoolList::~CPoolList() {
    if (m_index) MemFree(m_index);
    // Has to run while m_release is still set, because the blocks go back through it.
    releaseBlocks();
    m_index = nullptr;
    m_indexCapacity = 0;
    m_modCount = 0;
    m_itemSize = 0;
    m_nodesPerBlock = 0;
    m_allocate = nullptr;
    m_release = nullptr;
    m_end = nullptr;
}

// An empty list is the sentinel linked to itself, which lets nodes be linked and unlinked at
// either end without NULL checks.
void CPoolList::resetRing() {
    m_sentinel.next = &m_sentinel;
    m_sentinel.prev = &m_sentinel;
    m_sentinel.tag = 0;
    m_end = &m_sentinel;
}

int CPoolList::init(int itemSize, int nodesPerBlock) {
    // The hooks are replaced as a pair even if only one is missing, so allocation and release keep
    // matching. This comes before releaseBlocks, which needs a release hook.
    if (!m_allocate || !m_release) {
        m_allocate = MemAlloc;
        m_release = MemFree;
    }
    if (m_blocks) releaseBlocks();
    m_itemCount = 0;
    m_freeNodes = nullptr;
    resetRing();
    if (itemSize < 0 || nodesPerBlock < 1) {
        m_itemSize = 0;
        m_nodesPerBlock = 0;   // takes no node until a sound init
        return 0;
    }
    m_itemSize = itemSize;
    m_nodesPerBlock = nodesPerBlock;
    return 1;
}

// Blocks already held will be released through the new hook, so change the pair while the list
// owns no blocks.
void CPoolList::setAllocator(PoolAllocateFn allocate, PoolReleaseFn release) {
    m_allocate = allocate;
    m_release = release;
}

// Rounds header plus item up to a multiple of 16, so that the next node in the block is aligned
// too: a 20-byte item gives 32 + 20 = 52, rounded to 64.
size_t CPoolList::nodeStride() const {
    size_t raw = PoolNode::kItemOffset + (size_t)m_itemSize;
    return (raw + kAlign - 1) / kAlign * kAlign;
}

int CPoolList::getBlockCount() const {
    int n = 0;
    for (void* b = m_blocks; b; b = BlockNext(b)) ++n;
    return n;
}

// The link to the previous block is read before the release, since it lies inside the block being
// released. Pointers to stored nodes and items are invalid afterwards, and the caller has to reset
// the ring and the count.
void CPoolList::releaseBlocks() {
    void* b = m_blocks;
    while (b) {
        void* prev = BlockNext(b);
        if (m_release) m_release(b);
        b = prev;
    }
    m_blocks = nullptr;
    m_freeNodes = nullptr;
}

void CPoolList::bumpModCount() {
    // 0 means "the index is current": a wrap must not land there.
    if (++m_modCount == 0) m_modCount = 1;
}

// Links a node in front of `before`, which may be the sentinel, and leaves the item bytes for the
// caller to fill. If no node can be had, the ring, the item count and the modification count are
// unchanged.
PoolNode* CPoolList::takeNode(PoolNode* before) {
    if (!before || !m_allocate || m_nodesPerBlock < 1) return nullptr;
    if (!m_freeNodes) {
        size_t stride = nodeStride();
        // Nodes times stride plus the header must fit in size_t; a wrapped product would give a
        // block too small for the nodes carved from it.
        if ((size_t)m_nodesPerBlock > (std::numeric_limits<size_t>::max() - kBlockHeader) / stride) return nullptr;
        void* block = m_allocate(kBlockHeader + (size_t)m_nodesPerBlock * stride);
        if (!block) return nullptr;
        BlockNext(block) = m_blocks;
        m_blocks = block;
        // Pushed last to first, so the block's first node is taken first.
        char* nodes = static_cast<char*>(block) + kBlockHeader;
        for (int i = m_nodesPerBlock - 1; i >= 0; --i) {
            PoolNode* n = reinterpret_cast<PoolNode*>(nodes + (size_t)i * stride);
            n->next = m_freeNodes;
            n->prev = nullptr;
            n->tag = 0;
            m_freeNodes = n;
        }
    }
    bumpModCount();
    PoolNode* node = m_freeNodes;
    m_freeNodes = node->next;
    node->tag = 0;
    node->prev = before->prev;
    node->next = before;
    // before->prev still names the old neighbour here; the next line replaces it, so the two
    // cannot be swapped.
    before->prev->next = node;
    before->prev = node;
    ++m_itemCount;
    return node;
}

// The node must be linked in this list and must not be the sentinel. Its next is reused for the
// free chain, so a caller that needs the follower reads it first.
void CPoolList::releaseNode(PoolNode* node) {
    bumpModCount();
    node->prev->next = node->next;
    node->next->prev = node->prev;
    node->prev = nullptr;
    node->next = m_freeNodes;
    m_freeNodes = node;
    if (--m_itemCount == 0) {
        // An emptied list keeps no memory besides its index.
        releaseBlocks();
        resetRing();
    }
}

PoolNode* CPoolList::addTail(const void* item) {
    if (!item) return nullptr;
    PoolNode* n = takeNode(m_end);
    if (n) memcpy(n->item(), item, (size_t)m_itemSize);
    return n;
}

// The new node goes in front of the current first one. In an empty list that is the sentinel, so
// the node becomes head and tail at once.
PoolNode* CPoolList::addHead(const void* item) {
    if (!item) return nullptr;
    PoolNode* n = takeNode(m_sentinel.next);
    if (n) memcpy(n->item(), item, (size_t)m_itemSize);
    return n;
}

namespace {
// Passes NULL through, so the new... methods can wrap takeNode without a check of their own.
PoolNode* Zeroed(PoolNode* n, int itemSize) {
    if (n) memset(n->item(), 0, (size_t)itemSize);
    return n;
}
}  // namespace

PoolNode* CPoolList::newTail() { return Zeroed(takeNode(m_end), m_itemSize); }
PoolNode* CPoolList::newHead() { return Zeroed(takeNode(m_sentinel.next), m_itemSize); }

// Inserting after a node is inserting before its follower. end() is accepted, and its follower is
// the first node.
PoolNode* CPoolList::newAfter(PoolNode* node) {
    if (!node || !node->next) return nullptr;
    return Zeroed(takeNode(node->next), m_itemSize);
}

PoolNode* CPoolList::newBefore(PoolNode* node) {
    if (!node || !node->prev) return nullptr;
    return Zeroed(takeNode(node), m_itemSize);
}

void CPoolList::removeHead() {
    if (m_itemCount > 0) releaseNode(m_sentinel.next);
}

void CPoolList::removeTail() {
    if (m_itemCount > 0) releaseNode(m_sentinel.prev);
}

PoolNode* CPoolList::removeNode(PoolNode* node) {
    if (!node) return nullptr;
    if (node == m_end || m_itemCount == 0) return node;
    PoolNode* following = node->next;
    releaseNode(node);
    // The last item's removal resets the ring: the follower is then the end.
    return m_itemCount == 0 ? m_end : following;
}

PoolNode* CPoolList::removeItem(void* item) { return item ? removeNode(PoolNode::fromItem(item)) : nullptr; }

// The modification count can stay as it is: a search in an empty list reads no index slot, and the
// next insertion changes the count.
void CPoolList::removeAll() {
    m_itemCount = 0;
    releaseBlocks();
    resetRing();
}

void* CPoolList::front() const { return m_itemCount ? m_sentinel.next->item() : nullptr; }
void* CPoolList::back() const { return m_itemCount ? m_sentinel.prev->item() : nullptr; }

int CPoolList::front(void* out) const {
    if (!m_itemCount || !out) return 0;
    memcpy(out, m_sentinel.next->item(), (size_t)m_itemSize);
    return 1;
}

int CPoolList::back(void* out) const {
    if (!m_itemCount || !out) return 0;
    memcpy(out, m_sentinel.prev->item(), (size_t)m_itemSize);
    return 1;
}

// Follows i links from the head, so visiting a whole list by index takes quadratic time; an
// iterator does it in one pass.
PoolNode* CPoolList::nodeAt(int i) const {
    if (i < 0 || i >= m_itemCount) return nullptr;
    PoolNode* n = m_sentinel.next;
    while (i-- > 0) n = n->next;
    return n;
}

void* CPoolList::itemAt(int i) const {
    PoolNode* n = nodeAt(i);
    return n ? n->item() : nullptr;
}

// Compares addresses only and does not read through the pointer it is given.
bool CPoolList::contains(const PoolNode* node) const {
    if (!node) return false;
    for (PoolNode* n = m_sentinel.next; n != m_end; n = n->next)
        if (n == node) return true;
    return false;
}

// The item must be the address of an item stored in a node, because the node is found by stepping
// back kItemOffset bytes.
void* CPoolList::nextItem(const void* item) const {
    if (!item) return nullptr;
    PoolNode* n = PoolNode::fromItem(item)->next;
    return n == m_end ? nullptr : n->item();
}

void* CPoolList::prevItem(const void* item) const {
    if (!item) return nullptr;
    PoolNode* n = PoolNode::fromItem(item)->prev;
    return n == m_end ? nullptr : n->item();
}

void CPoolList::touch() { bumpModCount(); }

void CPoolList::sort(PoolCompareFn compare) {
    if (!compare || m_itemCount < 2) return;
    PoolNode* head = SortRun(m_sentinel.next, m_itemCount, compare);
    // SortRun maintains next only, so this pass restores prev and closes the ring through the
    // sentinel again.
    PoolNode* prev = &m_sentinel;
    for (PoolNode* n = head; n; n = n->next) {
        n->prev = prev;
        prev->next = n;
        prev = n;
    }
    prev->next = &m_sentinel;
    m_sentinel.prev = prev;
}

// Allocates 1024 slots more than needed: 100 items get 1124 slots, and only the 1125th forces a
// new array. The old contents are not copied, since the used slots are all rewritten below.
void CPoolList::rebuildIndex() {
    if (m_indexCapacity < m_itemCount) {
        if (m_index) MemFree(m_index);
        m_index = nullptr;
        m_indexCapacity = 0;
        size_t slots = (size_t)m_itemCount + kIndexSpare;
        m_index = static_cast<PoolNode**>(MemAlloc(slots * sizeof(PoolNode*)));
        if (!m_index) return;   // searches walk the list instead
        m_indexCapacity = (int)slots;
    }
    if (!m_index) return;
    int i = 0;
    for (PoolNode* n = m_sentinel.next; n != m_end; n = n->next) m_index[i++] = n;
}

// The position from indexOf matches both the index and the list order, because any sorting was
// done inside that call.
PoolNode* CPoolList::find(const void* key, PoolCompareFn compare) {
    int pos = indexOf(key, compare);
    if (pos < 0) return nullptr;
    return m_index && m_indexCapacity >= m_itemCount ? m_index[pos] : nodeAt(pos);
}

// A search may reorder the list, and the result is a position in the sorted order. The compare is
// not remembered, so call touch() before searching with a different one.
int CPoolList::indexOf(const void* key, PoolCompareFn compare) {
    if (!compare) return -1;
    if (m_modCount != 0) {
        sort(compare);
        // Cleared even if the index cannot be allocated; searches then walk the sorted list, and
        // the allocation is tried again after the next change.
        m_modCount = 0;
        rebuildIndex();
    }
    if (m_index && m_indexCapacity >= m_itemCount) {
        int lo = 0, hi = m_itemCount - 1;
        while (lo <= hi) {
            int mid = lo + (hi - lo) / 2;
            // A negative result means the key belongs further back. In 9, 7, 4, 2 with a - b and
            // key 4, mid = 1 gives 4 - 7 = -3, so lo becomes 2; then mid = 2 matches. With
            // duplicates, whichever is probed first is returned.
            int r = compare(key, m_index[mid]->item());
            if (r == 0) return mid;
            if (r < 0)
                lo = mid + 1;
            else
                hi = mid - 1;
        }
        return -1;
    }
    int pos = 0;
    for (PoolNode* n = m_sentinel.next; n != m_end; n = n->next, ++pos) {
        int r = compare(key, n->item());
        if (r == 0) return pos;
        // A positive result means the key would stand before this item, so no later item can
        // match.
        if (r > 0) break;
    }
    return -1;
}

// ---- CPoolListIter ----

CPoolListIter::CPoolListIter(CPoolList* list, PoolCompareFn compare)
    : m_list(list), m_node(list ? list->end() : nullptr), m_compare(compare) {}

CPoolListIter::~CPoolListIter() {
    m_list = nullptr;
    m_node = nullptr;
}

void* CPoolListIter::first() {
    if (!m_list || m_list->isEmpty()) return nullptr;
    m_node = m_list->head();
    return m_node->item();
}

int CPoolListIter::first(void* out) {
    if (!out || !first()) return 0;
    return copyOut(out);
}

// Stops at end() instead of following the ring round to the first node.
bool CPoolListIter::next() {
    if (!m_list || !m_node || m_node == m_list->end()) return false;
    m_node = m_node->next;
    return m_node != m_list->end();
}

int CPoolListIter::moveTo(PoolNode* node) {
    if (!m_list || !m_list->contains(node)) return 0;
    m_node = node;
    return 1;
}

int CPoolListIter::remaining() const {
    if (!m_list || !m_node) return 0;
    int n = 0;
    for (PoolNode* p = m_node; p != m_list->end(); p = p->next) ++n;
    return n;
}

bool CPoolListIter::atEnd() const { return !m_list || !m_node || m_node == m_list->end(); }
bool CPoolListIter::isEmpty() const { return !m_list || m_list->isEmpty(); }

void* CPoolListIter::getItem() const { return atEnd() ? nullptr : m_node->item(); }

int CPoolListIter::copyOut(void* out) const {
    if (!out || atEnd()) return 0;
    memcpy(out, m_node->item(), (size_t)m_list->getItemSize());
    return 1;
}

// Does not change the modification count. If the bytes that decide the order change, the list's
// touch() is needed before the next search.
int CPoolListIter::copyIn(const void* item) {
    if (!item || atEnd()) return 0;
    memcpy(m_node->item(), item, (size_t)m_list->getItemSize());
    return 1;
}

uint32_t CPoolListIter::getTag() const { return atEnd() ? 0 : m_node->tag; }

void CPoolListIter::setTag(uint32_t tag) {
    if (!atEnd()) m_node->tag = tag;
}

int CPoolListIter::addTail(const void* item) { return m_list && m_list->addTail(item) ? 1 : 0; }
int CPoolListIter::addTail() { return m_list && m_list->newTail() ? 1 : 0; }
int CPoolListIter::addHead(const void* item) { return m_list && m_list->addHead(item) ? 1 : 0; }
int CPoolListIter::addHead() { return m_list && m_list->newHead() ? 1 : 0; }

int CPoolListIter::insertBefore(const void* item) {
    if (!m_list || !m_node || !item) return 0;
    PoolNode* n = m_list->newBefore(m_node);
    if (!n) return 0;
    memcpy(n->item(), item, (size_t)m_list->getItemSize());
    return 1;
}

int CPoolListIter::insertBefore() { return m_list && m_node && m_list->newBefore(m_node) ? 1 : 0; }

// The iterator stays where it was, so from a real node the following next() lands on the new one;
// after insertBefore it does not.
int CPoolListIter::insertAfter(const void* item) {
    if (!m_list || !m_node || !item) return 0;
    PoolNode* n = m_list->newAfter(m_node);
    if (!n) return 0;
    memcpy(n->item(), item, (size_t)m_list->getItemSize());
    return 1;
}

int CPoolListIter::insertAfter() { return m_list && m_node && m_list->newAfter(m_node) ? 1 : 0; }

// Already moves on, so a removal loop that also calls next() would skip the follower.
void CPoolListIter::remove() {
    if (atEnd()) return;
    m_node = m_list->removeNode(m_node);
}

// Must run before the removal, while next is still the ring link and not the free chain's.
void CPoolListIter::stepOffIfOn(PoolNode* node) {
    if (m_node == node) m_node = node->next;
}

void CPoolListIter::removeHead() {
    if (isEmpty()) return;
    stepOffIfOn(m_list->head());
    m_list->removeHead();
    if (m_list->isEmpty()) m_node = m_list->end();
}

void CPoolListIter::removeTail() {
    if (isEmpty()) return;
    stepOffIfOn(m_list->tail());
    m_list->removeTail();
    if (m_list->isEmpty()) m_node = m_list->end();
}

// The copy comes first because removing the last item gives its block back.
int CPoolListIter::popFront(void* out) {
    if (!out || isEmpty()) return 0;
    m_list->front(out);
    removeHead();
    return 1;
}

// Moves this iterator and leaves it at end(). next is read after fn returns, so fn must not remove
// the item it was given.
void CPoolListIter::forEach(PoolItemFn fn) {
    if (!fn || !m_list) return;
    for (m_node = m_list->head(); m_node != m_list->end(); m_node = m_node->next) fn(m_node->item());
}

// The iterator stays on the same node, whose position in the list may have changed.
void CPoolListIter::sort(PoolCompareFn compare) {
    if (m_list) m_list->sort(compare);
}

PoolNode* CPoolListIter::sortedInsert(const void* item) {
    if (!m_list || !m_compare || !item) return nullptr;
    if (m_list->isEmpty()) return m_list->addTail(item);
    // Inserting 7 into 9, 7, 4 with a - b passes 9 (2) and 7 (0) and stops at 4 (-3), so the new 7
    // lands behind the old one. If nothing stops the walk, the place is end() and the item is
    // appended.
    PoolNode* at = m_list->head();
    while (at != m_list->end() && m_compare(at->item(), item) >= 0) at = at->next;
    PoolNode* n = m_list->newBefore(at);
    if (!n) return nullptr;
    memcpy(n->item(), item, (size_t)m_list->getItemSize());
    return n;
}
