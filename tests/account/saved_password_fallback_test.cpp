// The sign-in password where no keyring can be reached (run without a session bus):
// nothing is kept, the sign-in still works for the run, one debug line says why, and
// the settings file is written in full without the password.
#include <gtest/gtest.h>

#include "tests/account/saved_password_fixture.h"

TEST_F(SavedPasswordTest, WithoutAKeyringThePasswordLastsTheRunAndOneLineSaysWhy) {
    SignIn("park2", "Run-Only-Pw", true, true);
    EXPECT_STREQ(GetAppData()->m_password, "Run-Only-Pw") << "the sign-in works for this run";
    ASSERT_EQ(LinesWith("[password]"), 1);
    EXPECT_EQ(LinesWith("no session bus"), 1);
    std::string file = SettingsBytes();
    ASSERT_EQ(file.size(), 12821u) << "the settings are written all the same";
    EXPECT_NE(file.find("park2"), std::string::npos);
    EXPECT_EQ(file.find("Run-Only-Pw"), std::string::npos);
    EXPECT_TRUE(SlotsEmpty(file));

    // The next start has the id, and no password.
    EXPECT_EQ(Restart(), 1);
    EXPECT_STREQ(GetAppData()->m_setting.userName, "park2");
    EXPECT_STREQ(GetAppData()->m_password, "");
    EXPECT_EQ(LinesWith("[password]"), 2) << "one more line for the load";
    for (const std::string& line : DebugLines()) EXPECT_EQ(line.find("Run-Only-Pw"), std::string::npos) << line;
}

TEST_F(SavedPasswordTest, WithoutAKeyringAnOlderFilesPasswordStillLeavesTheFile) {
    WriteOlderSettings("kim7", "Old-Plain-Pw", "Second-Slot-Pw");
    EXPECT_EQ(Restart(), 1);
    CAppData* app = GetAppData();
    EXPECT_STREQ(app->m_password, "Old-Plain-Pw") << "used for this run";
    EXPECT_EQ(LinesWith("[password]"), 1);
    const std::string file = SettingsBytes();
    EXPECT_EQ(file.find("Old-Plain-Pw"), std::string::npos);
    EXPECT_EQ(file.find("Second-Slot-Pw"), std::string::npos);
    EXPECT_TRUE(SlotsEmpty(file));
    EXPECT_NE(file.find("kim7"), std::string::npos) << "the block is not lost";
    EXPECT_NE(file.find("C:\\older\\Download"), std::string::npos);
    for (const std::string& line : DebugLines()) EXPECT_EQ(line.find("Old-Plain-Pw"), std::string::npos) << line;
}
