#pragma once
// The launcher's decisions that need no desktop: its "close" switch, which updater
// its menu opens, and whether a card belongs to a supported vehicle model.
#include <string>
#include <vector>

namespace tray {

// The card file that names the vehicle model, below a drive root.
constexpr const char* kCardVersionFile = "swversion\\swversion.info";
// Bytes of its first line that are read.
constexpr int kCardLineMax = 511;
// Paths the launcher builds stay within this many characters.
constexpr size_t kLauncherPathMax = 511;
// The updater that a card starts, whatever the launcher's own name.
constexpr const char* kCardUpdaterName = "TollivaneDunmere";

// True when the program's arguments (args[0] the program) end in a "close" switch:
// the last argument contains "close". The program's own path never counts.
bool HasCloseSwitch(const std::vector<std::string>& args);

// The updater the menu opens for a launcher file name: "...Dunmere..." gives
// TollivaneDunmere, "...Harrowby..." TollivaneHarrowby, anything else Tollivane.
const char* EditionUpdaterName(const std::string& launcherFileName);

// The model code of a card's first line (the text before the first '.', or the
// whole line without one) is one of the supported vehicle models.
bool IsSupportedModelLine(const std::string& firstLine);
// The supported model codes, in the order they are tried.
const std::vector<std::string>& SupportedModels();

// Reads at most kCardLineMax bytes of the first line of `path` (Windows form), line
// end included when it fits. False when the file cannot be opened.
bool ReadCardFirstLine(const std::string& path, std::string* line);

// `name` in the folder of `modulePath` (Windows form). False when the module path has
// no folder or either path would exceed kLauncherPathMax.
bool ProgramBesideModule(const std::string& modulePath, const char* name, std::string* out);

}  // namespace tray
