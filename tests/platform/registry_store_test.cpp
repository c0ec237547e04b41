/*
 * Runs the registry calls against a store kept in a fresh folder and checks both what the calls
 * return and what the JSON hive file holds. Tests either change the store through the calls and
 * then look at the file, or put a file in place by hand and read it through the calls. The fixture
 * points the store at the folder through an environment variable and gathers the store's damage
 * reports in one global list. The later cases cover damage, a large load, a hive without write
 * permission, a crash in mid-write and a reader racing a writer in another process.
 */
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace plat;

// Global because the report hook is a plain function with no way to reach the fixture; SetUp
// empties it so that one test's reports do not count in the next.
std::vector<std::string> g_reports;
void CollectReport(const char* message) { g_reports.push_back(message); }

class RegistryStore : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = dir_.sub("reg");
        setenv("TOLLIVANE_REGISTRY", folder_.c_str(), 1);
        g_reports.clear();
        // Set after the list is cleared, so the list starts empty for the test body.
        SetRegistryReportHook(CollectReport);
    }
    void TearDown() override {
        // Both the hook and the variable are process-wide, so they are undone here or later tests
        // in the same binary would inherit them.
        SetRegistryReportHook(nullptr);
        unsetenv("TOLLIVANE_REGISTRY");
    }
    std::string hive() const { return folder_ + "/HKCU.json"; }
    // A new file each time, so the store sees the change.
    void writeHive(const std::string& text) {
        // The store may not have created its folder yet, and the write below needs it.
        tdtest::MakeHostDirs(folder_);
        tdtest::WriteHostFile(hive() + ".new", text);
        rename((hive() + ".new").c_str(), hive().c_str());
    }
    // A failed create is recorded but does not stop the test, and the result may then be null. The
    // caller closes the key.
    HKEY create(const char* path, DWORD access = kKeyAllAccess) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKey(kHkeyCurrentUser, path, access, &key), 0u);
        return key;
    }
    std::string readSz(HKEY key, const char* name, DWORD* err = nullptr) {
        char buf[256];
        DWORD type = 0, size = sizeof buf;
        DWORD e = RegQueryValue(key, name, &type, buf, &size);
        if (err) *err = e;
        return e == 0 && type == kRegSz ? std::string(buf) : std::string("<none>");
    }

    tdtest::TempDir dir_;
    std::string folder_;
};

TEST_F(RegistryStore, ValuesOfEachTypeSurviveInTheFile) {
    // The trailing backslash is not part of the name: the file lists this key as
    // "Software\Td\reserved".
    HKEY key = create("Software\\Td\\reserved\\");
    ASSERT_NE(key, nullptr);
    // Sizes of text values count the terminator: seven letters and one zero byte make 8.
    EXPECT_EQ(RegSetValue(key, "MODE", kRegSz, "staging", 8), 0u);
    // 42 with the low byte first, the byte order in which a DWORD value is passed.
    BYTE dword[4] = {42, 0, 0, 0};
    EXPECT_EQ(RegSetValue(key, "IS_DW_MAP", kRegDword, dword, 4), 0u);
    EXPECT_EQ(RegSetValue(key, "Folder", kRegSz, "D:\\\xec\xa7\x80\xeb\x8f\x84", 9), 0u);
    BYTE bin[3] = {0x00, 0xff, 0x10};
    EXPECT_EQ(RegSetValue(key, "Blob", kRegBinary, bin, 3), 0u);
    RegCloseKey(key);

    Json::Value root;
    std::string errs;
    std::istringstream in(tdtest::ReadHostFile(hive()));
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &root, &errs)) << errs;
    const Json::Value& values = root["Software\\Td\\reserved"];
    EXPECT_EQ(values["MODE"]["sz"].asString(), "staging");
    EXPECT_EQ(values["IS_DW_MAP"]["dword"].asUInt(), 42u);
    // Two lowercase hex digits per byte, so 0x00 keeps both its zeros.
    EXPECT_EQ(values["Blob"]["binary"].asString(), "00ff10");
    EXPECT_TRUE(root.isMember("Software"));   // parents are kept as keys too
    EXPECT_NE(tdtest::ReadHostFile(hive()).find("D:\\\\\xec\xa7\x80\xeb\x8f\x84"), std::string::npos);

    // Read back through a key opened with another spelling.
    ASSERT_EQ(RegOpenKey(kHkeyCurrentUser, "software\\TD\\RESERVED", kKeyRead, &key), 0u);
    DWORD type = 0, size = 0;
    // With no buffer the call succeeds and gives just the type and the size needed.
    EXPECT_EQ(RegQueryValue(key, "mode", &type, nullptr, &size), 0u);
    EXPECT_EQ(type, (DWORD)kRegSz);
    EXPECT_EQ(size, 8u);   // the text and its terminator
    EXPECT_EQ(readSz(key, "Mode"), "staging");
    char small[4];
    size = sizeof small;
    EXPECT_EQ(RegQueryValue(key, "MODE", &type, small, &size), (DWORD)kErrMoreData);
    // A buffer of 4 is too small for 8 bytes; the size comes back as what is needed, so a caller
    // can retry.
    EXPECT_EQ(size, 8u);
    BYTE got[8];
    size = sizeof got;
    EXPECT_EQ(RegQueryValue(key, "blob", &type, got, &size), 0u);
    EXPECT_EQ(type, (DWORD)kRegBinary);
    ASSERT_EQ(size, 3u);
    EXPECT_EQ(memcmp(got, bin, 3), 0);
    RegCloseKey(key);
}

