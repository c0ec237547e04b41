/*
 * Exercises the registry wrappers against a store kept as JSON files in a temporary folder, one
 * file per hive. The fixture points TOLLIVANE_REGISTRY at that folder before each test, so each
 * starts with no keys, and a test fills the store through the wrappers or by writing a hive file
 * itself. CRegistry returns 1 or 0 and holds one key at a time, while CRegistryKey answers with
 * defaults and can reach through a sub-key. The derived fixture adds a mapped drive E: on which
 * whole keys are saved, restored and loaded.
 */
#include <gtest/gtest.h>

#include <json/json.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/memory.h"
#include "base/registry.h"
#include "platform/errors.h"
#include "tests/support/temp_dir.h"

namespace {

using np_Vantrel::CRegistry;

// Ends in a separator, while a test below opens the same key without one and in other case: both
// forms must name one key.
constexpr const char* kKey = "Software\\TollivaneDunmere\\Updater\\reserved\\";

class Registry : public ::testing::Test {
protected:
    void SetUp() override { setenv("TOLLIVANE_REGISTRY", dir_.sub("reg").c_str(), 1); }
    void TearDown() override { unsetenv("TOLLIVANE_REGISTRY"); }
    void writeHive(const std::string& text) {
        // No wrapper may have run yet, so the folder is made here first.
        tdtest::MakeHostDirs(dir_.sub("reg"));
        tdtest::WriteHostFile(dir_.sub("reg/HKCU.json.new"), text);
        // The text is written under another name and renamed into place, so the store finds either
        // the old hive or the whole new one, never a part.
        rename(dir_.sub("reg/HKCU.json.new").c_str(), dir_.sub("reg/HKCU.json").c_str());
    }
    tdtest::TempDir dir_;
};

TEST_F(Registry, WriteAndReadThroughCRegistry) {
    CRegistry reg;
    EXPECT_EQ(reg.Open(plat::kHkeyCurrentUser, kKey), 0);   // nothing there yet
    EXPECT_EQ(reg.handle(), nullptr);
    // Create makes the missing keys on the path and opens the last one for writing; Open does
    // neither.
    ASSERT_EQ(reg.Create(plat::kHkeyCurrentUser, kKey), 1);
    EXPECT_EQ(reg.WriteString("MODE", "staging"), 1);
    EXPECT_EQ(reg.WriteDWORD("NUM", 42), 1);
    EXPECT_EQ(reg.WriteString("LONG", "0123456789"), 1);
    reg.Close();

    ASSERT_EQ(reg.Open(plat::kHkeyCurrentUser, "software\\tollivanedunmere\\updater\\RESERVED"), 1);
    DWORD type = 0, size = 0;
    // Without a data buffer the query only reports type and size. The size counts the terminator:
    // seven letters of "staging" and one more make 8.
    ASSERT_EQ(plat::RegQueryValue(reg.handle(), "MODE", &type, nullptr, &size), 0u);
    EXPECT_EQ(size, 8u);
    char buf[260] = "";
    EXPECT_EQ(reg.ReadString("MODE", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "staging");
    EXPECT_EQ(reg.ReadString("NUM", buf, sizeof buf), 1);   // a DWORD reads as its number
    EXPECT_STREQ(buf, "42");
    char small[4] = "abc";
    // Ten digits and a terminator need 11 bytes and the buffer has 4, so the read fails rather
    // than cutting the text.
    EXPECT_EQ(reg.ReadString("LONG", small, sizeof small), 0);   // does not fit
    EXPECT_EQ(reg.ReadString("MISSING", buf, sizeof buf), 0);
    DWORD n = 7;
    EXPECT_EQ(reg.ReadDWORD("NUM", &n), 1);
    EXPECT_EQ(n, 42u);
    EXPECT_EQ(reg.ReadDWORD("MODE", &n), 0);   // a text is not a DWORD
    // A failed ReadDWORD sets the result to 0, so the 42 read before does not linger.
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(reg.WriteString("MODE", "x"), 0);   // opened for reading only
}

TEST_F(Registry, ValuesOfOtherTypesReadAsMissing) {
    // The hive maps each key path to its values, and each value to its type and data; binary data
    // is written as hex digits.
    writeHive(R"({"K": {"BIN": {"binary": "3100"}, "EMPTY": {"binary": ""},
                        "W": {"binary": "41004200ac00"}}})");
    CRegistry reg;
    ASSERT_EQ(reg.Open(plat::kHkeyCurrentUser, "K"), 1);
    char buf[32] = "untouched";
    // The bytes 31 00 would make the text "1", but the type decides: a binary value is not read as
    // a string.
    EXPECT_EQ(reg.ReadString("BIN", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "untouched");
    // A value of no bytes reads, whatever its type, and leaves the buffer as it was.
    EXPECT_EQ(reg.ReadString("EMPTY", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "untouched");
    // The wide reader takes any value's bytes as UTF-16.
    EXPECT_EQ(reg.ReadWideString("W", buf, sizeof buf), 1);
    // The bytes pair up low byte first: 41 00 is A, 42 00 is B and ac 00 is U+00AC, which takes
    // the two bytes C2 AC in UTF-8. The value has no terminator of its own.
    EXPECT_STREQ(buf, "AB\xc2\xac");
    EXPECT_EQ(reg.ReadWideString("EMPTY", buf, sizeof buf), 1);
    // Unlike ReadString, the wide reader empties the buffer for a value of no bytes.
    EXPECT_STREQ(buf, "");
}

TEST_F(Registry, EnumerationAndDeleteKeyTree) {
    CRegistry reg;
    // Makes T and a on the way to x. The next Create moves the same object on to another key
    // without a Close between.
    ASSERT_EQ(reg.Create(plat::kHkeyCurrentUser, "Software\\T\\a\\x"), 1);
    reg.WriteString("v", "1");
    ASSERT_EQ(reg.Create(plat::kHkeyCurrentUser, "Software\\T\\b"), 1);
    reg.WriteString("one", "1");
    reg.WriteString("Two", "2");
    char name[260];
    // Values are listed without regard to case; by byte value "Two" would come before "one".
    EXPECT_EQ(reg.EnumValue(0, name, sizeof name), 1);
    EXPECT_STREQ(name, "one");
    EXPECT_EQ(reg.EnumValue(1, name, sizeof name), 1);
    EXPECT_STREQ(name, "Two");
    EXPECT_EQ(reg.EnumValue(2, name, sizeof name), 0);
    // Past the last value the name is emptied too, so a caller does not see the previous one
    // again.
    EXPECT_STREQ(name, "");
    EXPECT_EQ(reg.DeleteValue("ONE"), 1);
    EXPECT_EQ(reg.DeleteValue("ONE"), 0);

    ASSERT_EQ(reg.Open(plat::kHkeyCurrentUser, "Software\\T"), 1);
    DWORD count = 0;
    EXPECT_EQ(reg.QuerySubKeyCount(&count), 1);
    // Only direct sub-keys count: a and b, not the x below a.
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(reg.EnumKey(1, name, sizeof name), 1);
    EXPECT_STREQ(name, "b");
    char tiny[1];
    // Even the one-letter name "a" needs two bytes with its terminator.
    EXPECT_EQ(reg.EnumKey(0, tiny, sizeof tiny), 0);
    reg.Close();

    // An empty or null sub-key would mean the hive's root, so it is refused with 1010, the Win32
    // bad key error. A key that does not exist gives 2, not found.
    EXPECT_EQ(reg.DeleteKeyTree(plat::kHkeyCurrentUser, ""), 1010u);
    EXPECT_EQ(reg.DeleteKeyTree(plat::kHkeyCurrentUser, nullptr), 1010u);
    EXPECT_EQ(reg.DeleteKeyTree(plat::kHkeyCurrentUser, "Software\\Absent"), 2u);
    EXPECT_EQ(reg.DeleteKeyTree(plat::kHkeyCurrentUser, "Software\\T"), 0u);
    EXPECT_EQ(reg.Open(plat::kHkeyCurrentUser, "Software\\T"), 0);
    // Only T and what was below it went; its parent stays.
    EXPECT_EQ(reg.Open(plat::kHkeyCurrentUser, "Software"), 1);
    EXPECT_EQ(reg.SaveKey("Q:\\no volume\\x"), 0);   // a drive the volume table lacks
}

// A sub-key of separators alone names the root itself: nothing goes, the updater's
// settings least of all.
TEST_F(Registry, DeleteKeyTreeOfTheRootItselfIsRefused) {
    CRegistry reg;
    ASSERT_EQ(reg.Create(plat::kHkeyCurrentUser, kKey), 1);
    ASSERT_EQ(reg.WriteString("DOWNLOAD_PATH", "D:\\Down"), 1);
    reg.Close();
    for (const char* subKey : {"\\", "\\\\", "\\\\\\"}) {
        SCOPED_TRACE(subKey);
        EXPECT_EQ(reg.DeleteKeyTree(plat::kHkeyCurrentUser, subKey), (DWORD)plat::kErrBadKey);
        // Reads the value back after each refusal, since the returned code alone would not prove
        // that the tree survived.
        ASSERT_EQ(reg.Open(plat::kHkeyCurrentUser, kKey), 1);
        char text[32] = {};
        EXPECT_EQ(reg.ReadString("DOWNLOAD_PATH", text, sizeof text), 1);
        EXPECT_STREQ(text, "D:\\Down");
        reg.Close();
    }
    // Separators around a name still name that key.
    EXPECT_EQ(reg.DeleteKeyTree(plat::kHkeyCurrentUser, "\\Software\\TollivaneDunmere\\"), 0u);
    // Deleting TollivaneDunmere took Updater and reserved below it along.
    EXPECT_EQ(reg.Open(plat::kHkeyCurrentUser, kKey), 0);
}

TEST_F(Registry, RegistryKeyDefaultsAndSubKeyForms) {
    CRegistryKey key;
    char buf[16];
    // No key: the default, its length capped at n.
    EXPECT_EQ(key.queryString("V", "fallback", buf, 4), 4);
    // Size 4 leaves room for three letters and the terminator. The returned 4 is the full length,
    // 8, capped at the buffer size, so a result equal to n means the text may have been cut.
    EXPECT_STREQ(buf, "fal");
    // A null default counts as an empty text of length 0.
    EXPECT_EQ(key.queryString("V", nullptr, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(key.queryDWORD("V", 9), 9u);

    EXPECT_EQ(key.open(plat::kHkeyCurrentUser, "Software\\Maker"), nullptr);
    ASSERT_NE(key.create(plat::kHkeyCurrentUser, "Software\\Maker", "Sub"), nullptr);
    EXPECT_EQ(key.setString("S", "abcdef"), 1);
    // A stored text follows the same rule as the default: length 6 is capped at 4 and "abc" is
    // kept.
    EXPECT_EQ(key.queryString("S", "", buf, 4), 4);
    EXPECT_STREQ(buf, "abc");
    // With room enough the result is the length without the terminator.
    EXPECT_EQ(key.queryString("S", "", buf, sizeof buf), 6);
    EXPECT_STREQ(buf, "abcdef");
    EXPECT_EQ(key.queryDWORD("missing", 5), 5u);
    EXPECT_EQ(key.queryDWORD("S", 5), 5u);   // a text is not a DWORD

    // Through a sub-key, made when missing.
    EXPECT_EQ(key.setDWORD("Deeper", "N", 77), 1);
    // With three arguments the first names a sub-key of the open key, and the value is looked up
    // there.
    EXPECT_EQ(key.queryDWORD("Deeper", "N", 0), 77u);
    BYTE bytes[3] = {1, 2, 3};
    EXPECT_EQ(key.setBinary("Deeper", "B", bytes, 3), 1);
    BYTE* data = nullptr;
    DWORD size = 0;
    // On success the data is a block the caller owns and releases with MemFree.
    ASSERT_EQ(key.queryBinary("Deeper", "B", &data, &size), 1);
    ASSERT_EQ(size, 3u);
    EXPECT_EQ(memcmp(data, bytes, 3), 0);
    MemFree(data);
    EXPECT_EQ(key.queryBinary("Deeper", "none", &data, &size), 0);
    // A failed query sets the pointer to null, so the block freed above is not left in it.
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(key.deleteEntry("Deeper", "B"), 1);
    EXPECT_EQ(key.deleteEntry("Deeper", "N"), 1);
    // With no value name the sub-key itself is deleted; its two values are already gone.
    EXPECT_EQ(key.deleteEntry("Deeper"), 1);
    EXPECT_EQ(key.deleteValue("S"), 1);
    key.close();
    EXPECT_NE(key.open(plat::kHkeyCurrentUser, "Software\\Maker", "Sub"), nullptr);
}

TEST_F(Registry, ProductValues) {
    // Also makes the folder in which the machine hive is written next.
    writeHive("{}");
    tdtest::WriteHostFile(dir_.sub("reg/HKLM.json"), R"({"SOFTWARE\\MARBECK": {
        "COMPANY": {"sz": "Marbeck"}, "LOGO_FILE": {"sz": "\\\\logo\\a.png"}, "LOGO_X": {"dword": 12}}})");
    char company[kProductTextSize], model[kProductTextSize], file[kProductTextSize], name[kProductTextSize];
    // Start at 1 so that the 0 expected for the missing LOGO_Y has to come from the call.
    DWORD x = 1, y = 1;
    ASSERT_TRUE(ReadProductRegistry(company, model, file, name, &x, &y));
    EXPECT_STREQ(company, "Marbeck");
    EXPECT_STREQ(model, "");
    // After JSON unescaping the value starts with two backslashes; the call returns it with one.
    EXPECT_STREQ(file, "\\logo\\a.png");
    EXPECT_EQ(x, 12u);
    EXPECT_EQ(y, 0u);
    EXPECT_EQ(IsRunningUnderWow64(), 0);
}

}  // namespace

// A key saved to a file of its own and restored over itself or loaded as a new key,
// with its values and everything below it; the rest of the hive is left alone.
class RegistryKeyFile : public Registry {
protected:
    void SetUp() override {
        // Must run first: it selects the temporary store that the keys below are created in.
        Registry::SetUp();
        tdtest::MakeHostDirs(dir_.sub("files"));
        // Maps drive E: to a host folder, so E:\t.key in a test is files/t.key on disk.
        volumes_.set("E: type=fixed root=" + dir_.sub("files") + "\n");
        CRegistry reg;
        ASSERT_EQ(reg.Create(plat::kHkeyCurrentUser, "Software\\T"), 1);
        ASSERT_EQ(reg.WriteString("MODE", "staging"), 1);
        ASSERT_EQ(reg.WriteDWORD("NUM", 42), 1);
        // A leading zero and a byte above 0x7F would be lost or changed if the data passed through
        // as text.
        const BYTE bytes[3] = {0, 0xFF, 7};
        ASSERT_EQ(plat::RegSetValue(reg.handle(), "BIN", plat::kRegBinary, bytes, 3), 0u);
        ASSERT_EQ(reg.Create(plat::kHkeyCurrentUser, "Software\\T\\Sub\\Deep"), 1);
        ASSERT_EQ(reg.WriteString("LEAF", "한글"), 1);
        ASSERT_EQ(reg.Create(plat::kHkeyCurrentUser, "Software\\Other"), 1);
        ASSERT_EQ(reg.WriteString("KEEP", "1"), 1);
    }
    // What a key holds: its values ("name=text") and the paths of its sub-keys.
    std::vector<std::string> Contents(const char* path) {
        std::vector<std::string> out;
        CRegistry reg;
        // A key that cannot be opened gives an empty list, the same as a key with nothing in it.
        if (!reg.Open(plat::kHkeyCurrentUser, path)) return out;
        char name[260];
        for (DWORD i = 0; reg.EnumValue(i, name, sizeof name); ++i) {
            char text[64] = "";
            // Set again for each value, because the query takes the buffer's room from size and
            // overwrites it with the value's length.
            DWORD type = 0, size = sizeof text;
            plat::RegQueryValue(reg.handle(), name, &type, text, &size);
            std::string value = type == plat::kRegBinary ? std::to_string(size) + " bytes" : text;
            // Reads only the lowest byte of the number, enough for the 42 stored here but only for
            // values up to 127.
            if (type == plat::kRegDword) value = std::to_string(text[0]);
            out.push_back(std::string(name) + "=" + value);
        }
        // The names are collected and the key closed before the recursion opens each sub-key with
        // an object of its own.
        std::vector<std::string> subs;
        for (DWORD i = 0; reg.EnumKey(i, name, sizeof name); ++i) subs.push_back(name);
        reg.Close();
        // Lines from below get the sub-key's name in front: Deep yields "LEAF=...", Sub turns it
        // into "Deep\LEAF=..." and T into "Sub\Deep\LEAF=...".
        for (const std::string& sub : subs) {
            out.push_back("[" + sub + "]");
            for (const std::string& line : Contents((std::string(path) + "\\" + sub).c_str()))
                out.push_back(sub + "\\" + line);
        }
        return out;
    }
    tdtest::VolumeTable volumes_;
};

TEST_F(RegistryKeyFile, ASavedKeyRestoresOverItselfAndLoadsAsANewKey) {
    const std::vector<std::string> saved = Contents("Software\\T");
    ASSERT_EQ(saved, (std::vector<std::string>{"BIN=3 bytes", "MODE=staging", "NUM=42", "[Sub]", "Sub\\[Deep]",
                                               "Sub\\Deep\\LEAF=한글"}));
    CRegistry reg;
    // Opening for reading is enough to save a key; restoring over it needs the writable handle
    // from Create.
    ASSERT_EQ(reg.Open(plat::kHkeyCurrentUser, "Software\\T"), 1);
    EXPECT_EQ(reg.SaveKey("E:\\t.key"), 1);
    reg.Close();
    // The file holds the key in the store's own form, its paths below the key.
    const std::string text = tdtest::ReadHostFile(dir_.sub("files/t.key"));
    Json::Value file;
    ASSERT_TRUE(Json::Reader().parse(text, file)) << text;
    // The empty name stands for the saved key itself. Sub is listed although it has no values, so
    // empty keys survive the round trip.
    EXPECT_EQ(file.getMemberNames(), (std::vector<std::string>{"", "Sub", "Sub\\Deep"})) << text;
    EXPECT_EQ(file[""]["BIN"]["binary"].asString(), "00ff07");
    EXPECT_EQ(file[""]["NUM"]["dword"].asUInt(), 42u);
    EXPECT_EQ(file["Sub\\Deep"]["LEAF"]["sz"].asString(), "한글");

    // Changed afterwards, the key comes back as saved; the rest stays as it is now.
    ASSERT_EQ(reg.Create(plat::kHkeyCurrentUser, "Software\\T"), 1);
    EXPECT_EQ(reg.WriteString("MODE", "live"), 1);
    EXPECT_EQ(reg.WriteString("ADDED", "x"), 1);
    ASSERT_EQ(reg.Create(plat::kHkeyCurrentUser, "Software\\T\\New"), 1);
    ASSERT_EQ(reg.Create(plat::kHkeyCurrentUser, "Software\\Other"), 1);
    EXPECT_EQ(reg.WriteString("LATER", "2"), 1);
    ASSERT_EQ(reg.Create(plat::kHkeyCurrentUser, "Software\\T"), 1);
    EXPECT_EQ(reg.RestoreKey("E:\\t.key", 8), 1);
    reg.Close();
    // A restore replaces rather than merges: MODE is "staging" again, and ADDED and the key New
    // are gone.
    EXPECT_EQ(Contents("Software\\T"), saved);
    // LATER was written after the save and is still there, so only the restored key was replaced.
    EXPECT_EQ(Contents("Software\\Other"), (std::vector<std::string>{"KEEP=1", "LATER=2"}));

    // Loaded as a key of its own; the saved one is not touched by what the new one does.
    EXPECT_EQ(reg.LoadKey(plat::kHkeyCurrentUser, "Loaded\\Copy", "E:\\t.key"), 1);
    EXPECT_EQ(Contents("Loaded\\Copy"), saved);
    ASSERT_EQ(reg.Create(plat::kHkeyCurrentUser, "Loaded\\Copy"), 1);
    EXPECT_EQ(reg.WriteString("MODE", "copy"), 1);
    reg.Close();
    EXPECT_EQ(Contents("Software\\T"), saved);
    // Writing to the loaded copy does not write back to the file it came from.
    EXPECT_EQ(tdtest::ReadHostFile(dir_.sub("files/t.key")), text);
}

TEST_F(RegistryKeyFile, FailuresSayWhyAndChangeNothing) {
    CRegistry reg;
    const std::vector<std::string> before = Contents("Software\\T");
    EXPECT_EQ(reg.SaveKey("E:\\t.key"), 0) << "no key open";
    EXPECT_EQ(reg.RestoreKey("E:\\t.key", 0), 0);

    ASSERT_EQ(reg.Open(plat::kHkeyCurrentUser, "Software\\T"), 1);
    ASSERT_EQ(reg.SaveKey("E:\\t.key"), 1);
    const std::string text = tdtest::ReadHostFile(dir_.sub("files/t.key"));
    EXPECT_EQ(reg.SaveKey("E:\\t.key"), 0) << "never over a file";
    // 183 is the Win32 code for something that already exists; the file's text is compared next to
    // show it was not rewritten.
    EXPECT_EQ(plat::GetLastError(), 183u);
    EXPECT_EQ(tdtest::ReadHostFile(dir_.sub("files/t.key")), text);
    EXPECT_EQ(reg.SaveKey("E:\\missing\\t.key"), 0) << "no folder to hold it";
    EXPECT_EQ(plat::GetLastError(), 3u);
    EXPECT_EQ(reg.RestoreKey("E:\\t.key", 0), 0) << "opened for reading only";
    EXPECT_EQ(plat::GetLastError(), 5u);
    reg.Close();

    ASSERT_EQ(reg.Create(plat::kHkeyCurrentUser, "Software\\T"), 1);
    // Valid JSON but not a valid key: a value of type sz must hold a text, not a number.
    tdtest::WriteHostFile(dir_.sub("files/bad.key"), "{\"\": {\"V\": {\"sz\": 1}}}");
    tdtest::WriteHostFile(dir_.sub("files/text.key"), "not a key");
    // The link leads to a good key file and is still refused, with an error of its own.
    ASSERT_EQ(symlink(dir_.sub("files/t.key").c_str(), dir_.sub("files/link.key").c_str()), 0);
    const struct {
        const char* file;
        DWORD error;
    } cases[] = {
        {"E:\\none.key", 2}, {"E:\\bad.key", 1009}, {"E:\\text.key", 1009}, {"E:\\link.key", 1920}, {"E:\\", 1009},
    };
    // Restore and load must refuse each file with the same error, restore over an existing key and
    // load as a new one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(reg.RestoreKey(c.file, 0), 0);
        EXPECT_EQ(plat::GetLastError(), c.error);
        EXPECT_EQ(reg.LoadKey(plat::kHkeyCurrentUser, "Loaded", c.file), 0);
        EXPECT_EQ(plat::GetLastError(), c.error);
    }
    EXPECT_EQ(Contents("Software\\T"), before);
    // A failed load does not leave an empty key behind.
    EXPECT_EQ(reg.Open(plat::kHkeyCurrentUser, "Loaded"), 0);

    // A key is loaded only as a new key, named from a hive's root.
    EXPECT_EQ(reg.LoadKey(plat::kHkeyCurrentUser, "Software\\Other", "E:\\t.key"), 0);
    EXPECT_EQ(plat::GetLastError(), 183u);
    EXPECT_EQ(Contents("Software\\Other"), std::vector<std::string>{"KEEP=1"});
    EXPECT_EQ(reg.LoadKey(plat::kHkeyCurrentUser, "", "E:\\t.key"), 0);
    EXPECT_EQ(plat::GetLastError(), 87u);
    // Software is an ordinary key and not a hive's root, so its handle is refused as the place to
    // load under, even though it is open for writing.
    ASSERT_EQ(reg.Create(plat::kHkeyCurrentUser, "Software"), 1);
    EXPECT_EQ(reg.LoadKey(reg.handle(), "New", "E:\\t.key"), 0);
    EXPECT_EQ(plat::GetLastError(), 87u);
    // No temporary file of a save is left behind.
    for (const auto& entry : tdtest::HostTree(dir_.sub("files")))
        EXPECT_TRUE(entry.first == "t.key" || entry.first == "bad.key" || entry.first == "text.key" ||
                    entry.first == "link.key")
            << entry.first;
}
