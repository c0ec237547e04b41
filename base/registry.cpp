/*
 * Reads, writes, enumerates and deletes registry data through the plat functions, using two
 * classes that each own at most one open handle. Opening first closes the key held before, so a
 * failed open leaves the object without one, and calls that need it then fail or give defaults.
 * CRegistry reports success or failure; CRegistryKey adds caller-supplied defaults and overloads
 * that open a sub-key for a single call, both kinds sharing the same helper functions.
 * Variable-length values are read in two steps, size first and bytes second. ReadProductRegistry
 * fetches one fixed set of settings this way.
 */
#include "base/registry.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "base/debug_log.h"
#include "base/memory.h"
#include "base/string_util.h"
#include "base/text_bounds.h"
#include "platform/errors.h"

namespace {

constexpr DWORD kKeyHolderAccess = 0x2001F;   // read, set value, create sub-key
constexpr DWORD kDeleteTreeAccess = 0x10008;  // delete, enumerate sub-keys
// Counted without the terminator, so the longest accepted name needs a 260-byte buffer. Longer
// names are refused, not cut.
constexpr size_t kMaxKeyName = 259;

// The message is passed as an argument, not as the format, so a percent sign in it is printed as
// it stands.
void ReportToDebugLog(const char* message) { DebugLog("%s", message); }

// A damaged store is worth a line in the debug log; the platform cannot reach it.
void HookStoreReports() {
    // The open and create methods all come through here; the flag makes sure the hook is installed
    // a single time, even with several threads.
    static std::once_flag once;
    std::call_once(once, [] { plat::SetRegistryReportHook(ReportToDebugLog); });
}

// Copies the whole name or nothing: a 5-byte name needs size 6 or more. On refusal the first byte
// is cleared, so size must be at least 1, which both callers check beforehand.
int CopyName(const std::string& name, char* out, DWORD size) {
    if (name.size() > kMaxKeyName || name.size() + 1 > size) {
        out[0] = 0;
        return 0;
    }
    memcpy(out, name.c_str(), name.size() + 1);
    return 1;
}

}  // namespace

// Constant, so CRegistry::Open always adds the 32-bit view flag to its read access.
BOOL IsRunningUnderWow64() { return 0; }

