#pragma once
// Packs pictures into a .uib bundle in the layout the reader takes (uib_bundle.h):
// header, directory straight after it, the name block, then the entries' bytes.
// Entries keep the order they were added in: that order is the index the screens
// use. With names, the names must come in strcmp order, so that lookups by name
// can search.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class UibWriter {
public:
    explicit UibWriter(bool withNames = true) : withNames_(withNames) {}

    void SetHeaderWords(uint32_t a, uint32_t b) {
        headerA_ = a;
        headerB_ = b;
    }
    // The entry's index, or −1: an empty or out-of-order name, an unknown type, a BMP
    // whose own file size is not its length, or a bundle past 4 GB.
    int Add(const char* name, int type, const uint8_t* data, size_t size);
    int Count() const { return static_cast<int>(entries_.size()); }

    // The whole bundle as bytes.
    std::vector<uint8_t> Build() const;
    // 1 when the file was written whole; on a failure a file at the path keeps its
    // bytes and nothing else is left.
    int Write(const char* path) const;

private:
    struct Entry {
        std::string name;
        int type;
        std::vector<uint8_t> data;
    };
    bool withNames_;
    uint32_t headerA_ = 0;
    uint32_t headerB_ = 0;
    uint64_t total_ = 0;
    std::vector<Entry> entries_;
};
