/*
 * Opens files from C-style mode strings and gives line, item and formatted-text access through one
 * handle. An opened handle belongs to the caller until CloseFileHandle, and its reads, writes and
 * seeks share one position, so their order matters. The text functions work in fixed 1,024-unit
 * stack buffers and cut what does not fit; ReplaceInText touches memory only.
 */
#include "base/file_handle.h"

#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <string>

#include "base/string_util.h"
#include "base/text_bounds.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace {

FileHandle OpenWith(const char* path, DWORD access, DWORD disposition) {
    return OpenFileRaw(path, access, 0, disposition);
}

// A file written where it is (appended to, or kept and written over) has no other
// name: its bytes would reach that file too (5, as the stream form refuses it).
FileHandle OnlyName(FileHandle h) {
    plat::FileInfo info;
    // A failed info query refuses the file too, since its link count is then unknown. A null
    // handle passes through, leaving the error of the failed open in place.
    if (h && (!h->info(&info) || info.links > 1)) {
        CloseFileRaw(h);
        // Set after the close, so that closing cannot replace the code the caller reads.
        plat::SetLastError(plat::kErrAccessDenied);
        return nullptr;
    }
    return h;
}

}  // namespace

// The letters are looked for anywhere in the mode, 'a' before 'r' before 'w', so the first one
// found in that order decides. "w+" keeps the old bytes and starts at 0: writing 3 bytes over a
// 10-byte file leaves the last 7.
FileHandle OpenFileMode(const char* path, const char* mode) {
    if (!path || !mode) return nullptr;
    FileHandle h = nullptr;
    bool plus = strchr(mode, '+') != nullptr;
    if (strchr(mode, 'a')) {
        h = OnlyName(OpenWith(path, plat::kAccessReadWrite, plat::kOpenAlways));
        if (h) h->seek(0, plat::kSeekEnd);
        return h;
    }
    if (strchr(mode, 'r')) {
        h = OpenWith(path, plat::kAccessRead, plus ? plat::kOpenAlways : plat::kOpenExisting);
    } else if (strchr(mode, 'w')) {
        if (!plus) {
            // Deleting the name first, instead of emptying the file, leaves the content intact
            // under any other hard link.
            if (plat::FileExists(path) && !plat::DeleteFile(path)) return nullptr;
            h = OpenWith(path, plat::kAccessWrite, plat::kCreateNew);
        } else {
            h = OnlyName(OpenWith(path, plat::kAccessWrite, plat::kOpenAlways));
        }
    } else {
        plat::SetLastError(plat::kErrInvalidParameter);
        return nullptr;
    }
    if (h) h->seek(0, plat::kSeekBegin);
    return h;
}

FileHandle OpenReadFile(const char* path) {
    if (!path || strlen(path) > 299) {
        plat::SetLastError(plat::kErrFilenameTooLong);
        return nullptr;
    }
    return OpenReadFileDirect(path);
}

FileHandle OpenReadFileDirect(const char* path) { return OpenWith(path, plat::kAccessRead, plat::kOpenExisting); }

void CloseFileHandle(FileHandle h) { CloseFileRaw(h); }

int FlushFileHandle(FileHandle h) {
    if (h) h->flush();
    return 0;
}

int SeekFileStart(FileHandle h, int64_t offset) {
    if (h) h->seek(offset, plat::kSeekBegin);
    return 0;
}

int SeekFile(FileHandle h, int64_t offset, int origin) {
    DWORD o = origin == 2 ? plat::kSeekEnd : origin == 1 ? plat::kSeekCurrent : plat::kSeekBegin;
    if (h) h->seek(offset, o);
    return 0;
}

int64_t TellFile(FileHandle h) { return h ? h->tell() : -1; }