namespace np_Vantrel {

CRegistry::CRegistry() : m_hKey(nullptr) {}

CRegistry::~CRegistry() { Close(); }

// The old key is closed before the new one is tried, so after a failure the object holds no key at
// all.
int CRegistry::Open(HKEY root, const char* subKey) {
    HookStoreReports();
    Close();
    DWORD access = plat::kKeyRead | (IsRunningUnderWow64() ? plat::kKeyWow64_64 : plat::kKeyWow64_32);
    HKEY key = nullptr;
    if (plat::RegOpenKey(root, subKey, access, &key) != 0) return 0;
    m_hKey = key;
    return 1;
}

int CRegistry::Create(HKEY root, const char* subKey) {
    HookStoreReports();
    Close();
    HKEY key = nullptr;
    if (plat::RegCreateKey(root, subKey, plat::kKeyAllAccess, &key) != 0) return 0;
    m_hKey = key;
    return 1;
}

// Clearing the handle makes a second call harmless, which matters because the destructor and each
// reopening call this too.
void CRegistry::Close() {
    if (m_hKey) plat::RegCloseKey(m_hKey);
    m_hKey = nullptr;
}

int CRegistry::WriteString(const char* name, const char* text) {
    if (!m_hKey || !text) return 0;
    // The size includes the terminator, so the stored value carries its own end.
    return plat::RegSetValue(m_hKey, name, plat::kRegSz, text, (DWORD)strlen(text) + 1) == 0;
}

int CRegistry::WriteDWORD(const char* name, DWORD value) {
    if (!m_hKey) return 0;
    // Stored low byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12. The
    // readers put the bytes together the same way.
    BYTE bytes[4] = {(BYTE)value, (BYTE)(value >> 8), (BYTE)(value >> 16), (BYTE)(value >> 24)};
    return plat::RegSetValue(m_hKey, name, plat::kRegDword, bytes, 4) == 0;
}

// Takes text and DWORD values, the latter turned into decimal digits. Other types fail unless the
// value is empty.
int CRegistry::ReadString(const char* name, char* buffer, DWORD size) {
    if (!m_hKey || !buffer) return 0;
    DWORD type = 0, needed = 0;
    if (plat::RegQueryValue(m_hKey, name, &type, nullptr, &needed) != 0) return 0;
    // A value of no bytes, of whatever type, reads and leaves the buffer as it was.
    if (needed == 0) return 1;
    if (type != plat::kRegSz && type != plat::kRegDword) return 0;
    if (type == plat::kRegDword) {
        BYTE b[4] = {0, 0, 0, 0};
        DWORD n = 4;
        if (plat::RegQueryValue(m_hKey, name, &type, b, &n) != 0 || n != 4) return 0;
        DWORD value = b[0] | (DWORD)b[1] << 8 | (DWORD)b[2] << 16 | (DWORD)b[3] << 24;
        int len = snprintf(buffer, size, "%u", value);
        // The largest DWORD, 4294967295, has 10 digits and needs 11 bytes. If the number does not
        // fit, the result is 0 but the buffer may hold its leading digits.
        return len >= 0 && (DWORD)len < size;
    }
    // One zeroed byte more than the value, because stored text need not end in a terminator and
    // strlen below relies on one.
    char* temp = static_cast<char*>(MemAlloc(needed + 1));
    if (!temp) return 0;
    memset(temp, 0, needed + 1);
    DWORD n = needed;
    int result = 0;
    // The type is checked again, since the value could have been replaced between the size query
    // and this read.
    if (plat::RegQueryValue(m_hKey, name, &type, temp, &n) == 0 && type == plat::kRegSz) {
        size_t len = strlen(temp);
        // Text that does not fit is refused whole, and the caller's buffer stays as it was.
        if (len + 1 <= size) {
            memcpy(buffer, temp, len + 1);
            result = 1;
        }
    }
    MemFree(temp);
    return result;
}

// The output is zeroed first, so it is 0 after any failure; only the return value tells that from
// a stored 0.
int CRegistry::ReadDWORD(const char* name, DWORD* out) {
    if (!out) return 0;
    *out = 0;
    if (!m_hKey) return 0;
    BYTE b[4] = {0, 0, 0, 0};
    DWORD type = 0, n = 4;
    if (plat::RegQueryValue(m_hKey, name, &type, b, &n) != 0 || type != plat::kRegDword || n != 4) return 0;
    *out = b[0] | (DWORD)b[1] << 8 | (DWORD)b[2] << 16 | (DWORD)b[3] << 24;
    return 1;
}

// The buffer is cleared up front, so every failure past the argument check leaves an empty string.
// The value's type is not checked: its bytes are taken as UTF-16 whatever it is.
int CRegistry::ReadWideString(const char* name, char* buffer, DWORD size) {
    if (!buffer || size == 0) return 0;
    memset(buffer, 0, size);
    if (!m_hKey) return 0;
    DWORD type = 0, needed = 0;
    if (plat::RegQueryValue(m_hKey, name, &type, nullptr, &needed) != 0) return 0;
    if (needed == 0) return 1;
    BYTE* bytes = static_cast<BYTE*>(MemAlloc(needed));
    if (!bytes) return 0;
    DWORD n = needed;
    int result = 0;
    if (plat::RegQueryValue(m_hKey, name, &type, bytes, &n) == 0) {
        std::u16string wide;
        // Takes low byte then high byte: 41 00 42 00 reads as "AB". The i + 1 < n test drops an
        // odd last byte instead of reading past the block.
        for (DWORD i = 0; i + 1 < n; i += 2) {
            char16_t c = (char16_t)(bytes[i] | bytes[i + 1] << 8);
            if (c == 0) break;
            wide += c;
        }
        std::string text = Utf16ToUtf8(wide);
        // The limit leaves one byte for the terminator. The result is 1 whether or not the text
        // had to be shortened.
        CopyUtf8Bounded(buffer, text.c_str(), size - 1);
        result = 1;
    }
    MemFree(bytes);
    return result;
}

int CRegistry::QuerySubKeyCount(DWORD* out) {
    if (!out) return 0;
    *out = 0;
    if (!m_hKey) return 0;
    return plat::RegQueryKeyInfo(m_hKey, out, nullptr) == 0;
}

// The index starts at 0. The result is 0 both past the last key and for a name that does not fit,
// and the buffer is empty in either case.
int CRegistry::EnumKey(DWORD index, char* out, DWORD size) {
    if (!out || size == 0) return 0;
    out[0] = 0;
    std::string name;
    if (!m_hKey || plat::RegEnumKey(m_hKey, index, &name) != 0) return 0;
    return CopyName(name, out, size);
}

int CRegistry::EnumValue(DWORD index, char* out, DWORD size) {
    if (!out || size == 0) return 0;
    out[0] = 0;
    std::string name;
    if (!m_hKey || plat::RegEnumValue(m_hKey, index, &name) != 0) return 0;
    return CopyName(name, out, size);
}

int CRegistry::DeleteValue(const char* name) {
    if (!m_hKey) return 0;
    return plat::RegDeleteValue(m_hKey, name) == 0;
}

// Deletes depth first, holding one open handle per level. An error stops the work at once, and
// children removed before it stay removed.
DWORD CRegistry::DeleteKeyTree(HKEY root, const char* subKey) {
    // A name of separators alone names the root itself: its whole tree is never the
    // one meant.
    if (!subKey || subKey[std::strspn(subKey, "\\")] == 0) return plat::kErrBadKey;
    HKEY key = nullptr;
    DWORD err = plat::RegOpenKey(root, subKey, kDeleteTreeAccess, &key);
    if (err) return err;
    for (;;) {
        std::string child;
        // Index 0 each time, because deleting a child moves the next one to the front. An error
        // has to leave the loop, or the same child would come up again forever.
        err = plat::RegEnumKey(key, 0, &child);
        if (err == plat::kErrNoMoreItems) break;
        // An overlong name is turned into an error here and not passed down.
        if (err == 0 && child.size() > kMaxKeyName) err = plat::kErrMoreData;
        if (err == 0) err = DeleteKeyTree(key, child.c_str());
        if (err) {
            plat::RegCloseKey(key);
            return err;
        }
    }
    // The handle is closed after the delete, and the delete's own error is what gets returned.
    err = plat::RegDeleteKey(root, subKey);
    plat::RegCloseKey(key);
    return err;
}

namespace {
// Turns an error code into 1 or 0 and keeps the code as the last error; on success the last error
// is left alone.
int Succeeded(DWORD err) {
    if (err) plat::SetLastError(err);
    return err == 0;
}
}  // namespace

int CRegistry::SaveKey(const char* file) {
    // A missing key takes the same path as a failed call, so the caller finds a last error in both
    // cases.
    return Succeeded(m_hKey ? plat::RegSaveKey(m_hKey, file) : plat::kErrInvalidHandle);
}

int CRegistry::RestoreKey(const char* file, DWORD flags) {
    return Succeeded(m_hKey ? plat::RegRestoreKey(m_hKey, file, flags) : plat::kErrInvalidHandle);
}

// Works on the root passed in and not on the held key, so no Open is needed before it.
int CRegistry::LoadKey(HKEY root, const char* subKey, const char* file) {
    return Succeeded(plat::RegLoadKey(root, subKey, file));
}

}  // namespace np_Vantrel

