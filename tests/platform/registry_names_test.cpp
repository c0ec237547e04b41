// Key and value names of the registry store: every letter matches without regard to
// case, from A to Z, whether the names come through the calls or from a file written
// by hand; and a key is found by its whole name, never by the start of a sibling's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/errors.h"
#include "platform/registry.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace plat;

class RegistryNames : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = dir_.sub("reg");
        setenv("TOLLIVANE_REGISTRY", folder_.c_str(), 1);
    }
    void TearDown() override { unsetenv("TOLLIVANE_REGISTRY"); }
    void writeHive(const std::string& text) {
        tdtest::MakeHostDirs(folder_);
        tdtest::WriteHostFile(folder_ + "/HKCU.json.new", text);
        rename((folder_ + "/HKCU.json.new").c_str(), (folder_ + "/HKCU.json").c_str());
    }
    // The text value `name` of root\path, or "<none>".
    std::string readSz(const std::string& path, const std::string& name) {
        HKEY key = nullptr;
        if (RegOpenKey(kHkeyCurrentUser, path.c_str(), kKeyRead, &key) != 0) return "<no key>";
        char buf[128];
        DWORD type = 0, size = sizeof buf;
        const DWORD e = RegQueryValue(key, name.c_str(), &type, buf, &size);
        RegCloseKey(key);
        return e == 0 && type == kRegSz ? std::string(buf) : std::string("<none>");
    }
    bool exists(const std::string& path) {
        HKEY key = nullptr;
        const DWORD e = RegOpenKey(kHkeyCurrentUser, path.c_str(), kKeyRead, &key);
        if (e == 0) RegCloseKey(key);
        return e == 0;
    }

    tdtest::TempDir dir_;
    std::string folder_;
};

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Names holding every letter, 'A' and 'Z' at the ends of the alphabet among them.
const char kAlphabet[] = "AbCdEfGhIjKlMnOpQrStUvWxYz";

}  // namespace

TEST_F(RegistryNames, EveryLetterMatchesWithoutRegardToCase) {
    const std::string path = std::string("Software\\Zeta\\") + kAlphabet + "\\Zz";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKey(kHkeyCurrentUser, path.c_str(), kKeyAllAccess, &key), 0u);
    ASSERT_EQ(RegSetValue(key, "ZoneName", kRegSz, "zulu", 5), 0u);
    ASSERT_EQ(RegSetValue(key, kAlphabet, kRegSz, "all", 4), 0u);
    RegCloseKey(key);

    for (const std::string& p : {Upper(path), Lower(path), std::string("SOFTWARE\\zETA\\") + Lower(kAlphabet) + "\\zZ"}) {
        SCOPED_TRACE(p);
        EXPECT_TRUE(exists(p));
        EXPECT_EQ(readSz(p, "ZONENAME"), "zulu");
        EXPECT_EQ(readSz(p, "zonename"), "zulu");
        EXPECT_EQ(readSz(p, Upper(kAlphabet)), "all");
        EXPECT_EQ(readSz(p, Lower(kAlphabet)), "all");
    }
    // One key and one value however they are spelled: writing again replaces.
    ASSERT_EQ(RegCreateKey(kHkeyCurrentUser, Upper(path).c_str(), kKeyAllAccess, &key), 0u);
    ASSERT_EQ(RegSetValue(key, "ZONENAME", kRegSz, "yankee", 7), 0u);
    DWORD subKeys = 9, values = 9;
    ASSERT_EQ(RegQueryKeyInfo(key, &subKeys, &values), 0u);
    EXPECT_EQ(values, 2u);
    RegCloseKey(key);
    EXPECT_EQ(readSz(path, "ZoneName"), "yankee");
    HKEY parent = nullptr;
    ASSERT_EQ(RegOpenKey(kHkeyCurrentUser, "SOFTWARE\\ZETA", kKeyRead, &parent), 0u);
    ASSERT_EQ(RegQueryKeyInfo(parent, &subKeys, &values), 0u);
    EXPECT_EQ(subKeys, 1u);
    RegCloseKey(parent);
    ASSERT_EQ(RegOpenKey(kHkeyCurrentUser, Lower(path).c_str(), kKeyAllAccess, &key), 0u);
    EXPECT_EQ(RegDeleteValue(key, "zOnEnAmE"), 0u);
    RegCloseKey(key);
    EXPECT_EQ(readSz(path, "ZoneName"), "<none>");
}

TEST_F(RegistryNames, AFileWrittenByHandInOneCaseIsReadInAnother) {
    writeHive(R"({"software\\zeta\\abcdefghijklmnopqrstuvwxyz": {"zone": {"sz": "lower"}},
                  "SOFTWARE\\ZULU": {"ZONE": {"sz": "upper"}}})");
    EXPECT_EQ(readSz(std::string("Software\\Zeta\\") + Upper("abcdefghijklmnopqrstuvwxyz"), "ZONE"), "lower");
    EXPECT_EQ(readSz("software\\zulu", "zone"), "upper");
    EXPECT_EQ(readSz("Software\\Zulu", "Zone"), "upper");
}

// A key exists by its whole name: "...\Td" is not there when only "...\Tdx" (or a key
// below it) is, whatever the case of either.
TEST_F(RegistryNames, AKeyIsNotTheStartOfItsSibling) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKey(kHkeyCurrentUser, "Software\\Vantrel\\Tdx\\Below", kKeyAllAccess, &key), 0u);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKey(kHkeyCurrentUser, "Software\\Vantrel\\Tdy", kKeyAllAccess, &key), 0u);
    ASSERT_EQ(RegSetValue(key, "V", kRegSz, "y", 2), 0u);
    RegCloseKey(key);

    for (const char* p : {"Software\\Vantrel\\Td", "Software\\Vantrel\\TD", "software\\vantrel\\td",
                          "Software\\Vantrel\\T", "Software\\Vantrel\\Tdx\\Bel", "Software\\Vant"}) {
        SCOPED_TRACE(p);
        EXPECT_FALSE(exists(p));
        key = nullptr;
        EXPECT_EQ(RegOpenKey(kHkeyCurrentUser, p, kKeyRead, &key), (DWORD)kErrFileNotFound);
        EXPECT_EQ(key, nullptr);
        EXPECT_EQ(RegDeleteKey(kHkeyCurrentUser, p), (DWORD)kErrFileNotFound);
    }
    EXPECT_TRUE(exists("Software\\Vantrel\\Tdx"));
    EXPECT_TRUE(exists("SOFTWARE\\VANTREL\\TDX\\BELOW"));
    EXPECT_TRUE(exists("Software\\Vantrel"));

    // Made now, the short key is a key of its own beside the others.
    ASSERT_EQ(RegCreateKey(kHkeyCurrentUser, "Software\\Vantrel\\Td", kKeyAllAccess, &key), 0u);
    DWORD subKeys = 9, values = 9;
    ASSERT_EQ(RegQueryKeyInfo(key, &subKeys, &values), 0u);
    EXPECT_EQ(subKeys, 0u);
    EXPECT_EQ(values, 0u);
    std::string name;
    EXPECT_EQ(RegEnumKey(key, 0, &name), (DWORD)kErrNoMoreItems);
    RegCloseKey(key);
    EXPECT_EQ(readSz("Software\\Vantrel\\Td", "V"), "<none>");
    EXPECT_EQ(RegDeleteKey(kHkeyCurrentUser, "Software\\Vantrel\\Td"), 0u);
    EXPECT_TRUE(exists("Software\\Vantrel\\Tdx\\Below"));
    EXPECT_EQ(readSz("Software\\Vantrel\\Tdy", "V"), "y");
}
