#pragma once
// Helpers shared by the platform's own sources; nothing outside platform/ includes this.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/types.h"

struct stat;

namespace plat {

struct FileInfo;

std::string GetEnvText(const char* name);
// The host folder of the running program (or of the test's stand-in), "" if unknown.
std::string ModuleHostFolder();
// ToHostPath, telling whether the path lies where links are never followed (on a
// card, inside the download root): its last component must then be opened no-follow.
bool ToGuardedHostPath(const char* winPath, std::string* hostPath, bool* guarded);
// Sets the last error from errno and returns false.
bool FailErrno();
// What a stat says of a file, as the program's file information holds it.
void InfoFromStat(const struct stat& st, FileInfo* out);
// WriteFileAtomically on a host path, with the permissions of a new file: 0 or the
// error. `replace` false: the finished file takes the name only when nothing has it
// (kErrAlreadyExists otherwise), so it never replaces one.
DWORD ReplaceHostFile(const std::string& host, const void* data, size_t n, unsigned mode, bool replace = true);
// Opens `host` (open() flags of its access) as a file made new, never cut in place:
// the regular file at the name goes first, so that a hard link planted there keeps
// its other file's bytes, and the new one is created exclusively with that file's
// permission bits (`mode` when no file was there). A link at the name is not
// replaced (ELOOP), nor a folder, FIFO or device (EACCES); with `mustExist` a name
// with no file fails (ENOENT). The descriptor, or -1 with errno set.
int OpenMadeNew(const std::string& host, int flags, unsigned mode, bool mustExist);
// Links the open file `fd` (one made without a name) as `host`, never replacing: 0 or
// the errno. `byEmptyPath` (true to begin with) is cleared once the kernel refuses a
// link by the descriptor itself; /proc's entry for it is used then.
int LinkOpenFile(int fd, const std::string& host, bool* byEmptyPath);
// Adds the names one folder listing of a look-up read (FolderNamesRead).
void CountFolderNames(uint64_t names);

}  // namespace plat
