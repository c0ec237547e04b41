// The older files: the test-server file, the run information, the web folder's three
// files named in the work folder, their readers and the name-list file.
#include "app/state/legacy_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "app/state/app_data.h"
#include "base/debug_log.h"
#include "base/registry.h"
#include "platform/registry.h"
#include "platform/ui/headless/headless_ui.h"
#include "tests/app/server_fixture.h"

namespace {

// Fixture for the older files. It adds a work directory named Save, a headless UI that records the
// message boxes, and helpers that put files on the test server. home_ and dir_ name the same
// folder in two notations: home_ is joined with backslashes for the program's own paths,
// dir_.sub() gives the host path with slashes. A test therefore writes through dir_ and hands the
// code under test a path built on home_.
class LegacyFilesTest : public AppWithServer {
protected:
    void SetUp() override {
        AppWithServer::SetUp();
        ResetDebugLogForTesting();
        SetWorkDirectory((home_ + "\\Save").c_str());
    }
    void TearDown() override {
        // pointAtServer() puts the host into the object GetAppData() returns, so it is taken out
        // again before the base class tears down.
        GetAppData()->m_downloadServerHost.clear();
        AppWithServer::TearDown();
    }
    std::string debugLog() {
        const std::string p = dir_.sub("__DEBUG__.txt");
        return tdtest::HostExists(p) ? tdtest::ReadHostFile(p) : "";
    }
    // A file of the older web folder on the server.
    void serve(const std::string& name, const std::string& text) {
        // The folder has to exist before the file can be written into it.
        tdtest::MakeHostDirs(content.sub("web/Download_info"));
        tdtest::WriteHostFile(content.sub("web/Download_info/" + name), text);
    }
    // Gives the program a download host and web folder. Tests that do not call this run without a
    // host.
    void pointAtServer() {
        GetAppData()->m_downloadServerHost = server->hostPort();
        snprintf(GetAppData()->m_webServerDir, sizeof GetAppData()->m_webServerDir, "%s", "content/web/");
    }
    plat::ui::HeadlessUi ui;
};

}  // namespace

TEST_F(LegacyFilesTest, TestServerFileSetsTheFoldersShowsThemAndWritesTheVersionNumber) {
    CAppData* app = GetAppData();
    // A value left from before shows that the call empties this folder even when it finds no file
    // and returns 0. The web folder is treated differently and keeps its default.
    strcpy(app->m_testServerDir, "old");
    EXPECT_EQ(LoadTestServerSettings(), 0) << "no file";
    EXPECT_STREQ(app->m_testServerDir, "");
    EXPECT_STREQ(app->m_webServerDir, "Quillmarsh/") << "the default stays";

    tdtest::WriteHostFile(dir_.sub("tollivane.ini"),
                          "[TEST_SVR_DIR]\nSVR_DIR=Test/\nSVR_DIR_2=Web2/\nLIVE_DIR=Live/\n[INFO_VERSION]\nVERSION=1.4\n");
    // This number is what ends up after NO= in the written file. VERSION=1.4 in the ini only
    // decides, by its leading 1, whether the file is written at all.
    app->m_setting.version = 1203;
    EXPECT_EQ(LoadTestServerSettings(), 1);
    EXPECT_STREQ(app->m_testServerDir, "Test/");
    EXPECT_STREQ(app->GetServerDirectory(), "Test/");
    EXPECT_STREQ(app->m_webServerDir, "Web2/");
    EXPECT_STREQ(app->m_liveUpdateDir, "Live/");
    // One box for each folder entry found, in the order SVR_DIR, SVR_DIR_2, LIVE_DIR.
    ASSERT_EQ(ui.AskedBoxes().size(), 3u);
    EXPECT_EQ(ui.AskedBoxes()[0].caption, "서버 디렉토리");
    EXPECT_EQ(ui.AskedBoxes()[0].text, "Test/");
    EXPECT_EQ(ui.AskedBoxes()[1].caption, "서버 디렉토리 2");
    EXPECT_EQ(ui.AskedBoxes()[2].caption, "LIVE UPDATE");
    EXPECT_NE(ui.AskedBoxes()[0].type & 0x40000u, 0u) << "topmost";
    EXPECT_EQ(tdtest::ReadHostFile(dir_.sub("Wendlecast.info")), "[VERSION]\nNO=1203\n");
    EXPECT_EQ(app->m_versionFileWritten, 1);

    // Only what is present is taken; a version not starting with 1 writes nothing.
    tdtest::WriteHostFile(dir_.sub("tollivane.ini"), "[TEST_SVR_DIR]\nLIVE_DIR=L2\n[INFO_VERSION]\nVERSION=2.0\n");
    // Known content makes an unwanted rewrite visible: with VERSION=2.0 these bytes must survive.
    tdtest::WriteHostFile(dir_.sub("Wendlecast.info"), "kept");
    EXPECT_EQ(LoadTestServerSettings(), 1);
    // SVR_DIR is absent this time, so the "Test/" of the first load is emptied and not carried
    // over.
    EXPECT_STREQ(app->m_testServerDir, "");
    EXPECT_STREQ(app->m_liveUpdateDir, "L2");
    // The boxes add up over the test: three from the first load and one now for LIVE_DIR.
    EXPECT_EQ(ui.AskedBoxes().size(), 4u);
    EXPECT_EQ(tdtest::ReadHostFile(dir_.sub("Wendlecast.info")), "kept");
}

