// The whole transfer road without a screen, against the update server: session,
// model list, latest versions, file lists, download list, download thread, the card
// steps (clean-up or format) on a folder card of the volume table, the copy and the
// version files.
#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "app/state/app_data.h"
#include "app/state/registry_settings.h"
#include "app/update/svapi.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/time.h"
#include "platform/volumes.h"
#include "tests/support/program_state.h"
#include "tests/support/recording_transfer_ui.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tools/update-server/sample_content.h"
#include "transfer/card_threads.h"
#include "transfer/crc_cache.h"
#include "transfer/download_list.h"
#include "transfer/download_thread.h"
#include "transfer/server_api.h"
#include "transfer/transfer_control.h"
#include "transfer/transfer_session.h"
#include "transfer/ui_seam.h"

namespace {

namespace fs = std::filesystem;

// The parser's result is not looked at here; Download() tests the type of the token, the model
// array and the firmware before using them.
Json::Value Parse(const std::string& text) {
    Json::Value v;
    Json::Reader().parse(text, v);
    return v;
}

using RoadUi = tdtest::RecordingTransferUi;

// Acts on the copy's per-file results as they arrive.
std::function<void(int code)> g_onInstall;
// Forwards to whatever the running test has set. Tests set g_onInstall just before Copy(), and
// clear it after Copy() has waited for the install worker.
int OnInstall(int code, DWORD, DWORD, const char*) {
    if (g_onInstall) g_onInstall(code);
    return 0;
}

// True as soon as the slot has no running worker, which also holds when none was started. Callers
// therefore check the result of the Start call first.
bool WaitFor(WORKER_SLOT slot, int ms = 60000) {
    return tdtest::WaitFor([slot] { return !IsWorkerRunning(slot); }, ms, 2);
}

// Run once with the server sending "id" as a string and once as a number.
class UpdateRoadTest : public ::testing::TestWithParam<const char*> {
public:
    void SetUp() override {
        tdtest::ResetProgramState();
        ResetAppDataForTesting();
        tdtest::MakeHostDirs(dir_.sub("dl"));
        tdtest::MakeHostDirs(dir_.sub("card"));
        std::string why;
        // The id type has to be set before the server starts, since sample_ is handed over in that
        // call.
        sample_.idType = GetParam();
        server_ = upd::StartSampleServer(dir_.sub("content"), &sample_, upd::ServerOptions(), &why);
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on
        // server_.
        ASSERT_NE(server_, nullptr) << why;
        SetCard("fs=FAT32");

        CAppData* app = GetAppData();
        app->m_serverHost = server_->hostPort();
        SetSslEnabled(false);
        app->m_programVersion = 1000;
        std::string root;
        // The program works with Windows paths, so the host folder is translated first. The card
        // root must name the same drive letter as the entry written by SetCard.
        ASSERT_TRUE(plat::ToWindowsPath(dir_.sub("dl"), &root));
        snprintf(app->m_downloadPath, sizeof app->m_downloadPath, "%s", root.c_str());
        snprintf(app->m_sdRoot, sizeof app->m_sdRoot, "%s", "E:\\");

        RegisterDownloadThread();
        RegisterCardThreads();
        SetCopyEndPauseForTesting(0);
        SetTransferUi(&ui_);
        SetInstallCallback(OnInstall);
    }
    // Threads are stopped before the install callback and ui_ are taken away, because a running
    // worker may still report to them.
    void TearDown() override {
        g_onInstall = nullptr;
        plat::SetFaultHookForTesting(nullptr);
        StopAllThreads();
        SetInstallCallback(nullptr);
        SetTransferUi(nullptr);
        ResetAppDataForTesting();
        tdtest::ResetProgramState();
    }
    // Replaces the whole volume table with one card at E:. The folder stays the same from call to
    // call, so files on the card survive a change of keys such as the file system or size.
    void SetCard(const std::string& keys) {
        table_.set("E: type=removable label=NAVICARD serial=1234ABCD " + keys + " root=" + dir_.sub("card") + "\n");
    }

