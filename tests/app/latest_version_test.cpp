/*
 * Runs the latest-version check, the deletion of an earlier download and the fetch of the file
 * lists against a local update server, then judges them by the files left on disk, the fields of
 * the global app data and the requests the server saw. The first fixture writes its own manifest
 * for each case; the second uses the sample content and a virtual clock, so waits can be measured
 * exactly. Both keep the download root in two forms, a Windows path for the app and a host path
 * for the checks. State in the app data outlives a loop pass, so the loops preset or clear what
 * they compare.
 */
#include "app/update/latest_version.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/message_box.h"
#include "app/state/app_data.h"
#include "app/state/registry_settings.h"
#include "app/update/transfer_events.h"
#include "base/debug_log.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/time.h"
#include "platform/ui/headless/headless_ui.h"
#include "tests/app/server_fixture.h"
#include "tests/support/box_recorder.h"
#include "tests/support/kill_point.h"
#include "tests/support/read_only_folder.h"
#include "tools/update-server/update_server.h"

namespace {

namespace fs = std::filesystem;

// A reference to the recorder's own list, not a copy: clearing it in a case clears what the
// recorder has collected so far.
std::vector<boxtest::Box>& g_boxes = boxtest::Boxes();

// A host file, with the folders on its way.
void Put(const std::string& path, const std::string& bytes) {
    tdtest::MakeHostDirs(fs::path(path).parent_path().string());
    tdtest::WriteHostFile(path, bytes);
}

// Text longer than the field is cut to size - 1 bytes and still ends in a zero byte.
void SetText(char* field, size_t size, const std::string& text) { snprintf(field, size, "%s", text.c_str()); }
// The field must be a char array. With a pointer, sizeof would give the pointer's size and cut the
// text after a few bytes.
#define SET(field, text) SetText(field, sizeof field, text)

// The download root with an earlier download of the model "A_B" in it, and a server
// that answers the latest version as each case says.
class LatestVersionTest : public AppFolder {
protected:
    void SetUp() override {
        AppFolder::SetUp();
        // Prepare is apart from SetUp because the table of version cases deletes the whole
        // download root after each pass and needs it set up again without a new fixture.
        Prepare();
    }
    // The chosen vehicle A/B, no latest versions yet, an empty download root.
    void Prepare() {
        CAppData* app = GetAppData();
        // root_ is the Windows form of the folder that dl() names as a host path. Paths handed to
        // the app are built from root_, paths the test reads or writes itself from dl().
        ASSERT_TRUE(plat::ToWindowsPath(dl(), &root_));
        tdtest::MakeHostDirs(dl());
        // Fields missing from an answer keep their old value, so without this the versions of one
        // case would be compared in the next.
        memset(&app->m_latest, 0, sizeof app->m_latest);
        SET(app->m_downloadPath, root_);
        SET(app->m_selectedCar.carTypeCode, "A");
        SET(app->m_selectedCar.modelCode, "B");
        SET(app->m_selectedCar.modelFolder, "A_B");
        app->m_accessToken = "token";
        SetSslEnabled(false);
    }
    void TearDown() override {
        server_.reset();
        AppFolder::TearDown();
    }
    // Without an argument this is the download root itself, with no slash at its end.
    std::string dl(const std::string& rel = "") const { return dir_.sub(rel.empty() ? "dl" : "dl/" + rel); }

    // Replaces the server by one that gives this answer for vehicle A/B. Serve("{\"id\": 42}",
    // "string") writes the manifest {"id_type": "string", "latest": {"A/B": {"id": 42}}}. The
    // answer is pasted in as it stands, so it must be valid JSON for the manifest to stay
    // readable.
    void Serve(const std::string& answer, const char* idType = nullptr) {
        server_.reset();
        std::string manifest = std::string("{") + (idType ? std::string("\"id_type\": \"") + idType + "\", " : "") +
                               "\"latest\": {\"A/B\": " + answer + "}}";
        tdtest::WriteHostFile(content_.path() + "/manifest.json", manifest);
        upd::ServerOptions o;
        o.contentDir = content_.path();
        // The token in the app data is not registered with this server, so the check of it is
        // switched off.
        o.checkToken = false;
        server_ = std::make_unique<upd::UpdateServer>(o);
        // A failed ASSERT leaves just this helper, not the calling test, which then goes on with
        // the host set before.
        ASSERT_EQ(server_->Start(), 1) << server_->error();
        GetAppData()->m_serverHost = server_->hostPort();
    }

