#pragma once
// A whole existing file mapped into memory and read or written through a cursor,
// like a stream on a file of fixed size: it never grows. Every error goes to one
// sink that closes the file, so a failed operation leaves the object closed.
#include <cstdint>
#include <memory>

namespace plat {
class File;
}

class CMemMapFile {
public:
    CMemMapFile();
    ~CMemMapFile();
    CMemMapFile(const CMemMapFile&) = delete;
    CMemMapFile& operator=(const CMemMapFile&) = delete;

    // mode "r" (any case) maps read-only; anything else read-write.
    int open(const char* path, const char* mode);
    // Offset 0 means the current position; any other offset counts from the start.
    // -1 when closed, for a NULL buffer or data, a size of 0, and a write on a view
    // opened "r". A view opened "r" is read from its file: one that another process
    // cut short since fails the read ("read fail!", -8) instead of ending the program.
    int read(void* buffer, int size, int count, int offset);
    int write(const void* data, int size, int count, int offset);
    // origin 0 start, 1 current, 2 end. The new position, 0 after an error, -1 closed.
    int seek(int offset, int origin);
    int getPosition() const { return m_position; }
    int getSize() const { return (int)m_size; }
    bool isOpen() const { return m_pBegin != nullptr; }
    int flush();
    int close();

    // The size of another file; 0 (an error to the sink) when it cannot be opened or
    // is 2 GiB or more.
    int getFileSize(const char* path);
    // Zeroes the first `length` bytes of another file (all of it when length is 0 or
    // not below its size).
    int clearFile(const char* path, int length);

    // Tests watch the sink: every message and code handed to it.
    using ErrorSink = void (*)(const char* message, int code);
    static void SetErrorSinkForTesting(ErrorSink sink);

private:
    int reportError(const char* message, int code, int extra);

    std::unique_ptr<plat::File> m_file;
    void* m_hMap = nullptr;     // the mapping (the view's own address here)
    uint8_t* m_pBegin = nullptr;
    uint8_t* m_cursor = nullptr;
    uint32_t m_size = 0;
    int m_position = 0;
    bool m_readOnly = false;   // mapped for reading only: writes are refused
    char m_path[512] = {};
};
