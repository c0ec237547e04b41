#pragma once
// A program folder (AppFolder) and the update server with the sample content, the
// application data pointed at it over plain HTTP.
#include <memory>

#include "app/state/app_data.h"
#include "app/state/registry_settings.h"
#include "tests/support/app_folder.h"
#include "tests/support/program_state.h"
#include "tools/update-server/sample_content.h"
#include "tools/update-server/update_server.h"

class AppWithServer : public AppFolder {
protected:
    void SetUp() override {
        ResetAppDataForTesting();
        AppFolder::SetUp();
        tdtest::ResetProgramState();
        std::string why;
        server = upd::StartSampleServer(content.path(), &sample, upd::ServerOptions(), &why);
        ASSERT_NE(server, nullptr) << why;
        GetAppData()->m_serverHost = server->hostPort();
        SetSslEnabled(false);
    }
    void TearDown() override {
        ResetAppDataForTesting();
        tdtest::ResetProgramState();
        AppFolder::TearDown();
    }
    tdtest::TempDir content;
    upd::SampleContent sample;
    std::unique_ptr<upd::UpdateServer> server;
};
