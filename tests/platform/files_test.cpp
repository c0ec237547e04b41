#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/replacing_file.h"
#include "platform/time.h"
#include "tests/support/kill_point.h"
#include "tests/support/temp_dir.h"

using tdtest::ReadHostFile;
using tdtest::TempDir;
using tdtest::VolumeTable;
using tdtest::WriteHostFile;

namespace {

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override { table.set("E: type=removable fs=FAT32 root=" + card.path() + "\n"); }
    TempDir card;
    VolumeTable table;
};

TEST(MaskTest, WindowsMasks) {
    struct {
        const char* mask;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "noext", true},   {"*.*", ".hidden", true}, {"*", "a.b.c", true},
        {"*.dat", "LIST.DAT", true}, {"*.dat", "list.data", false}, {"?.txt", "a.txt", true},
        {"?.txt", "ab.txt", false}, {"file.*", "file", true},    {"*.", "noext", true},
        {"a*b*c", "aXXbYYc", true}, {"a*b*c", "aXXbYY", false},
    };
    for (const auto& c : cases) EXPECT_EQ(plat::MatchesMask(c.mask, c.name), c.match) << c.mask << " " << c.name;
}

TEST_F(FilesTest, SearchListsSortedEntriesWithDotsExceptAtTheRoot) {
    tdtest::MakeHostDirs(card.sub("dir/sub"));
    WriteHostFile(card.sub("dir/b.dat"), "12345");
    WriteHostFile(card.sub("dir/a.txt"), "x");
    symlink("/etc", card.sub("dir/link").c_str());

    plat::DirSearch s;
    plat::FindData d;
    std::vector<std::string> names;
    ASSERT_TRUE(s.first("E:\\dir\\*.*", &d));
    do {
        names.push_back(d.name);
        if (d.name == "b.dat") {
            EXPECT_EQ(d.size, 5u);
        }
        if (d.name == "sub") {
            EXPECT_TRUE(d.attributes & plat::kAttrDirectory);
        }
        if (d.name == "link") {
            EXPECT_EQ(d.attributes & (plat::kAttrReparsePoint | plat::kAttrDirectory), (DWORD)plat::kAttrReparsePoint);
        }
    } while (s.next(&d));
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a.txt", "b.dat", "link", "sub"}));
    EXPECT_EQ(plat::GetLastError(), (DWORD)plat::kErrNoMoreFiles);

    ASSERT_TRUE(s.first("E:\\dir\\*.DAT", &d));
    EXPECT_EQ(d.name, "b.dat");
    EXPECT_FALSE(s.next(&d));

    ASSERT_TRUE(s.first("E:\\*.*", &d));
    EXPECT_EQ(d.name, "dir");  // no "." or ".." at a volume's root

    EXPECT_FALSE(s.first("E:\\dir\\*.zip", &d));
    EXPECT_EQ(plat::GetLastError(), (DWORD)plat::kErrFileNotFound);
    EXPECT_FALSE(s.first("E:\\missing\\*.*", &d));
    EXPECT_EQ(plat::GetLastError(), (DWORD)plat::kErrPathNotFound);
}

TEST_F(FilesTest, ReadOnlyFilesResistDeletionAndWritingEvenForRoot) {
    WriteHostFile(card.sub("ro.txt"), "keep");
    ASSERT_TRUE(plat::SetFileAttributes("E:\\ro.txt", plat::kAttrReadOnly));
    EXPECT_TRUE(plat::GetFileAttributes("E:\\ro.txt") & plat::kAttrReadOnly);
    EXPECT_FALSE(plat::DeleteFile("E:\\ro.txt"));
    EXPECT_EQ(plat::GetLastError(), (DWORD)plat::kErrAccessDenied);
    EXPECT_EQ(plat::OpenStream("E:\\ro.txt", "wb"), nullptr);
    plat::File f;
    EXPECT_FALSE(f.open("E:\\ro.txt", plat::kAccessWrite, plat::kOpenExisting));
    EXPECT_EQ(ReadHostFile(card.sub("ro.txt")), "keep");

    ASSERT_TRUE(plat::SetFileAttributes("E:\\ro.txt", plat::kAttrNormal));
    EXPECT_TRUE(plat::DeleteFile("E:\\ro.txt"));
    EXPECT_FALSE(plat::FileExists("E:\\ro.txt"));
}

