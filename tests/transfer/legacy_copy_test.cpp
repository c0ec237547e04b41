// The older copy threads, the card write test, package unpacking and the .EXT times.
#include "transfer/legacy_copy.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "base/item_array.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/transfer_state.h"
#include "tests/support/wait.h"
#include "tests/support/zip_builder.h"
#include "transfer/legacy_context.h"
#include "transfer/legacy_records.h"
#include "transfer/table_lists.h"

namespace {

using tdtest::HostExists;
using tdtest::ReadHostFile;
using tdtest::WriteHostFile;

struct CopyEvent {
    int code;
    double value;
    std::string name;
    int extra;
};
std::mutex g_mutex;
std::vector<CopyEvent> g_events;
// Set COPY_STATE 2 when the first chunk of a large copy has been written.
bool g_stopAtFirstChunk = false;

// A worker held in its first file's start event until the test lets it go.
struct Hold {
    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false, held = false, released = false;
} g_hold;

void HoldHere() {
    std::unique_lock<std::mutex> lock(g_hold.mutex);
    if (!g_hold.armed || g_hold.held) return;
    g_hold.held = true;
    g_hold.changed.notify_all();
    // Bounded, so that a failed test never leaves the worker behind for good.
    g_hold.changed.wait_for(lock, std::chrono::seconds(60), [] { return g_hold.released; });
}

int RecordCopy(int code, double value, const char* name, int extra) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_events.push_back({code, value, name ? name : "", extra});
        if (g_stopAtFirstChunk && code == COPY_EVENT_BYTES) SetCopyState(COPY_STATE_CANCEL_REQUEST);
    }
    if (code == COPY_EVENT_FILE && value == 0) HoldHere();
    return 0;
}

std::vector<int> Codes() {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<int> codes;
    for (const CopyEvent& e : g_events) codes.push_back(e.code);
    return codes;
}

std::string Bytes(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = (char)(i * 31 + 7);
    return s;
}

std::vector<std::string> g_boxes;

// The card is E: (removable), the source folder S: (fixed).
class LegacyCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        tdtest::MakeHostDirs(card.path());
        volumes.set("E: type=removable fs=FAT32 serial=1234 root=" + card.path() +
                    "\nS: type=fixed root=" + source.path() + "\n");
        ResetLegacyContext();
        SetCopyCallback(RecordCopy);
        SetCopyState(COPY_STATE_IDLE);
        SetCopyRetryPausesForTesting(50, 50);
        g_events.clear();
        g_boxes.clear();
        g_stopAtFirstChunk = false;
        {
            std::lock_guard<std::mutex> lock(g_hold.mutex);
            g_hold.armed = g_hold.held = g_hold.released = false;
        }
        list.init(sizeof(FILE_LIST_ITEM), 10);
    }
    void TearDown() override {
        Release();
        WaitForCopy();
        StopInstallFilesThread();
        SetCopyCallback(nullptr);
        ResetLegacyContext();
    }
    void Add(const char* localPath, uint64_t size, FILETIME time = FILETIME{0, 0}) {
        FILE_LIST_ITEM item;
        std::memset(&item, 0, sizeof item);
        std::strcpy(item.path, localPath);
        std::strcpy(item.localPath, localPath);
        item.size = size;
        item.writeTime = time;
        list.add(&item);
    }
    void WaitForCopy() {
        ASSERT_TRUE(tdtest::WaitFor([] { return !IsWorkerRunning(WORKER_SLOT_COPY); }, tdtest::kEventWaitMs, 10))
            << "the copy did not end";
    }
    void Release() {
        std::lock_guard<std::mutex> lock(g_hold.mutex);
        g_hold.released = true;
        g_hold.changed.notify_all();
    }
    void SetRoot(const char* root) {
        LEGACY_CONTEXT c{};
        std::strcpy(c.tblRoot, root);
        c.showMessageBox = [](const char* text, const char*, UINT) { g_boxes.push_back(text); };
        SetLegacyContext(c);
    }

    tdtest::TransferStateGuard clean_;   // the quit flag and the state words, before and after
    tdtest::TempDir card, source;
    tdtest::VolumeTable volumes;
    CItemPtrArray list;
};