// ---- CRegistryKey ----

namespace {

// Opens (making it when missing) a sub-key of `key` for one operation.
struct SubKey {
    // NULL when the parent is missing or the sub-key could not be made; the helpers below take
    // that as "use the default" or "fail". Do not copy this object, as both copies would close the
    // same handle.
    HKEY key = nullptr;
    SubKey(HKEY parent, const char* name) {
        if (parent && plat::RegCreateKey(parent, name, kKeyHolderAccess, &key) != 0) key = nullptr;
    }
    ~SubKey() {
        if (key) plat::RegCloseKey(key);
    }
};

// A missing key or value, another type or a length other than 4 all give the default, so the
// caller cannot tell these cases apart.
DWORD QueryDWORDOn(HKEY key, const char* name, DWORD defaultValue) {
    if (!key) return defaultValue;
    BYTE b[4];
    DWORD type = 0, n = 4;
    if (plat::RegQueryValue(key, name, &type, b, &n) != 0 || type != plat::kRegDword || n != 4) return defaultValue;
    return b[0] | (DWORD)b[1] << 8 | (DWORD)b[2] << 16 | (DWORD)b[3] << 24;
}

// n must be at least 1, or n - 1 would turn into a huge size.
int CopyCapped(const char* source, char* buffer, int n) {
    if (!source) source = "";
    CopyUtf8Bounded(buffer, source, (size_t)(n - 1));
    size_t len = strlen(source);
    // Returns the source's length capped at n. With n = 8, "ABC" gives 3 and a 7-byte text gives
    // 7, while 8 or 12 bytes give 8, so a result equal to n means the text did not fit.
    return len > (size_t)n ? n : (int)len;
}

// Falls back to the default text when the key or value is missing or is not a string. A stored
// empty string counts as found and is returned as such.
int QueryStringOn(HKEY key, const char* name, const char* defaultText, char* buffer, int n) {
    if (!buffer || n <= 0) return 0;
    if (!key) return CopyCapped(defaultText, buffer, n);
    DWORD type = 0, size = 0;
    if (plat::RegQueryValue(key, name, &type, nullptr, &size) != 0) return CopyCapped(defaultText, buffer, n);
    char* block = static_cast<char*>(MemAlloc(size + 2));
    // -2 sets a failed allocation apart from any length; the buffer is not written then.
    if (!block) return -2;
    memset(block, 0, size + 2);
    DWORD got = size;
    int result;
    if (plat::RegQueryValue(key, name, &type, block, &got) == 0 && type == plat::kRegSz) {
        result = CopyCapped(block, buffer, n);
    } else {
        result = CopyCapped(defaultText, buffer, n);
    }
    MemFree(block);
    return result;
}

// On success the caller owns the block and frees it with MemFree. Values of any type are accepted,
// and both outputs are cleared first, so a failure leaves NULL and 0.
int QueryBinaryOn(HKEY key, const char* name, BYTE** data, DWORD* size) {
    if (!data) return 0;
    *data = nullptr;
    if (size) *size = 0;
    if (!key) return 0;
    DWORD type = 0, needed = 0;
    if (plat::RegQueryValue(key, name, &type, nullptr, &needed) != 0) return 0;
    // An empty value still gets a one-byte block, so success always comes with a non-NULL pointer,
    // and the size says 0.
    BYTE* block = static_cast<BYTE*>(MemAlloc(needed ? needed : 1));
    if (!block) return 0;
    DWORD got = needed;
    if (plat::RegQueryValue(key, name, &type, block, &got) != 0) {
        MemFree(block);
        return 0;
    }
    *data = block;
    // Reports the bytes given by the second query, not the size asked for beforehand.
    if (size) *size = got;
    return 1;
}

int SetDWORDOn(HKEY key, const char* name, DWORD value) {
    BYTE bytes[4] = {(BYTE)value, (BYTE)(value >> 8), (BYTE)(value >> 16), (BYTE)(value >> 24)};
    return key && plat::RegSetValue(key, name, plat::kRegDword, bytes, 4) == 0;
}

int SetStringOn(HKEY key, const char* name, const char* text) {
    // Missing text is stored as an empty string, one terminator byte long, where
    // CRegistry::WriteString refuses it.
    if (!text) text = "";
    return key && plat::RegSetValue(key, name, plat::kRegSz, text, (DWORD)strlen(text) + 1) == 0;
}

int SetBinaryOn(HKEY key, const char* name, const void* data, DWORD size) {
    return key && plat::RegSetValue(key, name, plat::kRegBinary, data, size) == 0;
}

}  // namespace