TEST_F(RegistryStore, ReadsAFileWrittenByHand) {
    // 4294967295 is the largest DWORD, 0xffffffff, and an empty binary value is valid.
    writeHive(R"({"Software\\A\\B": {"Host": {"sz": "127.0.0.1:8080"}, "N": {"dword": 4294967295},
                  "Empty": {"binary": ""}}})");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKey(kHkeyCurrentUser, "Software\\A\\B", kKeyRead, &key), 0u);
    EXPECT_EQ(readSz(key, "HOST"), "127.0.0.1:8080");
    BYTE n[4];
    DWORD type = 0, size = 4;
    EXPECT_EQ(RegQueryValue(key, "n", &type, n, &size), 0u);
    EXPECT_EQ(type, (DWORD)kRegDword);
    // The AND is 0xff only if all four bytes are 0xff.
    EXPECT_EQ(n[0] & n[1] & n[2] & n[3], 0xff);
    // The size is both input and output, so it is set to the buffer's length again before the next
    // query.
    size = 4;
    EXPECT_EQ(RegQueryValue(key, "Empty", &type, n, &size), 0u);
    EXPECT_EQ(size, 0u);
    RegCloseKey(key);
    // The parents exist because their child does.
    ASSERT_EQ(RegOpenKey(kHkeyCurrentUser, "Software\\A", kKeyRead, &key), 0u);
    std::string name;
    EXPECT_EQ(RegEnumKey(key, 0, &name), 0u);
    // Enumeration gives the last part of the name, not the path "Software\A\B".
    EXPECT_EQ(name, "B");
    EXPECT_EQ(RegEnumKey(key, 1, &name), (DWORD)kErrNoMoreItems);
    RegCloseKey(key);
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(RegistryStore, MissingThingsAndKeyRules) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKey(kHkeyCurrentUser, "Software\\Nothing", kKeyRead, &key), (DWORD)kErrFileNotFound);
    EXPECT_EQ(key, nullptr);
    EXPECT_FALSE(tdtest::HostExists(folder_));   // reading never creates the store

    key = create("Software\\P\\C1");
    RegCloseKey(key);
    HKEY parent = create("Software\\P");
    std::string name;
    EXPECT_EQ(readSz(parent, "none"), "<none>");
    DWORD err = 0;
    readSz(parent, "none", &err);
    EXPECT_EQ(err, (DWORD)kErrFileNotFound);
    // A key with sub-keys cannot be deleted; an empty one can.
    EXPECT_EQ(RegDeleteKey(kHkeyCurrentUser, "Software\\P"), (DWORD)kErrAccessDenied);
    // The name is relative to the open parent and matches in another case than "C1".
    EXPECT_EQ(RegDeleteKey(parent, "c1"), 0u);
    EXPECT_EQ(RegEnumKey(parent, 0, &name), (DWORD)kErrNoMoreItems);
    EXPECT_EQ(RegDeleteKey(parent, "c1"), (DWORD)kErrFileNotFound);
    RegCloseKey(parent);

    // Values need the access they were opened with; a DWORD is four bytes.
    ASSERT_EQ(RegOpenKey(kHkeyCurrentUser, "Software\\P", kKeyRead, &key), 0u);
    EXPECT_EQ(RegSetValue(key, "X", kRegSz, "x", 2), (DWORD)kErrAccessDenied);
    RegCloseKey(key);
    key = create("Software\\P");
    EXPECT_EQ(RegSetValue(key, "X", kRegDword, "ab", 2), (DWORD)kErrInvalidParameter);
    EXPECT_EQ(RegSetValue(key, "X", kRegSz, "x", 2), 0u);
    EXPECT_EQ(RegDeleteValue(key, "x"), 0u);
    EXPECT_EQ(RegDeleteValue(key, "x"), (DWORD)kErrFileNotFound);
    // A key deleted under an open handle.
    EXPECT_EQ(RegDeleteKey(kHkeyCurrentUser, "Software\\P"), 0u);
    // The handle outlives its key: a write through it gets an error of its own and does not bring
    // the key back. The handle still has to be closed.
    EXPECT_EQ(RegSetValue(key, "X", kRegSz, "x", 2), (DWORD)kErrKeyDeleted);
    RegCloseKey(key);
}

