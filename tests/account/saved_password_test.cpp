// The sign-in password kept between runs, against a keyring of the test's own
// (run-with-keyring): the sign-in screen keeps, replaces and drops it; the settings
// load finds it again; an older file's password moves into the keyring; no file ever
// holds it.
#include <gtest/gtest.h>

#include "app/state/saved_password.h"
#include "platform/secret_store.h"
#include "tests/account/saved_password_fixture.h"

namespace {

std::string Kept(const char* account) {
    char out[128] = "";
    return plat::ReadAccountPassword(account, out, sizeof out) == plat::kSecretOk ? out : "<none>";
}

}  // namespace

TEST_F(SavedPasswordTest, TheSignInKeepsReplacesAndDropsThePasswordAndTheFileNeverHoldsIt) {
    SignIn("hong01", "Secret-Pw-1", true, true);
    EXPECT_EQ(Kept("hong01"), "Secret-Pw-1");
    EXPECT_STREQ(GetAppData()->m_password, "Secret-Pw-1");
    std::string file = SettingsBytes();
    ASSERT_EQ(file.size(), 12821u);
    EXPECT_NE(file.find("hong01"), std::string::npos) << "the id is kept in the file";
    EXPECT_EQ(file.find("Secret-Pw-1"), std::string::npos);
    EXPECT_TRUE(SlotsEmpty(file));
    EXPECT_EQ(LinesWith("[password]"), 0);

    // The next start finds it, and the screen shows it.
    EXPECT_EQ(Restart(), 1);
    EXPECT_STREQ(GetAppData()->m_password, "Secret-Pw-1");
    ShowLoginScreen();
    ASSERT_NE(GetLoginScreen(), nullptr);
    EXPECT_TRUE(GetLoginScreen()->IsOptionChecked(kLoginSavePassword));
    EXPECT_EQ(edits.Find(kLoginPasswordEdit)->Text(), "Secret-Pw-1");
    Drop(GetLoginScreen());

    // Another password replaces it.
    SignIn("hong01", "Other-Pw-2", true, true);
    EXPECT_EQ(Kept("hong01"), "Other-Pw-2");
    EXPECT_EQ(Restart(), 1);
    EXPECT_STREQ(GetAppData()->m_password, "Other-Pw-2");
    file = SettingsBytes();
    EXPECT_EQ(file.find("Other-Pw-2"), std::string::npos);
    EXPECT_EQ(file.find("Secret-Pw-1"), std::string::npos);

    // Not to be kept any more: it leaves the keyring, and the next start has none.
    SignIn("hong01", "Other-Pw-2", true, false);
    EXPECT_EQ(Kept("hong01"), "<none>");
    EXPECT_EQ(Restart(), 1);
    EXPECT_STREQ(GetAppData()->m_password, "");

    // Kept again, then the id is not to be kept: the password goes with it.
    SignIn("hong01", "Third-Pw-3", true, true);
    EXPECT_EQ(Kept("hong01"), "Third-Pw-3");
    SignIn("hong01", "Third-Pw-3", false, false);
    EXPECT_EQ(Kept("hong01"), "<none>");
    EXPECT_EQ(Restart(), 1);
    EXPECT_STREQ(GetAppData()->m_setting.userName, "");
    EXPECT_STREQ(GetAppData()->m_password, "");
    EXPECT_EQ(LinesWith("[password]"), 0);
    for (const std::string& line : DebugLines()) {
        EXPECT_EQ(line.find("Secret-Pw-1"), std::string::npos) << line;
        EXPECT_EQ(line.find("Other-Pw-2"), std::string::npos) << line;
        EXPECT_EQ(line.find("Third-Pw-3"), std::string::npos) << line;
    }
}

TEST_F(SavedPasswordTest, AnOlderFilesPasswordMovesIntoTheKeyringAndLeavesTheFile) {
    WriteOlderSettings("kim7", "Old-Plain-Pw", "Second-Slot-Pw");
    EXPECT_EQ(Restart(), 1);
    CAppData* app = GetAppData();
    EXPECT_STREQ(app->m_password, "Old-Plain-Pw");
    EXPECT_STREQ(app->m_setting.userName, "kim7");
    EXPECT_STREQ(app->m_setting.downloadFolder, "C:\\older\\Download");
    EXPECT_EQ(Kept("kim7"), "Old-Plain-Pw");
    const std::string file = SettingsBytes();
    EXPECT_EQ(file.find("Old-Plain-Pw"), std::string::npos);
    EXPECT_EQ(file.find("Second-Slot-Pw"), std::string::npos) << "the block was written again with both slots empty";
    EXPECT_TRUE(SlotsEmpty(file));
    EXPECT_NE(file.find("C:\\older\\Download"), std::string::npos) << "the rest of the block stays";

    // The next start reads it from the keyring.
    EXPECT_EQ(Restart(), 1);
    EXPECT_STREQ(app->m_password, "Old-Plain-Pw");
}

TEST_F(SavedPasswordTest, TheSecondSlotIsNeverRead) {
    WriteOlderSettings("lee3", "", "Second-Slot-Pw");
    EXPECT_EQ(Restart(), 1);
    EXPECT_STREQ(GetAppData()->m_password, "");
    EXPECT_EQ(Kept("lee3"), "<none>");

    // With a password kept, that one is used.
    ASSERT_EQ(KeepSignInPassword("lee3", "Kept-Pw"), 1);
    EXPECT_EQ(Restart(), 1);
    EXPECT_STREQ(GetAppData()->m_password, "Kept-Pw");
    ASSERT_EQ(ForgetSignInPassword("lee3"), 1);
    EXPECT_EQ(Kept("lee3"), "<none>");
    EXPECT_EQ(ForgetSignInPassword("lee3"), 1) << "nothing kept is no failure";
}