TEST_F(LegacyFilesTest, RunInformationGoesToTheMachineKeyAndRegInf) {
    GetAppData()->m_programVersion = 1203;
    // The leftover carries the program's name with a tilde in front. Only that file may be
    // deleted, so the program file is checked as well.
    tdtest::WriteHostFile(dir_.sub("~TollivaneDunmere"), "old program");
    ASSERT_EQ(WriteRunInfo(), 1);
    // The answer depends on whether RUNPATH was already in the registry when WriteRunInfo() ran,
    // so it must be asked after that call. The second call below finds the value written by the
    // first.
    EXPECT_TRUE(IsFirstRun());
    EXPECT_FALSE(tdtest::HostExists(dir_.sub("~TollivaneDunmere"))) << "the replaced program's leftover goes";
    EXPECT_TRUE(tdtest::HostExists(program_)) << "the program itself stays";

    np_Vantrel::CRegistry reg;
    ASSERT_TRUE(reg.Open(plat::kHkeyLocalMachine, "SOFTWARE\\Semmerly\\Wendlecast"));
    char text[260];
    DWORD version = 0;
    ASSERT_TRUE(reg.ReadString("RUNPATH", text, sizeof text));
    EXPECT_EQ(std::string(text), home_);
    ASSERT_TRUE(reg.ReadString("RUNFILE", text, sizeof text));
    EXPECT_STREQ(text, "TollivaneDunmere");
    ASSERT_TRUE(reg.ReadDWORD("VER", &version));
    EXPECT_EQ(version, 1203u);
    reg.Close();
    // reg.inf repeats the three registry values as text, with the version in decimal.
    EXPECT_EQ(tdtest::ReadHostFile(dir_.sub("reg.inf")),
              "[REGINFO]\nRUNPATH=" + home_ + "\nRUNFILE=TollivaneDunmere\nVER=1203\n");

    ASSERT_EQ(WriteRunInfo(), 1);
    EXPECT_FALSE(IsFirstRun()) << "RUNPATH was there the second time";
}

