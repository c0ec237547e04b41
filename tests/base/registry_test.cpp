#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/memory.h"
#include "base/registry.h"
#include "tests/support/temp_dir.h"

namespace {

using np_Vantrel::CRegistry;

constexpr const char* kKey = "Software\\TollivaneDunmere\\Updater\\reserved\\";

class Registry : public ::testing::Test {
protected:
    void SetUp() override { setenv("TOLLIVANE_REGISTRY", dir_.sub("reg").c_str(), 1); }
    void TearDown() override { unsetenv("TOLLIVANE_REGISTRY"); }
    void writeHive(const std::string& text) {
        tdtest::MakeHostDirs(dir_.sub("reg"));
        tdtest::WriteHostFile(dir_.sub("reg/HKCU.json.new"), text);
        rename(dir_.sub("reg/HKCU.json.new").c_str(), dir_.sub("reg/HKCU.json").c_str());
    }
    tdtest::TempDir dir_;
};

TEST_F(Registry, WriteAndReadThroughCRegistry) {
    CRegistry reg;
    EXPECT_EQ(reg.Open(plat::kHkeyCurrentUser, kKey), 0);   // nothing there yet
    EXPECT_EQ(reg.handle(), nullptr);
    ASSERT_EQ(reg.Create(plat::kHkeyCurrentUser, kKey), 1);
    EXPECT_EQ(reg.WriteString("MODE", "staging"), 1);
    EXPECT_EQ(reg.WriteDWORD("NUM", 42), 1);
    EXPECT_EQ(reg.WriteString("LONG", "0123456789"), 1);
    reg.Close();

    ASSERT_EQ(reg.Open(plat::kHkeyCurrentUser, "software\\tollivanedunmere\\updater\\RESERVED"), 1);
    DWORD type = 0, size = 0;
    ASSERT_EQ(plat::RegQueryValue(reg.handle(), "MODE", &type, nullptr, &size), 0u);
    EXPECT_EQ(size, 8u);
    char buf[260] = "";
    EXPECT_EQ(reg.ReadString("MODE", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "staging");
    EXPECT_EQ(reg.ReadString("NUM", buf, sizeof buf), 1);   // a DWORD reads as its number
    EXPECT_STREQ(buf, "42");
    char small[4] = "abc";
    EXPECT_EQ(reg.ReadString("LONG", small, sizeof small), 0);   // does not fit
    EXPECT_EQ(reg.ReadString("MISSING", buf, sizeof buf), 0);
    DWORD n = 7;
    EXPECT_EQ(reg.ReadDWORD("NUM", &n), 1);
    EXPECT_EQ(n, 42u);
    EXPECT_EQ(reg.ReadDWORD("MODE", &n), 0);   // a text is not a DWORD
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(reg.WriteString("MODE", "x"), 0);   // opened for reading only
}

TEST_F(Registry, ValuesOfOtherTypesReadAsMissing) {
    writeHive(R"({"K": {"BIN": {"binary": "3100"}, "EMPTY": {"binary": ""},
                        "W": {"binary": "41004200ac00"}}})");
    CRegistry reg;
    ASSERT_EQ(reg.Open(plat::kHkeyCurrentUser, "K"), 1);
    char buf[32] = "untouched";
    EXPECT_EQ(reg.ReadString("BIN", buf, sizeof buf), 0);
    EXPECT_EQ(reg.ReadString("EMPTY", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "untouched");
    // The wide reader takes any value's bytes as UTF-16.
    EXPECT_EQ(reg.ReadWideString("W", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "AB\xc2\xac");
    EXPECT_EQ(reg.ReadWideString("EMPTY", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "");
}

TEST_F(Registry, EnumerationAndDeleteKeyTree) {
    CRegistry reg;
    ASSERT_EQ(reg.Create(plat::kHkeyCurrentUser, "Software\\T\\a\\x"), 1);
    reg.WriteString("v", "1");
    ASSERT_EQ(reg.Create(plat::kHkeyCurrentUser, "Software\\T\\b"), 1);
    reg.WriteString("one", "1");
    reg.WriteString("Two", "2");
    char name[260];
    EXPECT_EQ(reg.EnumValue(0, name, sizeof name), 1);
    EXPECT_STREQ(name, "one");
    EXPECT_EQ(reg.EnumValue(1, name, sizeof name), 1);
    EXPECT_STREQ(name, "Two");
    EXPECT_EQ(reg.EnumValue(2, name, sizeof name), 0);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(reg.DeleteValue("ONE"), 1);
    EXPECT_EQ(reg.DeleteValue("ONE"), 0);

    ASSERT_EQ(reg.Open(plat::kHkeyCurrentUser, "Software\\T"), 1);
    DWORD count = 0;
    EXPECT_EQ(reg.QuerySubKeyCount(&count), 1);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(reg.EnumKey(1, name, sizeof name), 1);
    EXPECT_STREQ(name, "b");
    char tiny[1];
    EXPECT_EQ(reg.EnumKey(0, tiny, sizeof tiny), 0);
    reg.Close();

    EXPECT_EQ(reg.DeleteKeyTree(plat::kHkeyCurrentUser, ""), 1010u);
    EXPECT_EQ(reg.DeleteKeyTree(plat::kHkeyCurrentUser, nullptr), 1010u);
    EXPECT_EQ(reg.DeleteKeyTree(plat::kHkeyCurrentUser, "Software\\Absent"), 2u);
    EXPECT_EQ(reg.DeleteKeyTree(plat::kHkeyCurrentUser, "Software\\T"), 0u);
    EXPECT_EQ(reg.Open(plat::kHkeyCurrentUser, "Software\\T"), 0);
    EXPECT_EQ(reg.Open(plat::kHkeyCurrentUser, "Software"), 1);
    EXPECT_EQ(reg.SaveKey("x"), 0);
}

TEST_F(Registry, RegistryKeyDefaultsAndSubKeyForms) {
    CRegistryKey key;
    char buf[16];
    // No key: the default, its length capped at n.
    EXPECT_EQ(key.queryString("V", "fallback", buf, 4), 4);
    EXPECT_STREQ(buf, "fal");
    EXPECT_EQ(key.queryString("V", nullptr, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(key.queryDWORD("V", 9), 9u);

    EXPECT_EQ(key.open(plat::kHkeyCurrentUser, "Software\\Maker"), nullptr);
    ASSERT_NE(key.create(plat::kHkeyCurrentUser, "Software\\Maker", "Sub"), nullptr);
    EXPECT_EQ(key.setString("S", "abcdef"), 1);
    EXPECT_EQ(key.queryString("S", "", buf, 4), 4);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(key.queryString("S", "", buf, sizeof buf), 6);
    EXPECT_STREQ(buf, "abcdef");
    EXPECT_EQ(key.queryDWORD("missing", 5), 5u);
    EXPECT_EQ(key.queryDWORD("S", 5), 5u);   // a text is not a DWORD

    // Through a sub-key, made when missing.
    EXPECT_EQ(key.setDWORD("Deeper", "N", 77), 1);
    EXPECT_EQ(key.queryDWORD("Deeper", "N", 0), 77u);
    BYTE bytes[3] = {1, 2, 3};
    EXPECT_EQ(key.setBinary("Deeper", "B", bytes, 3), 1);
    BYTE* data = nullptr;
    DWORD size = 0;
    ASSERT_EQ(key.queryBinary("Deeper", "B", &data, &size), 1);
    ASSERT_EQ(size, 3u);
    EXPECT_EQ(memcmp(data, bytes, 3), 0);
    MemFree(data);
    EXPECT_EQ(key.queryBinary("Deeper", "none", &data, &size), 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(key.deleteEntry("Deeper", "B"), 1);
    EXPECT_EQ(key.deleteEntry("Deeper", "N"), 1);
    EXPECT_EQ(key.deleteEntry("Deeper"), 1);
    EXPECT_EQ(key.deleteValue("S"), 1);
    key.close();
    EXPECT_NE(key.open(plat::kHkeyCurrentUser, "Software\\Maker", "Sub"), nullptr);
}

TEST_F(Registry, ProductValues) {
    writeHive("{}");
    tdtest::WriteHostFile(dir_.sub("reg/HKLM.json"), R"({"SOFTWARE\\MARBECK": {
        "COMPANY": {"sz": "Marbeck"}, "LOGO_FILE": {"sz": "\\\\logo\\a.png"}, "LOGO_X": {"dword": 12}}})");
    char company[kProductTextSize], model[kProductTextSize], file[kProductTextSize], name[kProductTextSize];
    DWORD x = 1, y = 1;
    ASSERT_TRUE(ReadProductRegistry(company, model, file, name, &x, &y));
    EXPECT_STREQ(company, "Marbeck");
    EXPECT_STREQ(model, "");
    EXPECT_STREQ(file, "\\logo\\a.png");
    EXPECT_EQ(x, 12u);
    EXPECT_EQ(y, 0u);
    EXPECT_EQ(IsRunningUnderWow64(), 0);
}

}  // namespace
