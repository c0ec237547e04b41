#pragma once
// Registry access on the platform's typed store: np_Vantrel::CRegistry, which the
// program's settings use, and the lighter CRegistryKey with default-returning reads.
// Results are 1 for success and 0 for failure unless a function says otherwise.
#include <cstddef>

#include "platform/registry.h"
#include "platform/types.h"

using plat::HKEY;

// The registry view of a 32-bit process on a 64-bit system does not exist here: 0.
BOOL IsRunningUnderWow64();

namespace np_Vantrel {

class CRegistry {
public:
    CRegistry();
    virtual ~CRegistry();
    CRegistry(const CRegistry&) = delete;
    CRegistry& operator=(const CRegistry&) = delete;

    int Open(HKEY root, const char* subKey);     // read access
    int Create(HKEY root, const char* subKey);   // full access, made when missing
    void Close();

    int WriteString(const char* name, const char* text);
    int WriteDWORD(const char* name, DWORD value);
    // A text value, or a DWORD as its decimal text; a text that does not fit the
    // buffer with its terminator, and a value of any other type, give 0. A value of
    // no bytes gives 1 and leaves the buffer as it was.
    int ReadString(const char* name, char* buffer, DWORD size);
    // *out = 0, then the value; only a DWORD value reads.
    int ReadDWORD(const char* name, DWORD* out);
    // The value's bytes taken as UTF-16 text, converted to UTF-8 into the buffer.
    int ReadWideString(const char* name, char* buffer, DWORD size);
    int QuerySubKeyCount(DWORD* out);
    // Names up to 259 characters; on failure out is "" and the result 0.
    int EnumKey(DWORD index, char* out, DWORD size);
    int EnumValue(DWORD index, char* out, DWORD size);
    int DeleteValue(const char* name);
    // Deletes root\subKey with everything below it. Returns 0 or a Win32 error
    // (1010 for an empty sub-key name).
    DWORD DeleteKeyTree(HKEY root, const char* subKey);
    // The open key kept in a file of its own, in the store's own format (see
    // platform/registry.h): saved into a new file, restored from one over the key and
    // everything below it, or loaded from one as a new key root\subKey. 0 with the
    // last error set on failure.
    int SaveKey(const char* file);
    int RestoreKey(const char* file, DWORD flags);
    int LoadKey(HKEY root, const char* subKey, const char* file);

    HKEY handle() const { return m_hKey; }

private:
    HKEY m_hKey;
};

}  // namespace np_Vantrel

// Holds one key opened with query, set-value and create-sub-key access. The forms
// with a sub-key open (or create) it below the held key, use it and close it again.
class CRegistryKey {
public:
    CRegistryKey();
    ~CRegistryKey();
    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;

    // Opens root\subKey, then (when given) creates or opens createSubKey below it and
    // holds that one. Returns the held key, or NULL.
    HKEY open(HKEY root, const char* subKey, const char* createSubKey = nullptr);
    // As open, but makes root\subKey when it is missing.
    HKEY create(HKEY root, const char* subKey, const char* createSubKey = nullptr);
    void close();
    void attach(HKEY key);
    HKEY handle() const { return m_hKey; }

    // A DWORD value, or `defaultValue` when there is none.
    DWORD queryDWORD(const char* name, DWORD defaultValue);
    DWORD queryDWORD(const char* subKey, const char* name, DWORD defaultValue);
    // Copies the text value (or the default, NULL counting as "") into buffer (n
    // bytes), cut to n - 1 bytes on a character boundary. Returns the length of the
    // copied source capped at n, or -2 when memory runs out.
    int queryString(const char* name, const char* defaultText, char* buffer, int n);
    int queryString(const char* subKey, const char* name, const char* defaultText, char* buffer, int n);
    // A block (MemAlloc) with the value's bytes: 1 and the block handed over (the
    // caller frees it with MemFree), else 0 with *data NULL.
    int queryBinary(const char* name, BYTE** data, DWORD* size);
    int queryBinary(const char* subKey, const char* name, BYTE** data, DWORD* size);

    int setDWORD(const char* name, DWORD value);
    int setDWORD(const char* subKey, const char* name, DWORD value);
    int setString(const char* name, const char* text);
    int setString(const char* subKey, const char* name, const char* text);
    int setBinary(const char* name, const void* data, DWORD size);
    int setBinary(const char* subKey, const char* name, const void* data, DWORD size);

    // Without a name deletes the sub-key; with one, that value of the sub-key.
    int deleteEntry(const char* subKey, const char* name = nullptr);
    int deleteKey(const char* subKey);
    int deleteValue(const char* name);

private:
    HKEY m_hKey;
};

// The product's values under HKLM "SOFTWARE\MARBECK": four texts (each buffer holds
// kProductTextSize bytes) and the logo position. False when the key cannot be had.
constexpr int kProductTextSize = 64;
bool ReadProductRegistry(char* company, char* model, char* logoFile, char* logoName, DWORD* logoX, DWORD* logoY);
