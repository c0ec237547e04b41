/*
 * Maps a whole file and serves reads and writes at a position that each of them advances. open()
 * fills the members only after the mapping has succeeded, and a set m_pBegin is what the other
 * operations take as "open". Errors that go through reportError() close the object, so it must be
 * opened again before further use. getFileSize() and clearFile() use a file handle of their own
 * but share that error path, so a failure there also closes the file this object has mapped.
 */
#include "base/mem_map_file.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/file_handle.h"
#include "base/text_bounds.h"
#include "platform/files.h"
#include "platform/mapping.h"

namespace {
std::atomic<CMemMapFile::ErrorSink> g_testSink{nullptr};
// Size and position are int: a larger file could not be addressed by them.
constexpr int64_t kMaxMappedSize = 0x7FFFFFFFll;
// clearFile keeps no position: it takes what a 32-bit size holds.
constexpr int64_t kMaxClearedSize = 0xFFFFFFFFll;
}  // namespace

void CMemMapFile::SetErrorSinkForTesting(ErrorSink sink) { g_testSink.store(sink); }

CMemMapFile::CMemMapFile() = default;
CMemMapFile::~CMemMapFile() { close(); }

// The sink and the hook run before close(), while an open file is still mapped. After this call
// the view is gone, so callers must return without touching it.
int CMemMapFile::reportError(const char* message, int code, int extra) {
    if (auto sink = g_testSink.load()) sink(message, code);
    int r = ErrorReportHook(message, code, extra);
    close();
    return r;
}

int CMemMapFile::open(const char* path, const char* mode) {
    if (!path) return 0;
    // Opening twice is an error that also closes the file already open.
    if (isOpen() || m_file) {
        reportError("already open!", 0, 0);
        return 0;
    }
    // Refused without a report; the strict limit leaves room for the terminator in m_path.
    if (strlen(path) >= sizeof m_path) return 0;
    // Only the single letter counts: "rb" or a NULL mode maps read-write.
    bool readOnly = mode && (mode[0] == 'r' || mode[0] == 'R') && mode[1] == 0;
    auto file = std::make_unique<plat::File>();
    if (!file->open(path, readOnly ? plat::kAccessRead : plat::kAccessReadWrite, plat::kOpenExisting)) {
        char msg[1024];
        CopyUtf8Bounded(msg, path, sizeof msg - 1);
        reportError(msg, 0, 0);
        return 0;
    }
    int64_t size = file->size();
    if (size <= 0 || size > kMaxMappedSize) {
        // An empty file cannot be mapped.
        file.reset();
        reportError("m_hMap", 0, 0);
        return 0;
    }
    void* view = plat::MapFile(*file, !readOnly, (uint64_t)size);
    if (!view) {
        // The local handle is closed before the error hook runs.
        file.reset();
        reportError("m_pBegin", 0, 0);
        return 0;
    }
    // The file stays open beside the view, because read-only reads and flush() go through it.
    m_file = std::move(file);
    m_hMap = view;
    m_pBegin = static_cast<uint8_t*>(view);
    m_cursor = m_pBegin;
    m_size = (uint32_t)size;
    m_position = 0;
    m_readOnly = readOnly;
    memcpy(m_path, path, strlen(path) + 1);
    return 1;
}

// Returns bytes, not items, and shortens a request that crosses the end: at position 90 of 100, 5
// items of 4 bytes give 10. As offset 0 means the current position, rereading from the start needs
// seek(0, 0) first.
int CMemMapFile::read(void* buffer, int size, int count, int offset) {
    if (!m_pBegin || !buffer || size <= 0) return -1;
    int64_t start = offset != 0 ? offset : m_position;
    // A start outside the file or a negative count gives 0 without a report, so the file stays
    // open.
    if (start < 0 || start > (int64_t)m_size || count < 0) return 0;
    // Multiplied in 64 bits, since the product of two ints can exceed an int.
    int64_t n = (int64_t)size * count;
    if (n > (int64_t)m_size - start) n = (int64_t)m_size - start;
    m_cursor = m_pBegin + start;
    if (m_readOnly) {
        // Read from the file, not the view: a page of a view whose file another
        // process cut short kills the reader, a read of the file only comes up short.
        if (n > 0 && (m_file->seek(start, plat::kSeekBegin) != start || m_file->read(buffer, (size_t)n) != n)) {
            reportError("read fail!", -8, 0);
            return 0;
        }
    } else {
        // write() stores into this same view, so its bytes are seen here before any flush().
        memcpy(buffer, m_cursor, (size_t)n);
    }
    m_position = (int)(start + n);
    return (int)n;
}