// A hard link to another file planted where the version-number file or reg.inf goes:
// each is written as a new file, and the other file keeps its bytes.
TEST_F(LegacyFilesTest, AHardLinkWhereAFileGoesKeepsItsFile) {
    // There is no folder section here, so this file only triggers writing the version number.
    tdtest::WriteHostFile(dir_.sub("tollivane.ini"), "[INFO_VERSION]\nVERSION=1.4\n");
    GetAppData()->m_setting.version = 1203;
    GetAppData()->m_programVersion = 1203;
    const struct {
        const char* name;
        int (*write)();
        std::string expected;
    } cases[] = {
        {"Wendlecast.info", LoadTestServerSettings, "[VERSION]\nNO=1203\n"},
        {"reg.inf", WriteRunInfo, "[REGINFO]\nRUNPATH=" + home_ + "\nRUNFILE=TollivaneDunmere\nVER=1203\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // After link() both names share one file. Writing in place through either name would
        // change the bytes seen through the other, so the writer has to put a new file under its
        // own name.
        const std::string other = dir_.sub("other.txt");
        tdtest::WriteHostFile(other, "someone's file");
        // link() fails if the new name already exists, so this also proves that the output file
        // was not there before the case.
        ASSERT_EQ(link(other.c_str(), dir_.sub(c.name).c_str()), 0);
        EXPECT_EQ(c.write(), 1);
        EXPECT_EQ(tdtest::ReadHostFile(dir_.sub(c.name)), c.expected);
        EXPECT_EQ(tdtest::ReadHostFile(other), "someone's file");
        // Removing the name lets the next case start with a fresh file of its own.
        unlink(other.c_str());
    }
}

// The three web-folder steps name the local files and fetch nothing, with a download
// host or without one; a file already there is what the readers use.
TEST_F(LegacyFilesTest, WebFolderFilesAreNamedInDownloadInfoAndNotFetched) {
    // These files exist on the server, so a fetch by mistake would leave a request or a local copy
    // for the checks below to find.
    serve("versioninfo.txt", "[VER TITLE]\nETC=GEN\n[GEN]\nProgram=P 9.9\n");
    serve("camerapath.txt", "[CAMERA PATH]\nDEFAULT=CAM.txt\n");
    CAppData* app = GetAppData();
    const std::string localFolder = home_ + "\\Save\\Download_info";
    // The pass without a host has to come first, because pointAtServer() stays in force once
    // called.
    for (bool host : {false, true}) {
        SCOPED_TRACE(host ? "with a download host" : "without one");
        if (host) pointAtServer();
        server->ClearRequests();
        // Both names are emptied so that the second pass has to set them again and cannot succeed
        // on what the first one left.
        memset(app->m_cameraPathFile, 0, sizeof app->m_cameraPathFile);
        memset(app->m_oilPathFile, 0, sizeof app->m_oilPathFile);
        EXPECT_EQ(DownloadVersionInfoFile(), 1);
        EXPECT_EQ(std::string(app->GetPathSlot(kVersionInfoSlot)), localFolder + "\\versioninfo.txt");
        EXPECT_EQ(DownloadCameraPathFile(), 1);
        EXPECT_EQ(std::string(app->m_cameraPathFile), localFolder + "\\camerapath.txt");
        EXPECT_EQ(DownloadOilPathFile(), 1);
        EXPECT_EQ(std::string(app->m_oilPathFile), localFolder + "\\oilpath.txt");
        EXPECT_TRUE(server->Requests().empty());
        EXPECT_FALSE(tdtest::HostExists(dir_.sub("Save/Download_info/versioninfo.txt")));
    }
    // Nothing there: the version texts stay; a file put there is read.
    LoadVersionTitles();
    EXPECT_STREQ(app->m_versionTexts[0], "MARBECK 2.5.2 (2009.06.04)");
    tdtest::MakeHostDirs(dir_.sub("Save/Download_info"));
    // ETC names the section to read, here GEN, and its Program entry becomes the first version
    // text.
    tdtest::WriteHostFile(dir_.sub("Save/Download_info/versioninfo.txt"), "[VER TITLE]\nETC=GEN\n[GEN]\nProgram=P 9.9\n");
    LoadVersionTitles();
    EXPECT_STREQ(app->m_versionTexts[0], "P 9.9");
}

TEST_F(LegacyFilesTest, CameraAndOilNamesByNameThenKeyThenDefault) {
    CAppData* app = GetAppData();
    char out[64];
    EXPECT_EQ(GetCameraPathName("10031", "PDA", out, sizeof out), 0) << "no file set";
    EXPECT_EQ(GetOilPathName("10031", "PDA", out, sizeof out), 0);

    // This file has no DEFAULT entry, so a device matching neither by name nor by key gets as far
    // as the built-in names.
    tdtest::WriteHostFile(dir_.sub("camera.txt"), "[CAMERA PATH]\nNAVI7=BY_NAME.txt\n50000=BY_KEY.txt\n");
    tdtest::WriteHostFile(dir_.sub("camera_default.txt"), "[CAMERA PATH]\nDEFAULT=DEF.txt\n");
    tdtest::WriteHostFile(dir_.sub("oil.txt"),
                          "[EXT DEVICE]\n777=yes\n[OIL PATH]\nNAVI7=OIL_NAME.txt\n50000=OIL_KEY.txt\n");
    tdtest::WriteHostFile(dir_.sub("oil_default.txt"), "[OIL PATH]\nDEFAULT=OIL_DEF.txt\n");
    struct Case {
        const char* file;
        const char* key;
        const char* name;
        int result;
        const char* out;
    } camera[] = {
        {"camera.txt", "50000", "NAVI7", 1, "BY_NAME.txt"},
        {"camera.txt", "50000", "OTHER", 1, "BY_KEY.txt"},
        {"camera_default.txt", "1", "X", 1, "DEF.txt"},
        {"camera.txt", "10031", "X", 1, "CAMERA_JX.txt"},   // a PC-type device
        {"camera.txt", "72050", "X", 1, "CAMERA_QZ.txt"},
        {"camera.txt", "1", "X", 1, "CAMERA_Y9.txt"},
    }, oil[] = {
        {"oil.txt", "50000", "NAVI7", 1, "OIL_NAME.txt"},
        {"oil.txt", "50000", "OTHER", 1, "OIL_KEY.txt"},
        {"oil.txt", "777", "NAVI7", 0, ""},   // an external device: no oil file
        {"oil_default.txt", "1", "X", 1, "OIL_DEF.txt"},
        {"oil.txt", "1", "X", 0, ""},
    };
    // The lookup tries the name, then the key, then DEFAULT, and last a built-in name picked by
    // the key: 10031 gives CAMERA_JX.txt, 72050 gives CAMERA_QZ.txt and 1 gives CAMERA_Y9.txt.
    // Unlike the oil lookup, it still finds a name when the file has no match.
    for (const Case& c : camera) {
        snprintf(app->m_cameraPathFile, sizeof app->m_cameraPathFile, "%s\\%s", home_.c_str(), c.file);
        EXPECT_EQ(GetCameraPathName(c.key, c.name, out, sizeof out), c.result) << c.key << " " << c.name;
        EXPECT_STREQ(out, c.out) << c.key << " " << c.name;
    }
    // Oil has no built-in names, so key 1 with name X in oil.txt gives 0. A key listed under EXT
    // DEVICE is refused first: 777 gets nothing although NAVI7 has an entry.
    for (const Case& c : oil) {
        snprintf(app->m_oilPathFile, sizeof app->m_oilPathFile, "%s\\%s", home_.c_str(), c.file);
        EXPECT_EQ(GetOilPathName(c.key, c.name, out, sizeof out), c.result) << c.key << " " << c.name;
        // out is shared by all cases, so an expected empty text also proves that a failed lookup
        // clears it. Before the 777 case it still holds OIL_KEY.txt.
        EXPECT_STREQ(out, c.out) << c.key << " " << c.name;
    }
    // Here the path is set but nothing is there to open, which is a different failure from the
    // empty path at the start of the test.
    snprintf(app->m_oilPathFile, sizeof app->m_oilPathFile, "%s\\missing.txt", home_.c_str());
    EXPECT_EQ(GetOilPathName("1", "X", out, sizeof out), 0) << "a slot whose file is gone";
}

TEST_F(LegacyFilesTest, VersionTitlesTakeTheDevicesSectionThenEtcThenMarbeck) {
    CAppData* app = GetAppData();
    // Copied before any load, since loading overwrites these buffers in place.
    const std::string defaults[4] = {app->m_versionTexts[0], app->m_versionTexts[1], app->m_versionTexts[2],
                                     app->m_versionTexts[3]};
    EXPECT_EQ(LoadVersionTitles(), 0) << "no file";
    // VER TITLE maps a device code or model to a section name. The texts are filled in the order
    // Program, Map, Net, Camera.
    tdtest::WriteHostFile(dir_.sub("vi.txt"),
                          "[VER TITLE]\n50000=DEV\nNAVI7=MOD\nETC=GEN\n"
                          "[DEV]\nProgram=P dev\nMap=M dev\n[MOD]\nNet=N mod\n[GEN]\nCamera=C gen\n"
                          "[MARBECK]\nProgram=P marbeck\n");
    app->SetPathSlot(kVersionInfoSlot, (home_ + "\\vi.txt").c_str());
    struct Case {
        const char* code;
        const char* model;
        std::string texts[4];
    } cases[] = {
        {"50000", "NAVI7", {"P dev", "M dev", defaults[2], defaults[3]}},
        {"1", "NAVI7", {defaults[0], defaults[1], "N mod", defaults[3]}},
        {"1", "X", {defaults[0], defaults[1], defaults[2], "C gen"}},
    };
    // Only one section is used and sections are not merged. Code 50000 leads to DEV and wins over
    // model NAVI7, so the Net text of MOD is not taken and texts 2 and 3 keep their defaults.
    for (const Case& c : cases) {
        // An entry missing from the section leaves its text alone, so without this reset the texts
        // of one case would show up in the next.
        for (int i = 0; i < 4; ++i) snprintf(app->m_versionTexts[i], sizeof app->m_versionTexts[i], "%s", defaults[i].c_str());
        memset(app->m_deviceTexts, 0, sizeof app->m_deviceTexts);
        // The device code sits at the start of the buffer and the model at offset 32, each ended
        // by a null.
        strcpy(app->m_deviceTexts, c.code);
        strcpy(app->m_deviceTexts + 32, c.model);
        EXPECT_EQ(LoadVersionTitles(), 1);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(std::string(app->m_versionTexts[i]), c.texts[i]) << c.code << " " << i;
    }
    // Without an ETC entry the section is MARBECK; values are cut to 63 bytes.
    tdtest::WriteHostFile(dir_.sub("vi.txt"), "[MARBECK]\nProgram=" + std::string(80, 'p') + "\n");
    // The device is still code 1, model X from the last case. With no VER TITLE section left
    // nothing matches, and the lookup ends at MARBECK.
    EXPECT_EQ(LoadVersionTitles(), 1);
    EXPECT_EQ(std::string(app->m_versionTexts[0]), std::string(63, 'p'));
}

TEST_F(LegacyFilesTest, NameListTakesExistingNamesUpToItsCountAndNothingOutsideTheFolder) {
    CAppData* app = GetAppData();
    tdtest::MakeHostDirs(dir_.sub("names/sub"));
    tdtest::WriteHostFile(dir_.sub("names/a.bin"), "a");
    tdtest::WriteHostFile(dir_.sub("names/sub/b.bin"), "b");
    tdtest::WriteHostFile(dir_.sub("names/c.bin"), "c");
    // This file really exists, so its two entries in the list below can only be refused for lying
    // outside the folder, not for being missing.
    tdtest::WriteHostFile(dir_.sub("outside.bin"), "x");
    const std::string folder = home_ + "\\names";
    EXPECT_EQ(LoadNameListFile((home_ + "\\none.txt").c_str(), folder.c_str()), 0);
    // a.bin exists, but a count of 0 allows no names, so the load reports 0 and the list stays
    // empty.
    tdtest::WriteHostFile(dir_.sub("zero.txt"), "0\na.bin\n");
    EXPECT_EQ(LoadNameListFile((home_ + "\\zero.txt").c_str(), folder.c_str()), 0);
    EXPECT_EQ(app->m_nameList.getCount(), 0);

    // The first line is the count, 2. Blank lines, the missing file and both paths to outside.bin
    // are skipped without using it up, a.bin and sub/b.bin fill it, and c.bin is never taken. CRLF
    // and plain LF line ends are both accepted.
    tdtest::WriteHostFile(dir_.sub("list.txt"), "2\r\n\r\nmissing.bin\n../outside.bin\nC:\\outside.bin\na.bin\n\nsub/b.bin\nc.bin\n");
    EXPECT_EQ(LoadNameListFile((home_ + "\\list.txt").c_str(), folder.c_str()), 1);
    // Has to hold before the two items are fetched and read through their pointers.
    ASSERT_EQ(app->m_nameList.getCount(), 2) << "the count of names taken; c.bin is past it";
    auto* first = static_cast<FILE_LIST_ITEM*>(app->m_nameList.getAt(0));
    auto* second = static_cast<FILE_LIST_ITEM*>(app->m_nameList.getAt(1));
    // The name is joined to the folder with a forward slash, even though the folder itself was
    // given with backslashes.
    EXPECT_EQ(std::string(first->localPath), folder + "/a.bin");
    EXPECT_EQ(std::string(second->localPath), folder + "/sub/b.bin");
    // a.bin holds one byte, so the zero shows that loading the list neither measures the file nor
    // computes its checksum.
    EXPECT_EQ(first->size, 0u);
    EXPECT_EQ(first->crc, 0u);
}
