#pragma once
// Checks on names that come from the server (file-list paths, the model folder name)
// or from our own list files before any of them becomes part of a local path. What
// passes stays below its folder: no drive, no "..", no empty part, no control byte.
#include <cstddef>
#include <string>

// Results of the checks; 0 is accepted.
constexpr int kPathOk = 0;
constexpr int kPathEmpty = -1;            // nothing, or only a separator
constexpr int kPathTooLong = -2;
constexpr int kPathDrive = -3;            // holds ':' (a drive or a stream name)
constexpr int kPathControl = -4;          // a byte below 0x20 or 0x7F (NUL included)
constexpr int kPathDotPart = -5;          // a part that is "." or ".."
constexpr int kPathEmptyPart = -6;        // "//", "a\\\\b", a trailing separator, "//server"
constexpr int kPathBadChar = -7;          // one of " * < > ? | (FAT refuses them; '*' and '?' are
                                          // wildcards to a search, '|' splits our cache lines)
constexpr int kPathSeparator = -8;        // a folder name holding '/' or '\'

// A file path of a file list, relative to the model folder. One leading '/' or '\' is
// expected; it is added when missing, so the result always starts with one. '/' and
// '\' both separate parts and are kept as given. The result holds at most maxLength
// bytes. On refusal *normalised is left empty.
int CheckListPath(const std::string& path, std::string* normalised, size_t maxLength = 259);

// The model folder name: one part under the same rules, at most maxLength bytes.
int CheckModelFolderName(const std::string& name, size_t maxLength = 127);

// A short English word for a result, for log lines.
const char* PathCheckReason(int result);

// The text with every control byte shown as '?', cut to 300 bytes: safe for a log line.
std::string PrintablePath(const std::string& text);
