/*
 * Collects entries in memory and lays them out as one .uib image that UIB_BUNDLE::Open can read.
 * Add checks each entry and keeps a running size, Build turns the accepted entries into bytes, and
 * Write puts those bytes on disk. Build and Write change nothing in the writer, so more entries
 * can be added afterwards.
 */
#include "skin/uib_writer.h"

#include <cstring>

#include "base/byte_order.h"
#include "platform/files.h"
#include "skin/uib_bundle.h"

// Every check comes before the first change, so a refused entry leaves the running size and the
// list as they were.
int UibWriter::Add(const char* name, int type, const uint8_t* data, size_t size) {
    if (type < UIB_ENTRY_BMP || type > UIB_ENTRY_JPEG || (!data && size)) return -1;
    std::string n = name ? name : "";
    if (withNames_) {
        if (n.empty()) return -1;
        // Equal names are refused too: the reader's binary search returns whichever match it
        // probes first.
        if (!entries_.empty() && std::strcmp(entries_.back().name.c_str(), n.c_str()) >= 0) return -1;
    }
    if (type == UIB_ENTRY_BMP) {
        // The reader takes a BMP entry's length from its own header.
        if (size < 58 || data[0] != 'B' || data[1] != 'M') return -1;
        const uint32_t fileSize = ReadLe32(data + 2);
        if (fileSize != size) return -1;
    }
    const uint64_t added = size + (withNames_ ? n.size() + 1 + kUibRecordWithNames : kUibRecordWithoutNames);
    // Keeps every offset and size within 32 bits, so the casts in Build lose nothing. A 5-byte
    // entry named "ab" adds 5 + 3 + 16 = 24.
    if (kUibHeaderSize + total_ + added > UINT32_MAX) return -1;
    total_ += added;
    entries_.push_back(Entry{withNames_ ? n : std::string(), type, std::vector<uint8_t>(data, data + size)});
    return static_cast<int>(entries_.size()) - 1;
}

std::vector<uint8_t> UibWriter::Build() const {
    const size_t n = entries_.size();
    const size_t recordSize = withNames_ ? kUibRecordWithNames : kUibRecordWithoutNames;
    size_t nameBlock = 0;
    if (withNames_)
        for (const Entry& e : entries_) nameBlock += e.name.size() + 1;
    const size_t dirAt = kUibHeaderSize;
    const size_t namesAt = dirAt + n * recordSize;
    // With names "a" and "bc", the names start at 28 + 32 = 60 and the data at 60 + 5 = 65.
    size_t dataAt = namesAt + nameBlock;
    size_t total = dataAt;
    for (const Entry& e : entries_) total += e.data.size();

    std::vector<uint8_t> out(total, 0);
    std::memcpy(out.data(), UIB_MAGIC, sizeof(UIB_MAGIC));
    WriteLe32(out.data() + 8, headerA_);
    WriteLe32(out.data() + 12, headerB_);
    WriteLe32(out.data() + 16, static_cast<uint32_t>(n));
    WriteLe32(out.data() + 20, withNames_ ? static_cast<uint32_t>(namesAt) : 0);
    // Zero here makes the reader expect 12-byte records.
    WriteLe32(out.data() + 24, static_cast<uint32_t>(nameBlock));
    size_t nameOffset = 0;
    for (size_t i = 0; i < n; ++i) {
        const Entry& e = entries_[i];
        const size_t r = dirAt + i * recordSize;
        if (withNames_) {
            WriteLe32(out.data() + r, static_cast<uint32_t>(nameOffset));
            WriteLe16(out.data() + r + 4, static_cast<uint16_t>(e.type));
            WriteLe32(out.data() + r + 8, static_cast<uint32_t>(dataAt));
            WriteLe32(out.data() + r + 12, static_cast<uint32_t>(e.data.size()));
            std::memcpy(out.data() + namesAt + nameOffset, e.name.c_str(), e.name.size() + 1);
            nameOffset += e.name.size() + 1;
        } else {
            WriteLe16(out.data() + r, static_cast<uint16_t>(e.type));
            WriteLe32(out.data() + r + 4, static_cast<uint32_t>(dataAt));
            WriteLe32(out.data() + r + 8, static_cast<uint32_t>(e.data.size()));
        }
        if (!e.data.empty()) std::memcpy(out.data() + dataAt, e.data.data(), e.data.size());
        dataAt += e.data.size();
    }
    return out;
}

int UibWriter::Write(const char* path) const {
    if (!path) return 0;
    const std::vector<uint8_t> bytes = Build();
    // Whole or not at all: no half bundle is left behind, nor is one there cut.
    return plat::WriteFileAtomically(path, bytes.data(), bytes.size()) ? 1 : 0;
}