CRegistryKey::CRegistryKey() : m_hKey(nullptr) {}

namespace {
// The key itself, or its sub-key (created when missing); the outer key is closed.
HKEY IntoSubKey(HKEY key, const char* subKey) {
    // Takes over the key passed in: it is either returned as it is or closed, even when the
    // sub-key cannot be made, so no handle is lost.
    if (!subKey) return key;
    HKEY inner = nullptr;
    DWORD err = plat::RegCreateKey(key, subKey, kKeyHolderAccess, &inner);
    plat::RegCloseKey(key);
    return err ? nullptr : inner;
}
}  // namespace

CRegistryKey::~CRegistryKey() { close(); }

// The returned handle still belongs to this object, so the caller must not close it. NULL means
// that nothing is held.
HKEY CRegistryKey::open(HKEY root, const char* subKey, const char* createSubKey) {
    HookStoreReports();
    close();
    HKEY key = nullptr;
    if (plat::RegOpenKey(root, subKey, kKeyHolderAccess, &key) != 0) return nullptr;
    m_hKey = IntoSubKey(key, createSubKey);
    return m_hKey;
}

// Tries to open first and creates the key only if that fails.
HKEY CRegistryKey::create(HKEY root, const char* subKey, const char* createSubKey) {
    HookStoreReports();
    close();
    HKEY key = nullptr;
    if (plat::RegOpenKey(root, subKey, kKeyHolderAccess, &key) != 0 &&
        plat::RegCreateKey(root, subKey, kKeyHolderAccess, &key) != 0) {
        return nullptr;
    }
    m_hKey = IntoSubKey(key, createSubKey);
    return m_hKey;
}

void CRegistryKey::close() {
    if (m_hKey) plat::RegCloseKey(m_hKey);
    m_hKey = nullptr;
}

// Takes ownership of the handle. It must not be the one already held, because that is closed
// first.
void CRegistryKey::attach(HKEY key) {
    close();
    m_hKey = key;
}

