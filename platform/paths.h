#pragma once
// Translation between the program's Windows-form paths (X:\dir\file) and host paths.
// Only the platform layer touches host paths.
#include <cstdint>
#include <string>

#include "platform/types.h"

namespace plat {

// "X:\a\b" → the host path inside volume X. '/' counts as a separator as well,
// repeated separators collapse, "." and ".." are resolved without ever leaving the
// volume's root. A relative name is taken from the process's current folder; "\a"
// without a drive means the drive of the current folder. Network paths ("\\server")
// and letters outside the table fail. When the exact name is missing, each missing
// component is looked up without regard to ASCII case, as a Windows volume would.
// On a volume other than a fixed one (a card), and inside the folder given to
// SetLinkFreeFolder, no folder below the root on the way may be a symbolic link: such
// a path fails with 1920, so that nothing is read, written or deleted through a link.
// There the file calls also open a last component that is a link as a failure.
// On failure returns false and sets the last error (3 not found, 21 no media,
// 53 network path, 123 bad name, 1920 through a link).
bool ToHostPath(const char* winPath, std::string* hostPath);
// The folder (the download root) inside which paths never pass a link; "" for none.
void SetLinkFreeFolder(const std::string& winPath);

// A run that makes many files (a download, a list check) looks each folder up once.
// While a scope lives, the translations of its thread keep, per folder, the host
// folder found (the case-insensitive look-up done once), the link check passed, and
// the folder's names read once, so that a file name is matched without regard to
// case against that listing instead of by reading the folder again. The names the
// scope handed out count as the folder's from then on: what the run creates is
// known without a look, and what others add meanwhile is not seen. A folder missing
// when first met is found once the run made it, then read once. Scopes nest: an
// inner one shares the outer one. Outside a scope every translation looks at the
// disk afresh.
class LookupScope {
public:
    LookupScope();
    ~LookupScope();
    LookupScope(const LookupScope&) = delete;
    LookupScope& operator=(const LookupScope&) = delete;

private:
    bool owner_;
};

// The names this process has read from folder listings to find a name without
// regard to case (all threads): the work that grows with the size of a folder, which
// a run that makes many files keeps to one listing per folder. Tests bound it.
uint64_t FolderNamesRead();

// Host path → Windows form through the volume whose root is the longest prefix.
bool ToWindowsPath(const std::string& hostPath, std::string* winPath);

// The running program's full path in Windows form.
bool GetModuleFileName(std::string* winPath);
// Tests put the program in a temporary folder: this host path stands for the
// running program from now on (empty restores the real one).
void SetModulePathForTesting(const std::string& hostPath);
// How often that path has been set: what stays open beside the program (the debug log)
// is looked for anew when the count moves.
unsigned ModulePathChanges();

// The process's current folder in Windows form ("" when no volume holds it).
std::string GetCurrentDirectory();

}  // namespace plat
