#pragma once
// Heap wrappers every module allocates through. They return NULL on failure and
// never log, except the libpng hook, which reports what memory was left.
#include <cstddef>

void* MemAlloc(size_t size);
void* MemRealloc(void* ptr, size_t size);
void MemFree(void* ptr);
char* MemStrDup(const char* text);
char16_t* MemWcsDup(const char16_t* text);

// Overwrites the bytes so that no copy of a secret stays behind in memory.
void WipeBytes(void* data, size_t size);

// Allocator hooks handed to libpng.
void* PngMemAlloc(size_t size);
void PngMemFree(void* ptr);

// Tests: the largest single request libpng made since the last reset.
size_t PngLargestRequestForTesting(bool reset);
// Tests: the n-th allocation from now fails (1 = the next one); 0 turns it off.
void SetAllocFailureForTesting(int nth);
