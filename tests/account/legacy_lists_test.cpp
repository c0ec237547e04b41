// The older lists beside the global data: their loaders, the install list with the
// wait popup, and what the older transfer paths are told of the application.
#include "account/legacy_lists.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/dialogs/wait_popup.h"
#include "app/state/app_data.h"
#include "base/file_helpers.h"
#include "tests/account/account_fixture.h"
#include "transfer/legacy_context.h"
#include "transfer/legacy_records.h"

namespace {

// Adds the path helper to the account fixture. Files are written by host path through dir_.sub and
// loaded through Win, and both lead to the same folder.
class LegacyListsTest : public AccountScreenTest {
protected:
    // Gives the Windows form of a name in the test folder, which is what the loaders take.
    std::string Win(const std::string& name) { return home_ + "\\" + name; }
};

// Builds the attributes of a list entry with a fixed write time, so that entries differ only in
// their path and size.
FILE_ATTRIBUTE_DATA Attributes(DWORD size) {
    FILE_ATTRIBUTE_DATA d{};
    d.attributes = 0x20;
    d.lastWriteTime = FILETIME{77, 30000000};
    d.sizeLow = size;
    return d;
}

}  // namespace

TEST_F(LegacyListsTest, TheInstallListLoadsWithThePopupAndReloads) {
    tdtest::WriteHostFile(dir_.sub("set.lst"),
                          BuildEtcListFile("/srv", "NAVI", {{"MAP/A.BIN,1", Attributes(3)}, {"MAP/B.BIN", Attributes(4)}}));
    EXPECT_TRUE(LoadInstallList(Win("set.lst").c_str()));
    EXPECT_EQ(GetWaitProgress(), nullptr) << "the popup went again";
    // This refers to the slot itself, so the checks after the reload see the new content. The
    // count stays 2, as a reload replaces the entries instead of adding to them.
    const Etc& list = GetLegacyLists()->etcLists[0];
    ASSERT_EQ(list.GetCount(), 2);
    // The ",1" behind the first name in the file is not part of the path that is kept.
    EXPECT_STREQ(list.GetItem(0)->path, "MAP/A.BIN");
    // The reload is given no path and reads the file named in the last load again.
    EXPECT_TRUE(ReloadInstallList());
    EXPECT_EQ(list.GetCount(), 2);

    // A missing file returns false, takes the popup down and also empties the list, so no entries
    // of an earlier set remain.
    EXPECT_FALSE(LoadInstallList(Win("none.lst").c_str()));
    EXPECT_EQ(GetWaitProgress(), nullptr);
    EXPECT_EQ(GetLegacyLists()->etcLists[0].GetCount(), 0);
}

TEST_F(LegacyListsTest, LoadersResetTheirListAndTheTableHeaderFeedsTheOlderPaths) {
    FILE_LIST_ITEM item;
    // The record has fixed-size text fields; clearing it first keeps stray bytes behind the short
    // names from reaching the file.
    std::memset(&item, 0, sizeof item);
    std::strcpy(item.path, "/NAVI/A.BIN");
    std::strcpy(item.localPath, "/NAVI/A.BIN");
    item.size = 5;
    ASSERT_EQ(WriteTblFile(Win("a.tbl").c_str(), "/ROOT/SET", {item, item}), 1);
    // Loaded twice on purpose: the file holds the same item two times, and a loader that appended
    // would end with 4 entries.
    EXPECT_EQ(LoadTblList(Win("a.tbl").c_str()), 1);
    EXPECT_EQ(LoadTblList(Win("a.tbl").c_str()), 1);
    LEGACY_LISTS* lists = GetLegacyLists();
    EXPECT_EQ(lists->tblList.GetCount(), 2) << "reset before loading";
    EXPECT_STREQ(lists->tblHeader.rootPath, "/ROOT/SET");
    // The older transfer paths see the new root at once; this test makes no call to
    // UpdateLegacyContext.
    EXPECT_STREQ(GetLegacyContext().tblRoot, "/ROOT/SET");
    EXPECT_EQ(LoadTblList(Win("none.tbl").c_str()), 0);
    EXPECT_STREQ(lists->tblHeader.rootPath, "") << "no header without a file";
    EXPECT_EQ(lists->tblList.GetCount(), 0);

    SCAN_FILE_ITEM scan;
    std::memset(&scan, 0, sizeof scan);
    std::strcpy(scan.path, "/NAVI/A.BIN");
    ASSERT_EQ(WriteExtFile(Win("a.ext").c_str(), "/ROOT", {scan}), 1);
    EXPECT_EQ(LoadExtList(Win("a.ext").c_str()), 1);
    EXPECT_EQ(lists->extList.GetCount(), 1);
    // Null counts as a failed load and still empties the list.
    EXPECT_EQ(LoadExtList(nullptr), 0);
    EXPECT_EQ(lists->extList.GetCount(), 0);

    tdtest::MakeHostDirs(dir_.sub("scan/SUB"));
    tdtest::WriteHostFile(dir_.sub("scan/SUB/f.bin"), "abc");
    EXPECT_EQ(LoadScanList(1, Win("scan").c_str()), 1);
    // Only the file is counted, not the folder SUB. Its path starts with a slash below the scanned
    // folder and is in upper case.
    EXPECT_EQ(lists->scanLists[1].GetCount(), 1);
    EXPECT_NE(lists->scanLists[1].FindItem("/SUB/F.BIN"), nullptr);
    // The folder is a good one, as the load into list 1 shows, so it is the index 2 that is
    // refused.
    EXPECT_EQ(LoadScanList(2, Win("scan").c_str()), 0);
}