    // An earlier download: two map lines (one in a folder), one software line; a
    // canary in the download root and another model's folder beside it.
    void EarlierDownload(const char* versionJson) {
        // Each file holds its own relative name, which lets ExpectOthersKept compare content with
        // name. A_B.txt starts like the model folder, so a deletion by name prefix would take it
        // too.
        for (const char* f : {"A_B/NAVI/a.bin", "A_B/NAVI/sub/b.bin", "A_B/c.bin", "A_B/FW/f.bin", "canary.txt",
                              "OTHER/keep.bin", "A_B.txt"})
            Put(dl(f), f);
        // sub\b.bin is in no list, yet a changed map version is expected to remove it: a line
        // inside a folder takes its whole first folder, here NAVI. One list ends without a line
        // break and the other with one, so both endings are read.
        tdtest::WriteHostFile(dl("A_B_FileListMap.dat"), "\\NAVI\\a.bin\n\\c.bin");
        tdtest::WriteHostFile(dl("A_B_FileListFirmware.dat"), "\\FW\\f.bin");
        // With nullptr no record is written, but one that already exists stays. A case that needs
        // it absent must start from a clean folder.
        if (versionJson) tdtest::WriteHostFile(dl("A_B_version.json"), versionJson);
    }
    // Which of the earlier files are still there.
    std::string Left() const {
        // Gives the names in the order of this list with one blank between them. The folders are
        // listed besides their files, so an emptied folder differs from a removed one.
        std::string out;
        for (const char* f : {"A_B/NAVI/a.bin", "A_B/NAVI/sub/b.bin", "A_B/NAVI", "A_B/c.bin", "A_B/FW/f.bin",
                              "A_B/FW", "A_B_FileListMap.dat", "A_B_FileListFirmware.dat"})
            if (tdtest::HostExists(dl(f))) out += std::string(out.empty() ? "" : " ") + f;
        return out;
    }
    void ExpectOthersKept() const {
        EXPECT_EQ(tdtest::ReadHostFile(dl("canary.txt")), "canary.txt");
        EXPECT_EQ(tdtest::ReadHostFile(dl("OTHER/keep.bin")), "OTHER/keep.bin");
        EXPECT_EQ(tdtest::ReadHostFile(dl("A_B.txt")), "A_B.txt");
        EXPECT_TRUE(fs::is_directory(dl()));
    }

