#pragma once
// Formatting a memory card as FAT32, in place of the system's format command.
#include <string>

#include "platform/types.h"

namespace plat {

enum FormatResult {
    kFormatOk = 0,
    kFormatRefused = -1,      // not a removable volume with media, or a bad letter
    kFormatFailed = -2,       // the format ran and failed, or its outcome is unknown
    kFormatUnavailable = -3,  // no way to format this device here (no udisks2)
};

// A folder-backed volume of the volume table is emptied (the folder stays) and gets
// the label and "FAT32"; a real removable device is formatted through udisks2 and
// mounted again. Fixed, remote and absent volumes are refused. `message` says why a
// call did not succeed. The wait for a real device is bounded by `timeoutMs`.
int FormatVolume(char letter, const std::string& label, DWORD timeoutMs, std::string* message);

}  // namespace plat
