#pragma once
// Growable arrays of fixed-size plain records, copied in and out as bytes.
//
// CItemPtrArray keeps each item in a heap buffer of its own that never moves, so an
// item pointer stays valid while others are added, inserted or removed. CItemArray
// keeps the items inline in one block; its pointers last until the next change.
#include <cstddef>

using ItemFreeCallback = void (*)(void* item);
using ItemCompare = int (*)(const void* a, const void* b);

class CItemPtrArray {
public:
    CItemPtrArray();
    CItemPtrArray(int itemSize, int growStep);
    ~CItemPtrArray();
    CItemPtrArray(const CItemPtrArray&) = delete;
    CItemPtrArray& operator=(const CItemPtrArray&) = delete;

    // Sets the sizes and makes the first growStep buffers. On an array that is
    // already in use it frees everything first.
    int init(int itemSize, int growStep);
    void setFreeCallback(ItemFreeCallback fn) { m_freeCallback = fn; }

    int getCount() const { return m_count; }
    int getItemSize() const { return m_itemSize; }
    int getCapacity() const { return m_capacity; }
    void* getAt(int i) const;
    void* operator[](int i) const { return getAt(i); }

    int add(const void* item);
    int insertAt(const void* item, int i);
    int setAt(const void* item, int i);
    int removeAt(int i);
    int removeAll();
    int freeAll();

    void sort(ItemCompare compare);
    // Binary search over items in ascending order of `compare` (key, item).
    void* find(const void* key, ItemCompare compare) const;

private:
    int grow();

    void** m_items = nullptr;
    int m_growStep = 100;
    int m_count = 0;
    int m_capacity = 0;
    int m_tableSlots = 0;   // room in m_items (at least m_capacity)
    int m_itemSize = 0;
    ItemFreeCallback m_freeCallback = nullptr;
};

void* FindItem(const CItemPtrArray* array, const void* key, ItemCompare compare);

class CItemArray {
public:
    CItemArray() = default;
    CItemArray(int itemSize, int growStep);
    ~CItemArray();
    CItemArray(const CItemArray&) = delete;
    CItemArray& operator=(const CItemArray&) = delete;

    void init(int itemSize, int growStep);
    void* add(const void* item);
    // i < 0 or i = count appends; 0 <= i < count inserts there; past the end: NULL.
    void* insertAt(const void* item, int i);
    void* getAt(int i) const;
    void* operator[](int i) const { return getAt(i); }
    void* getData() const { return m_data; }
    int getCount() const { return m_count; }
    int getItemSize() const { return m_itemSize; }
    int getCapacity() const { return m_capacity; }
    int removeAt(int i);
    int removeRange(int first, int last);
    void reset();
    void free();
    void sort(ItemCompare compare);
    void* find(const void* key, ItemCompare compare) const;

private:
    void* reserveSlot();

    int m_capacity = 0;
    int m_itemSize = 0;
    int m_count = 0;
    int m_growStep = 1;
    void* m_data = nullptr;
};

// Process-wide: whether CItemArray::reset frees its block (off at start).
void SetItemArrayFreeOnReset(int value);
int GetItemArrayFreeOnReset();