    std::string root_;
    // Declared before server_, so it is destroyed after it and the content folder outlives the
    // server that reads it.
    tdtest::TempDir content_;
    std::unique_ptr<upd::UpdateServer> server_;
};

// Must keep the order and the single blanks of Left(), because the two are compared as whole
// strings.
const char kAll[] =
    "A_B/NAVI/a.bin A_B/NAVI/sub/b.bin A_B/NAVI A_B/c.bin A_B/FW/f.bin A_B/FW A_B_FileListMap.dat "
    "A_B_FileListFirmware.dat";

// Each row compares the versions in the answer with those in version.json and names what may
// remain. For "map changed", 3 against 2, the map list is followed: NAVI and c.bin go, while FW
// stays because F2 equals F2. The list files themselves stay in either case.
TEST_F(LatestVersionTest, EarlierDownloadKeptOrDeletedByVersion) {
    std::string korean;
    // Each round adds two Korean syllables of 3 bytes, so the name has 120 * 6 = 720 bytes. It is
    // used twice, which gives at least 1440 bytes and brings the record over the 1024 asserted
    // below.
    for (int i = 0; i < 120; ++i) korean += "한글";
    const std::string bigJson = "{\"cartypename\": \"" + korean + "\", \"modelname\": \"" + korean +
                                "\", \"encoding\": \"UTF-8\", \"map\": \"2\", \"firmware\": \"F2\"}";
    struct Case {
        const char* name;
        const char* answer;
        std::string versionJson;   // "-" for none
        // The list is what tells which files belong to the map. With it gone, a changed map
        // version deletes nothing.
        bool removeMapList;
        const char* left;
    } cases[] = {
        {"same versions", R"({"id": 1, "map": "2", "firmware": "F2"})", R"({"map": "2", "firmware": "F2"})", false,
         kAll},
        {"map changed", R"({"id": 1, "map": "3", "firmware": "F2"})", R"({"map": "2", "firmware": "F2"})", false,
         "A_B/FW/f.bin A_B/FW A_B_FileListMap.dat A_B_FileListFirmware.dat"},
        {"both changed", R"({"id": 1, "map": "3", "firmware": "F3"})", R"({"map": "2", "firmware": "F2"})", false,
         "A_B_FileListMap.dat A_B_FileListFirmware.dat"},
        {"an answer without versions", R"({"id": 1})", R"({"map": "2", "firmware": "F2"})", false, kAll},
        {"versions of another type", R"({"map": 3, "firmware": ["F3"]})", R"({"map": "2", "firmware": "F2"})",
         false, kAll},
        {"version.json of 2 KB with Korean names", R"({"map": "2", "firmware": "F2"})", bigJson, false, kAll},
        // A record that cannot be read deletes nothing: the lists of the run check
        // each file (FileListTest.AnUnreadableRecordKeepsTheFilesThatPassTheirCheck).
        {"no version.json", R"({"map": "2", "firmware": "F2"})", "-", false, kAll},
        {"version.json not JSON", R"({"map": "2", "firmware": "F2"})", "{\"map\": ", false, kAll},
        {"version.json empty", R"({"map": "2", "firmware": "F2"})", "", false, kAll},
        {"version.json over 1 MiB", R"({"map": "2", "firmware": "F2"})",
         "{\"map\": \"2\", \"firmware\": \"F2\", \"pad\": \"" + std::string(1 << 20, 'x') + "\"}", false,
         kAll},
        {"map changed, its list missing", R"({"map": "3", "firmware": "F2"})", R"({"map": "2", "firmware": "F2"})",
         true, "A_B/NAVI/a.bin A_B/NAVI/sub/b.bin A_B/NAVI A_B/c.bin A_B/FW/f.bin A_B/FW A_B_FileListFirmware.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous pass removed the download root and may have left its versions in m_latest.
        // The row without versions comes right after the one with 3 and F3, which would otherwise
        // still count as a change.
        Prepare();
        ASSERT_GT(bigJson.size(), 1024u);
        Serve(c.answer);
        // "-" means no file at all, while an empty string writes an empty file; the two are
        // separate rows.
        EarlierDownload(c.versionJson == "-" ? nullptr : c.versionJson.c_str());
        if (c.removeMapList) fs::remove(dl("A_B_FileListMap.dat"));
        // The result is 1 in every row, whether files were deleted, kept or the record could not
        // be read.
        EXPECT_EQ(CheckLatestVersion(), 1);
        EXPECT_EQ(Left(), c.left);
        EXPECT_TRUE(fs::is_directory(dl("A_B")));   // emptied at most, never removed
        ExpectOthersKept();
        // Clears the record and the remaining files too, since the next EarlierDownload overwrites
        // files but removes none.
        fs::remove_all(dl());
    }
}

// Fields start with presets, so a row shows what an answer leaves alone. A usable number sets both
// the id text and the id: 42.5 gives "42.5" and 42. A string sets the text and leaves the id at 7,
// as does 1e30, which no int can hold. With no usable id the text becomes empty instead of staying
// "old". Values of the wrong type for firmware leave "OLD".
TEST_F(LatestVersionTest, TheAnswerFillsTheLatestVersionAndTheReport) {
    std::string longText(300, 'd'), korean;
    // 100 syllables of 3 bytes make 300 bytes. The cut at 255 bytes falls after 85 whole
    // syllables, so the expected text is still valid UTF-8.
    for (int i = 0; i < 100; ++i) korean += "가";
    struct Case {
        const char* name;
        std::string answer;
        const char* idType;   // the server's id switch
        const char* idText;
        int updateId;         // preset 7
        const char* firmware; // preset "OLD"
        std::string description;
    } cases[] = {
        {"id as a number", R"({"id": 42, "firmware": "F2", "description": "x"})", nullptr, "42", 42, "F2", "x"},
        {"id as a string", R"({"id": "42", "firmware": "F2"})", nullptr, "42", 7, "F2", "OLD"},
        {"the server switched to numbers", R"({"id": "42"})", "number", "42", 42, "OLD", "OLD"},
        {"the server switched to strings", R"({"id": 42})", "string", "42", 7, "OLD", "OLD"},
        {"id a number with a fraction", R"({"id": 42.5})", nullptr, "42.5", 42, "OLD", "OLD"},
        {"id a number beyond an int", R"({"id": 1e30})", nullptr, "1e+30", 7, "OLD", "OLD"},
        {"id of another type", R"({"id": true, "firmware": 5})", nullptr, "", 7, "OLD", "OLD"},
        {"firmware a number", R"({"id": 1, "firmware": 5, "map": "M"})", nullptr, "1", 1, "OLD", "OLD"},
        {"a long description", "{\"description\": \"" + longText + "\"}", nullptr, "", 7, "OLD",
         std::string(255, 'd')},
        {"a long Korean description", "{\"description\": \"" + korean + "\"}", nullptr, "", 7, "OLD",
         korean.substr(0, 255)},
        {"not JSON", "\"just text\"", nullptr, "", 7, "OLD", "OLD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAppData* app = GetAppData();
        // This loop does not call Prepare, so the presets are written anew here; the values one
        // row stored would otherwise pass for the next row's presets.
        app->m_updateId = 7;
        app->m_updateIdText = "old";
        SET(app->m_latest.firmware, "OLD");
        SET(app->m_latest.description, "OLD");
        SET(app->m_latest.map, "22.1");
        SET(app->m_latest.app, "1.5");
        SET(app->m_cardMapVersion, "2023.01");
        Serve(c.answer, c.idType);
        EXPECT_EQ(CheckLatestVersion(), 1);
        EXPECT_EQ(app->m_updateIdText, c.idText);
        EXPECT_EQ(app->m_updateId, c.updateId);
        EXPECT_STREQ(app->m_latest.firmware, c.firmware);
        EXPECT_EQ(app->m_latest.description, c.description);
        // The report takes the latest texts and the card's.
        EXPECT_STREQ(app->m_newFirmware, app->m_latest.firmware);
        EXPECT_STREQ(app->m_newApp, "1.5");
        EXPECT_STREQ(app->m_oldMap, "2023.01");
        EXPECT_STREQ(app->m_oldApp, "old app version.");
    }
    // The request named the chosen vehicle.
    ASSERT_FALSE(server_->Requests(upd::Route::kLatest).empty());
    // Serve starts a new server for each row, so these are the requests of the last row alone.
    EXPECT_EQ(server_->Requests(upd::Route::kLatest).back().path, "/update/v1/model/A/B/latest");
}

// Both what a list line names and the base folder are checked before anything is deleted. The
// lines try to climb out with "..", name a drive or a share, lack the leading backslash, or hold a
// wildcard or a control character.
TEST_F(LatestVersionTest, DeletionStaysInsideTheModelFolder) {
    EarlierDownload(nullptr);
    // Both "\..\x" and "\NAVI\..\..\x" below A_B would lead to this file. The second one lies a
    // further level up.
    tdtest::WriteHostFile(dl("x"), "outside");
    tdtest::WriteHostFile(dir_.sub("x"), "far outside");
    const std::string base = root_ + "\\A_B";
    std::vector<std::string> lines = {"\\..\\x",  "C:\\x",       "\\\\x",           "\\NAVI\\..\\..\\x", "c.bin",
                                      "\\a\x01b", "\\NAVI\\*",   "\\..",            "",                  "\\c.bin"};
    // A usable base gives a count over the lines, 8 for the ten here, while an unusable base gives
    // -1. A bad line does not stop the ones after it: the good line is the last and is still
    // carried out.
    EXPECT_EQ(DeleteEarlierDownload(base.c_str(), lines), 8);
    EXPECT_EQ(tdtest::ReadHostFile(dl("x")), "outside");
    EXPECT_EQ(tdtest::ReadHostFile(dir_.sub("x")), "far outside");
    EXPECT_FALSE(tdtest::HostExists(dl("A_B/c.bin")));   // the one good line
    // Had the wildcard line been followed, this file would be gone.
    EXPECT_TRUE(tdtest::HostExists(dl("A_B/NAVI/a.bin")));
    ExpectOthersKept();

    // A base that is not a model folder below the download root deletes nothing.
    for (const std::string& bad : {root_, root_ + "\\", root_ + "\\..\\dl", root_ + "\\A_B\\NAVI", std::string("C:\\"),
                                   root_ + "\\.", std::string("")}) {
        SCOPED_TRACE(bad);
        // The first two lines name files that exist directly below the download root, so a base
        // wrongly taken as the root would show up in ExpectOthersKept.
        EXPECT_EQ(DeleteEarlierDownload(bad.c_str(), {"\\canary.txt", "\\OTHER\\keep.bin", "\\NAVI\\a.bin"}), -1);
    }
    EXPECT_TRUE(tdtest::HostExists(dl("A_B/NAVI/a.bin")));
    ExpectOthersKept();
}

// The folder name becomes part of a path, so empty, dot, drive and separator names are refused.
// The refusal stops the deletion and the list fetch, but not the check: it still returns 1 and
// stores the versions.
TEST_F(LatestVersionTest, ARefusedModelFolderNameDeletesNothing) {
    for (const char* name : {"", "..", "a\\b", ".", "C:", "a/b"}) {
        SCOPED_TRACE(name);
        EarlierDownload(nullptr);   // no version.json: a sound name would empty its folder
        SET(GetAppData()->m_selectedCar.modelFolder, name);
        Serve(R"({"id": 1, "map": "3", "firmware": "F3"})");
        EXPECT_EQ(CheckLatestVersion(), 1);
        EXPECT_EQ(Left(), kAll);
        ExpectOthersKept();
        EXPECT_STREQ(GetAppData()->m_latest.map, "3");   // the answer is still taken
        std::string folder;
        // A refused name is reported by 0 and an empty path, so a caller must look at the result
        // before it adds a file name to the path.
        EXPECT_EQ(GetModelFolderPath(&folder), 0);
        EXPECT_EQ(folder, "");
        EXPECT_EQ(FetchFileLists(nullptr), -1);
    }
}

// The sample server's update, fetched on a headless UI whose clock the waits step.
class FileListTest : public AppWithServer {
protected:
    void SetUp() override {
        AppWithServer::SetUp();
        g_self = this;
        // The lambda captures nothing and finds the clock through g_self, which therefore has to
        // be set before any tick is read.
        plat::SetTickSourceForTesting([] { return g_self->ui.Now(); });
        boxes_ = std::make_unique<boxtest::Recorder>();
        CAppData* app = GetAppData();
        ASSERT_TRUE(plat::ToWindowsPath(dir_.sub("dl"), &root_));
        SET(app->m_downloadPath, root_);
        SET(app->m_selectedCar.carTypeCode, sample.model);
        SET(app->m_selectedCar.modelCode, sample.submodel);
        SET(app->m_selectedCar.modelFolder, "CT01_M01");
        SET(app->m_selectedCar.carTypeName, "테스트 차량");
        SET(app->m_selectedCar.modelName, "모델 하나");
        SET(app->m_latest.firmware, "CT01.M01.1.0.0");
        SET(app->m_latest.map, "22.1");
        SET(app->m_latest.app, "1.0");
        app->m_updateIdText = sample.updateId;
        // The server and the app get the same token, unlike in the fixture above, where the server
        // does not check it.
        server->AddToken("token");
        app->m_accessToken = "token";
    }
    void TearDown() override {
        boxes_.reset();
        // The tick source reads the ui member of this fixture and g_self is not reset, so it has
        // to be taken out before the fixture is destroyed.
        plat::SetTickSourceForTesting(nullptr);
        AppWithServer::TearDown();
    }
    std::string dl(const std::string& rel) const { return dir_.sub("dl/" + rel); }

    static FileListTest* g_self;
    std::unique_ptr<boxtest::Recorder> boxes_;
    plat::ui::HeadlessUi ui;
    std::string root_;
};
FileListTest* FileListTest::g_self = nullptr;

// FetchFileLists gives 1 when something is to be downloaded, 0 when every listed file is already
// in place and -1 when the run fails. This case goes through the first two with the same vehicle.
TEST_F(FileListTest, ListsVersionFileAndAnswersAreKept) {
    CDownloadFileList list;
    CTransferEvents progress(nullptr, &list);
    EXPECT_EQ(FetchFileLists(&progress), 1);
    EXPECT_TRUE(g_boxes.empty());

    // The raw answers behind a header line naming the file.
    for (const char* name : {"CT01_M01_FileListMap_HttpResponse.json", "CT01_M01_FileListFirmware_HttpResponse.json"}) {
        SCOPED_TRACE(name);
        std::string text = tdtest::ReadHostFile(dl(name));
        // The header names the file by its Windows path, though the test reads it by its host
        // path.
        std::string header = ">>  filename:  " + root_ + "\\" + name + ",  len:  ";
        ASSERT_EQ(text.compare(0, header.size(), header), 0) << text.substr(0, 200);
        size_t nl = text.find('\n');
        std::string body = text.substr(nl + 1);
        // The length counts the bytes of the body after the line break, and a blank follows it: a
        // body of 20 bytes gives "20 ".
        EXPECT_EQ(text.substr(header.size(), nl - header.size()), std::to_string(body.size()) + " ");
        Json::Value v;
        ASSERT_TRUE(Json::Reader().parse(body, v));
        EXPECT_TRUE(v["files"].isArray());
    }
    // version.json: seven strings in key order, three-blank indent, Korean as UTF-8.
    EXPECT_EQ(tdtest::ReadHostFile(dl("CT01_M01_version.json")),
              "{\n"
              "   \"app\" : \"1.0\",\n"
              "   \"cartypename\" : \"테스트 차량\",\n"
              "   \"encoding\" : \"UTF-8\",\n"
              "   \"firmware\" : \"CT01.M01.1.0.0\",\n"
              "   \"map\" : \"22.1\",\n"
              "   \"modelname\" : \"모델 하나\",\n"
              "   \"submodel\" : \"M01\"\n"
              "}\n");
    EXPECT_TRUE(tdtest::HostExists(dl("CT01_M01_FileListMap.dat")));
    EXPECT_TRUE(tdtest::HostExists(dl("CT01_M01_FileListFirmware.dat")));

    // The counters are compared with the list in the app data, which the run fills, and not with
    // the local list given to the progress object.
    const CDownloadFileList& built = GetAppData()->m_downloadList;
    TRANSFER_COUNTERS c;
    progress.GetCounters(&c);
    EXPECT_EQ(c.listCount, (int)(sample.mapFiles.size() + sample.firmwareFiles.size()));
    EXPECT_EQ(c.downloadCount, built.GetDownloadCount());
    EXPECT_EQ(c.totalBytes, built.GetTotalSize());
    EXPECT_GT(c.totalBytes, 0u);

    // Everything already in the model folder: nothing to download.
    for (const auto& part : {std::make_pair("map", sample.mapFiles), std::make_pair("firmware", sample.firmwareFiles)})
        for (const std::string& f : part.second)
            Put(dl("CT01_M01" + f),
                                  tdtest::ReadHostFile(content.path() + "/updates/101/" + part.first + f));
    // The same call now gives 0 because each listed file was copied from the server's own content.
    EXPECT_EQ(FetchFileLists(&progress), 0);
}

// Every file of the sample update, in the model folder as the server has it: a
// finished download. Returns the files by their host paths.
std::map<std::string, std::string> PutFinishedDownload(const upd::SampleContent& sample, const std::string& content,
                                                      const std::string& model) {
    std::map<std::string, std::string> files;
    for (const auto& part : {std::make_pair("map", sample.mapFiles), std::make_pair("firmware", sample.firmwareFiles)})
        for (const std::string& f : part.second) {
            // The sample names begin with a slash, so they are appended without one. Map and
            // software files have separate folders on the server but share the model folder here.
            const std::string bytes = tdtest::ReadHostFile(content + "/updates/101/" + part.first + f);
            Put(model + f, bytes);
            files[model + f] = bytes;
        }
    return files;
}

// A version.json that cannot be read (cut to nothing by a kill, say) deletes no file
// that still has the listed size and CRC; a file that fails that check is fetched
// again from its start, not resumed from what it holds.
TEST_F(FileListTest, AnUnreadableRecordKeepsTheFilesThatPassTheirCheck) {
    const std::string model = dl("CT01_M01");
    std::map<std::string, std::string> files = PutFinishedDownload(sample, content.path(), model);
    // Two files get damaged below, so a third is needed to show that a sound one is kept.
    ASSERT_GE(files.size(), 3u);
    auto it = files.begin();
    // The map is sorted by path, so these are its first two files. The first name is read before
    // the iterator moves on.
    const std::string changed = it->first, shorter = (++it)->first;
    std::string other = files[changed];
    ASSERT_FALSE(other.empty());
    other[0] = (char)(other[0] ^ 0x5A);   // same size, another CRC
    tdtest::WriteHostFile(changed, other);
    tdtest::WriteHostFile(shorter, files[shorter].substr(0, files[shorter].size() / 2));
    for (const char* record : {"", "{\"map\": "}) {
        SCOPED_TRACE(record);
        tdtest::WriteHostFile(dl("CT01_M01_version.json"), record);
        // The check must leave even the damaged files alone; sorting them out is the work of the
        // list fetch that follows.
        EXPECT_EQ(CheckLatestVersion(), 1);
        for (const auto& f : files) EXPECT_TRUE(tdtest::HostExists(f.first)) << f.first << " deleted at the check";
        EXPECT_EQ(FetchFileLists(nullptr), 1);
        const CDownloadFileList& list = GetAppData()->m_downloadList;
        EXPECT_EQ(list.GetDownloadCount(), 2);
        // The half file is not counted as partly loaded, because its bytes can't be relied on
        // without a readable record.
        EXPECT_EQ(list.m_partialSize, 0u);
        for (const auto& f : files) {
            if (f.first == changed || f.first == shorter) {
                EXPECT_FALSE(tdtest::HostExists(f.first)) << f.first << " would be resumed";
            } else {
                EXPECT_EQ(tdtest::ReadHostFile(f.first), f.second) << f.first;
            }
        }
        // The fetch just deleted both files, so they are damaged again for the next record and for
        // the part after the loop.
        tdtest::WriteHostFile(changed, other);
        tdtest::WriteHostFile(shorter, files[shorter].substr(0, 1));
    }
    // A record that reads well leaves everything to the versions, as before.
    EXPECT_EQ(CheckLatestVersion(), 1);
    EXPECT_EQ(FetchFileLists(nullptr), 1);
    EXPECT_EQ(tdtest::ReadHostFile(changed), other);
}

// A kill at the open, the write or the rename of each file the lists write, then the
// next start: every file of the finished download is still there and nothing is to
// be downloaded.
TEST_F(FileListTest, AKilledWriteOfTheListFilesLosesNoFinishedFile) {
    const std::string model = dl("CT01_M01");
    const std::map<std::string, std::string> files = PutFinishedDownload(sample, content.path(), model);
    // Brings the folder to its finished state with all the list files written, so each kill hits
    // the replacement of an existing file.
    ASSERT_EQ(FetchFileLists(nullptr), 0);
    for (const char* name : {"CT01_M01_version.json", "CT01_M01_FileListMap.dat", "CT01_M01_FileListFirmware.dat",
                             "CT01_M01_FileListMap_HttpResponse.json", "CT01_M01_FileListFirmware_HttpResponse.json"}) {
        for (const tdtest::AtomicStep& step : tdtest::AtomicWriteSteps(dl(name))) {
            SCOPED_TRACE(std::string(name) + " at " + step.op);
            std::string why;
            // The step is matched by the last part of its path with the slash included, so a file
            // whose longer name merely ends the same is not hit.
            ASSERT_TRUE(tdtest::KillAtFileStep(step.op, tdtest::EndsWith(step.path.substr(step.path.rfind('/'))),
                                               [] { FetchFileLists(nullptr); }, &why))
                << why;
            // The check comes before the fetch, as at a start of the app. It is the step that
            // could delete files if a half-written record were taken for another version.
            EXPECT_EQ(CheckLatestVersion(), 1);
            EXPECT_EQ(FetchFileLists(nullptr), 0);
            for (const auto& f : files) EXPECT_EQ(tdtest::ReadHostFile(f.first), f.second) << f.first;
            EXPECT_TRUE(tdtest::HostExists(dl(name)));
        }
    }
}

// An update id or a token the transfer cannot take whole refuses the run before any
// list is asked for, and says so: the lists would use the whole id, the downloads a
// cut one.
TEST_F(FileListTest, AnIdOrATokenThatDoesNotFitTheTransferRefusesTheRun) {
    CAppData* app = GetAppData();
    const std::string id = app->m_updateIdText, token = app->m_accessToken;
    const struct {
        const char* what;
        std::string id, token;
    } cases[] = {
        {"an update id of 64 bytes", id + std::string(64 - id.size(), '0'), token},
        {"a token of 4096 bytes", id, std::string(4096, 't')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        app->m_updateIdText = c.id;
        app->m_accessToken = c.token;
        server->ClearRequests();
        g_boxes.clear();
        EXPECT_EQ(FetchFileLists(nullptr), -1);
        // No list request at all shows that the lengths are checked before the first one is sent.
        // The box is the same as for a map list that could not be fetched.
        EXPECT_TRUE(server->Requests(upd::Route::kFileList).empty());
        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_EQ(g_boxes[0].text, "MAP LIST JSON 정보 받기 실패 하였습니다.\n\n잠시 후에 다시 이용해 주세요.");
        EXPECT_EQ(g_boxes[0].caption, "Error");
    }
    app->m_updateIdText = id;
    app->m_accessToken = token;
}

// A download folder that cannot be written: the answers kept, the two list files and
// version.json are not there, and the always-written debug log says so for each.
TEST_F(FileListTest, FilesTheDownloadFolderCannotTakeAreLogged) {
    // A log name of its own keeps the lines of other cases out of the search below. The reset
    // makes the log start over under the new name.
    SetDebugLogFileName("__DEBUG_read_only_folder__.txt");
    ResetDebugLogForTesting();
    std::string module, log;
    ASSERT_TRUE(plat::GetModuleFileName(&module));
    ASSERT_TRUE(
        plat::ToHostPath((module.substr(0, module.rfind('\\')) + "\\__DEBUG_read_only_folder__.txt").c_str(), &log));
    // Undoes the hook and the log name also when an ASSERT leaves the test early, since both are
    // global and would reach the next case.
    struct Restore {
        ~Restore() {
            plat::SetFaultHookForTesting(nullptr);
            SetDebugLogFileName("__DEBUG__.txt");
            ResetDebugLogForTesting();
        }
    } restore;
    // The folders are made before the hook is set, because from then on the download folder
    // refuses writes.
    tdtest::MakeHostDirs(dl("CT01_M01"));
    plat::SetFaultHookForTesting(tdtest::ReadOnlyFolder(dir_.sub("dl")));
    // The run still succeeds: the lists are used from the answers in memory, and the unwritten
    // files are just logged.
    EXPECT_EQ(FetchFileLists(nullptr), 1);
    plat::SetFaultHookForTesting(nullptr);
    DebugLog("(read)");   // the stream is flushed line by line
    const std::string text = tdtest::ReadHostFile(log);
    const struct {
        const char* file;
        const char* line;
    } files[] = {
        {"CT01_M01_FileListMap_HttpResponse.json", "file list answer not written: "},
        {"CT01_M01_FileListFirmware_HttpResponse.json", "file list answer not written: "},
        {"CT01_M01_FileListMap.dat", "list file not written: "},
        {"CT01_M01_FileListFirmware.dat", "list file not written: "},
        {"CT01_M01_version.json", "version.json not written: "},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        EXPECT_FALSE(tdtest::HostExists(dl(f.file)));
        // Error 5 is the Windows code for denied access, and the path in the line is the Windows
        // one.
        const std::string line = std::string(f.line) + root_ + "\\" + f.file + " (error 5)";
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    plat::DeleteFile((module.substr(0, module.rfind('\\')) + "\\__DEBUG_read_only_folder__.txt").c_str());
}

// An empty answer is followed by a wait of one second, also after the third and last try. Two
// empty map lists thus cost 2000 ms and 2 + 1 + 1 = 4 requests, three cost 3000 ms and 3 requests,
// with the software list never asked for. A missing software list gives 1 + 3 = 4 requests.
TEST_F(FileListTest, EmptyAnswersAreTriedThreeTimes) {
    struct Case {
        const char* name;
        int emptyFirst;        // file-list calls answered with an error (an empty answer)
        bool noFirmware;       // the server has no software files for the update
        int result;
        const char* box;       // "" for none
        size_t calls;          // file-list requests
        uint64_t waitedMs;
    } cases[] = {
        {"at once", 0, false, 1, "", 2, 0},
        {"the map list empty twice", 2, false, 1, "", 4, 2000},
        {"the map list empty three times", 3, false, -1,
         "MAP LIST JSON 정보 받기 실패 하였습니다.\n\n잠시 후에 다시 이용해 주세요.", 3, 3000},
        {"the software list missing", 0, true, -1,
         "FIRMWARE LIST JSON 정보 받기 실패 하였습니다.\n\n잠시 후에 다시 이용해 주세요.", 4, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->ClearFaults();
        server->ClearRequests();
        // The folder is not put back, so this row has to stay the last one.
        if (c.noFirmware) fs::remove_all(content.path() + "/updates/101/firmware");
        upd::RouteFaults f;
        // The count covers the route as a whole. Since the map list is asked for first, the
        // failures fall on it.
        f.failFirst = c.emptyFirst;
        server->SetRouteFaults(upd::Route::kFileList, f);
        g_boxes.clear();
        uint64_t t0 = ui.Now();
        EXPECT_EQ(FetchFileLists(nullptr), c.result);
        // The time comes from the headless clock, which the waits themselves move on, so the
        // comparison can be exact.
        EXPECT_EQ(ui.Now() - t0, c.waitedMs);
        EXPECT_EQ(server->Requests(upd::Route::kFileList).size(), c.calls);
        if (*c.box) {
            ASSERT_EQ(g_boxes.size(), 1u);
            EXPECT_EQ(g_boxes[0].text, c.box);
            EXPECT_EQ(g_boxes[0].caption, "Error");
            EXPECT_EQ(g_boxes[0].flags, 16u);
        } else {
            EXPECT_TRUE(g_boxes.empty());
        }
    }
}

}  // namespace