    // The server's part of the road: session, model list, latest version, file lists;
    // the download list built from them and the download thread run to its end.
    void Download() {
        CAppData* app = GetAppData();
        // The token from this reply goes into the later requests, so the session has to come
        // first.
        Json::Value session = Parse(NAVI_SVAPI_SESSION_CREATE("1-2-3-4"));
        ASSERT_TRUE(session["x-access-token"].isString());
        app->m_accessToken = session["x-access-token"].asString();

        Json::Value models = Parse(NAVI_SVAPI_MODEL_LIST(app->m_accessToken));
        ASSERT_TRUE(models["models"].isArray());
        // Points into models, which must stay alive and unchanged until the folder name has been
        // copied out below.
        const Json::Value* chosen = nullptr;
        for (const Json::Value& m : models["models"])
            if (m["model"].asString() == sample_.model)
                for (const Json::Value& s : m["submodels"])
                    if (s["submodel"].asString() == sample_.submodel) chosen = &s;
        ASSERT_NE(chosen, nullptr);
        SELECTED_CAR& car = app->m_selectedCar;
        snprintf(car.carTypeCode, sizeof car.carTypeCode, "%s", sample_.model.c_str());
        snprintf(car.modelCode, sizeof car.modelCode, "%s", sample_.submodel.c_str());
        snprintf(car.modelFolder, sizeof car.modelFolder, "%s", (*chosen)["description"].asCString());

        Json::Value latest = Parse(NAVI_SVAPI_VERSION_NEW(car.carTypeCode, car.modelCode, app->m_accessToken));
        ASSERT_TRUE(latest["firmware"].isString());
        snprintf(app->m_latest.firmware, sizeof app->m_latest.firmware, "%s", latest["firmware"].asCString());
        snprintf(app->m_latest.map, sizeof app->m_latest.map, "%s", latest["map"].asCString());
        // ReadSvapiId returns 2 for an id sent as a number and 1 for a string. The text it stores
        // must be the same in both cases, as the next line checks.
        ASSERT_EQ(ReadSvapiId(latest, &app->m_updateIdText, nullptr), std::string(GetParam()) == "number" ? 2 : 1);
        ASSERT_EQ(app->m_updateIdText, sample_.updateId);

        CDownloadFileList& list = app->m_downloadList;
        ASSERT_EQ(app->PrepareDownloadFolder(), 1);
        EXPECT_EQ(std::string(app->m_modelPath), list.GetFolder());
        // Both calls fill the same list, and the second must add to the first: the card is later
        // compared with the files of both parts. An entry refused by the list would be missing
        // there, hence the check for zero.
        list.BuildDownloadFileList(NAVI_SVAPI_FILE_LIST(1, app->m_updateIdText, app->m_accessToken).c_str(), 1);
        list.BuildDownloadFileList(NAVI_SVAPI_FILE_LIST(0, app->m_updateIdText, app->m_accessToken).c_str(), 0);
        ASSERT_GT(list.GetCount(), 0);
        ASSERT_EQ(list.GetRefusedCount(), 0);

        TRANSFER_SESSION handed = Session();
        ASSERT_EQ(StartDownloadThread(&list.m_fileList, "", list.GetFolder().c_str(), &handed), 1);
        ASSERT_TRUE(WaitFor(WORKER_SLOT_DOWNLOAD));
        // The worker ending does not prove success, so the version file in the model folder is
        // taken as the sign of a complete download.
        ASSERT_TRUE(tdtest::HostExists(modelHost() + "/swversion/swversion.info")) << "the download did not complete";
    }

    // The card's part, in the order the vehicle screen drives it. Returns false where
    // the road stops before the copy.
    bool PrepareCard(bool format) {
        CAppData* app = GetAppData();
        if (format) {
            plat::VolumeInfo v;
            // A card that is not FAT32 is not formatted: the road ends without a copy.
            if (!plat::GetVolume('E', &v) || v.fileSystem != "FAT32") return false;
            TRANSFER_SESSION session = Session();
            EXPECT_EQ(StartFormatThread("E:\\", &session), 1);
            EXPECT_TRUE(WaitFor(WORKER_SLOT_FORMAT));
            // Brings the worker's result into the application data, so it has to follow the wait;
            // before that, m_formatResult would not yet hold this run's result.
            app->ReadCardThreadResults();
            return app->m_formatResult == 1;
        }
        // The clean-up path has no file system check of its own here. A card that is too small is
        // reported through the result, and the caller gets false.
        TRANSFER_SESSION session = Session();
        EXPECT_EQ(StartSdCleanThread("E:\\", &session), 1);
        EXPECT_TRUE(WaitFor(WORKER_SLOT_SDCLEAN));
        app->ReadCardThreadResults();
        return app->m_sdCleanResult == kSdCleanDone;
    }
    // Needs the list that Download() filled and a card that PrepareCard() accepted. The session is
    // taken anew, so it reflects the application data at this moment.
    int Copy() {
        CDownloadFileList& list = GetAppData()->m_downloadList;
        TRANSFER_SESSION session = Session();
        EXPECT_EQ(StartInstallThread(&list.m_fileList, list.GetFolder().c_str(), "E:\\", &session), 1);
        EXPECT_TRUE(WaitFor(WORKER_SLOT_INSTALL));
        GetAppData()->ReadCardThreadResults();
        return GetAppData()->m_copyResult;
    }
    // What the application hands the workers, as it stands.
    static TRANSFER_SESSION Session() {
        TRANSFER_SESSION session;
        EXPECT_TRUE(GetAppData()->FillTransferSession(&session));
        return session;
    }