TEST_F(RegistryStore, DamagedFileReadsEmptyAndIsKeptAside) {
    // Three braces are opened and one is closed, so the text cannot be parsed even though the
    // value itself is whole.
    const std::string damaged = "{\"Software\\\\A\": {\"V\": {\"sz\": \"kept\"}";   // cut short
    writeHive(damaged);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKey(kHkeyCurrentUser, "Software\\A", kKeyRead, &key), (DWORD)kErrFileNotFound);
    ASSERT_FALSE(g_reports.empty());
    EXPECT_NE(g_reports[0].find("damaged"), std::string::npos);

    // Reading left the damaged file where it was; this first change moves it aside. The second
    // change finds a good hive, which is why exactly one file is expected aside.
    key = create("Software\\B");
    EXPECT_EQ(RegSetValue(key, "V", kRegSz, "new", 4), 0u);
    RegCloseKey(key);
    std::vector<std::string> aside;
    for (const auto& e : std::filesystem::directory_iterator(folder_)) {
        // rfind with position 0 tests whether the name starts with the prefix; the rest of the
        // name is left open.
        if (e.path().filename().string().rfind("HKCU.json.damaged-", 0) == 0) aside.push_back(e.path());
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(tdtest::ReadHostFile(aside[0]), damaged);
    ASSERT_EQ(RegOpenKey(kHkeyCurrentUser, "Software\\B", kKeyRead, &key), 0u);
    EXPECT_EQ(readSz(key, "V"), "new");
    RegCloseKey(key);
}

TEST_F(RegistryStore, WrongShapesCountAsDamage) {
    // The texts are valid JSON, but each breaks a rule of the store. 4294967296 is one more than a
    // DWORD holds, "0g" is not hex, and names that differ just in case are duplicates. In the last
    // one "B" stands between "a" and "A", so comparing neighbours in file order would miss the
    // pair.
    const char* const cases[] = {
        "[]",
        R"({"K": 1})",
        R"({"K": {"V": {"dword": -1}}})",
        R"({"K": {"V": {"dword": 4294967296}}})",
        R"({"K": {"V": {"binary": "0g"}}})",
        R"({"K": {"V": {"sz": "a", "dword": 1}}})",
        R"({"K": {"V": {"sz": "a"}, "v": {"sz": "b"}}})",
        R"({"K": {}, "k": {}})",
        R"({"K": {"a": {"sz": "a"}, "B": {"sz": "b"}, "A": {"sz": "c"}}})",
    };
    for (const char* text : cases) {
        g_reports.clear();
        writeHive(text);
        HKEY key = nullptr;
        // One bad entry makes the whole hive read as empty, so even a key named in the file is not
        // found.
        EXPECT_EQ(RegOpenKey(kHkeyCurrentUser, "K", kKeyRead, &key), (DWORD)kErrFileNotFound) << text;
        EXPECT_EQ(g_reports.size(), 1u) << text;
        if (key) RegCloseKey(key);
    }
}

