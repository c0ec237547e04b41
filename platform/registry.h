#pragma once
// The registry: a typed key/value store per hive, each hive one JSON file.
//
// Hives live in one folder: $TOLLIVANE_REGISTRY when set, else
// $XDG_CONFIG_HOME/TollivaneDunmere (or ~/.config/TollivaneDunmere). The current
// user's hive is HKCU.json, the machine's HKLM.json beside it. A file maps a key path
// to its values; each value is one of
//   {"sz": "text"}   {"dword": 1}   {"binary": "00ff"}
// e.g. {"Software\\TollivaneDunmere\\Updater\\reserved": {"UUID": {"sz": "1-2-3-4"}}}.
// Key paths and value names compare without regard to ASCII case; a key's parents
// exist when it does. Every change rewrites the hive atomically (temporary file,
// fsync, rename) under a lock shared with other processes. A hive file that cannot
// be parsed, or is no regular file (a FIFO is never waited on), is reported and read
// as empty; the next change keeps it aside as "<hive>.json.damaged-<time>" before
// writing. A hive file without its owner's write
// bit (or in such a folder) is read-only: changes fail with 5.
//
// Results are Win32 codes: 0 success, 2 missing, 5 access denied, 87 bad argument,
// 183 already exists, 234 more data, 259 no more items, 1009 damaged file, 1010 bad
// key, 1018 key deleted.
// Registry views (the WOW64 flags) are accepted; there is one view.
#include <string>

#include "platform/types.h"

namespace plat {

enum RegValueType : DWORD {
    kRegNone = 0,
    kRegSz = 1,
    kRegBinary = 3,
    kRegDword = 4,
};

enum RegAccess : DWORD {
    kKeyQueryValue = 0x0001,
    kKeySetValue = 0x0002,
    kKeyCreateSubKey = 0x0004,
    kKeyEnumerateSubKeys = 0x0008,
    kKeyWow64_64 = 0x0100,
    kKeyWow64_32 = 0x0200,
    kKeyDelete = 0x10000,
    kKeyRead = 0x20019,
    kKeyWrite = 0x20006,
    kKeyAllAccess = 0xF003F,
};

enum : DWORD {
    kErrMoreData = 234,
    kErrNoMoreItems = 259,
    kErrCallNotImplemented = 120,
    kErrBadDb = 1009,
    kErrBadKey = 1010,
    kErrKeyDeleted = 1018,
};

struct RegKeyObject;
using HKEY = RegKeyObject*;
// The two hives' roots; always open, closing them does nothing.
extern RegKeyObject* const kHkeyCurrentUser;
extern RegKeyObject* const kHkeyLocalMachine;

// Opens parent\subKey (an empty or null subKey opens parent itself again).
DWORD RegOpenKey(HKEY parent, const char* subKey, DWORD access, HKEY* out);
// Opens or creates parent\subKey with every missing key on the way.
DWORD RegCreateKey(HKEY parent, const char* subKey, DWORD access, HKEY* out);
DWORD RegCloseKey(HKEY key);

// With data NULL gives the type and the size only. A REG_SZ's size counts its
// terminating zero; a buffer too small gives 234 with the size needed.
DWORD RegQueryValue(HKEY key, const char* name, DWORD* type, void* data, DWORD* size);
// REG_SZ data may carry its terminator; REG_DWORD takes exactly 4 bytes.
DWORD RegSetValue(HKEY key, const char* name, DWORD type, const void* data, DWORD size);
DWORD RegDeleteValue(HKEY key, const char* name);
// Deletes parent\subKey with its values; fails with 5 while it has sub-keys.
DWORD RegDeleteKey(HKEY parent, const char* subKey);
// Names in the order of their lower-case form; 259 past the end.
DWORD RegEnumKey(HKEY key, DWORD index, std::string* name);
DWORD RegEnumValue(HKEY key, DWORD index, std::string* name);
DWORD RegQueryKeyInfo(HKEY key, DWORD* subKeys, DWORD* values);

// A key kept in a file of its own (a Windows-form path), in the hive format: the key
// paths of the file are relative to the saved key, "" naming the key itself.
// RegSaveKey writes the key with its values and every key below it into a new file:
// 183 when the file exists; the file is written whole or not at all.
DWORD RegSaveKey(HKEY key, const char* file);
// Replaces the key's values and everything below it by what the file holds (the
// flags of the system call are accepted; there is one way to restore). 1009 for a
// file that is not a saved key (damaged, too large, no regular file).
DWORD RegRestoreKey(HKEY key, const char* file, DWORD flags);
// Makes root\subKey from the file; root is a hive's root and subKey a key not there
// yet (183 when it is). The file is read once: later changes of the key stay in the
// hive, not in the file.
DWORD RegLoadKey(HKEY root, const char* subKey, const char* file);

// The host folder of the hives, as the next call will use it.
std::string RegistryFolder();
// Where damage reports go (the base library points this at its debug log);
// NULL writes them to stderr.
void SetRegistryReportHook(void (*hook)(const char* message));

}  // namespace plat