// Reads one byte at a time so that the position stops right after the line end. CR and LF each end
// a line: "ab\r\ncd" gives "ab", "" and "cd". `any` tells such an empty line from the end of the
// file.
char* ReadFileLine(char* buffer, int size, FileHandle h) {
    if (!buffer || size <= 0 || !h) return nullptr;
    int n = 0;
    bool any = false;
    while (n < size - 1) {
        char c;
        int64_t r = h->read(&c, 1);
        if (r < 0) {
            if (!any) return nullptr;
            break;
        }
        if (r == 0) {
            if (!any) return nullptr;
            break;
        }
        any = true;
        if (c == '\r' || c == '\n') break;
        buffer[n++] = c;
    }
    buffer[n] = 0;
    return buffer;
}

int64_t ReadFileBytes(void* buffer, size_t n, FileHandle h) {
    if (!h || !buffer) return 0;
    int64_t r = h->read(buffer, n);
    return r < 0 ? 0 : r;
}

size_t ReadFileItems(void* buffer, size_t size, size_t count, FileHandle h) {
    if (!h || size == 0) return 0;
    int64_t r = h->read(buffer, size * count);
    // A trailing partial item is not counted, though its bytes were read: 10 bytes with size 4
    // give 2.
    return r <= 0 ? 0 : (size_t)r / size;
}

size_t WriteFileItems(const void* buffer, size_t size, size_t count, FileHandle h) {
    if (!h || size == 0) return 0;
    int64_t r = h->write(buffer, size * count);
    return r <= 0 ? 0 : (size_t)r / size;
}

int FilePrintf(FileHandle h, const char* format, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n < 0) return -1;
    size_t len = CutToCharBoundary(buf);
    if (!h || h->write(buf, len) != (int64_t)len) return -1;
    // This is the full formatted length: a text of 2,000 characters writes at most 1,023 bytes and
    // still returns 2000.
    return n;
}

int FilePrintfW(FileHandle h, const wchar_t* format, ...) {
    wchar_t wide[1024];
    va_list ap;
    va_start(ap, format);
    int n = vswprintf(wide, sizeof wide / sizeof wide[0], format, ap);
    va_end(ap);
    if (n < 0) {
        // vswprintf gives -1 when the text does not fit: keep what it wrote.
        wide[1023] = 0;
        n = (int)wcslen(wide);
    }
    std::u16string units = WideToUtf16(wide);
    // Characters above U+FFFF take two units, so 600 of them make 1,200 units; the cut to 1,023
    // ends on a high surrogate, which is dropped, leaving 1,022.
    if (units.size() > 1023) {
        units.resize(1023);
        if (units.back() >= 0xD800 && units.back() <= 0xDBFF) units.pop_back();  // never split a pair
    }
    std::string bytes;
    for (char16_t u : units) {
        bytes.push_back((char)(u & 0xFF));
        bytes.push_back((char)(u >> 8));
    }
    if (!h || h->write(bytes.data(), bytes.size()) != (int64_t)bytes.size()) return -1;
    return n;
}

// Scans the untouched source while building the result in `work`, so inserted text is never
// searched again: "aaa" with "aa" to "b" gives "ba" and 1. An empty `from` is refused because it
// would match without advancing.
int ReplaceInText(char* text, size_t textSize, const char* from, const char* to) {
    if (!text || !from || !*from || !to || textSize == 0) return 0;
    char work[1024];
    size_t limit = textSize < sizeof work ? textSize - 1 : sizeof work - 1;
    size_t fromLen = strlen(from), toLen = strlen(to), out = 0;
    int count = 0;
    const char* p = text;
    while (*p) {
        if (strncmp(p, from, fromLen) == 0) {
            // The first piece that does not fit ends the copy, and the rest of the text is
            // dropped.
            if (out + toLen > limit) break;
            memcpy(work + out, to, toLen);
            out += toLen;
            p += fromLen;
            ++count;
        } else {
            if (out + 1 > limit) break;
            work[out++] = *p++;
        }
    }
    work[out] = 0;
    out = CutToCharBoundary(work);
    memcpy(text, work, out + 1);
    return count;
}

int ErrorReportHook(const char* /*message*/, int /*code*/, int /*extra*/) { return 0; }