TEST_F(FilesTest, FoldersAreNotFiles) {
    ASSERT_TRUE(plat::CreateDirectory("E:\\d"));
    EXPECT_FALSE(plat::CreateDirectory("E:\\d"));
    EXPECT_EQ(plat::GetLastError(), (DWORD)plat::kErrAlreadyExists);
    EXPECT_EQ(plat::OpenStream("E:\\d", "rb"), nullptr);
    EXPECT_EQ(plat::GetLastError(), (DWORD)plat::kErrAccessDenied);
    plat::File f;
    EXPECT_FALSE(f.open("E:\\d", plat::kAccessRead, plat::kOpenExisting));
    EXPECT_FALSE(plat::DeleteFile("E:\\d"));
    WriteHostFile(card.sub("d/x"), "1");
    EXPECT_FALSE(plat::RemoveDirectory("E:\\d"));
    EXPECT_EQ(plat::GetLastError(), (DWORD)plat::kErrDirNotEmpty);
    EXPECT_TRUE(plat::DeleteFile("E:\\d\\x"));
    EXPECT_TRUE(plat::RemoveDirectory("E:\\d"));
}

TEST_F(FilesTest, HandleFileReadWriteSeekAndTimes) {
    plat::File f;
    ASSERT_TRUE(f.open("E:\\h.bin", plat::kAccessReadWrite, plat::kCreateNew));
    EXPECT_EQ(f.write("abcdef", 6), 6);
    EXPECT_EQ(f.seek(2, plat::kSeekBegin), 2);
    char buf[8] = {};
    EXPECT_EQ(f.read(buf, 8), 4);
    EXPECT_STREQ(buf, "cdef");
    EXPECT_EQ(f.size(), 6);
    FILETIME t = plat::FileTimeFromUnix(1600000000, 0);
    EXPECT_TRUE(f.setTimes(&t, &t));
    f.close();
    plat::File again;
    EXPECT_FALSE(again.open("E:\\h.bin", plat::kAccessWrite, plat::kCreateNew));
    EXPECT_EQ(plat::GetLastError(), (DWORD)plat::kErrFileExists);
    plat::FileInfo info;
    ASSERT_TRUE(plat::GetFileInfo("E:\\h.bin", &info));
    EXPECT_EQ(plat::FileTimeToU64(info.lastWriteTime), plat::FileTimeToU64(t));
    EXPECT_EQ(info.size, 6u);
}

TEST_F(FilesTest, CopyReportsProgressKeepsTheTimeAndStopsOnRequest) {
    std::string big(3 * 1024 * 1024 + 17, 'q');
    WriteHostFile(card.sub("src.bin"), big);
    FILETIME t = plat::FileTimeFromUnix(1500000000, 0);
    ASSERT_TRUE(plat::SetFileTimes("E:\\src.bin", nullptr, &t, &t));

    std::vector<uint64_t> seen;
    ASSERT_TRUE(plat::CopyFile("E:\\src.bin", "E:\\dst.bin", false, [&](uint64_t done, uint64_t total) {
        EXPECT_EQ(total, big.size());
        seen.push_back(done);
        return true;
    }));
    EXPECT_EQ(ReadHostFile(card.sub("dst.bin")), big);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front(), 0u);
    EXPECT_EQ(seen.back(), big.size());
    plat::FileInfo info;
    ASSERT_TRUE(plat::GetFileInfo("E:\\dst.bin", &info));
    EXPECT_EQ(plat::FileTimeToU64(info.lastWriteTime), plat::FileTimeToU64(t));

    EXPECT_FALSE(plat::CopyFile("E:\\src.bin", "E:\\dst.bin", true));
    EXPECT_EQ(plat::GetLastError(), (DWORD)plat::kErrFileExists);

    EXPECT_FALSE(plat::CopyFile("E:\\src.bin", "E:\\stopped.bin", false, [](uint64_t, uint64_t) { return false; }));
    EXPECT_EQ(plat::GetLastError(), (DWORD)plat::kErrRequestAborted);
    EXPECT_FALSE(tdtest::HostExists(card.sub("stopped.bin")));
}

