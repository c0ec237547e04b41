/*
 * Implements two growable arrays of fixed-size items that are copied in byte by byte.
 * CItemPtrArray gives every item its own block and keeps a table of pointers to them, so growing,
 * inserting and sorting move pointers while the items keep their addresses. CItemArray keeps the
 * items side by side in one block, which may move on any growth, so a pointer into it lasts only
 * until the next change. find() in both is the same binary search and needs the items in ascending
 * order under the compare function it is given.
 */
#include "base/item_array.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/memory.h"

namespace {

std::atomic<int> g_freeOnReset{0};

// The binary search both arrays share; `at` gives item i.
template <typename At>
void* BinarySearch(int count, const void* key, ItemCompare compare, At at) {
    if (count <= 0 || !compare) return nullptr;
    int lo = 0, hi = count - 1, mid = hi / 2;
    // compare gets the key first. Among equal items the one hit first is returned, not the lowest:
    // with five items, item 2 is tried first.
    while (lo <= hi) {
        void* item = at(mid);
        int r = compare(key, item);
        if (r == 0) return item;
        if (r > 0)
            lo = mid + 1;
        else
            hi = mid - 1;
        mid = (lo + hi) / 2;
    }
    return nullptr;
}

}  // namespace

void SetItemArrayFreeOnReset(int value) { g_freeOnReset.store(value); }
int GetItemArrayFreeOnReset() { return g_freeOnReset.load(); }

// ---- CItemPtrArray ----

CItemPtrArray::CItemPtrArray() = default;

CItemPtrArray::CItemPtrArray(int itemSize, int growStep) : m_growStep(growStep), m_itemSize(itemSize) {}

CItemPtrArray::~CItemPtrArray() { freeAll(); }

int CItemPtrArray::init(int itemSize, int growStep) {
    if (itemSize <= 0 || growStep <= 0) return 0;
    if (m_items) freeAll();
    m_itemSize = itemSize;
    m_growStep = growStep;
    m_count = 0;
    m_capacity = 0;
    return grow();
}

// All or nothing: the new blocks are gathered in `fresh` and join the array once the table has
// room, so a failure leaves the array as it was.
int CItemPtrArray::grow() {
    if (m_itemSize <= 0 || m_growStep <= 0) return 0;
    int newCapacity = m_capacity + m_growStep;
    std::vector<void*> fresh;
    for (int i = 0; i < m_growStep; ++i) {
        void* b = MemAlloc((size_t)m_itemSize);
        if (!b) {
            for (void* p : fresh) MemFree(p);
            return 0;
        }
        memset(b, 0, (size_t)m_itemSize);
        fresh.push_back(b);
    }
    // The table of pointers grows by half again at least, so that a list of many
    // thousand items is not copied anew every growStep items.
    if (newCapacity > m_tableSlots) {
        // With a step of 10 and 100 slots full, 110 are needed and 150 are taken; the next four
        // growths leave the table alone.
        int slots = std::max(newCapacity, m_tableSlots + m_tableSlots / 2);
        void** table = static_cast<void**>(MemRealloc(m_items, sizeof(void*) * (size_t)slots));
        if (!table) {
            for (void* p : fresh) MemFree(p);
            return 0;
        }
        m_items = table;
        m_tableSlots = slots;
    }
    for (int i = 0; i < m_growStep; ++i) m_items[m_capacity + i] = fresh[(size_t)i];
    m_capacity = newCapacity;
    return 1;
}

void* CItemPtrArray::getAt(int i) const {
    if (i < 0 || i >= m_count) return nullptr;
    return m_items[i];
}

int CItemPtrArray::add(const void* item) {
    if (!m_items || !item) return 0;
    if (m_count == m_capacity && !grow()) return 0;
    memcpy(m_items[m_count], item, (size_t)m_itemSize);
    ++m_count;
    return 1;
}

