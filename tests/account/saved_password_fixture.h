#pragma once
// The sign-in screen signing in as a user would, and the settings file's bytes, for
// the tests of the password kept between runs (with a keyring of their own, or none).
#include <cstring>
#include <string>
#include <vector>

#include "account/login_screen.h"
#include "app/state/app_data.h"
#include "base/debug_log.h"
#include "base/folders.h"
#include "base/memory.h"
#include "tests/account/account_fixture.h"

class SavedPasswordTest : public AccountScreenTest {
protected:
    void SetUp() override {
        AccountScreenTest::SetUp();
        if (HasFatalFailure()) return;
        ResetDebugLogForTesting();   // the debug log of this test's program folder
        SetWorkDirectory((home_ + "\\Save").c_str());
    }
    void TearDown() override {
        if (UI_LOGIN* s = GetLoginScreen()) Drop(s);
        AccountScreenTest::TearDown();
    }
    std::string SettingsFile() const { return dir_.sub("Save/ui_setting.cfg"); }
    std::string SettingsBytes() const {
        return tdtest::HostExists(SettingsFile()) ? tdtest::ReadHostFile(SettingsFile()) : "";
    }
    // Opens the screen, types the id and the password, sets the two options and signs in.
    void SignIn(const char* id, const char* password, bool keepId, bool keepPassword) {
        ShowLoginScreen();
        UI_LOGIN* s = GetLoginScreen();
        ASSERT_NE(s, nullptr);
        edits.Find(kLoginIdEdit)->SetText(id);
        edits.Find(kLoginPasswordEdit)->SetText(password);
        if (s->IsOptionChecked(kLoginSaveId) != keepId) s->OnCommand(kLoginSaveId, UI_NOTIFY_CLICKED, nullptr);
        if (keepId && s->IsOptionChecked(kLoginSavePassword) != keepPassword)
            s->OnCommand(kLoginSavePassword, UI_NOTIFY_CLICKED, nullptr);
        s->OnCommand(kLoginButton, UI_NOTIFY_CLICKED, nullptr);
        ui.Advance(250);
        ASSERT_EQ(GetLoginScreen(), nullptr) << "signed in";
    }
    // The settings as the next start of the program loads them.
    int Restart() {
        CAppData* app = GetAppData();
        std::memset(&app->m_setting, 0, sizeof app->m_setting);
        WipeBytes(app->m_password, sizeof app->m_password);
        return app->OpenSettings();
    }
    // A settings file of the older program: the block with a user name and both
    // password slots filled as it kept them.
    void WriteOlderSettings(const char* user, const char* slot1, const char* slot2) {
        std::string bytes(12821, '\0');
        const uint32_t length = 2564;
        std::memcpy(&bytes[0], &length, 4);
        std::memcpy(&bytes[4 + 4], user, std::strlen(user));
        std::memcpy(&bytes[4 + 260], slot1, std::strlen(slot1));
        std::memcpy(&bytes[4 + 804], "C:\\older\\Download", 17);
        std::memcpy(&bytes[4 + 2056], slot2, std::strlen(slot2));
        tdtest::MakeHostDirs(dir_.sub("Save"));
        tdtest::WriteHostFile(SettingsFile(), bytes);
    }
    // Both password slots of the file hold zero bytes only.
    static bool SlotsEmpty(const std::string& file) {
        if (file.size() < 4 + 2564) return false;
        for (size_t i = 4 + 260; i < 4 + 516; ++i)
            if (file[i]) return false;
        for (size_t i = 4 + 2056; i < 4 + 2184; ++i)
            if (file[i]) return false;
        return true;
    }
    // The lines of the debug log beside the program.
    std::vector<std::string> DebugLines() const {
        std::vector<std::string> lines;
        const std::string p = dir_.sub("__DEBUG__.txt");
        const std::string text = tdtest::HostExists(p) ? tdtest::ReadHostFile(p) : "";
        size_t from = 0;
        for (size_t at = text.find('\n'); at != std::string::npos; from = at + 1, at = text.find('\n', from))
            lines.push_back(text.substr(from, at - from));
        return lines;
    }
    int LinesWith(const std::string& part) const {
        int n = 0;
        for (const std::string& line : DebugLines()) n += line.find(part) != std::string::npos;
        return n;
    }
};
