#pragma once
// What the final screen may ask of the machine: the desktop's default browser and
// whether a drive has room for a size.
#include <cstdint>
#include <string>

// The program the desktop opens web addresses with (its default handler for http),
// in Windows form; "" when none is installed. The web-page button opens its address
// through the desktop itself and does not need it.
std::string GetDefaultBrowserPath();
// True when the space the user may take on the drive of `root` is at least `size`;
// false when the drive does not answer.
bool HasFreeSpace(const char* root, uint64_t size);
