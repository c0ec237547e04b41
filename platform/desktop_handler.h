#pragma once
// The program the desktop opens a kind of content with, found as the desktop finds it:
// the mimeapps.list files of the user and the system (the current desktop's own
// first), then the applications' mimeinfo.cache, and the desktop entry's Exec line.
#include <string>

namespace plat {

// The program of the desktop's default handler for `mimeType` (for a web address
// "x-scheme-handler/http"), in Windows form. False (and "") when none is installed.
bool FindDefaultHandlerProgram(const std::string& mimeType, std::string* program);

}  // namespace plat