    // Valid after Download() has filled in the model folder; before that it would name the
    // download root.
    std::string modelHost() const { return dir_.sub(std::string("dl/") + GetAppData()->m_selectedCar.modelFolder); }
    std::string card() const { return dir_.sub("card"); }
    // The server's files of the update, by their path on the card.
    std::map<std::string, std::string> ServerFiles() const {
        // Insert keeps the first entry if a path occurs in both parts, so the map part would win
        // over the firmware part.
        std::map<std::string, std::string> out;
        for (const char* part : {"map", "firmware"})
            for (auto& f : tdtest::HostTree(dir_.sub("content/updates/" + sample_.updateId + "/" + part)))
                out.insert(f);
        return out;
    }
    // Either file is enough for true, so a false result proves that both are absent.
    bool CardHasVersionFiles() const {
        return tdtest::HostExists(card() + "/swversion/swversion.info") ||
               tdtest::HostExists(card() + "/swversion/sdversion.info");
    }

    // Members are destroyed in reverse order: the server goes before the sample it was given, and
    // the temporary folder holding content, downloads and card goes last.
    tdtest::TempDir dir_;
    tdtest::VolumeTable table_;
    upd::SampleContent sample_;
    std::unique_ptr<upd::UpdateServer> server_;
    RoadUi ui_;
};

TEST_P(UpdateRoadTest, CleanUpThenCopyLeavesExactlyTheServersFilesOnTheCard) {
    // An old update and a file of the user's on the card.
    tdtest::MakeHostDirs(card() + "/NAVI/OLD");
    // The stale file lies in a folder that belongs to an update and must disappear. The photo lies
    // outside and must survive.
    tdtest::WriteHostFile(card() + "/NAVI/OLD/stale.bin", "stale");
    tdtest::WriteHostFile(card() + "/photo.jpg", "mine");

    Download();
    ASSERT_TRUE(PrepareCard(false));
    ASSERT_EQ(Copy(), kCopySucceeded);

    std::map<std::string, std::string> onCard = tdtest::HostTree(card()), expected = ServerFiles();
    std::string firmware = GetAppData()->m_latest.firmware;
    // The server's parts do not contain these two files; the copy adds them, both holding the
    // latest firmware text.
    expected["swversion/swversion.info"] = firmware;
    expected["swversion/sdversion.info"] = firmware;
    expected["photo.jpg"] = "mine";  // not part of an update: the clean-up leaves it
    // Equal counts together with the loop's check for each expected path make the two sets
    // identical, so a leftover such as stale.bin would fail here.
    EXPECT_EQ(onCard.size(), expected.size());
    for (const auto& f : expected) {
        SCOPED_TRACE(f.first);
        ASSERT_TRUE(onCard.count(f.first));
        EXPECT_EQ(onCard[f.first], f.second);
    }
    // The card's files carry the times the server listed.
    Json::Value files = Parse(NAVI_SVAPI_FILE_LIST(1, GetAppData()->m_updateIdText, GetAppData()->m_accessToken));
    for (const Json::Value& f : files["files"]) {
        // The server lists paths with a leading slash; dropping it gives the path relative to the
        // card.
        std::string rel = f["path"].asString().substr(1);
        auto written = fs::last_write_time(card() + "/" + rel);
        // The file clock may count from a different epoch than the system clock. Subtracting the
        // file clock's present and adding the system clock's moves the time to Unix seconds. The
        // two readings are taken a moment apart and the result is truncated, which the 2 second
        // tolerance absorbs.
        auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           written.time_since_epoch() -
                           fs::file_time_type::clock::now().time_since_epoch() +
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
        int64_t listed = f["modified_date"].asInt64();
        // A time in seconds would pass this limit only after the year 5000, so a larger number
        // must be milliseconds: 1700000000000 becomes 1700000000.
        if (listed > 100000000000LL) listed /= 1000;  // milliseconds
        EXPECT_NEAR((double)seconds, (double)listed, 2.0) << rel;
    }
    std::vector<int> posted = ui_.posted;
    EXPECT_NE(std::find(posted.begin(), posted.end(), kStateSdCleanEnd), posted.end());
    EXPECT_NE(std::find(posted.begin(), posted.end(), kStateCopyFinish), posted.end());
}

TEST_P(UpdateRoadTest, FormatThenCopy) {
    // The clean-up would leave this file alone, so its absence shows that the card was really
    // formatted.
    tdtest::WriteHostFile(card() + "/photo.jpg", "gone with the format");
    Download();
    ASSERT_TRUE(PrepareCard(true));
    EXPECT_FALSE(tdtest::HostExists(card() + "/photo.jpg"));
    ASSERT_EQ(Copy(), kCopySucceeded);
    std::map<std::string, std::string> onCard = tdtest::HostTree(card());
    // The 2 are the version files written by the copy. An exact count also shows that nothing else
    // is on the card.
    EXPECT_EQ(onCard.size(), ServerFiles().size() + 2);
    EXPECT_EQ(onCard["swversion/swversion.info"], GetAppData()->m_latest.firmware);
}

TEST_P(UpdateRoadTest, CardSteps) {
    // When formatting, sdClean is not compared, so its 0 has no meaning there. The NTFS case ends
    // at the file system check in PrepareCard, before a format thread is started.
    struct Case {
        const char* name;
        const char* card;    // volume-table keys of the card
        bool format;
        bool prepared;       // the card step lets the copy run
        int sdClean;         // m_sdCleanResult when cleaning
    } cases[] = {
        {"card too small", "fs=FAT32 free=1000 total=1000", false, false, kSdCleanTooSmall},
        {"not FAT32 when formatting", "fs=NTFS", true, false, 0},
    };
    Download();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tdtest::WriteHostFile(card() + "/keep.txt", "kept");
        SetCard(c.card);
        // The workers' results and the application's copy are both cleared, so a case cannot pass
        // on a value left by the one before.
        ClearCardThreadResults();
        GetAppData()->m_sdCleanResult = 0;
        EXPECT_EQ(PrepareCard(c.format), c.prepared);
        if (!c.format) {
            EXPECT_EQ(GetAppData()->m_sdCleanResult, c.sdClean);
        }
        // Nothing was formatted, deleted or copied.
        EXPECT_EQ(tdtest::ReadHostFile(card() + "/keep.txt"), "kept");
        EXPECT_FALSE(CardHasVersionFiles());
    }
}