TEST_F(LegacyCopyTest, CopyFileBigTakesBothPaths) {
    // One step for a small file, one per 1 MiB chunk for a large one.
    struct Case {
        size_t size;
        std::vector<double> steps;
    };
    for (const Case& c : std::vector<Case>{{10239, {10239}}, {10240, {10240}},
                                           {3 * 1048576 + 5, {1048576, 1048576, 1048576, 5}}}) {
        SCOPED_TRACE(c.size);
        g_events.clear();
        const std::string bytes = Bytes(c.size);
        WriteHostFile(source.sub("f.bin"), bytes);
        ASSERT_TRUE(CopyFileBig("S:\\f.bin", "E:\\f.bin", false));
        EXPECT_EQ(ReadHostFile(card.sub("f.bin")), bytes);
        std::vector<double> steps;
        for (const CopyEvent& e : g_events) steps.push_back(e.value);
        EXPECT_EQ(steps, c.steps);
    }
    EXPECT_FALSE(CopyFileBig("S:\\missing", "E:\\m", false));
    EXPECT_FALSE(HostExists(card.sub("m")));
    // Fail if exists, for the chunked path too.
    EXPECT_FALSE(CopyFileBig("S:\\f.bin", "E:\\f.bin", true));
}

// A file given as its own target, whole or in chunks, by its name or a link: refused
// before anything is written, and the file keeps its bytes.
TEST_F(LegacyCopyTest, CopyFileBigOfAFileOntoItselfIsRefused) {
    for (size_t size : {size_t(100), size_t(2 * 1048576 + 3)}) {
        SCOPED_TRACE(size);
        const std::string bytes = Bytes(size);
        WriteHostFile(source.sub("self.bin"), bytes);
        std::remove(source.sub("alias.bin").c_str());
        ASSERT_EQ(link(source.sub("self.bin").c_str(), source.sub("alias.bin").c_str()), 0);
        for (const char* target : {"S:\\self.bin", "S:\\.\\self.bin", "S:\\alias.bin"}) {
            g_events.clear();
            EXPECT_FALSE(CopyFileBig("S:\\self.bin", target, false)) << target;
            EXPECT_EQ(plat::GetLastError(), (DWORD)plat::kErrSharingViolation) << target;
            EXPECT_EQ(ReadHostFile(source.sub("self.bin")), bytes) << target;
            EXPECT_TRUE(Codes().empty()) << target;
        }
    }
}

TEST_F(LegacyCopyTest, StopDuringAChunkedCopyDeletesTheTarget) {
    WriteHostFile(source.sub("big.bin"), Bytes(3u * 1048576u));
    SetCopyState(COPY_STATE_RUNNING);
    g_stopAtFirstChunk = true;
    EXPECT_FALSE(CopyFileBig("S:\\big.bin", "E:\\big.bin", false));
    EXPECT_EQ(plat::GetLastError(), 31001u);
    EXPECT_EQ(GetCopyState(), COPY_STATE_CANCELLED);
    EXPECT_FALSE(HostExists(card.sub("big.bin")));
}