int CItemPtrArray::insertAt(const void* item, int i) {
    if (i < 0 || i > m_count) return 0;
    if (!add(item)) return 0;
    void* fresh = m_items[m_count - 1];
    // Inserting at 1 into three items: the new block is appended as item 3, the pointers to items
    // 1 and 2 shift up by one, and the block goes into slot 1.
    memmove(&m_items[i + 1], &m_items[i], sizeof(void*) * (size_t)(m_count - 1 - i));
    m_items[i] = fresh;
    return 1;
}

int CItemPtrArray::setAt(const void* item, int i) {
    if (!item || i < 0 || i >= m_count) return 0;
    // The callback may release what the item refers to but not the block, which stays in the
    // table.
    if (m_freeCallback) m_freeCallback(m_items[i]);
    memcpy(m_items[i], item, (size_t)m_itemSize);
    return 1;
}

int CItemPtrArray::removeAt(int i) {
    if (i < 0 || i >= m_count) return 0;
    if (i == m_count - 1) {
        --m_count;
        return 1;
    }
    void* removed = m_items[i];
    if (m_freeCallback) m_freeCallback(removed);
    // The block is parked behind the last item as a spare for add(). It is zeroed so that the
    // callback, run on it again by freeAll(), does not meet the released contents a second time.
    memset(removed, 0, (size_t)m_itemSize);
    memmove(&m_items[i], &m_items[i + 1], sizeof(void*) * (size_t)(m_count - 1 - i));
    --m_count;
    m_items[m_count] = removed;
    return 1;
}

int CItemPtrArray::removeAll() {
    m_count = 0;
    return 1;
}

int CItemPtrArray::freeAll() {
    // Runs to the capacity, not the count, so the callback also sees spare blocks and must accept
    // an item of zeros.
    for (int i = 0; i < m_capacity; ++i) {
        if (m_freeCallback) m_freeCallback(m_items[i]);
        MemFree(m_items[i]);
    }
    MemFree(m_items);
    m_items = nullptr;
    m_count = 0;
    m_capacity = 0;
    m_tableSlots = 0;
    return 1;
}

namespace {

// The table holds item pointers; the compare function wants the items.
int CompareTableEntries(const void* a, const void* b, void* context) {
    // qsort_r hands over addresses of table slots, so one more step leads to the items; `context`
    // points to the parameter of sort(), which lives until the sort is done.
    const ItemCompare compare = *static_cast<const ItemCompare*>(context);
    return compare(*static_cast<void* const*>(a), *static_cast<void* const*>(b));
}

}  // namespace

void CItemPtrArray::sort(ItemCompare compare) {
    if (!compare || m_count < 2) return;
    // The C library's sort, with the compare function carried along (no process-wide
    // slot): it stays inside the table even for a compare that contradicts itself.
    qsort_r(m_items, (size_t)m_count, sizeof(void*), CompareTableEntries, &compare);
}

void* CItemPtrArray::find(const void* key, ItemCompare compare) const {
    return BinarySearch(m_count, key, compare, [this](int i) { return m_items[i]; });
}

void* FindItem(const CItemPtrArray* array, const void* key, ItemCompare compare) {
    return array ? array->find(key, compare) : nullptr;
}

// ---- CItemArray ----

CItemArray::CItemArray(int itemSize, int growStep)
    : m_itemSize(itemSize < 0 ? 0 : itemSize), m_growStep(growStep <= 0 ? 1 : growStep) {}

CItemArray::~CItemArray() { free(); }

void CItemArray::init(int itemSize, int growStep) {
    free();
    m_itemSize = itemSize < 0 ? 0 : itemSize;
    m_growStep = growStep <= 0 ? 1 : growStep;
}

namespace {

// Where an item handed in lies inside the block, or -1: an item of the array itself
// moves with a growth and is found again by its offset.
ptrdiff_t OffsetInBlock(const void* item, const void* block, int capacity, int itemSize) {
    // Compared as integers, since C++ does not specify the order of pointers into different
    // blocks.
    const auto at = reinterpret_cast<uintptr_t>(item), start = reinterpret_cast<uintptr_t>(block);
    if (!block || at < start || at - start >= (size_t)capacity * (size_t)itemSize) return -1;
    return (ptrdiff_t)(at - start);
}

}  // namespace

