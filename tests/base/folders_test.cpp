/*
 * Checks the path builders, the storage card query, the file handle wrappers, text replacement and
 * program start. The builders join a configured base folder and a name into a buffer that later
 * calls reuse, so a returned pointer holds its text only until the next call that shares the
 * buffer. The base folders outlive a single test, so tests set or clear the ones they depend on.
 * Tests that touch files use a fixture that maps E: to a temporary directory and compare the
 * results on the host side.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "base/debug_log.h"
#include "base/file_handle.h"
#include "base/folders.h"
#include "base/system_settings.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "tests/support/fake_sysfs.h"
#include "tests/support/output_dir.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

using tdtest::ReadHostFile;
using tdtest::WriteHostFile;

namespace {

TEST(FoldersTest, BuildersJoinAndTurnSlashesAround) {
    SetHomeDirectory("D:\\App");
    SetResourceDirectory("D:\\App\\MARBECK");
    SetImageFolder("\\IMAGE");
    EXPECT_STREQ(GetHomePath("/log/a.txt"), "D:\\App\\log\\a.txt");
    // An image path has three parts: the resource folder, the image folder and the name. Clearing
    // the image folder below drops only the middle one.
    EXPECT_STREQ(GetImagePath("\\btn.png"), "D:\\App\\MARBECK\\IMAGE\\btn.png");
    SetImageFolder(nullptr);
    EXPECT_STREQ(GetImagePath("\\btn.png"), "D:\\App\\MARBECK\\btn.png");
    EXPECT_STREQ(GetWorkPath("\\x"), "\\x");  // unset folder counts as empty
    SetSpareDirectoryB("E:\\Spare");
    EXPECT_STREQ(GetSparePathB("/b/c.txt"), "E:\\Spare\\b\\c.txt");
    const char* spareB = GetSparePathB("\\one");
    GetHomePath("\\other");
    EXPECT_STREQ(spareB, "E:\\Spare\\one") << "a result buffer of its own";
    SetSpareDirectoryB(nullptr);
    EXPECT_STREQ(GetSparePathB("\\x"), "\\x");

    // One buffer for resource, program and image paths.
    const char* image = GetImagePath("\\a.png");
    // The pointer taken before now reads the newer path. A caller must copy such a result before
    // asking for another resource, program or image path.
    GetResourcePath("\\other");
    EXPECT_STREQ(image, "D:\\App\\MARBECK\\other");
}

TEST(FoldersTest, ResultsOver299CharactersAreRefused) {
    SetHomeDirectory("D:");
    std::string name = "\\" + std::string(297, 'n');  // 2 + 298 = 300 characters
    EXPECT_STREQ(GetHomePath(name.c_str()), "");
    // One character less gives 2 + 297 = 299, the longest path accepted. The longer one came back
    // empty, not shortened.
    name.pop_back();
    EXPECT_EQ(strlen(GetHomePath(name.c_str())), 299u);
}

// The refusal's debug-log line shows the start of the path, cut before a character
// that would not fit whole.
TEST(FoldersTest, TheRefusalLineNeverSplitsACharacter) {
    tdtest::TempDir dir;
    tdtest::VolumeTable table;
    table.set("E: type=fixed root=" + dir.path() + "\n");
    // The debug log is written beside the module path, so moving that path into the temporary
    // directory lets the test read the log there.
    plat::SetModulePathForTesting(dir.sub("TollivaneDunmere"));
    ResetDebugLogForTesting();
    SetHomeDirectory("D:\\x");
    // "D:\\x\\" + 18 syllables of 3 bytes is 59 bytes: the 60th falls in the 19th.
    std::string name = "\\";
    for (int i = 0; i < 100; ++i) name += "\xea\xb0\x80";   // 가
    EXPECT_STREQ(GetHomePath(name.c_str()), "");
    ResetDebugLogForTesting();
    // The module path and the home folder are shared by the whole program, so both are put back
    // before the checks, where an ASSERT could leave the test early.
    plat::SetModulePathForTesting(tdtest::TestProgramPath());
    SetHomeDirectory(nullptr);
    std::string expected = "path too long, refused: D:\\x\\";
    for (int i = 0; i < 18; ++i) expected += "\xea\xb0\x80";
    const std::string log = ReadHostFile(dir.sub("__DEBUG__.txt"));
    // The message starts after 24 leading characters. The size is checked first because substr
    // throws when its start lies past the end.
    ASSERT_GT(log.size(), 24u);
    EXPECT_EQ(log.substr(24), expected + "...\n");
}

TEST(FoldersTest, EachThreadHasItsOwnResult) {
    SetWorkDirectory(nullptr);
    SetHomeDirectory("D:\\Home");
    const char* mine = GetHomePath("\\main");
    // With a buffer shared between threads, mine would read "D:\Home\worker" after the join.
    // Joining first also keeps the comparison from racing with the worker.
    std::thread t([] {
        for (int i = 0; i < 1000; ++i) GetHomePath("\\worker");
    });
    t.join();
    EXPECT_STREQ(mine, "D:\\Home\\main");
}

TEST(FoldersTest, SmallTables) {
    EXPECT_STREQ(GetIconBundleName(1), "iconb.uib");
    EXPECT_STREQ(GetIconBundleName(4), "icond.uib");
    EXPECT_STREQ(GetIconBundleName(16), "icone.uib");
    EXPECT_STREQ(GetIconBundleName(32), "iconf.uib");
    // 1, 4, 16 and 32 have bundles of their own; 2 and 0 both give iconc.uib.
    EXPECT_STREQ(GetIconBundleName(2), "iconc.uib");
    EXPECT_STREQ(GetIconBundleName(0), "iconc.uib");
    SetResourceDirectory("D:\\R");
    // The sound path is built from the resource folder, so that folder is set first.
    InitKeySound(0);
    EXPECT_STREQ(GetKeySoundPath(), "D:\\R\\SND\\keysound.wav");
    ClearKeySoundPath();
    EXPECT_EQ(GetKeySoundPath(), nullptr);
    char small[4];
    SetProgramDirectory("D:\\Long\\Folder");
    // A path that does not fit the 4 bytes leaves an empty string, not a shortened folder that
    // could name something else.
    GetProgramDirectory(small, sizeof small);
    EXPECT_STREQ(small, "");
}

class FileFixture : public ::testing::Test {
protected:
    void SetUp() override { table.set("E: type=fixed root=" + dir.path() + "\n"); }
    tdtest::TempDir dir;
    tdtest::VolumeTable table;
};

TEST_F(FileFixture, MarkerFileAndExistence) {
    // CreateSystemSettings finds the marker through the home folder, so the folder and the file
    // must be in place before it runs. The file is empty: its presence alone sets the flag.
    SetHomeDirectory("E:");
    WriteHostFile(dir.sub("semmerly.txt"), "");
    tdtest::MakeHostDirs(dir.sub("folder"));
    CreateSystemSettings();
    EXPECT_EQ(GetMarkerFlag(), 1);
    // A folder counts as existing too, despite the function's name.
    EXPECT_TRUE(isFileExist("E:\\folder"));
    EXPECT_FALSE(isFileExist("E:\\none"));
    // Setting the work folder also creates it on disk.
    SetWorkDirectory("E:\\Save");
    EXPECT_TRUE(tdtest::HostExists(dir.sub("Save")));
    FreeSystemSettings();
    // Freeing the settings clears the home folder as well, so only the name is left.
    EXPECT_STREQ(GetHomePath("\\x"), "\\x");
}

// The card's identity through the settings' query, and the name test on it.
TEST(StorageCard, IdentityIntoABufferAndTheNameTest) {
    tdtest::FakeSysfs fs;
    char buffer[64];
    unsigned long size = sizeof buffer;
    EXPECT_EQ(FindStorageCardPnpId(buffer, &size), 0) << "no card";
    char name[] = "Generic";
    CreateSystemSettingsNoMarker();
    EXPECT_EQ(IsStorageCardName(name), 0);

    // The identity joins the three texts with dashes: 7 + 1 + 14 + 1 + 2 = 25 characters, and 26
    // bytes with the terminator.
    fs.addUsbDisk("sdb", true, "15564800", "Generic", "STORAGE DEVICE", "42");
    size = sizeof buffer;
    ASSERT_EQ(FindStorageCardPnpId(buffer, &size), 1);
    EXPECT_STREQ(buffer, "Generic-STORAGE DEVICE-42");
    EXPECT_EQ(size, 26u) << "the bytes written, the terminator counted";
    char small[8] = "keep";
    // size goes in as the room available and comes out as the bytes used or needed, so it is set
    // again before each call.
    size = sizeof small;
    EXPECT_EQ(FindStorageCardPnpId(small, &size), 0);
    EXPECT_EQ(size, 26u) << "what it would take";
    EXPECT_STREQ(small, "keep");

    // A match overwrites the first two characters with "01", which is why "Generic" becomes
    // "01neric"; a refused name is left as it was. Both matching names are beginnings of the
    // card's identity.
    struct Case {
        const char* name;
        int result;
        const char* after;
    } cases[] = {
        {"Generic", 1, "01neric"},
        {"Generic-STORAGE", 1, "01neric-STORAGE"},
        {"Other", 0, "Other"},
        {"G", 0, "G"},          // a name needs two characters
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        // The test changes its argument in place, so each literal is copied into a writable array
        // first.
        char text[32];
        std::strcpy(text, c.name);
        EXPECT_EQ(IsStorageCardName(text), c.result) << c.name;
        EXPECT_STREQ(text, c.after) << c.name;
    }
    // The card is still present here, so the 0 below comes from the freed settings alone.
    FreeSystemSettings();
    std::strcpy(name, "Generic");
    EXPECT_EQ(IsStorageCardName(name), 0) << "without the settings record";
}

TEST_F(FileFixture, OpenFileModes) {
    WriteHostFile(dir.sub("f"), "old");
    FileHandle h = OpenFileMode("E:\\f", "w");
    ASSERT_NE(h, nullptr);
    CloseFileHandle(h);
    EXPECT_EQ(ReadHostFile(dir.sub("f")), "");

    WriteHostFile(dir.sub("f"), "old");
    h = OpenFileMode("E:\\f", "a");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(FilePrintf(h, "+%d", 1), 2);
    CloseFileHandle(h);
    EXPECT_EQ(ReadHostFile(dir.sub("f")), "old+1");

    // "w+" keeps the old content here, unlike in the C library, where it empties the file.
    h = OpenFileMode("E:\\f", "w+");
    ASSERT_NE(h, nullptr);
    CloseFileHandle(h);
    EXPECT_EQ(ReadHostFile(dir.sub("f")), "old+1");

    EXPECT_EQ(OpenFileMode("E:\\missing", "r"), nullptr);
    // "r+" creates a missing file here, where the C library would fail; "r" above does fail.
    h = OpenFileMode("E:\\created", "r+");
    EXPECT_NE(h, nullptr);
    CloseFileHandle(h);
    EXPECT_TRUE(tdtest::HostExists(dir.sub("created")));
    EXPECT_EQ(OpenFileMode("E:\\f", "x"), nullptr);
    // 303 characters are too long for a path, so the open fails.
    EXPECT_EQ(OpenReadFile(("E:\\" + std::string(300, 'p')).c_str()), nullptr);
}

// A hard link to another file planted at the name: the modes that write into the file
// there refuse it (5) and leave the other file's bytes; "w" makes the file new.
TEST_F(FileFixture, OpenFileModesNeverWriteThroughAHardLink) {
    const std::string other = dir.sub("other"), named = dir.sub("f");
    const struct {
        const char* mode;
        bool opens;
    } cases[] = {{"a", false}, {"w+", false}, {"w", true}, {"r", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        WriteHostFile(other, "someone's file");
        ASSERT_EQ(link(other.c_str(), named.c_str()), 0);
        // Cleared so that the error checked below can only come from this open.
        plat::SetLastError(0);
        FileHandle h = OpenFileMode("E:\\f", c.mode);
        EXPECT_EQ(h != nullptr, c.opens);
        if (h) {
            // The "r" case also attempts the write, and the other file must still come through
            // unchanged.
            FilePrintf(h, "new");
            CloseFileHandle(h);
        } else {
            EXPECT_EQ(plat::GetLastError(), (DWORD)plat::kErrAccessDenied);
        }
        EXPECT_EQ(ReadHostFile(other), "someone's file");
        // link() fails when the name exists, so it is removed before the next mode is tried.
        unlink(named.c_str());
    }
}

TEST_F(FileFixture, ReadFileLineLeavesTheLfOfCrLf) {
    WriteHostFile(dir.sub("lines"), "a\r\nb");
    FileHandle h = OpenReadFile("E:\\lines");
    ASSERT_NE(h, nullptr);
    char buf[16];
    EXPECT_STREQ(ReadFileLine(buf, sizeof buf, h), "a");
    // The CR ended the first line and was consumed. The LF left behind ends a line of its own,
    // which reads as empty.
    EXPECT_STREQ(ReadFileLine(buf, sizeof buf, h), "");
    EXPECT_STREQ(ReadFileLine(buf, sizeof buf, h), "b");
    // The end of the file gives null, which keeps it apart from an empty line.
    EXPECT_EQ(ReadFileLine(buf, sizeof buf, h), nullptr);
    SeekFileStart(h, 0);
    uint8_t items[8];
    EXPECT_EQ(ReadFileItems(items, 2, 4, h), 2u);  // 4 bytes: two whole items
    EXPECT_EQ(ReadFileItems(items, 0, 4, h), 0u);
    CloseFileHandle(h);
}

TEST_F(FileFixture, PrintfAndReplaceStayInsideTheirBuffers) {
    FileHandle h = OpenFileMode("E:\\w", "w");
    std::string big(2000, 'x');
    EXPECT_EQ(FilePrintf(h, "%s", big.c_str()), 2000);  // formatted count, 1,023 written
    // The result counts one character, while the file receives its two UTF-16 bytes.
    EXPECT_EQ(FilePrintfW(h, L"%ls", L"가"), 1);
    CloseFileHandle(h);
    std::string out = ReadHostFile(dir.sub("w"));
    ASSERT_EQ(out.size(), 1023u + 2u);
    // The length is given because the first byte is zero and would otherwise end the string at
    // once.
    EXPECT_EQ(out.substr(1023), std::string("\x00\xAC", 2));  // U+AC00 little-endian

    char text[16] = "a-b-c";
    EXPECT_EQ(ReplaceInText(text, sizeof text, "-", "=="), 2);
    EXPECT_STREQ(text, "a==b==c");
    char tight[8] = "aaaa";
    // Three replacements make 6 characters. A fourth would need 8 and a terminator, one byte more
    // than the buffer holds, so the text ends there, without the last "a".
    ReplaceInText(tight, sizeof tight, "a", "bb");
    EXPECT_STREQ(tight, "bbbbbb");  // a replacement that does not fit is not begun
}

}  // namespace

// The handle wrappers move, report and write through one open file; without a file
// they do nothing and say so.
TEST_F(FileFixture, HandleWrappersSeekTellReadWriteAndFlush) {
    FileHandle h = OpenFileMode("E:\\h.bin", "w+");
    ASSERT_NE(h, nullptr);
    const uint32_t items[3] = {0x11223344u, 0x55667788u, 0x99AABBCCu};
    EXPECT_EQ(WriteFileItems(items, sizeof items[0], 3, h), 3u);
    // Three items of 4 bytes leave the position at 12.
    EXPECT_EQ(TellFile(h), 12);
    EXPECT_EQ(FlushFileHandle(h), 0);
    EXPECT_EQ(ReadHostFile(dir.sub("h.bin")).size(), 12u) << "flushed to the file";
    EXPECT_EQ(WriteFileItems(items, 0, 3, h), 0u) << "items of no size";
    CloseFileHandle(h);

    // Moved and read through a handle for reading, which takes no writes.
    h = OpenReadFile("E:\\h.bin");
    ASSERT_NE(h, nullptr);

    // The rows depend on their order: the second moves 2 on from the 4 reached by the first,
    // giving 6. The third counts back from the end, 12 - 3 = 9. An unknown origin such as 7 counts
    // from the start.
    struct {
        int64_t offset;
        int origin;
        int64_t at;
    } seeks[] = {{4, 0, 4}, {2, 1, 6}, {-3, 2, 9}, {0, 2, 12}, {1, 7, 1}};   // start, current, end; else start
    for (const auto& s : seeks) {
        EXPECT_EQ(SeekFile(h, s.offset, s.origin), 0);
        // SeekFile also returns 0 without a handle, so its result proves nothing; the position has
        // to be asked for.
        EXPECT_EQ(TellFile(h), s.at) << s.offset << "/" << s.origin;
    }
    SeekFileStart(h, 4);
    uint8_t bytes[16] = {};
    EXPECT_EQ(ReadFileBytes(bytes, sizeof bytes, h), 8) << "up to the end only";
    // The file holds the items low byte first, so offset 4 starts with the 0x88 of 0x55667788, and
    // the last byte is the 0x99 of 0x99AABBCC.
    EXPECT_EQ(bytes[0], 0x88);
    EXPECT_EQ(bytes[7], 0x99);
    EXPECT_EQ(ReadFileBytes(bytes, sizeof bytes, h), 0) << "at the end";
    EXPECT_EQ(ReadFileBytes(nullptr, 4, h), 0);
    EXPECT_EQ(WriteFileItems(items, sizeof items[0], 1, h), 0u);
    CloseFileHandle(h);
    EXPECT_EQ(ReadHostFile(dir.sub("h.bin")).substr(0, 4), std::string("\x44\x33\x22\x11", 4));

    // No handle: nothing happens, and nothing breaks.
    EXPECT_EQ(TellFile(nullptr), -1);
    EXPECT_EQ(SeekFile(nullptr, 1, 0), 0);
    EXPECT_EQ(ReadFileBytes(bytes, sizeof bytes, nullptr), 0);
    EXPECT_EQ(WriteFileItems(items, 4, 1, nullptr), 0u);
    EXPECT_EQ(FlushFileHandle(nullptr), 0);
}

// A program started by its Windows-form path gets the one argument as given; a
// program that is not there, or no name, starts nothing.
TEST_F(FileFixture, RunProgramStartsTheProgramWithItsOneArgument) {
    const std::string seen = dir.sub("seen.txt");
    // The script writes the argument count and the first argument to a side file, then renames it.
    // The rename makes seen.txt appear complete, so the waiting test never reads it half written.
    WriteHostFile(dir.sub("show.sh"), "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + seen + ".part'\nmv '" + seen +
                                          ".part' '" + seen + "'\n");
    ASSERT_EQ(chmod(dir.sub("show.sh").c_str(), 0700), 0);

    // A shell would split this text at the space and the semicolon and expand $HOME; it must
    // arrive whole.
    EXPECT_EQ(RunProgramWithArgs("E:\\show.sh", "two words; $HOME", 1), TRUE);
    ASSERT_TRUE(tdtest::WaitFor([&] { return tdtest::HostExists(seen); })) << "the program ran";
    EXPECT_EQ(ReadHostFile(seen), "1|two words; $HOME") << "one argument, never through a shell";

    // The old output is removed before each new start, or the next wait would succeed on it at
    // once.
    ASSERT_EQ(unlink(seen.c_str()), 0);
    EXPECT_EQ(RunProgram("E:\\show.sh", 0), TRUE);
    ASSERT_TRUE(tdtest::WaitFor([&] { return tdtest::HostExists(seen); })) << "the program ran";
    EXPECT_EQ(ReadHostFile(seen), "0|");
    ASSERT_EQ(unlink(seen.c_str()), 0);
    EXPECT_EQ(RunProgramWithArgs("E:\\show.sh", "", 0), TRUE);
    ASSERT_TRUE(tdtest::WaitFor([&] { return tdtest::HostExists(seen); })) << "the program ran";
    EXPECT_EQ(ReadHostFile(seen), "0|") << "an empty text is no argument";

    EXPECT_EQ(RunProgram("E:\\missing.sh", 1), FALSE);
    EXPECT_EQ(RunProgramWithArgs("E:\\missing.sh", "x", 1), FALSE);
    EXPECT_EQ(RunProgram("", 1), FALSE);
    EXPECT_EQ(RunProgram(nullptr, 1), FALSE);
}