// Writes "new" through a stream of that mode; false when it does not open or write.
bool WriteStream(const char* path, const char* mode) {
    FILE* f = plat::OpenStream(path, mode);
    if (!f) return false;
    const bool written = fputs("new", f) >= 0;
    return fclose(f) == 0 && written;
}

// Writes "new" through a handle opened so.
bool WriteHandle(const char* path, DWORD disposition) {
    plat::File f;
    return f.open(path, plat::kAccessWrite, disposition) && f.write("new", 3) == 3;
}

// A folder of a fixed disk, where a link is a link the program may read through.
class FixedFilesTest : public ::testing::Test {
protected:
    void SetUp() override { table.set("F: type=fixed root=" + dir.path() + "\n"); }
    TempDir dir;
    VolumeTable table;
};

// The same file as source and target, by any spelling, a link or a hard link: the
// copy is refused before the file is opened for writing, and both names keep it.
TEST_F(FixedFilesTest, ACopyOfAFileOntoItselfIsRefusedAndEmptiesNothing) {
    tdtest::MakeHostDirs(dir.sub("sub"));
    WriteHostFile(dir.sub("a.bin"), "the only copy");
    ASSERT_EQ(symlink(dir.sub("a.bin").c_str(), dir.sub("link.bin").c_str()), 0);
    ASSERT_EQ(link(dir.sub("a.bin").c_str(), dir.sub("hard.bin").c_str()), 0);
    const struct {
        const char* from;
        const char* to;
    } cases[] = {
        {"F:\\a.bin", "F:\\a.bin"},        {"F:\\a.bin", "F:\\sub\\..\\a.bin"}, {"F:\\a.bin", "F:\\.\\a.bin"},
        {"F:\\a.bin", "F:\\hard.bin"},     {"F:\\hard.bin", "F:\\a.bin"},       {"F:\\link.bin", "F:\\a.bin"},
        {"F:\\a.bin", "F:\\link.bin"},
    };
    for (const auto& c : cases) {
        for (bool failIfExists : {false, true}) {
            SCOPED_TRACE(std::string(c.from) + " to " + c.to + (failIfExists ? ", fail if it exists" : ""));
            EXPECT_TRUE(plat::IsSameFile(c.from, c.to));
            EXPECT_FALSE(plat::CopyFile(c.from, c.to, failIfExists));
            EXPECT_EQ(plat::GetLastError(), (DWORD)plat::kErrSharingViolation);
            EXPECT_EQ(ReadHostFile(dir.sub("a.bin")), "the only copy");
            EXPECT_EQ(ReadHostFile(dir.sub("hard.bin")), "the only copy");
            EXPECT_EQ(ReadHostFile(dir.sub("link.bin")), "the only copy");
        }
    }
    EXPECT_FALSE(plat::IsSameFile("F:\\a.bin", "F:\\missing.bin"));
    EXPECT_TRUE(plat::CopyFile("F:\\a.bin", "F:\\b.bin", false));
    EXPECT_FALSE(plat::IsSameFile("F:\\a.bin", "F:\\b.bin"));
}

// A copy that fails removes what it made, never a file that was there before it.
TEST_F(FixedFilesTest, AFailedCopyRemovesOnlyATargetItMade) {
    WriteHostFile(dir.sub("src.bin"), std::string(100000, 's'));
    WriteHostFile(dir.sub("old.bin"), "the user's");
    auto stop = [](uint64_t done, uint64_t) { return done == 0; };
    EXPECT_FALSE(plat::CopyFile("F:\\src.bin", "F:\\old.bin", false, stop));
    EXPECT_EQ(plat::GetLastError(), (DWORD)plat::kErrRequestAborted);
    EXPECT_TRUE(tdtest::HostExists(dir.sub("old.bin")));
    EXPECT_FALSE(plat::CopyFile("F:\\src.bin", "F:\\new.bin", false, stop));
    EXPECT_FALSE(tdtest::HostExists(dir.sub("new.bin")));
}