// Over an existing target, stopped or failed in the middle: the target goes, as it
// does when the copy made it; what stood there before is replaced either way. A
// good copy over a hard link leaves the other file as it was.
TEST_F(LegacyCopyTest, AStoppedOrFailedCopyOverAnExistingTargetDeletesIt) {
    const std::string bytes = Bytes(3u * 1048576u);
    WriteHostFile(source.sub("big.bin"), bytes);
    const struct {
        const char* what;
        bool existing;
        bool stop;   // else the second write fails
    } cases[] = {
        {"a new target, stopped", false, true},
        {"an existing target, stopped", true, true},
        {"a new target, a failed write", false, false},
        {"an existing target, a failed write", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(card.sub("big.bin").c_str());
        if (c.existing) WriteHostFile(card.sub("big.bin"), std::string(4u * 1048576u, 'o'));
        SetCopyState(COPY_STATE_RUNNING);
        g_stopAtFirstChunk = c.stop;
        int writes = 0;
        if (!c.stop) {
            plat::SetFaultHookForTesting([&writes](const char* op, const std::string& path) -> DWORD {
                return std::string(op) == "write" && path.find("big.bin") != std::string::npos && ++writes == 2
                           ? (DWORD)plat::kErrWriteFault
                           : 0;
            });
        }
        EXPECT_FALSE(CopyFileBig("S:\\big.bin", "E:\\big.bin", false));
        plat::SetFaultHookForTesting(nullptr);
        EXPECT_EQ(plat::GetLastError(), c.stop ? 31001u : (DWORD)plat::kErrWriteFault);
        EXPECT_FALSE(HostExists(card.sub("big.bin")));
        g_stopAtFirstChunk = false;
        SetCopyState(COPY_STATE_IDLE);
    }

    for (size_t size : {size_t(100), size_t(2 * 1048576 + 3)}) {
        SCOPED_TRACE(size);
        WriteHostFile(source.sub("new.bin"), Bytes(size));
        WriteHostFile(source.sub("other.bin"), "other");
        std::remove(card.sub("new.bin").c_str());
        ASSERT_EQ(link(source.sub("other.bin").c_str(), card.sub("new.bin").c_str()), 0);
        EXPECT_TRUE(CopyFileBig("S:\\new.bin", "E:\\new.bin", false));
        EXPECT_EQ(ReadHostFile(card.sub("new.bin")), Bytes(size));
        EXPECT_EQ(ReadHostFile(source.sub("other.bin")), "other");
    }
}

// A worker that does not end within the stop's bound keeps the stop: it copies
// nothing after the file it was in, and the state says "stopping" until it has ended.
TEST_F(LegacyCopyTest, AStopOutlastedByTheWorkerStaysInForce) {
    SetRoot("");
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteHostFile(source.sub(name), name);
    Add("/a.txt", 5);
    Add("/b.txt", 5);
    Add("/c.txt", 5);
    {
        std::lock_guard<std::mutex> lock(g_hold.mutex);
        g_hold.armed = true;
    }
    ASSERT_EQ(StartInstallFilesThread(&list, "S:\\", "E:\\", 0), 1);
    {
        std::unique_lock<std::mutex> lock(g_hold.mutex);
        ASSERT_TRUE(g_hold.changed.wait_for(lock, std::chrono::seconds(30), [] { return g_hold.held; }));
    }
    StopInstallFilesThread();   // the worker is held past both waits
    EXPECT_TRUE(IsWorkerRunning(WORKER_SLOT_COPY));
    EXPECT_EQ(GetCopyState(), COPY_STATE_CANCEL_REQUEST);   // a new start is refused
    Release();
    WaitForCopy();
    EXPECT_EQ(ReadHostFile(card.sub("a.txt")), "a.txt");   // the file it was in
    EXPECT_FALSE(HostExists(card.sub("b.txt")));
    EXPECT_FALSE(HostExists(card.sub("c.txt")));
    EXPECT_EQ(GetCopyState(), COPY_STATE_IDLE);
}

TEST_F(LegacyCopyTest, SizeCheck) {
    WriteHostFile(card.sub("a.bin"), "12345");
    FILE_LIST_ITEM entry{};
    entry.size = 5;
    EXPECT_TRUE(UI_CheckValidFile("E:\\a.bin", &entry));
    entry.size = 6;
    plat::SetLastError(0);
    EXPECT_FALSE(UI_CheckValidFile("E:\\a.bin", &entry));
    EXPECT_EQ(plat::GetLastError(), 31007u);
    entry.size = 5 + (1ull << 32);   // the same low half is not the same size
    EXPECT_FALSE(UI_CheckValidFile("E:\\a.bin", &entry));
}

// The write test writes and removes its file at the drive's root, whatever the
// drive; the older copy refuses a target that is not the card before it.
TEST_F(LegacyCopyTest, WriteTestAtTheDriveRoot) {
    EXPECT_TRUE(CheckDriveWritable("E:\\NAVI"));
    EXPECT_FALSE(HostExists(card.sub("aaa.txt")));
    EXPECT_TRUE(CheckDriveWritable("S:\\"));
    EXPECT_FALSE(HostExists(source.sub("aaa.txt")));
    WriteHostFile(card.sub("aaa.txt"), "old");   // an older test file goes first
    EXPECT_TRUE(CheckDriveWritable("E:"));
    EXPECT_FALSE(HostExists(card.sub("aaa.txt")));
    EXPECT_FALSE(CheckDriveWritable("Q:\\"));
    EXPECT_FALSE(CheckDriveWritable("E"));
    EXPECT_FALSE(CheckDriveWritable(nullptr));
}

// A hard link to another file at the write test's name, still there when the test
// file is made (its removal failed): the test file is a new one, and the other file
// keeps its bytes.
TEST_F(LegacyCopyTest, TheWriteTestMakesItsFileNewOverAHardLink) {
    WriteHostFile(source.sub("other.txt"), "someone's file");
    ASSERT_EQ(link(source.sub("other.txt").c_str(), source.sub("aaa.txt").c_str()), 0);
    plat::SetFaultHookForTesting([](const char* op, const std::string& path) -> DWORD {
        return std::string(op) == "delete" && path.find("aaa.txt") != std::string::npos ? (DWORD)plat::kErrAccessDenied
                                                                                          : 0u;
    });
    EXPECT_TRUE(CheckDriveWritable("S:\\"));
    plat::SetFaultHookForTesting(nullptr);
    EXPECT_EQ(ReadHostFile(source.sub("other.txt")), "someone's file");
}

TEST_F(LegacyCopyTest, InstallfilesCopiesChecksAndDatesEachFile) {
    SetRoot("/SET");
    tdtest::MakeHostDirs(source.sub("NAVI"));
    WriteHostFile(source.sub("NAVI/a.bin"), Bytes(20000));
    WriteHostFile(source.sub("b.txt"), "bee");
    const FILETIME stamp{0x12345678u, 0x01D8A000u};
    Add("/SET/NAVI/a.bin", 20000, stamp);
    Add("/SET/b.txt", 4);               // the list says 4: the check fails
    Add("/SET/missing.bin", 1);         // three tries, then the error
    Add("/SET/../../evil", 1);          // never leaves the card
    Add("/S", 1);                       // shorter than the list root
    ASSERT_EQ(StartInstallFilesThread(&list, "S:\\", "E:\\", 0), 1);
    WaitForCopy();

    EXPECT_EQ(ReadHostFile(card.sub("SET/NAVI/a.bin")), Bytes(20000));
    plat::FileInfo info;
    ASSERT_TRUE(plat::GetFileInfo("E:\\SET\\NAVI\\a.bin", &info));
    EXPECT_EQ(info.lastWriteTime.dwHighDateTime, stamp.dwHighDateTime);
    EXPECT_FALSE(HostExists(card.sub("SET/b.txt")));
    EXPECT_FALSE(HostExists(card.sub("SET/missing.bin")));
    EXPECT_FALSE(HostExists(card.path() + "/../evil"));

    std::vector<CopyEvent> results;
    for (const CopyEvent& e : g_events)
        if (e.code == COPY_EVENT_FILE && !(e.value == 0 && e.extra == 0)) results.push_back(e);
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(results[0].value, 20000);
    EXPECT_EQ(results[0].extra, 0);
    EXPECT_EQ(results[1].extra, 31007);
    EXPECT_EQ(results[2].extra, 2);
    EXPECT_EQ(results[3].extra, 123);
    EXPECT_EQ(results[4].extra, 123);
    ASSERT_FALSE(Codes().empty());
    EXPECT_EQ(Codes().front(), COPY_EVENT_START);
    EXPECT_EQ(Codes().back(), COPY_EVENT_END);
    EXPECT_EQ(GetCopyState(), COPY_STATE_IDLE);
}

TEST_F(LegacyCopyTest, AFileThatThrowsCostsThatFileOnly) {
    SetRoot("/SET");
    WriteHostFile(source.sub("a.bin"), Bytes(20000));
    WriteHostFile(source.sub("b.txt"), "bee");
    Add("/SET/a.bin", 20000);
    Add("/SET/b.txt", 3);
    // A library failure (out of memory, say) while the first file is opened.
    plat::SetFaultHookForTesting([](const char* op, const std::string& path) -> DWORD {
        if (std::string(op) == "open" && path.find("a.bin") != std::string::npos) throw std::bad_alloc();
        return 0;
    });
    ASSERT_EQ(StartInstallFilesThread(&list, "S:\\", "E:\\", 0), 1);
    WaitForCopy();
    plat::SetFaultHookForTesting(nullptr);

    EXPECT_FALSE(HostExists(card.sub("SET/a.bin")));
    EXPECT_EQ(ReadHostFile(card.sub("SET/b.txt")), "bee");
    std::vector<int> extras;
    for (const CopyEvent& e : g_events)
        if (e.code == COPY_EVENT_FILE && !(e.value == 0 && e.extra == 0)) extras.push_back(e.extra);
    ASSERT_EQ(extras.size(), 2u);
    EXPECT_NE(extras[0], 0);
    EXPECT_EQ(extras[1], 0);
    ASSERT_FALSE(Codes().empty());
    EXPECT_EQ(Codes().back(), COPY_EVENT_END);
    // The run ended as any other: the slot is free and the next start is taken.
    EXPECT_EQ(GetCopyState(), COPY_STATE_IDLE);
    EXPECT_EQ(StartInstallFilesThread(&list, "S:\\", "E:\\", 0), 1);
    WaitForCopy();
    EXPECT_EQ(ReadHostFile(card.sub("SET/a.bin")), Bytes(20000));
}

TEST_F(LegacyCopyTest, StartRefusals) {
    Add("/a", 1);
    SetRoot("");
    SetCopyState(COPY_STATE_RUNNING);
    EXPECT_EQ(StartInstallFilesThread(&list, "S:\\", "E:\\", 0), -1);
    SetCopyState(COPY_STATE_CANCEL_REQUEST);
    EXPECT_EQ(StartInstallFilesThread(&list, "S:\\", "E:\\", 0), -1);
    SetCopyState(COPY_STATE_IDLE);
    // The fixed disk can be written, but it is not the card.
    EXPECT_EQ(StartInstallFilesThread(&list, "S:\\", "S:\\out", 0), -2);
    EXPECT_FALSE(HostExists(source.sub("out")));
    EXPECT_EQ(StartInstallFilesThread(&list, "S:\\", "Q:\\", 0), -2);
    EXPECT_EQ(StartInstallFilesThread(&list, "S:\\", nullptr, 0), -2);
    ASSERT_EQ(g_boxes.size(), 3u);
    EXPECT_EQ(g_boxes[0], kInstallFailedText);
    EXPECT_TRUE(g_events.empty());
}

TEST_F(LegacyCopyTest, PlainCopyThread) {
    WriteHostFile(source.sub("x.txt"), "xx");
    Add("/x.txt", 2);
    Add("/none.txt", 1);
    Add("../up", 1);
    SetCopyState(COPY_STATE_CANCELLED);   // a start after a stop
    ASSERT_EQ(StartInstallFilesThread(&list, "S:\\", "E:\\in", 1), 1);
    WaitForCopy();
    EXPECT_EQ(ReadHostFile(card.sub("in/x.txt")), "xx");
    std::vector<int> extras;
    for (const CopyEvent& e : g_events)
        if (e.code == COPY_EVENT_FILE && e.value != 0) extras.push_back(e.extra);
    EXPECT_EQ(extras, (std::vector<int>{0, 2, 123}));
    EXPECT_EQ(Codes(), (std::vector<int>{100, 300, 300, 400, 300, 300, 300, 300, 200}));
}

TEST_F(LegacyCopyTest, StopEndsTheRunWithinItsBound) {
    SetRoot("");
    SetCopyRetryPausesForTesting(60000, 60000);   // a stop must cut the pause short
    for (int i = 0; i < 3; ++i) Add("/missing.bin", 1);
    ASSERT_EQ(StartInstallFilesThread(&list, "S:\\", "E:\\", 0), 1);
    // The first file tried: the run goes on to its pause.
    ASSERT_TRUE(tdtest::WaitFor([] {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (const CopyEvent& e : g_events)
            if (e.code == COPY_EVENT_FILE && e.value == 0 && e.extra == 0) return true;
        return false;
    })) << "the first file was never tried";
    const auto start = std::chrono::steady_clock::now();
    StopInstallFilesThread();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_FALSE(IsWorkerRunning(WORKER_SLOT_COPY));
    EXPECT_EQ(GetCopyState(), COPY_STATE_IDLE);
    // Only the first file was tried: the stop ended the run.
    int files = 0;
    for (const CopyEvent& e : g_events) files += e.code == COPY_EVENT_FILE && e.value == 0 && e.extra == 0;
    EXPECT_EQ(files, 1);
}

TEST_F(LegacyCopyTest, UnzipToFolderResults) {
    tdtest::ZipEntry good;
    good.name = "NAVI/a.txt";
    good.data = "package";
    ASSERT_TRUE(tdtest::WriteZip(source.sub("p.zip"), {good}));
    EXPECT_EQ(UnzipToFolder("S:\\p.zip", "E:/pkg/target.bin"), 0);
    EXPECT_EQ(ReadHostFile(card.sub("pkg/NAVI/a.txt")), "package");
    EXPECT_EQ(UnzipToFolder("S:\\none.zip", "E:\\pkg\\"), 31005);
    tdtest::ZipEntry bad = good;
    bad.name = "../out.txt";
    ASSERT_TRUE(tdtest::WriteZip(source.sub("bad.zip"), {bad}));
    EXPECT_EQ(UnzipToFolder("S:\\bad.zip", "E:\\pkg\\"), 31006);
    EXPECT_FALSE(HostExists(card.sub("out.txt")));
}

TEST_F(LegacyCopyTest, ExtListTimesGoToTheFilesItNames) {
    tdtest::MakeHostDirs(card.sub("pkg/NAVI"));
    WriteHostFile(card.sub("pkg/NAVI/MAP.BIN"), "m");
    WriteHostFile(card.sub("pkg/OTHER.BIN"), "o");
    SCAN_FILE_ITEM item{};
    std::strcpy(item.path, "/R/NAVI/MAP.BIN");
    item.writeTime = FILETIME{0, 0x01D00000u};
    ASSERT_EQ(WriteExtFile("E:\\list.ext", "/R", {item}), 1);
    CExtFileList ext;
    ASSERT_EQ(ext.LoadExtFileList("E:\\list.ext"), 1);
    LEGACY_CONTEXT c{};
    std::strcpy(c.tblRoot, "/R");
    c.extList = &ext;
    SetLegacyContext(c);

    EXPECT_EQ(ApplyExtListFileTimes("E:\\pkg", 6), 1);   // the key: "/R" + "/NAVI" + "/MAP.BIN"
    plat::FileInfo info;
    ASSERT_TRUE(plat::GetFileInfo("E:\\pkg\\NAVI\\MAP.BIN", &info));
    EXPECT_EQ(info.lastWriteTime.dwHighDateTime, 0x01D00000u);
    ASSERT_TRUE(plat::GetFileInfo("E:\\pkg\\OTHER.BIN", &info));
    EXPECT_NE(info.lastWriteTime.dwHighDateTime, 0x01D00000u);
    EXPECT_EQ(ApplyExtListFileTimes("E:\\none", 6), 0);

    // A root of two levels in the table's own form: every '\\' of it becomes '/'.
    std::strcpy(item.path, "/R/S/NAVI/MAP.BIN");
    item.writeTime = FILETIME{0, 0x01C00000u};
    ASSERT_EQ(WriteExtFile("E:\\list2.ext", "\\R\\S", {item}), 1);
    ASSERT_EQ(ext.LoadExtFileList("E:\\list2.ext"), 1);
    std::strcpy(c.tblRoot, "\\R\\S");
    SetLegacyContext(c);
    EXPECT_EQ(ApplyExtListFileTimes("E:\\pkg", 6), 1);
    ASSERT_TRUE(plat::GetFileInfo("E:\\pkg\\NAVI\\MAP.BIN", &info));
    EXPECT_EQ(info.lastWriteTime.dwHighDateTime, 0x01C00000u);
}

}  // namespace
