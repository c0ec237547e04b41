/*
 * Decides whether a name may become part of a local path, and reports the reason as a code. Both
 * checks hand single parts to CheckPart; the list-path check first scans the whole text and then
 * walks it part by part, stopping at the first fault. PathCheckReason and PrintablePath turn the
 * outcome and the refused text into something a log line can hold.
 */
#include "transfer/path_check.h"

#include <cstring>

#include "base/string_util.h"

namespace {

bool IsSep(char c) { return c == '/' || c == '\\'; }

// One part of a path (between separators).
int CheckPart(const std::string& part) {
    if (part.empty()) return kPathEmptyPart;
    if (part == "." || part == "..") return kPathDotPart;
    // Unsigned, because UTF-8 bytes from 0x80 up would be negative in a signed char and pass for
    // control bytes.
    for (unsigned char c : part) {
        if (c < 0x20 || c == 0x7F) return kPathControl;
        if (c == ':') return kPathDrive;
        // strchr also finds the string's own ending zero, so a NUL byte would match here; the
        // control test above catches it first.
        if (std::strchr("\"*<>?|", (char)c)) return kPathBadChar;
    }
    return kPathOk;
}

}  // namespace

int CheckListPath(const std::string& path, std::string* normalised, size_t maxLength) {
    // Cleared before path is read, so the two must not be the same string.
    if (normalised) normalised->clear();
    // One leading separator is skipped, not two: "//server" starts its first part at index 1,
    // finds it empty and is refused.
    size_t start = (!path.empty() && IsSep(path[0])) ? 1 : 0;
    if (path.size() <= start) return kPathEmpty;
    // Control bytes and drives first, so that the reason names the worst fault.
    for (unsigned char c : path) {
        if (c < 0x20 || c == 0x7F) return kPathControl;
    }
    if (path.find(':') != std::string::npos) return kPathDrive;
    size_t begin = start;
    while (true) {
        size_t end = begin;
        while (end < path.size() && !IsSep(path[end])) ++end;
        int r = CheckPart(path.substr(begin, end - begin));
        if (r != kPathOk) return r;
        if (end >= path.size()) break;
        begin = end + 1;
        if (begin >= path.size()) return kPathEmptyPart;   // a trailing separator
    }
    std::string out = start ? path : "/" + path;
    // Measured with the added '/', so 259 bytes without a leading separator become 260 and are too
    // long for the default limit.
    if (out.size() > maxLength) return kPathTooLong;
    if (normalised) *normalised = out;
    return kPathOk;
}

int CheckModelFolderName(const std::string& name, size_t maxLength) {
    if (name.empty()) return kPathEmpty;
    // Looked for first, so "../x" is reported as a separator in a name and not as a bad part.
    for (char c : name) {
        if (IsSep(c)) return kPathSeparator;
    }
    int r = CheckPart(name);
    if (r != kPathOk) return r;
    if (name.size() > maxLength) return kPathTooLong;
    return kPathOk;
}

const char* PathCheckReason(int result) {
    switch (result) {
    case kPathOk: return "ok";
    case kPathEmpty: return "empty";
    case kPathTooLong: return "too long";
    case kPathDrive: return "drive or colon";
    case kPathControl: return "control character";
    case kPathDotPart: return "dot part";
    case kPathEmptyPart: return "empty part";
    case kPathBadChar: return "bad character";
    case kPathSeparator: return "separator in a name";
    default: return "refused";
    }
}

std::string PrintablePath(const std::string& text) {
    std::string out;
    // Byte for byte, so the length stays the same, and UTF-8 bytes from 0x80 up are left for
    // CleanUtf8.
    for (unsigned char c : text) out += (c < 0x20 || c == 0x7F) ? '?' : (char)c;
    return CleanUtf8(out, 300);
}