DWORD CRegistryKey::queryDWORD(const char* name, DWORD defaultValue) {
    return QueryDWORDOn(m_hKey, name, defaultValue);
}

// Opening the sub-key creates it when missing, so even a query can leave a new, empty sub-key
// behind. The other sub-key overloads built on SubKey do the same.
DWORD CRegistryKey::queryDWORD(const char* subKey, const char* name, DWORD defaultValue) {
    SubKey sub(m_hKey, subKey);
    return QueryDWORDOn(sub.key, name, defaultValue);
}

int CRegistryKey::queryString(const char* name, const char* defaultText, char* buffer, int n) {
    return QueryStringOn(m_hKey, name, defaultText, buffer, n);
}

int CRegistryKey::queryString(const char* subKey, const char* name, const char* defaultText, char* buffer, int n) {
    SubKey sub(m_hKey, subKey);
    return QueryStringOn(sub.key, name, defaultText, buffer, n);
}

int CRegistryKey::queryBinary(const char* name, BYTE** data, DWORD* size) {
    return QueryBinaryOn(m_hKey, name, data, size);
}

int CRegistryKey::queryBinary(const char* subKey, const char* name, BYTE** data, DWORD* size) {
    SubKey sub(m_hKey, subKey);
    return QueryBinaryOn(sub.key, name, data, size);
}

int CRegistryKey::setDWORD(const char* name, DWORD value) { return SetDWORDOn(m_hKey, name, value); }

int CRegistryKey::setDWORD(const char* subKey, const char* name, DWORD value) {
    SubKey sub(m_hKey, subKey);
    return SetDWORDOn(sub.key, name, value);
}

int CRegistryKey::setString(const char* name, const char* text) { return SetStringOn(m_hKey, name, text); }

int CRegistryKey::setString(const char* subKey, const char* name, const char* text) {
    SubKey sub(m_hKey, subKey);
    return SetStringOn(sub.key, name, text);
}

int CRegistryKey::setBinary(const char* name, const void* data, DWORD size) {
    return SetBinaryOn(m_hKey, name, data, size);
}

int CRegistryKey::setBinary(const char* subKey, const char* name, const void* data, DWORD size) {
    SubKey sub(m_hKey, subKey);
    return SetBinaryOn(sub.key, name, data, size);
}

// Without a value name the sub-key itself is deleted; with one, only that value.
int CRegistryKey::deleteEntry(const char* subKey, const char* name) {
    if (!m_hKey) return 0;
    if (!name) return plat::RegDeleteKey(m_hKey, subKey) == 0;
    HKEY sub = nullptr;
    // Opened, not created, so that deleting from a missing sub-key fails instead of making it.
    if (plat::RegOpenKey(m_hKey, subKey, kKeyHolderAccess, &sub) != 0) return 0;
    int ok = plat::RegDeleteValue(sub, name) == 0;
    plat::RegCloseKey(sub);
    return ok;
}

int CRegistryKey::deleteKey(const char* subKey) { return m_hKey && plat::RegDeleteKey(m_hKey, subKey) == 0; }

int CRegistryKey::deleteValue(const char* name) { return m_hKey && plat::RegDeleteValue(m_hKey, name) == 0; }

// The text buffers must hold kProductTextSize bytes each. Missing values come back as "" or 0 and
// still count as success; false means the key could not be opened or created, and then no output
// is written.
bool ReadProductRegistry(char* company, char* model, char* logoFile, char* logoName, DWORD* logoX, DWORD* logoY) {
    CRegistryKey key;
    if (!key.create(plat::kHkeyLocalMachine, "SOFTWARE\\MARBECK")) {
        key.close();
        return false;
    }
    key.queryString("COMPANY", "", company, kProductTextSize);
    key.queryString("MODEL", "", model, kProductTextSize);
    key.queryString("LOGO_FILE", "", logoFile, kProductTextSize);
    key.queryString("LOGO_NAME", "", logoName, kProductTextSize);
    if (logoX) *logoX = key.queryDWORD("LOGO_X", 0);
    if (logoY) *logoY = key.queryDWORD("LOGO_Y", 0);
    key.close();
    // Drops one of two leading backslashes. For \\a.bmp strlen is 7, so the 6 remaining characters
    // and the terminator move down, giving \a.bmp. The ranges overlap, hence memmove.
    if (logoFile && logoFile[0] == '\\' && logoFile[1] == '\\') memmove(logoFile, logoFile + 1, strlen(logoFile));
    return true;
}