int CMemMapFile::write(const void* data, int size, int count, int offset) {
    // A view mapped for reading takes no write: there is no writable view.
    if (!m_pBegin || m_readOnly || !data || size <= 0) return -1;
    int64_t start = offset != 0 ? offset : m_position;
    int64_t n = (int64_t)size * count;
    // Unlike a read, a write is all or nothing: 20 bytes at position 90 of 100 store nothing and
    // close the file.
    if (count < 0 || start < 0 || start > (int64_t)m_size || n > (int64_t)m_size - start) {
        reportError("overflow write", -1, 0);
        return 0;
    }
    m_cursor = m_pBegin + start;
    memcpy(m_cursor, data, (size_t)n);
    m_position = (int)(start + n);
    return (int)n;
}

// The end itself is a valid position for every origin. A result of 0 can be the start or an error;
// isOpen() tells them apart, since an error closes the file. m_cursor is not moved here, as read()
// and write() set it from the position.
int CMemMapFile::seek(int offset, int origin) {
    if (!m_pBegin) return -1;
    int64_t size = m_size, pos;
    switch (origin) {
        case 0:
            // The comma operator discards what the hook returned, so the caller gets 0.
            if (offset < 0) return reportError("error offset value!", -5, 0), 0;
            if (offset > size) return reportError("offset underflow!", -6, 0), 0;
            pos = offset;
            break;
        case 1:
            // Summed in 64 bits, so a large offset cannot wrap round before the range checks.
            pos = (int64_t)m_position + offset;
            if (pos > size) return reportError("Offset overflow!", -2, 0), 0;
            // A move before the start is refused like any other bad offset.
            if (pos < 0) return reportError("offset underflow!", -7, 0), 0;
            break;
        case 2:
            if (offset > 0) return reportError("error offset value!", -3, 0), 0;
            if (size + offset < 0) return reportError("offset underflow!", -4, 0), 0;
            // The offset is zero or negative here: -10 in a file of 100 bytes gives 90.
            pos = size + offset;
            break;
        default:
            return reportError("error SEEK_POS !", -6, 0), 0;
    }
    m_position = (int)pos;
    return m_position;
}

// A failed flush returns 0 without a report and leaves the file open.
int CMemMapFile::flush() {
    if (!m_pBegin) return 0;
    return plat::FlushMapping(*m_file, m_pBegin, m_size) ? 1 : 0;
}

// The view is released first, while m_size still holds its length and the file is open. Calling it
// on a closed object is harmless, which the destructor and reportError() rely on.
int CMemMapFile::close() {
    if (m_pBegin) plat::UnmapFile(m_pBegin, m_size);
    m_file.reset();
    m_hMap = nullptr;
    m_pBegin = nullptr;
    m_cursor = nullptr;
    m_size = 0;
    m_position = 0;
    m_readOnly = false;
    m_path[0] = 0;
    return 1;
}

int CMemMapFile::getFileSize(const char* path) {
    plat::File f;
    // A size the result cannot hold fails, as open refuses such a file.
    int64_t size = path && f.open(path, plat::kAccessRead, plat::kOpenExisting) ? f.size() : -1;
    // An empty file passes this test, so 0 is returned for it without a report.
    if (size < 0 || size > kMaxMappedSize) {
        char msg[1024];
        // The path is capped at 900 bytes so that the text after it fits in the buffer.
        snprintf(msg, sizeof msg, "%.900s getFileSize(...) fail!", path ? path : "");
        CutToCharBoundary(msg);
        reportError(msg, 0, 0);
        return 0;
    }
    return (int)size;
}

int CMemMapFile::clearFile(const char* path, int length) {
    plat::File f;
    if (!path || !f.open(path, plat::kAccessReadWrite, plat::kOpenExisting)) {
        char msg[1024];
        snprintf(msg, sizeof msg, "%.900s  clear file fail!", path ? path : "");
        CutToCharBoundary(msg);
        reportError(msg, 0, 0);
        return 0;
    }
    int64_t size = f.size();
    // A negative length also clears the whole file; for 100 bytes, length 30 clears 30 and length
    // 500 clears 100.
    int64_t n = (length > 0 && length < size) ? length : size;
    if (size <= 0 || size > kMaxClearedSize) {
        reportError("hMap", 0, 0);
        return 0;
    }
    void* view = plat::MapFile(f, true, (uint64_t)size);
    if (!view) {
        reportError("pBegin", 0, 0);
        return 0;
    }
    memset(view, 0, (size_t)n);
    // Takes the mapped size, not n: the whole file was mapped even if only part was cleared.
    plat::UnmapFile(view, (uint64_t)size);
    return 1;
}