// The .EXT list of one file: the file's folder as the header's root and one record
// with its name, write time and size; anything that names no one file loads nothing.
TEST_F(LegacyListsTest, TheExtListOfOneFileTakesItsSizeAndTime) {
    tdtest::MakeHostDirs(dir_.sub("set/Sub"));
    tdtest::WriteHostFile(dir_.sub("set/Map.bin"), std::string(1536, 'm'));
    const FILETIME when{0x12345600u, 0x01D9A000u};
    ASSERT_EQ(SetFileTimeAll(Win("set\\Map.bin").c_str(), when), 1);
    const CExtFileList& ext = GetLegacyLists()->extList;
    ASSERT_EQ(LoadExtListOfFile(Win("set\\Map.bin").c_str()), 1);
    ASSERT_EQ(ext.GetCount(), 1);
    EXPECT_EQ(ext.GetHeader()->count, 1);
    EXPECT_EQ(std::string(ext.GetHeader()->rootPath), Win("set"));
    const SCAN_FILE_ITEM* item = ext.GetItem(0);
    EXPECT_STREQ(item->path, "/MAP.BIN");
    EXPECT_EQ(item->size, 1536u);
    // Joins the two halves into one count of 100-nanosecond steps. It is signed so that the
    // difference may go below zero, and 10000000 steps make one second.
    auto ticks = [](FILETIME t) { return (int64_t)((uint64_t)t.dwHighDateTime << 32 | t.dwLowDateTime); };
    EXPECT_LT(std::llabs(ticks(item->writeTime) - ticks(when)), 10000000) << "within the second the disk keeps";
    EXPECT_EQ(ext.FindItem("/MAP.BIN"), item);

    // In turn a missing file, a folder, a pattern and an empty text.
    for (const std::string& path : {Win("set\\none.bin"), Win("set\\Sub"), Win("set\\*.bin"), std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(LoadExtListOfFile(path.c_str()), 0);
        EXPECT_EQ(ext.GetCount(), 0) << "the earlier list went";
        EXPECT_EQ(ext.GetHeader()->rootPath[0], 0);
        // Loads the good file again, so the next round, and the null call after the loop, start
        // with a list that can be seen to go.
        ASSERT_EQ(LoadExtListOfFile(Win("set\\Map.bin").c_str()), 1);
    }
    EXPECT_EQ(LoadExtListOfFile(nullptr), 0);
    EXPECT_EQ(ext.GetCount(), 0);
}

TEST_F(LegacyListsTest, TheContextCarriesTheApplicationsFolders) {
    CAppData* app = GetAppData();
    std::strcpy(app->m_setting.installRoot, "E:\\");
    std::strcpy(app->m_downloadPath, "C:\\Download");
    std::strcpy(app->m_selectedCar.modelFolder, "VELMOR_VX1");
    // Copies the fields set above into the context; the checks below read them from there.
    UpdateLegacyContext();
    const LEGACY_CONTEXT c = GetLegacyContext();
    EXPECT_STREQ(c.installRoot, "E:\\");
    EXPECT_STREQ(c.downloadRoot, "C:\\Download");
    EXPECT_STREQ(c.carFolder, "VELMOR_VX1");
    EXPECT_EQ(c.pcDevice, 0) << "no current device is ever set";
    // The context holds a pointer to the global list, so a later load is seen through it without
    // another update.
    EXPECT_EQ(c.extList, &GetLegacyLists()->extList);
    ASSERT_NE(c.onModelCode21050, nullptr);
    // The callback counts in the global lists, which the fixture has reset, so one call gives
    // exactly 1.
    c.onModelCode21050();
    EXPECT_EQ(GetLegacyLists()->model21050Seen, 1);
    // A box asked for by an older path comes up on the UI thread, without waiting.
    ASSERT_NE(c.showMessageBox, nullptr);
    c.showMessageBox("카드를 확인해 주십시오.", "설치", 0);
    // Nothing is shown until the UI thread handles its queue with Pump, so the caller does not
    // wait for an answer.
    EXPECT_TRUE(Boxes().empty());
    ui.Pump();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "카드를 확인해 주십시오.");
}