// A FIFO (or any other file that is not a regular one) where the hive belongs is
// never waited on: it reads as a damaged hive, empty, and the next change keeps it
// aside and writes a hive of its own.
TEST_F(RegistryStore, AFifoInPlaceOfTheHiveReadsEmptyWithoutWaiting) {
    tdtest::MakeHostDirs(folder_);
    // Nothing has this FIFO open for writing, so an ordinary blocking open for reading would hang
    // here.
    ASSERT_EQ(mkfifo(hive().c_str(), 0600), 0);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKey(kHkeyCurrentUser, "Software\\A", kKeyRead, &key), (DWORD)kErrFileNotFound);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_NE(g_reports[0].find("is not a regular file"), std::string::npos) << g_reports[0];

    key = create("Software\\A");
    EXPECT_EQ(RegSetValue(key, "V", kRegSz, "new", 4), 0u);
    RegCloseKey(key);
    struct stat st;
    ASSERT_EQ(stat(hive().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    int fifos = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder_)) fifos += e.is_fifo();
    EXPECT_EQ(fifos, 1);   // kept aside, untouched
}

// One key of 99,000 values (2.2 MB) loads in n log n: without a timer, the test's
// time bound of the test run catches a load that grows with the square of them.
TEST_F(RegistryStore, AKeyOfNinetyNineThousandValuesLoads) {
    const int count = 99000;
    std::string text = "{\"K\": {";
    char name[32];
    for (int i = 0; i < count; ++i) {
        // Padding to five digits makes the order of the names the order of the numbers, which the
        // index checks below depend on.
        snprintf(name, sizeof name, "Value%05d", i);
        text += std::string(i ? "," : "") + "\"" + name + "\": {\"sz\": \"" + std::to_string(i) + "\"}";
    }
    text += "}}";
    ASSERT_GT(text.size(), 2u << 20);
    writeHive(text);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKey(kHkeyCurrentUser, "K", kKeyRead, &key), 0u);
    // The message after << is evaluated only when the check fails, so g_reports[0] is not read
    // from an empty list.
    EXPECT_TRUE(g_reports.empty()) << g_reports[0];
    DWORD subKeys = 1, values = 0;
    EXPECT_EQ(RegQueryKeyInfo(key, &subKeys, &values), 0u);
    EXPECT_EQ(values, (DWORD)count);
    EXPECT_EQ(readSz(key, "VALUE00000"), "0");
    EXPECT_EQ(readSz(key, "value98999"), "98999");
    std::string first, last;
    EXPECT_EQ(RegEnumValue(key, 0, &first), 0u);
    EXPECT_EQ(RegEnumValue(key, count - 1, &last), 0u);
    EXPECT_EQ(first, "Value00000");
    EXPECT_EQ(last, "Value98999");
    EXPECT_EQ(RegEnumValue(key, count, &last), (DWORD)kErrNoMoreItems);
    RegCloseKey(key);

    // Changes keep the values in the order of their names, each name once.
    writeHive(R"({"K": {"b": {"sz": "1"}, "D": {"sz": "2"}}})");
    // The names go from b, D to b, C, D, then a, b, C, D. Setting "B" replaces the value of "b"
    // and keeps its old spelling, and deleting "d" leaves a, b, C. Plain byte order would put "C"
    // before "a", so the order ignores case.
    HKEY writable = create("K");
    EXPECT_EQ(RegSetValue(writable, "C", kRegSz, "3", 2), 0u);
    EXPECT_EQ(RegSetValue(writable, "a", kRegSz, "4", 2), 0u);
    EXPECT_EQ(RegSetValue(writable, "B", kRegSz, "5", 2), 0u);
    EXPECT_EQ(RegDeleteValue(writable, "d"), 0u);
    EXPECT_EQ(RegDeleteValue(writable, "d"), (DWORD)kErrFileNotFound);
    std::vector<std::string> names;
    for (DWORD i = 0; RegEnumValue(writable, i, &first) == 0; ++i) names.push_back(first);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "C"}));
    EXPECT_EQ(readSz(writable, "B"), "5");
    RegCloseKey(writable);
}