// What the program writes (logs, settings, lists) is never written through a link at
// its name: the file the link names keeps its bytes. Reading through it still works.
TEST_F(FixedFilesTest, AWriteNeverGoesThroughALinkAtItsName) {
    WriteHostFile(dir.sub("victim.txt"), "keep");
    ASSERT_EQ(symlink(dir.sub("victim.txt").c_str(), dir.sub("debug_log.txt").c_str()), 0);
    for (const char* mode : {"wt", "wb", "a+", "r+", "w+"}) {
        SCOPED_TRACE(mode);
        FILE* f = plat::OpenStream("F:\\debug_log.txt", mode);
        EXPECT_EQ(f, nullptr);
        if (f) fclose(f);
    }
    for (DWORD disposition : {plat::kCreateAlways, plat::kOpenExisting, plat::kOpenAlways, plat::kTruncateExisting}) {
        plat::File f;
        EXPECT_FALSE(f.open("F:\\debug_log.txt", plat::kAccessWrite, disposition)) << disposition;
    }
    EXPECT_EQ(ReadHostFile(dir.sub("victim.txt")), "keep");
    FILE* r = plat::OpenStream("F:\\debug_log.txt", "rb");
    ASSERT_NE(r, nullptr);
    fclose(r);
}

// A hard link planted where the program makes a file new: every way of making it
// gives the name a new file and leaves the other file's bytes as they were. A file
// appended to that has another name is refused.
TEST_F(FixedFilesTest, AFileMadeNewLeavesAHardLinkAtItsNameItsBytes) {
    const std::string other = dir.sub("other.txt"), named = dir.sub("made.txt");
    const struct {
        const char* how;
        std::function<bool()> make;   // writes "new" as the file's content
    } cases[] = {
        {"wt", [] { return WriteStream("F:\\made.txt", "wt"); }},
        {"wb", [] { return WriteStream("F:\\made.txt", "wb"); }},
        {"w+", [] { return WriteStream("F:\\made.txt", "w+"); }},
        {"create always", [] { return WriteHandle("F:\\made.txt", plat::kCreateAlways); }},
        {"truncate existing", [] { return WriteHandle("F:\\made.txt", plat::kTruncateExisting); }},
        {"written whole", [] { return plat::WriteFileAtomically("F:\\made.txt", "new", 3); }},
        {"copied over", [] { return plat::WriteFileAtomically("F:\\src.txt", "new", 3) &&
                                    plat::CopyFile("F:\\src.txt", "F:\\made.txt", false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        WriteHostFile(other, "someone's file");
        ASSERT_EQ(link(other.c_str(), named.c_str()), 0);
        EXPECT_TRUE(c.make());
        EXPECT_EQ(ReadHostFile(other), "someone's file");
        EXPECT_EQ(ReadHostFile(named), "new");
        struct stat st;
        ASSERT_EQ(stat(named.c_str(), &st), 0);
        EXPECT_EQ(st.st_nlink, 1u);
        unlink(named.c_str());
    }
    // Made new where no file is: kTruncateExisting wants one there.
    plat::File f;
    EXPECT_FALSE(f.open("F:\\made.txt", plat::kAccessWrite, plat::kTruncateExisting));
    EXPECT_EQ(plat::GetLastError(), (DWORD)plat::kErrFileNotFound);
    EXPECT_TRUE(WriteHandle("F:\\made.txt", plat::kCreateAlways));
    EXPECT_EQ(ReadHostFile(named), "new");
    unlink(named.c_str());

    // Appending: a file of one name is added to, one with another name is not.
    WriteHostFile(named, "old ");
    EXPECT_TRUE(WriteStream("F:\\made.txt", "at"));
    EXPECT_EQ(ReadHostFile(named), "old new");
    unlink(named.c_str());
    ASSERT_EQ(link(other.c_str(), named.c_str()), 0);
    for (const char* mode : {"a", "ab", "a+"}) {
        SCOPED_TRACE(mode);
        EXPECT_FALSE(WriteStream("F:\\made.txt", mode));
        EXPECT_EQ(plat::GetLastError(), (DWORD)plat::kErrAccessDenied);
    }
    EXPECT_EQ(ReadHostFile(other), "someone's file");
}

// A file written whole: the new bytes, or on any failure the old ones; a link at its
// name or under its temporary name is never written through.
TEST_F(FixedFilesTest, AFileWrittenWholeIsTheOldOneOrTheNewOne) {
    const std::string host = dir.sub("list.dat");
    ASSERT_TRUE(plat::WriteFileAtomically("F:\\list.dat", "first", 5));
    EXPECT_EQ(ReadHostFile(host), "first");
    ASSERT_TRUE(plat::WriteFileAtomically("F:\\list.dat", "", 0));
    EXPECT_EQ(ReadHostFile(host), "");
    ASSERT_TRUE(plat::WriteFileAtomically("F:\\list.dat", "second", 6));
    EXPECT_EQ(ReadHostFile(host), "second");
    EXPECT_FALSE(tdtest::HostExists(host + ".tmp"));

    for (const char* op : {"open", "write", "rename"}) {
        SCOPED_TRACE(op);
        plat::SetFaultHookForTesting([op](const char* what, const std::string& path) -> DWORD {
            return strcmp(what, op) == 0 && path.find("list.dat") != std::string::npos ? (DWORD)plat::kErrDiskFull : 0u;
        });
        EXPECT_FALSE(plat::WriteFileAtomically("F:\\list.dat", "third", 5));
        plat::SetFaultHookForTesting(nullptr);
        EXPECT_EQ(plat::GetLastError(), (DWORD)plat::kErrDiskFull);
        EXPECT_EQ(ReadHostFile(host), "second");
        EXPECT_FALSE(tdtest::HostExists(host + ".tmp"));
    }

    WriteHostFile(dir.sub("victim.txt"), "keep");
    // A leftover under the temporary name, a link to another file.
    ASSERT_EQ(symlink(dir.sub("victim.txt").c_str(), (host + ".tmp").c_str()), 0);
    ASSERT_TRUE(plat::WriteFileAtomically("F:\\list.dat", "third", 5));
    EXPECT_EQ(ReadHostFile(host), "third");
    // A link at the name itself is replaced, not followed.
    ASSERT_EQ(symlink(dir.sub("victim.txt").c_str(), dir.sub("linked.dat").c_str()), 0);
    ASSERT_TRUE(plat::WriteFileAtomically("F:\\linked.dat", "own", 3));
    struct stat st;
    ASSERT_EQ(lstat(dir.sub("linked.dat").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ReadHostFile(dir.sub("victim.txt")), "keep");

    // A read-only file and a folder are refused as they are.
    ASSERT_EQ(chmod(host.c_str(), 0444), 0);
    EXPECT_FALSE(plat::WriteFileAtomically("F:\\list.dat", "x", 1));
    EXPECT_EQ(plat::GetLastError(), (DWORD)plat::kErrAccessDenied);
    EXPECT_EQ(ReadHostFile(host), "third");
    chmod(host.c_str(), 0644);
    tdtest::MakeHostDirs(dir.sub("folder.dat"));
    EXPECT_FALSE(plat::WriteFileAtomically("F:\\folder.dat", "x", 1));
}

// A file written whole in pieces: dropped before its commit, or failed at a piece, it
// leaves the old file and no temporary one; committed, it takes the name from the
// file there (a hard link keeps its other file's bytes).
TEST_F(FixedFilesTest, AReplacingFileTakesTheNameOnlyWhenCommitted) {
    const std::string host = dir.sub("parts.dat"), other = dir.sub("other.txt");
    WriteHostFile(other, "someone's file");
    ASSERT_EQ(link(other.c_str(), host.c_str()), 0);
    {
        plat::ReplacingFile f;
        ASSERT_TRUE(f.open("F:\\parts.dat"));
        EXPECT_TRUE(f.write("new ", 4));
    }
    EXPECT_EQ(ReadHostFile(host), "someone's file");
    EXPECT_FALSE(tdtest::HostExists(host + ".tmp"));
    {
        plat::ReplacingFile f;
        ASSERT_TRUE(f.open("F:\\parts.dat"));
        plat::SetFaultHookForTesting([](const char* what, const std::string&) -> DWORD {
            return strcmp(what, "write") == 0 ? (DWORD)plat::kErrDiskFull : 0u;
        });
        EXPECT_FALSE(f.write("new ", 4));
        plat::SetFaultHookForTesting(nullptr);
        EXPECT_FALSE(f.write("bytes", 5));
        EXPECT_FALSE(f.commit());
    }
    EXPECT_EQ(ReadHostFile(host), "someone's file");
    EXPECT_FALSE(tdtest::HostExists(host + ".tmp"));
    plat::ReplacingFile f;
    ASSERT_TRUE(f.open("F:\\parts.dat"));
    EXPECT_TRUE(f.write("new ", 4));
    EXPECT_TRUE(f.write("bytes", 5));
    EXPECT_TRUE(f.commit());
    EXPECT_EQ(ReadHostFile(host), "new bytes");
    EXPECT_EQ(ReadHostFile(other), "someone's file");
    EXPECT_FALSE(tdtest::HostExists(host + ".tmp"));
}

// A kill at each step of the write, then the next write: the old bytes until the new
// ones are whole; what the kill left under the temporary name does not hinder.
TEST_F(FixedFilesTest, AKilledWriteLeavesTheOldFile) {
    const std::string host = dir.sub("crc.dat");
    const std::string bytes(300000, 'n');
    for (const tdtest::AtomicStep& step : tdtest::AtomicWriteSteps(host)) {
        SCOPED_TRACE(step.op);
        ASSERT_TRUE(plat::WriteFileAtomically("F:\\crc.dat", "old", 3));
        std::string why;
        ASSERT_TRUE(tdtest::KillAtFileStep(step.op, [&](const std::string& p) { return p == step.path; },
                                           [&] { plat::WriteFileAtomically("F:\\crc.dat", bytes.data(), bytes.size()); },
                                           &why))
            << why;
        EXPECT_EQ(ReadHostFile(host), "old");
        ASSERT_TRUE(plat::WriteFileAtomically("F:\\crc.dat", bytes.data(), bytes.size()));
        EXPECT_EQ(ReadHostFile(host), bytes);
        EXPECT_FALSE(tdtest::HostExists(host + ".tmp"));
    }
}

// Refuses files without a name in every folder, as a card's file system does: a file
// written whole then goes under a name of its own until it is done.
DWORD NoUnnamedFiles(const char* op, const std::string&) {
    return strcmp(op, "unnamed") == 0 ? (DWORD)plat::kErrAccessDenied : 0u;
}

struct FaultHookGone {
    ~FaultHookGone() { plat::SetFaultHookForTesting(nullptr); }
};

// Writes "new" in two pieces through a ReplacingFile.
bool WriteInPieces(const char* path) {
    plat::ReplacingFile f;
    return f.open(path) && f.write("ne", 2) && f.write("w", 1) && f.commit();
}

// A file of the user's named as a file being written might be (the path and ".tmp")
// is never touched, with files without a name and without them; nothing else is left
// in the folder after a write, a failed one or one dropped.
TEST_F(FixedFilesTest, AWholeFileWriteLeavesOtherFilesOfItsFolderAlone) {
    const std::string host = dir.sub("list.dat");
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "without a name" : "under a name of its own");
        if (!unnamed) plat::SetFaultHookForTesting(NoUnnamedFiles);
        FaultHookGone undo;
        WriteHostFile(host, "old");
        WriteHostFile(host + ".tmp", "the user's file");
        const std::map<std::string, std::string> theirs = {{"list.dat.tmp", "the user's file"}};
        auto expectFolder = [&](const char* list) {
            std::map<std::string, std::string> files = theirs;
            files["list.dat"] = list;
            EXPECT_EQ(tdtest::HostTree(dir.path()), files);
        };
        ASSERT_TRUE(plat::WriteFileAtomically("F:\\list.dat", "first", 5));
        expectFolder("first");
        ASSERT_TRUE(WriteInPieces("F:\\list.dat"));
        expectFolder("new");
        {
            plat::ReplacingFile dropped;
            ASSERT_TRUE(dropped.open("F:\\list.dat"));
            ASSERT_TRUE(dropped.write("never", 5));
        }
        expectFolder("new");
        plat::SetFaultHookForTesting([unnamed](const char* op, const std::string& path) -> DWORD {
            if (strcmp(op, "rename") == 0) return plat::kErrDiskFull;
            return unnamed ? 0u : NoUnnamedFiles(op, path);
        });
        EXPECT_FALSE(plat::WriteFileAtomically("F:\\list.dat", "second", 6));
        EXPECT_EQ(plat::GetLastError(), (DWORD)plat::kErrDiskFull);
        expectFolder("new");
        unlink(host.c_str());
        unlink((host + ".tmp").c_str());
    }
}

// Two writers of one path, many writes each: every write goes through, and a reader
// meanwhile finds one whole file or the other, never a part.
TEST_F(FixedFilesTest, TwoWritersOfOnePathNeverMeet) {
    const std::string host = dir.sub("shared.dat");
    const size_t kBytes = 64 * 1024;
    const int kWrites = 150;
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "without a name" : "under a name of its own");
        if (!unnamed) plat::SetFaultHookForTesting(NoUnnamedFiles);
        FaultHookGone undo;
        ASSERT_TRUE(plat::WriteFileAtomically("F:\\shared.dat", std::string(kBytes, 'A').data(), kBytes));
        std::atomic<int> failed{0}, writing{2};
        auto writer = [&](char letter, bool pieces) {
            const std::string bytes(kBytes, letter);
            for (int k = 0; k < kWrites; ++k) {
                bool ok;
                if (pieces) {
                    plat::ReplacingFile f;
                    ok = f.open("F:\\shared.dat") && f.write(bytes.data(), kBytes / 2) &&
                         f.write(bytes.data() + kBytes / 2, kBytes - kBytes / 2) && f.commit();
                } else {
                    ok = plat::WriteFileAtomically("F:\\shared.dat", bytes.data(), bytes.size());
                }
                if (!ok) ++failed;
            }
            --writing;
        };
        std::thread a(writer, 'A', false), b(writer, 'B', true);
        int reads = 0, parts = 0;
        while (writing > 0) {
            const std::string seen = ReadHostFile(host);
            ++reads;
            if (seen != std::string(kBytes, 'A') && seen != std::string(kBytes, 'B')) ++parts;
        }
        a.join();
        b.join();
        EXPECT_EQ(failed, 0);
        EXPECT_EQ(parts, 0) << "of " << reads << " reads";
        EXPECT_EQ(tdtest::HostTree(dir.path()).size(), 1u) << "nothing but the file";
        unlink(host.c_str());
    }
}

