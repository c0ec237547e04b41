#pragma once
// Path helpers of the older install paths. Windows-form paths; '/' and '\' both
// separate. None of them changes the process's current folder.
#include <string>

// The path names a folder that can be entered.
bool CanEnterFolder(const char* path);
// 1 a file, -1 a folder, 0 nothing there.
int GetPathKind(const char* path);
// The drive and folder part of a path, with its final separator: "E:\a\b.txt" →
// "E:\a\", "E:\" → "E:\", "E:" → "E:", "b.txt" → "".
std::string GetParentFolder(const char* path);
// Creates the folder and every missing parent. True when it is a folder now; false
// when a creation fails or the path names a file.
bool MakeFolderPath(const char* path);
// The text with every '\' turned into '/'.
std::string ForwardSlashes(const char* text);
// A folder to search: '/' separators, a final "/*.*" dropped. SearchMask appends it.
std::string SearchFolder(const char* text);
inline std::string SearchMask(const std::string& folder) { return folder + "/*.*"; }
// a + b with exactly one separator between them ('/' when neither side has one, the
// one of b when both have one).
std::string JoinLegacyPath(const std::string& a, const std::string& b);