TEST_F(RegistryStore, ReadOnlyStoreRefusesChangesAndKeepsItsBytes) {
    HKEY key = create("Software\\A");
    EXPECT_EQ(RegSetValue(key, "V", kRegSz, "old", 4), 0u);
    std::string before = tdtest::ReadHostFile(hive());
    // Putting a new file in place by rename depends on the folder's permissions, not the file's,
    // so the refusal must come from the store heeding the hive's own mode.
    chmod(hive().c_str(), 0444);
    EXPECT_EQ(RegSetValue(key, "V", kRegSz, "new", 4), (DWORD)kErrAccessDenied);
    HKEY other = nullptr;
    EXPECT_EQ(RegCreateKey(kHkeyCurrentUser, "Software\\New", kKeyAllAccess, &other), (DWORD)kErrAccessDenied);
    EXPECT_EQ(readSz(key, "V"), "old");
    EXPECT_EQ(tdtest::ReadHostFile(hive()), before);
    RegCloseKey(key);
    chmod(hive().c_str(), 0644);
}

TEST_F(RegistryStore, CrashBetweenWriteAndRenameLeavesTheOldStore) {
    HKEY key = create("Software\\A");
    EXPECT_EQ(RegSetValue(key, "V", kRegSz, "old", 4), 0u);
    std::string before = tdtest::ReadHostFile(hive());
    const std::map<std::string, std::string> files = tdtest::HostTree(folder_);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child dies after the new file is written and synced, before it has a name.
        SetFaultHookForTesting([](const char* op, const std::string&) -> DWORD {
            // Exit code 7 proves the hook was reached; a child that got past the rename would end
            // with 0 below. Returning 0 lets the other operations go on.
            if (strcmp(op, "rename") == 0) _exit(7);
            return 0;
        });
        RegSetValue(key, "V", kRegSz, "new", 4);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    // The new file had no name yet: it went with the child.
    EXPECT_EQ(tdtest::HostTree(folder_), files);
    EXPECT_EQ(tdtest::ReadHostFile(hive()), before);
    EXPECT_EQ(readSz(key, "V"), "old");
    // The parent can still write, so the dead child left nothing behind that blocks the store.
    EXPECT_EQ(RegSetValue(key, "V", kRegSz, "next", 5), 0u);
    EXPECT_EQ(readSz(key, "V"), "next");
    EXPECT_EQ(tdtest::HostTree(folder_).size(), files.size());
    RegCloseKey(key);
}

TEST_F(RegistryStore, ReaderInAnotherProcessNeverSeesAHalfWrittenStore) {
    HKEY key = create("Software\\A");
    // The large value makes every rewrite of the hive long, which gives the reader more chance to
    // meet a partial file.
    std::string big(20000, 'x');
    EXPECT_EQ(RegSetValue(key, "Big", kRegSz, big.c_str(), (DWORD)big.size() + 1), 0u);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        for (int i = 0; i < 200; ++i) {
            std::string v = std::to_string(i);
            RegSetValue(key, "Counter", kRegSz, v.c_str(), (DWORD)v.size() + 1);
        }
        _exit(0);
    }
    int reads = 0;
    for (;;) {
        int status = 0;
        // Checked before the read, so the last pass reads once more after the child has ended.
        bool done = waitpid(pid, &status, WNOHANG) == pid;
        char buf[32];
        DWORD type = 0, size = sizeof buf;
        // The result is ignored because "Counter" may not exist yet; a torn file would show up as
        // a damage report, checked after the loop.
        RegQueryValue(key, "Counter", &type, buf, &size);
        ++reads;
        if (done) break;
    }
    EXPECT_GT(reads, 0);
    EXPECT_TRUE(g_reports.empty()) << g_reports[0];
    // The child's last write, i = 199, is visible through a handle the parent opened before the
    // fork.
    EXPECT_EQ(readSz(key, "Counter"), "199");
    RegCloseKey(key);
}

}  // namespace