// Makes room for one more item without counting it; the callers raise m_count once the item is in.
// If MemRealloc fails, m_data and the capacity stay as they were.
void* CItemArray::reserveSlot() {
    if (m_count >= m_capacity) {
        int newCapacity = m_capacity + m_growStep;
        void* block = MemRealloc(m_data, (size_t)newCapacity * (size_t)m_itemSize);
        if (!block) return nullptr;
        m_data = block;
        m_capacity = newCapacity;
    }
    return static_cast<char*>(m_data) + (size_t)m_count * (size_t)m_itemSize;
}

void* CItemArray::add(const void* item) {
    if (!item) return nullptr;
    // Taken before reserveSlot(), which may move the block and leave `item` pointing at the old
    // place.
    const ptrdiff_t own = OffsetInBlock(item, m_data, m_capacity, m_itemSize);
    void* slot = reserveSlot();
    if (!slot) return nullptr;
    if (own >= 0) item = static_cast<const char*>(m_data) + own;
    memcpy(slot, item, (size_t)m_itemSize);
    ++m_count;
    return slot;
}

void* CItemArray::insertAt(const void* item, int i) {
    if (!item || i > m_count) return nullptr;   // past the end: out of range, as for getAt
    if (i < 0 || i == m_count) return add(item);
    const ptrdiff_t own = OffsetInBlock(item, m_data, m_capacity, m_itemSize);
    if (!reserveSlot()) return nullptr;
    if (own >= 0) item = static_cast<const char*>(m_data) + own;
    const size_t sz = (size_t)m_itemSize;
    // The new order is put together in a second block: with three items and i = 1 it holds item 0,
    // the new item, then items 1 and 2, and goes back in one copy. `item` may lie in the array,
    // because it is read before anything there is overwritten.
    char* temp = static_cast<char*>(MemAlloc((size_t)m_capacity * sz));
    if (!temp) return nullptr;
    char* data = static_cast<char*>(m_data);
    memcpy(temp, data, (size_t)i * sz);
    memcpy(temp + (size_t)i * sz, item, sz);
    memcpy(temp + (size_t)(i + 1) * sz, data + (size_t)i * sz, (size_t)(m_count - i) * sz);
    memcpy(data, temp, (size_t)(m_count + 1) * sz);
    MemFree(temp);
    ++m_count;
    return data + (size_t)i * sz;
}

void* CItemArray::getAt(int i) const {
    if (!m_data || i < 0 || i >= m_count) return nullptr;
    return static_cast<char*>(m_data) + (size_t)i * (size_t)m_itemSize;
}

int CItemArray::removeAt(int i) { return removeRange(i, i); }

int CItemArray::removeRange(int first, int last) {
    if (first < 0 || first > last || last >= m_count) return 0;
    const size_t sz = (size_t)m_itemSize;
    char* data = static_cast<char*>(m_data);
    // Both ends are inclusive: removing 1 to 2 of six items moves items 3 to 5 down to 1 and
    // leaves four.
    memmove(data + (size_t)first * sz, data + (size_t)(last + 1) * sz, (size_t)(m_count - last - 1) * sz);
    m_count -= last - first + 1;
    return 1;
}

void CItemArray::reset() {
    if (g_freeOnReset.load()) {
        free();
        return;
    }
    // The block stays; the next growth resizes it to one growth step.
    m_capacity = 0;
    m_count = 0;
}

void CItemArray::free() {
    MemFree(m_data);
    m_data = nullptr;
    m_capacity = 0;
    m_count = 0;
}

void CItemArray::sort(ItemCompare compare) {
    if (!compare || m_count < 2 || m_itemSize <= 0) return;
    // The items themselves move, so a pointer from add() or getAt() may then show another item.
    qsort(m_data, (size_t)m_count, (size_t)m_itemSize, compare);
}

void* CItemArray::find(const void* key, ItemCompare compare) const {
    if (!m_data) return nullptr;
    return BinarySearch(m_count, key, compare, [this](int i) { return getAt(i); });
}