TEST_P(UpdateRoadTest, ACopyThatCannotFinishLeavesNoVersionFiles) {
    struct Case {
        const char* name;
        std::function<void(UpdateRoadTest*)> arm;  // what goes wrong after the first file
    } cases[] = {
        {"card folder turns unwritable",
         [](UpdateRoadTest* t) {
             // Copied into the hook, which stays installed after this function has returned.
             std::string root = t->card();
             plat::SetFaultHookForTesting([root](const char* op, const std::string& host) -> DWORD {
                 // The hook returns a Windows error code: 5 is access denied and 0 lets the
                 // operation go ahead. Comparing the start of the path limits the failure to the
                 // card's folder, so reading the downloaded files still works.
                 bool write = std::string(op) == "open" || std::string(op) == "copy" || std::string(op) == "write";
                 return write && host.compare(0, root.size(), root) == 0 ? 5u : 0u;
             });
         }},
        {"card removed", [](UpdateRoadTest* t) { t->table_.set(""); }},
    };
    Download();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the card back, since a case may have emptied the volume table, and the clean-up
        // below then removes what an earlier copy left.
        SetCard("fs=FAT32");
        ASSERT_TRUE(PrepareCard(false));
        std::atomic<int> results{0};
        UpdateRoadTest* self = this;
        const auto& arm = c.arm;
        // Counts file results and nothing else, because the increment is skipped for other codes.
        // The fault is armed on the first result, so one file has been dealt with before things go
        // wrong.
        g_onInstall = [&results, self, &arm](int code) {
            if (code == INSTALL_EVENT_FILE_RESULT && ++results == 1) arm(self);
        };
        EXPECT_EQ(Copy(), kCopyFailed);
        // The function refers to results and arm, which end with this pass of the loop, so it must
        // not stay installed.
        g_onInstall = nullptr;
        plat::SetFaultHookForTesting(nullptr);
        // Shows that the copy got far enough to arm the fault; without it, a copy that failed at
        // the very start would pass too.
        EXPECT_GE(results.load(), 1);
        EXPECT_FALSE(CardHasVersionFiles());
        EXPECT_LT(GetAppData()->m_copyGoodCount, (int)ServerFiles().size());
    }
}

// The value chooses the id type the server sends in SetUp and the return value expected from
// ReadSvapiId in Download().
INSTANTIATE_TEST_SUITE_P(IdTypes, UpdateRoadTest, ::testing::Values("string", "number"));

}  // namespace
