#pragma once
// The updater's own update, at start-up before the main window exists: the server
// names the newest updater; when its number is greater than ours the user is asked,
// and on Yes the package is downloaded into the program folder as patch.exe, checked
// against the update key beside the program, and started.
//
// The package is the program with a signed trailer that names the program and its
// version (platform/signature.h). It is taken only when it is signed with the key,
// is this program's, is newer than the running one and is the very version the
// server announced: an older signed package is never brought back. It is written
// under a fresh name with exclusive creation; only a package that passed the check
// replaces patch.exe, with the trailer cut off, and exactly that file is started
// (argument vector, no shell). The server names no size: an answer that declares more
// than 1 GiB is refused before its body, and a download past 1 GiB or 30 minutes is
// given up. Anything else is logged and deleted, and nothing is started.
#include <cstdint>
#include <string>

// 1: the updater is current (start normally); 0: the user accepted the update (call
// SELFUPDATE, then end); -1: the user declined (the program has been asked to quit).
int CheckProgramUpdate();
// Downloads, checks and starts the package, then quits the program. On any failure
// nothing is started; start-up ends either way.
void SELFUPDATE();

// "scheme://host[:port]/path" -> host with its port and the path after its '/';
// *https (when given) tells whether the scheme was https. Without a scheme the text
// starts with the host. False when the host is not a plain host name or address with
// an optional port.
bool SplitDownloadUrl(const std::string& url, std::string* host, std::string* path, bool* https = nullptr);

#ifdef TD_TEST_HOOKS
// Tests: runs between the package's check and its start.
void SetSelfUpdateBeforeStartHookForTesting(void (*hook)());
// Tests: the package's byte and time bounds (0: the program's own).
void SetSelfUpdateBoundsForTesting(uint64_t bytes, long ms);
#endif

extern const char* const kSelfUpdateKeyName;     // "\update-signing.pem"
extern const char* const kSelfUpdatePackageName; // "\patch.exe"
// The name a package for this program is signed with.
extern const char* const kSelfUpdateProgramName; // "TollivaneDunmere"

// Why a package with a good signature is refused (logged as the error code).
enum SelfUpdateRefusal {
    kPackageOtherProgram = -11,   // signed for another program
    kPackageNotNewer = -12,       // not above the running program's version
    kPackageNotAnnounced = -13,   // not the version the server announced
};