// A file that replaces another takes its permission bits, whichever way it is made:
// a private file stays private, one open to all stays so.
TEST_F(FixedFilesTest, AFileMadeNewKeepsThePermissionBitsOfTheOneItReplaces) {
    const std::string named = dir.sub("made.txt");
    const struct {
        const char* how;
        std::function<bool()> make;   // writes "new" as the file's content
    } cases[] = {
        {"wt", [] { return WriteStream("F:\\made.txt", "wt"); }},
        {"wb", [] { return WriteStream("F:\\made.txt", "wb"); }},
        {"create always", [] { return WriteHandle("F:\\made.txt", plat::kCreateAlways); }},
        {"truncate existing", [] { return WriteHandle("F:\\made.txt", plat::kTruncateExisting); }},
        {"written whole", [] { return plat::WriteFileAtomically("F:\\made.txt", "new", 3); }},
        {"written in pieces", [] { return WriteInPieces("F:\\made.txt"); }},
        {"written under a name of its own", [] {
             plat::SetFaultHookForTesting(NoUnnamedFiles);
             FaultHookGone undo;
             return WriteInPieces("F:\\made.txt");
         }},
        {"copied over", [] { return plat::WriteFileAtomically("F:\\src.txt", "new", 3) &&
                                    plat::CopyFile("F:\\src.txt", "F:\\made.txt", false); }},
    };
    for (const auto& c : cases) {
        for (mode_t mode : {(mode_t)0600, (mode_t)0666}) {
            SCOPED_TRACE(std::string(c.how) + " over " + std::to_string(mode));
            WriteHostFile(named, "old");
            ASSERT_EQ(chmod(named.c_str(), mode), 0);
            EXPECT_TRUE(c.make());
            EXPECT_EQ(ReadHostFile(named), "new");
            struct stat st;
            ASSERT_EQ(stat(named.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, mode);
            unlink(named.c_str());
        }
    }
}

TEST_F(FilesTest, FaultHookFailsTheNamedOperation) {
    WriteHostFile(card.sub("x"), "1");
    plat::SetFaultHookForTesting([](const char* op, const std::string& host) -> DWORD {
        return std::string(op) == "delete" && host.size() >= 2 && host.substr(host.size() - 2) == "/x"
                   ? (DWORD)plat::kErrAccessDenied
                   : (DWORD)0;
    });
    EXPECT_FALSE(plat::DeleteFile("E:\\x"));
    plat::SetFaultHookForTesting(nullptr);
    EXPECT_TRUE(plat::DeleteFile("E:\\x"));
}

// A FIFO where a file is expected fails at once, whether it is read, written or a
// copy's source or target. Should an open block after all, a writer opened after
// three seconds lets it go, and the time taken shows it.
TEST_F(FilesTest, FifosAndOtherSpecialFilesFailAtOnce) {
    const std::string fifo = card.sub("swversion.info");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    WriteHostFile(card.sub("plain.bin"), "bytes");
    std::atomic<bool> done{false};
    std::thread unblock([&] {
        for (int i = 0; i < 300 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (int i = 0; i < 100 && !done; ++i) {
            int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) close(fd);
            fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            if (fd >= 0) close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    struct {
        const char* what;
        std::function<bool()> run;
    } cases[] = {
        {"read handle", [] { plat::File f; return f.open("E:\\swversion.info", plat::kAccessRead, plat::kOpenExisting); }},
        {"write handle", [] { plat::File f; return f.open("E:\\swversion.info", plat::kAccessWrite, plat::kCreateAlways); }},
        {"read stream", [] {
             FILE* f = plat::OpenStream("E:\\swversion.info", "rb");
             if (f) fclose(f);
             return f != nullptr;
         }},
        {"write stream", [] {
             FILE* f = plat::OpenStream("E:\\swversion.info", "wb");
             if (f) fclose(f);
             return f != nullptr;
         }},
        {"copy source", [] { return plat::CopyFile("E:\\swversion.info", "E:\\copy.bin", false); }},
        {"copy target", [] { return plat::CopyFile("E:\\plain.bin", "E:\\swversion.info", false); }},
    };
    for (const auto& c : cases) {
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(c.run()) << c.what;
        EXPECT_EQ(plat::GetLastError(), (DWORD)plat::kErrAccessDenied) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.what;
    }
    done = true;
    unblock.join();
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));   // left as it was
    // Regular files still open in every way.
    plat::File f;
    EXPECT_TRUE(f.open("E:\\plain.bin", plat::kAccessReadWrite, plat::kOpenExisting));
    FILE* stream = plat::OpenStream("E:\\plain.bin", "ab+");
    ASSERT_NE(stream, nullptr);
    fclose(stream);
    EXPECT_TRUE(plat::CopyFile("E:\\plain.bin", "E:\\copy.bin", false));
    EXPECT_EQ(ReadHostFile(card.sub("copy.bin")), "bytes");
}

TEST_F(FilesTest, MoveKeepsOrReplacesTheTarget) {
    WriteHostFile(card.sub("a"), "A");
    WriteHostFile(card.sub("b"), "B");
    EXPECT_FALSE(plat::MoveFile("E:\\a", "E:\\b", false));
    EXPECT_EQ(ReadHostFile(card.sub("b")), "B");
    EXPECT_TRUE(plat::MoveFile("E:\\a", "E:\\b", true));
    EXPECT_EQ(ReadHostFile(card.sub("b")), "A");
    EXPECT_FALSE(tdtest::HostExists(card.sub("a")));
}

}  // namespace
