#include "transfer/card_threads.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/app_log.h"
#include "base/system.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/volumes.h"
#include "tests/support/event_recorder.h"
#include "tests/support/fake_mounts.h"
#include "tests/support/kill_point.h"
#include "tests/support/recording_transfer_ui.h"
#include "tests/support/temp_dir.h"
#include "tests/support/transfer_state.h"
#include "tests/support/wait.h"
#include "transfer/download_list.h"
#include "transfer/transfer_session.h"
#include "transfer/ui_seam.h"

namespace {

namespace fs = std::filesystem;
using tdtest::HostExists;
using tdtest::ReadHostFile;
using tdtest::WriteHostFile;

constexpr char kFirmware[] = "CT01.M01.1.0.0";
constexpr char kCardMissing[] = "설치파일을 찾을수 없습니다.\nSD카드 및 설치 장치를 확인해 주시기 바랍니다.";

uint32_t Crc(const std::string& bytes) {
    return (uint32_t)crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
}

using RecordingUi = tdtest::RecordingTransferUi;

// The install events of a run; a test may act on one as it arrives.
using InstallEvent = tdtest::TransferEvent;
tdtest::EventRecorder& g_recorder = tdtest::EventRecorder::Get();

std::vector<int> Codes(int only = 0) { return g_recorder.Codes(only); }

// Event 4 of each file, as (name, value).
std::vector<std::pair<std::string, DWORD>> FileResults() {
    std::vector<std::pair<std::string, DWORD>> out;
    for (const auto& e : g_recorder.Events(INSTALL_EVENT_FILE_RESULT)) out.emplace_back(e.name, e.low);
    return out;
}

using tdtest::WaitFor;

// Host paths outside `folder`.
std::function<bool(const std::string&)> OutsideOf(const std::string& folder) {
    return [folder](const std::string& host) { return host.compare(0, folder.size(), folder) != 0; };
}

// Runs `step` in a child process that stops for good at the first file operation
// `op` on a card path for which `at` holds, counting them: the nth such operation (1
// the first). The child is killed there, as a power cut or a kill -9 would end the
// program. True when the child reached the point and was killed. With `partNames`
// the card keeps no file without a name, as a FAT card does.
bool KillStepAt(const std::string& cardRoot, const char* op, int nth, const std::function<bool(const std::string&)>& at,
                const std::function<void()>& step, bool partNames = false) {
    int reached[2];
    if (pipe(reached) != 0) return false;
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        close(reached[0]);
        const int fd = reached[1];
        auto seen = std::make_shared<int>(0);
        plat::SetFaultHookForTesting([=](const char* what, const std::string& host) -> DWORD {
            if (partNames && strcmp(what, "unnamed") == 0) return (DWORD)plat::kErrAccessDenied;
            if (strcmp(what, op) != 0 || host.compare(0, cardRoot.size(), cardRoot) != 0 || !at(host)) return 0;
            if (++*seen < nth) return 0;
            if (write(fd, "1", 1) != 1) _exit(92);
            for (;;) pause();
        });
        step();
        _exit(0);   // never reached the point: the parent reads no byte
    }
    close(reached[1]);
    char c = 0;
    const bool hit = read(reached[0], &c, 1) == 1;
    close(reached[0]);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    return hit && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// A temporary folder with a download root (on C:, the host root) and card folders
// mapped as drives by the volume table.
class CardThreads : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(plat::ToWindowsPath(dir_.path(), &base_));
        tdtest::MakeHostDirs(card());
        tdtest::MakeHostDirs(dir_.sub("dl/M1"));
        table_ = "E: type=removable fs=FAT32 label=NAVICARD serial=1234ABCD root=" + card() + "\n";
        volumes_.set(table_);
        ClearTransferSession(&session_);
        snprintf(session_.downloadRoot, sizeof session_.downloadRoot, "%s\\dl", base_.c_str());
        snprintf(session_.latest.firmware, sizeof session_.latest.firmware, "%s", kFirmware);
        session_.downloadList = &list_;
        SetWorkerSession(session_);
        ClearCardThreadResults();
        SetTransferUi(&ui_);
        SetInstallCallback(tdtest::EventRecorder::Record);
        SetCopyEndPauseForTesting(0);
        ResetQuitFlagForTesting();
        g_recorder.Reset();
    }
    void TearDown() override {
        StopAllThreads();
        SetTransferUi(nullptr);
        plat::SetFaultHookForTesting(nullptr);
        plat::SetVolumeLookupHookForTesting(nullptr);
#ifdef TD_TEST_HOOKS
        SetCopiedFileHookForTesting(nullptr);
#endif
        g_recorder.OnEvent(nullptr);
    }

    std::string card(const std::string& rel = "") const { return dir_.sub("card" + rel); }
    // Where another volume takes the card's letter on its way through a card step:
    // between the caller's check and the step's start, right after the step's look-up
    // of the letter, at its first deletion, or at its first deletion of an old path.
    enum SwapPoint { kBeforeTheStep, kRightAfterTheCheck, kAtTheFirstDeletion, kAtTheFirstOldPath };
    // The card E: as the caller checked it, handed to the step with the workers' session.
    void handCard() {
        CardTarget card;
        std::string why;
        ASSERT_EQ(CheckCardRoot("E:\\", &card, &why), kCardOk) << why;
        ASSERT_TRUE(PutCardVolume(card, &session_.card));
        SetWorkerSession(session_);
    }
    // Arms the swap: at that point the table changes once so that E: names the
    // volume at `other` (its line `otherKeys`) and the card moves to F:.
    void swapCardAwayAt(SwapPoint point, const std::string& other, const std::string& otherKeys = "") {
        std::string swapped = "E: type=removable fs=FAT32 label=OTHER serial=99 " + otherKeys + " root=" + other + "\n";
        std::string cardLine = table_.substr(0, table_.find('\n'));
        swapped += "F" + cardLine.substr(1) + "\n";
        swapTableAt(point, swapped);
    }
    // The same with the whole table after the swap given.
    void swapTableAt(SwapPoint point, const std::string& swapped) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        auto swap = [this, swapped, done] {
            if (!done->exchange(true)) volumes_.set(swapped);
        };
        if (point == kBeforeTheStep) {
            swap();
            return;
        }
        if (point == kRightAfterTheCheck) {
            plat::SetVolumeLookupHookForTesting([swap](char letter) {
                if (letter == 'E') swap();
            });
            return;
        }
        const std::string root = card(), marks = card("/swversion");
        plat::SetFaultHookForTesting([=](const char* op, const std::string& host) -> DWORD {
            const bool mark = host.compare(0, marks.size(), marks) == 0;
            if (strcmp(op, "delete") == 0 && host.compare(0, root.size(), root) == 0 &&
                (point == kAtTheFirstDeletion || !mark))
                swap();
            return 0;
        });
    }
    // The card's line with a block device, and the same folder and serial behind
    // another device: another volume, though nothing else tells it apart.
    std::string cardOnDevice(const char* device) const {
        return std::string("E: type=removable fs=FAT32 label=NAVICARD serial=1234ABCD free=1000000000 "
                           "total=8000000000 device=") +
               device + " root=" + card() + "\n";
    }
    std::string model() const { return base_ + "\\dl\\M1"; }
    void addVolume(const std::string& line) {
        table_ += line + "\n";
        volumes_.set(table_);
    }

    // A file of the model folder and its list entry; listedSize -1 lists the real
    // size, crc "auto" the real CRC.
    void addFile(const std::string& rel, const std::string& bytes, int64_t listedSize = -1, bool listCrc = true,
                 DWORD crc = 0) {
        std::string host = dir_.sub("dl/M1" + rel);
        tdtest::MakeHostDirs(host.substr(0, host.rfind('/')));
        WriteHostFile(host, bytes);
        FILE_LIST_ITEM e;
        memset(&e, 0, sizeof e);
        snprintf(e.path, sizeof e.path, "%s", rel.c_str());
        snprintf(e.localPath, sizeof e.localPath, "%s", rel.c_str());
        e.size = listedSize < 0 ? bytes.size() : (uint64_t)listedSize;
        e.crc = crc ? crc : listCrc ? Crc(bytes) : 0;
        list_.m_fileList.add(&e);
        list_.m_totalSize += e.size;
    }

    void runCopy(const char* target = "E:\\") {
        THREAD_PARAM p;
        memset(&p, 0, sizeof p);
        p.list = &list_.m_fileList;
        snprintf(p.sourceRoot, sizeof p.sourceRoot, "%s", model().c_str());
        snprintf(p.targetRoot, sizeof p.targetRoot, "%s", target);
        thread_InstallToSDcard(&p);
    }
    // The workers' session with another download root ("" for the fixture's own).
    void setDownloadRoot(const std::string& root) {
        snprintf(session_.downloadRoot, sizeof session_.downloadRoot, "%s",
                 root.empty() ? (base_ + "\\dl").c_str() : root.c_str());
        SetWorkerSession(session_);
    }
    static CARD_THREAD_RESULTS results() {
        CARD_THREAD_RESULTS r;
        GetCardThreadResults(&r);
        return r;
    }
    bool versionFiles() const {
        return HostExists(card("/swversion/swversion.info")) || HostExists(card("/swversion/sdversion.info"));
    }

    tdtest::TransferStateGuard clean_;   // the quit flag and the state words, before and after
    tdtest::TempDir dir_;
    tdtest::VolumeTable volumes_;
    std::string base_, table_;
    RecordingUi ui_;
    CDownloadFileList list_;
    TRANSFER_SESSION session_;
};

// ---- copy -------------------------------------------------------------------------

TEST_F(CardThreads, CopyOfGoodFilesChecksEachAndMarksTheCard) {
    addFile("/NAVI/DATA/map.bin", std::string(3 << 20, 'm'));
    addFile("/vr2_6/voice.dat", "voice bytes", -1, false);   // no CRC listed: size only
    addFile("/PRADWICK_Navi.apk", "apk");
    FILETIME when = {0x12345600u, 0x01D00000u};
    ASSERT_TRUE(plat::SetFileTimes((model() + "\\NAVI\\DATA\\map.bin").c_str(), nullptr, &when, &when));
    // The mark of an older update goes before anything is copied.
    tdtest::MakeHostDirs(card("/swversion"));
    WriteHostFile(card("/swversion/swversion.info"), "CT01.M01.0.9.0");

    runCopy();

    EXPECT_EQ(FileResults(), (std::vector<std::pair<std::string, DWORD>>{
                                 {"/NAVI/DATA/map.bin", 3u << 20}, {"/vr2_6/voice.dat", 11}, {"/PRADWICK_Navi.apk", 3}}));
    std::vector<int> codes = Codes();
    ASSERT_GE(codes.size(), 4u);
    EXPECT_EQ(codes.front(), INSTALL_EVENT_START);
    EXPECT_EQ(codes.back(), INSTALL_EVENT_END);
    EXPECT_EQ((std::vector<int>(codes.begin() + 1, codes.begin() + 4)),
              (std::vector<int>{INSTALL_EVENT_FILE_BEGIN, INSTALL_EVENT_FILE_SIZE, INSTALL_EVENT_BYTES}));
    EXPECT_EQ(ui_.Posted(), (std::vector<int>{kStateCopyEnd, kStateCopyFinish}));
    EXPECT_EQ(results().copyResult, kCopySucceeded);
    EXPECT_EQ(results().copyGoodCount, 3);
    EXPECT_EQ(results().copyFailedCount, 0);
    EXPECT_EQ(ReadHostFile(card("/NAVI/DATA/map.bin")), std::string(3 << 20, 'm'));
    EXPECT_EQ(ReadHostFile(card("/vr2_6/voice.dat")), "voice bytes");
    EXPECT_EQ(ReadHostFile(card("/swversion/swversion.info")), kFirmware);
    EXPECT_EQ(ReadHostFile(card("/swversion/sdversion.info")), kFirmware);
    plat::FileInfo info;
    ASSERT_TRUE(plat::GetFileInfo("E:\\NAVI\\DATA\\map.bin", &info));
    EXPECT_EQ(info.lastWriteTime.dwLowDateTime, when.dwLowDateTime);
    EXPECT_EQ(info.lastWriteTime.dwHighDateTime, when.dwHighDateTime);
    EXPECT_TRUE(ui_.boxes.empty());
}

// The card may be pulled as soon as it is marked: what was copied is flushed to it
// before the version files are written.
TEST_F(CardThreads, TheCardIsFlushedBetweenTheCopyAndItsMark) {
    addFile("/NAVI/a.bin", "aaaa");
    addFile("/NAVI/DATA/b.bin", std::string(3 << 20, 'b'));
    const std::string root = card();
    std::mutex lock;
    std::vector<std::string> ops;   // "op path" of each open, rename and flush on the card
    plat::SetFaultHookForTesting([&](const char* op, const std::string& host) -> DWORD {
        const bool kept = strcmp(op, "open") == 0 || strcmp(op, "rename") == 0 || strcmp(op, "flush") == 0;
        if (kept && host.compare(0, root.size(), root) == 0) {
            std::lock_guard<std::mutex> hold(lock);
            ops.push_back(std::string(op) + " " + host.substr(root.size()));
        }
        return 0;
    });
    runCopy();
    plat::SetFaultHookForTesting(nullptr);
    ASSERT_EQ(results().copyResult, kCopySucceeded);

    size_t lastCopied = 0, mark = ops.size();
    for (size_t i = 0; i < ops.size(); ++i) {
        if (ops[i].find(" /NAVI/") != std::string::npos) lastCopied = i;
        if (mark == ops.size() && ops[i].compare(0, 16, "open /swversion/") == 0) mark = i;
    }
    ASSERT_LT(mark, ops.size());
    ASSERT_LT(lastCopied, mark);
    bool flushed = false;
    for (size_t i = lastCopied + 1; i < mark; ++i) flushed = flushed || ops[i].compare(0, 6, "flush ") == 0;
    EXPECT_TRUE(flushed) << ::testing::PrintToString(ops);
}

TEST_F(CardThreads, CopyRunsThroughTheWorkerControl) {
    RegisterCardThreads();
    addFile("/NAVI/a.bin", "aaaa");
    ASSERT_EQ(StartInstallThread(&list_.m_fileList, model().c_str(), "E:\\"), 1);
    ASSERT_TRUE(WaitFor([&] { return ui_.Posted().size() == 2; }));
    ASSERT_TRUE(WaitFor([] { return !IsWorkerRunning(WORKER_SLOT_INSTALL); }));
    EXPECT_EQ(results().copyResult, kCopySucceeded);
    EXPECT_EQ(ReadHostFile(card("/NAVI/a.bin")), "aaaa");
}

// Runs where something goes wrong: the file results, what the end looks like, and
// never the card's version files.
struct FailedCopyCase {
    const char* name;
    std::function<void(CardThreads*)> setUp;   // files, and what happens during the run
    std::vector<DWORD> results;                // event 4 values in order
    std::vector<int> posted;
    int copyResult;
    bool box;
    const char* target = "E:\\";
    bool aFileFails = true;   // false: every file copied, the mark is what failed
};

class CardThreadsFailedCopy : public CardThreads {
public:
    using CardThreads::addFile;
    using CardThreads::addVolume;
    using CardThreads::card;
    void removeCard() { volumes_.set(""); }
};

TEST_F(CardThreadsFailedCopy, FailuresLeaveNoMarkAndSayFailed) {
    static std::atomic<int> fileResults{0};
    const std::string big(9 << 20, 'b');   // many blocks of the copy
    const FailedCopyCase cases[] = {
        {"one size mismatch, the run goes on",
         [](CardThreads* t) {
             auto* f = static_cast<CardThreadsFailedCopy*>(t);
             f->addFile("/NAVI/a.bin", "aaaa", 5);
             f->addFile("/NAVI/b.bin", "bb");
         },
         {0, 2}, {kStateCopyEnd, kStateCopyFinish}, kCopyFailed, false},
        {"a CRC that differs",
         [](CardThreads* t) { static_cast<CardThreadsFailedCopy*>(t)->addFile("/NAVI/a.bin", "aaaa", -1, true, 7); },
         {0}, {kStateCopyEnd, kStateCopyFinish}, kCopyFailed, false},
#ifdef TD_TEST_HOOKS
        {"the card keeps fewer bytes than it took, the run goes on",
         [](CardThreads* t) {
             auto* f = static_cast<CardThreadsFailedCopy*>(t);
             f->addFile("/NAVI/a.bin", "aaaa");
             f->addFile("/NAVI/b.bin", "bb");
             SetCopiedFileHookForTesting([](plat::File& file, const char* rel) {
                 if (strcmp(rel, "NAVI/a.bin") == 0) {
                     ASSERT_TRUE(file.truncate(3));
                 }
             });
         },
         {0, 2}, {kStateCopyEnd, kStateCopyFinish}, kCopyFailed, false},
#endif
        {"quit in the middle of a file",
         [&big](CardThreads* t) {
             static_cast<CardThreadsFailedCopy*>(t)->addFile("/NAVI/big.bin", big);
             static_cast<CardThreadsFailedCopy*>(t)->addFile("/NAVI/b.bin", "bb");
             g_recorder.OnEvent([](const InstallEvent& e) {
                 if (e.code == INSTALL_EVENT_BYTES) SetQuitFlag(1);
             });
         },
         {}, {kStateCopyEnd, kStateCopyFinish}, kCopyFailed, false},
        {"the card removed after the first file",
         [](CardThreads* t) {
             auto* f = static_cast<CardThreadsFailedCopy*>(t);
             f->addFile("/NAVI/a.bin", "aaaa");
             f->addFile("/NAVI/b.bin", "bb");
             f->addFile("/NAVI/c.bin", "c");
             g_recorder.OnEvent([f](const InstallEvent& e) {
                 if (e.code == INSTALL_EVENT_FILE_RESULT) f->removeCard();
             });
         },
         {4, 0}, {kStateCopyEnd, kStateCopyFinish}, kCopyFailed, true},
        {"the card removed in the middle of a file",
         [&big](CardThreads* t) {
             auto* f = static_cast<CardThreadsFailedCopy*>(t);
             f->addFile("/NAVI/big.bin", big);
             f->addFile("/NAVI/b.bin", "bb");
             g_recorder.OnEvent([f](const InstallEvent& e) {
                 if (e.code == INSTALL_EVENT_BYTES) f->removeCard();
             });
         },
         // The file the pull spoiled says so and the run stops there.
         {0}, {kStateCopyEnd, kStateCopyFinish}, kCopyFailed, true},
        {"the card folder turns unwritable after the first file",
         [](CardThreads* t) {
             auto* f = static_cast<CardThreadsFailedCopy*>(t);
             f->addFile("/NAVI/a.bin", "aaaa");
             f->addFile("/NAVI/b.bin", "bb");
             f->addFile("/NAVI/c.bin", "c");
             const std::string root = f->card();
             fileResults = 0;
             plat::SetFaultHookForTesting([root](const char* op, const std::string& host) -> DWORD {
                 bool onCard = host.compare(0, root.size(), root) == 0;
                 return onCard && fileResults.load() > 0 && strcmp(op, "open") == 0 ? (DWORD)plat::kErrAccessDenied : 0u;
             });
             g_recorder.OnEvent([](const InstallEvent& e) {
                 if (e.code == INSTALL_EVENT_FILE_RESULT) ++fileResults;
             });
         },
         {4, 0, 0}, {kStateCopyEnd, kStateCopyFinish}, kCopyFailed, false},
        {"cancelled between files",
         [](CardThreads* t) {
             auto* f = static_cast<CardThreadsFailedCopy*>(t);
             f->addFile("/NAVI/a.bin", "aaaa");
             f->addFile("/NAVI/b.bin", "bb");
             g_recorder.OnEvent([](const InstallEvent& e) {
                 if (e.code == INSTALL_EVENT_FILE_RESULT) SetInstallState(INSTALL_STATE_CANCEL_REQUEST);
             });
         },
         {4}, {}, kCopyCancelled, false},
        {"a fixed disk named as the card",
         [](CardThreads* t) {
             auto* f = static_cast<CardThreadsFailedCopy*>(t);
             f->addVolume("F: type=fixed fs=NTFS root=" + f->card());
             f->addFile("/NAVI/a.bin", "aaaa");
         },
         {0}, {kStateCopyEnd, kStateCopyFinish}, kCopyFailed, true, "F:\\"},
        {"the card cannot be flushed before its mark",
         [](CardThreads* t) {
             auto* f = static_cast<CardThreadsFailedCopy*>(t);
             f->addFile("/NAVI/a.bin", "aaaa");
             plat::SetFaultHookForTesting([](const char* op, const std::string&) -> DWORD {
                 return strcmp(op, "flush") == 0 ? (DWORD)plat::kErrWriteFault : 0u;
             });
         },
         {4}, {kStateCopyEnd, kStateCopyFinish}, kCopyFailed, false, "E:\\", false},
        {"the second version file cannot be written",
         [](CardThreads* t) {
             auto* f = static_cast<CardThreadsFailedCopy*>(t);
             f->addFile("/NAVI/a.bin", "aaaa");
             const auto second = tdtest::EndsWith("/swversion/swversion.info.tmp");
             plat::SetFaultHookForTesting([second](const char* op, const std::string& host) -> DWORD {
                 return strcmp(op, "open") == 0 && second(host) ? (DWORD)plat::kErrDiskFull : 0u;
             });
         },
         // The first one, written already, goes again: never half a mark.
         {4}, {kStateCopyEnd, kStateCopyFinish}, kCopyFailed, false, "E:\\", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case from a fresh card with the mark of an older update on it.
        volumes_.set(table_);
        fs::remove_all(card());
        tdtest::MakeHostDirs(card("/swversion"));
        WriteHostFile(card("/swversion/swversion.info"), "CT01.M01.0.9.0");
        list_.m_fileList.removeAll();
        list_.m_totalSize = 0;
        g_recorder.Clear();
        ui_.posted.clear();
        ui_.boxes.clear();
        ResetQuitFlagForTesting();
        SetInstallState(INSTALL_STATE_IDLE);

        c.setUp(this);
        const bool fixed = c.target[0] == 'F';
        runCopy(c.target);
        g_recorder.OnEvent(nullptr);
        plat::SetFaultHookForTesting(nullptr);
#ifdef TD_TEST_HOOKS
        SetCopiedFileHookForTesting(nullptr);
#endif

        std::vector<DWORD> values;
        for (const auto& r : FileResults()) values.push_back(r.second);
        EXPECT_EQ(values, c.results);
        EXPECT_EQ(ui_.Posted(), c.posted);
        EXPECT_EQ(results().copyResult, c.copyResult);
        EXPECT_EQ(results().copyGoodCount + results().copyFailedCount, list_.GetCount());
        EXPECT_EQ(results().copyFailedCount > 0, c.aFileFails);
        EXPECT_EQ(ui_.Texts(), c.box ? std::vector<std::string>{kCardMissing} : std::vector<std::string>{});
        if (!fixed) {
            EXPECT_FALSE(versionFiles());
        }
        // A file that stopped or failed its check is not left on a card still there.
        plat::VolumeInfo v;
        if (plat::GetVolume('E', &v)) {
            EXPECT_FALSE(HostExists(card("/NAVI/big.bin")));
        }
    }
}

// A copy killed at any point leaves no file half-written under its final name, and a
// card that does not say it is updated: with files that have no name until they are
// whole, and on a card that keeps none, with part names.
TEST_F(CardThreads, AKilledCopyLeavesNoHalfFileAndNoMark) {
    const std::string big(9 << 20, 'b');   // many blocks of the copy
    const struct {
        const char* name;
        const char* op;
        int nth;   // of the card operations `op`
        bool partNames;
    } cases[] = {
        {"in the middle of a file", "write", 3, false},   // a.bin is write 1, big.bin from 2 on
        {"before a file gets its name", "rename", 2, false},
        {"before the version files are written", "open", 4, false},   // the fourth file of the card
        {"in the middle of a file, with part names", "write", 3, true},
        {"before a file gets its name, with part names", "rename", 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(card());
        tdtest::MakeHostDirs(card("/swversion"));
        WriteHostFile(card("/swversion/swversion.info"), "CT01.M01.0.9.0");
        WriteHostFile(card("/swversion/sdversion.info"), "CT01.M01.0.9.0");
        list_.m_fileList.removeAll();
        list_.m_totalSize = 0;
        addFile("/NAVI/a.bin", "aaaa");
        addFile("/NAVI/DATA/big.bin", big);
        addFile("/vr2_6/v.dat", "vv");
        ASSERT_TRUE(KillStepAt(
            card(), c.op, c.nth, [](const std::string&) { return true; }, [this] { runCopy(); }, c.partNames));
        EXPECT_FALSE(versionFiles());
        EXPECT_FALSE(HostExists(card("/swversion/swversion.info.tmp")));
        // What has its name is whole.
        EXPECT_EQ(ReadHostFile(card("/NAVI/a.bin")), "aaaa");
        if (HostExists(card("/NAVI/DATA/big.bin"))) {
            EXPECT_EQ(fs::file_size(card("/NAVI/DATA/big.bin")), big.size());
        }
        for (const auto& f : tdtest::HostTree(card())) {
            // The part being written, where the card keeps no file without a name.
            if (c.partNames && f.first.find("~tdcopy") != std::string::npos) continue;
            EXPECT_TRUE(f.first == "NAVI/a.bin" || f.second == big || f.second == "vv") << f.first;
        }
    }
    // The part left by a killed run goes when the file is copied again.
    ASSERT_TRUE(HostExists(card("/NAVI/DATA/~tdcopy.tmp")));
    runCopy();
    EXPECT_EQ(results().copyResult, kCopySucceeded);
    EXPECT_EQ(ReadHostFile(card("/NAVI/DATA/big.bin")), big);
    EXPECT_EQ(ReadHostFile(card("/swversion/swversion.info")), kFirmware);
    for (const auto& f : tdtest::HostTree(card())) EXPECT_EQ(f.first.find("~tdcopy"), std::string::npos) << f.first;
}

// An entry with the name the copy writes each file under before it has its own is
// never reported copied: the next file's part would take its place. The other files
// are copied and on the card; the copy as a whole is not a success. With files that
// have no name until they are whole, and on a card that keeps none.
TEST_F(CardThreads, AnEntryWithTheCopysOwnNameIsNeverReportedCopied) {
    for (bool partNames : {false, true}) {
        SCOPED_TRACE(partNames ? "with part names" : "with unnamed files");
        fs::remove_all(card());
        tdtest::MakeHostDirs(card());
        list_.m_fileList.removeAll();
        list_.m_totalSize = 0;
        g_recorder.Reset();
        addFile("/NAVI/~tdcopy.tmp", "the entry");
        addFile("/NAVI/b.bin", "bbbb");
        if (partNames) {
            plat::SetFaultHookForTesting([](const char* op, const std::string&) -> DWORD {
                return strcmp(op, "unnamed") == 0 ? (DWORD)plat::kErrAccessDenied : 0u;
            });
        }
        runCopy();
        plat::SetFaultHookForTesting(nullptr);
        EXPECT_EQ(FileResults(), (std::vector<std::pair<std::string, DWORD>>{{"/NAVI/~tdcopy.tmp", 0}, {"/NAVI/b.bin", 4}}));
        EXPECT_EQ(results().copyResult, kCopyFailed);
        EXPECT_EQ(results().copyGoodCount, 1);
        EXPECT_EQ(results().copyFailedCount, 1);
        EXPECT_EQ(ReadHostFile(card("/NAVI/b.bin")), "bbbb");
        EXPECT_FALSE(versionFiles());
    }
}

// The old version files cannot be removed before the copy: the copy cannot end as a
// success, whatever it copies.
TEST_F(CardThreads, ACopyThatCannotRemoveTheOldMarkFails) {
    addFile("/NAVI/a.bin", "aaaa");
    for (const char* stuck : {"/swversion/swversion.info", "/swversion/sdversion.info"}) {
        SCOPED_TRACE(stuck);
        tdtest::MakeHostDirs(card("/swversion"));
        WriteHostFile(card("/swversion/swversion.info"), "CT01.M01.0.9.0");
        WriteHostFile(card("/swversion/sdversion.info"), "CT01.M01.0.9.0");
        const std::string host = card(stuck);
        plat::SetFaultHookForTesting([host](const char* op, const std::string& path) -> DWORD {
            return strcmp(op, "delete") == 0 && path == host ? (DWORD)plat::kErrAccessDenied : 0u;
        });
        ui_.posted.clear();
        runCopy();
        plat::SetFaultHookForTesting(nullptr);
        EXPECT_EQ(results().copyResult, kCopyFailed);
        EXPECT_EQ(ui_.Posted(), (std::vector<int>{kStateCopyEnd, kStateCopyFinish}));
        EXPECT_EQ(ReadHostFile(host), "CT01.M01.0.9.0");   // the old mark, never the new one
    }
}

// Links on the card never carry the copy or the version files elsewhere: a file
// whose path runs through one fails, and the card is not marked.
TEST_F(CardThreads, LinksOnTheCardAreNeverFollowed) {
    tdtest::TempDir elsewhere;
    const struct {
        const char* name;
        const char* link;   // card entry made a link to `elsewhere`
    } cases[] = {
        {"a link folder in the copy", "/NAVI"},
        {"a link swversion", "/swversion"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(card());
        tdtest::MakeHostDirs(card());
        ASSERT_EQ(symlink(elsewhere.path().c_str(), card(c.link).c_str()), 0);
        list_.m_fileList.removeAll();
        list_.m_totalSize = 0;
        addFile("/NAVI/a.bin", "aaaa");
        addFile("/vr2_6/v.dat", "vv");
        runCopy();
        EXPECT_EQ(results().copyResult, kCopyFailed);
        EXPECT_TRUE(fs::is_empty(elsewhere.path()));
        EXPECT_TRUE(fs::is_symlink(card(c.link)));
        EXPECT_FALSE(HostExists(card("/swversion/swversion.info")));
    }
    // Read or written through a link, a card path fails with 1920.
    plat::File f;
    EXPECT_FALSE(f.open("E:\\swversion\\x.bin", plat::kAccessWrite, plat::kCreateAlways));
    EXPECT_EQ(plat::GetLastError(), (DWORD)plat::kErrCantAccessFile);
    EXPECT_FALSE(plat::CreateDirectory("E:\\swversion\\sub"));
    FILE* stream = plat::OpenStream("E:\\swversion", "rb");
    EXPECT_EQ(stream, nullptr);
    if (stream) fclose(stream);
    plat::DirSearch search;
    plat::FindData found;
    EXPECT_FALSE(search.first("E:\\swversion\\*.*", &found));
    EXPECT_EQ(plat::GetLastError(), (DWORD)plat::kErrCantAccessFile);
    // The link itself may still be deleted: that never reaches what it names.
    EXPECT_TRUE(plat::DeleteFile("E:\\swversion"));
    EXPECT_FALSE(fs::is_symlink(card("/swversion")));
}

// The clean-up deletes nothing through a link on the card (a link itself may go).
TEST_F(CardThreads, TheCleanUpNeverDeletesThroughALink) {
    tdtest::TempDir elsewhere;
    WriteHostFile(elsewhere.sub("keep.txt"), "keep");
    tdtest::MakeHostDirs(card("/NAVI"));
    ASSERT_EQ(symlink(elsewhere.path().c_str(), card("/NAVI/maps").c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.path().c_str(), card("/DATA").c_str()), 0);
    list_.m_totalSize = 1;
    CleanSdCard("E:\\", &list_);
    EXPECT_EQ(ReadHostFile(elsewhere.sub("keep.txt")), "keep");
    EXPECT_FALSE(HostExists(card("/DATA/keep.txt")));
}

// In the download folder, no path below the root passes a link either.
TEST_F(CardThreads, NothingBelowTheDownloadRootPassesALink) {
    tdtest::TempDir elsewhere;
    ASSERT_EQ(symlink(elsewhere.path().c_str(), dir_.sub("dl/M1/NAVI").c_str()), 0);
    plat::SetLinkFreeFolder(session_.downloadRoot);
    plat::File f;
    EXPECT_FALSE(f.open((model() + "\\NAVI\\a.bin").c_str(), plat::kAccessWrite, plat::kCreateAlways));
    EXPECT_EQ(plat::GetLastError(), (DWORD)plat::kErrCantAccessFile);
    EXPECT_TRUE(f.open((model() + "\\b.bin").c_str(), plat::kAccessWrite, plat::kCreateAlways));
    plat::SetLinkFreeFolder("");
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

TEST_F(CardThreads, EmptyFileListedAsEmptyCountsAsCopied) {
    addFile("/DATA/empty.dat", "");
    addFile("/DATA/x.dat", "x");
    runCopy();
    EXPECT_EQ(FileResults(),
              (std::vector<std::pair<std::string, DWORD>>{{"/DATA/empty.dat", 0xFFFFFFFFu}, {"/DATA/x.dat", 1}}));
    EXPECT_EQ(results().copyResult, kCopySucceeded);
    EXPECT_TRUE(HostExists(card("/DATA/empty.dat")));
    EXPECT_EQ(ReadHostFile(card("/swversion/swversion.info")), kFirmware);
}

TEST_F(CardThreads, ProgressRoutineReportsBytesAndStopsOnQuit) {
    std::vector<std::pair<DWORD, DWORD>> seen;
    g_recorder.OnEvent([&](const InstallEvent& e) { seen.emplace_back(e.low, e.high); });
    const uint64_t big = (5ull << 32) + 7;
    EXPECT_EQ(CopyProgressRoutine(big, 1ull << 32), PROGRESS_CONTINUE);
    EXPECT_EQ(CopyProgressRoutine(big, big), PROGRESS_QUIET);
    EXPECT_EQ(seen, (std::vector<std::pair<DWORD, DWORD>>{{0u, 1u}, {7u, 5u}}));
    EXPECT_EQ(Codes(), (std::vector<int>{INSTALL_EVENT_BYTES, INSTALL_EVENT_BYTES}));
    SetQuitFlag(1);
    EXPECT_EQ(CopyProgressRoutine(big, 10), PROGRESS_STOP);
    EXPECT_EQ(GetCopyCancelFlag(), 1);
}

// ---- format -----------------------------------------------------------------------

TEST_F(CardThreads, FormatValidatorsRefuseWithoutTouchingTheCard) {
    WriteHostFile(card("/keep.txt"), "k");
    EXPECT_TRUE(IsDriveLetter('e'));
    EXPECT_FALSE(IsDriveLetter('1'));
    EXPECT_TRUE(IsFormatFileSystem("FAT32"));
    EXPECT_FALSE(IsFormatFileSystem("fat32"));
    EXPECT_FALSE(IsFormatFileSystem(nullptr));
    EXPECT_FALSE(FormatDrive('1', "", "FAT32", true));
    EXPECT_FALSE(FormatDrive('E', "", "fat32", true));
    EXPECT_FALSE(FormatDrive('E', "", "EXT4", true));   // none of the four
    EXPECT_TRUE(HostExists(card("/keep.txt")));
}

TEST_F(CardThreads, FormatRefusesAnythingButTheNamedCard) {
    tdtest::TempDir other;
    WriteHostFile(other.sub("keep.txt"), "k");
    WriteHostFile(card("/keep.txt"), "k");
    addVolume("F: type=fixed fs=NTFS root=" + other.path());
    addVolume("G: type=removable fs=FAT32 media=0 root=" + other.path());
    addVolume("H: type=removable fs=FAT32 serial=99 root=" + other.path());
    const struct {
        const char* root;
        const char* downloadRoot;   // "" keeps the fixture's
    } cases[] = {
        {"F:\\", ""}, {"G:\\", ""}, {"Q:\\", ""}, {"", ""}, {"E:\\NAVI", ""}, {"E:\\", "E:\\dl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root);
        ui_.posted.clear();
        ui_.closes = 0;
        SetCardThreadResult(&CARD_THREAD_RESULTS::formatResult, 1);
        setDownloadRoot(c.downloadRoot);
        thread_FormatSDcard(c.root);
        setDownloadRoot("");
        EXPECT_EQ(results().formatResult, 0);
        EXPECT_EQ(ui_.Posted(), std::vector<int>{kStateFormatEnd});
        EXPECT_EQ(ui_.closes.load(), 1);
        EXPECT_TRUE(HostExists(other.sub("keep.txt")));
        EXPECT_TRUE(HostExists(card("/keep.txt")));
    }
}

TEST_F(CardThreads, FormatEmptiesAndRelabelsTheFolderCardOnly) {
    tdtest::TempDir other;
    WriteHostFile(other.sub("keep.txt"), "k");
    addVolume("H: type=removable fs=FAT32 label=OTHER serial=99 root=" + other.path());
    tdtest::MakeHostDirs(card("/NAVI/DATA"));
    WriteHostFile(card("/NAVI/DATA/old.bin"), "old");
    WriteHostFile(card("/notes.txt"), "n");
    RegisterCardThreads();
    ASSERT_EQ(StartFormatThread("E:\\"), 1);
    ASSERT_TRUE(WaitFor([&] { return !ui_.Posted().empty(); }));
    EXPECT_EQ(ui_.Posted(), std::vector<int>{kStateFormatEnd});
    EXPECT_EQ(results().formatResult, 1);
    EXPECT_EQ(ui_.closes.load(), 1);
    EXPECT_TRUE(fs::is_directory(card()));
    EXPECT_TRUE(fs::is_empty(card()));
    plat::VolumeInfo v;
    ASSERT_TRUE(plat::GetVolume('E', &v));
    EXPECT_EQ(v.label, "");
    EXPECT_EQ(v.fileSystem, "FAT32");
    EXPECT_TRUE(HostExists(other.sub("keep.txt")));
}

// Each file system of the format command is made on the card the name names: the
// card is emptied and says so afterwards.
TEST_F(CardThreads, FormatDriveMakesEachOfTheFourFileSystems) {
    const struct {
        const char* fileSystem;
        const char* shown;   // what the volume reports afterwards
    } cases[] = {{"FAT", "FAT"}, {"FAT32", "FAT32"}, {"EXFAT", "exFAT"}, {"NTFS", "NTFS"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileSystem);
        WriteHostFile(card("/old.bin"), "old");
        EXPECT_TRUE(FormatDrive('E', "NAVI", c.fileSystem, c.fileSystem[0] != 'N'));
        EXPECT_FALSE(HostExists(card("/old.bin")));
        plat::VolumeInfo v;
        ASSERT_TRUE(plat::GetVolume('E', &v));
        EXPECT_EQ(v.fileSystem, c.shown);
        EXPECT_EQ(v.label, "NAVI");
    }
}

// A format cut short leaves a card that no longer says it is updated.
TEST_F(CardThreads, AKilledFormatLeavesTheCardUnmarked) {
    tdtest::MakeHostDirs(card("/NAVI/DATA"));
    for (int i = 0; i < 8; ++i) WriteHostFile(card("/NAVI/DATA/f" + std::to_string(i)), "old");
    WriteHostFile(card("/notes.txt"), "n");
    tdtest::MakeHostDirs(card("/swversion"));
    WriteHostFile(card("/swversion/swversion.info"), kFirmware);
    WriteHostFile(card("/swversion/sdversion.info"), kFirmware);
    const std::string swversion = card("/swversion");
    ASSERT_TRUE(KillStepAt(card(), "delete", 1,
                           OutsideOf(swversion),
                           [] { thread_FormatSDcard("E:\\"); }));
    EXPECT_FALSE(versionFiles());
}

// Another volume takes the card's letter after the card was checked: between the
// caller's check and the step (the card handed in), right after the look-up of the
// step's check, or while the card's mark is removed; or the card's folder and serial
// are there behind another block device. The format acts on the card it checked or on
// nothing: the other volume keeps everything, and the run is told that the letter no
// longer named the card.
TEST_F(CardThreads, AFormatErasesTheCardItCheckedOrNothing) {
    const struct {
        const char* name;
        SwapPoint point;
        bool handed;        // the caller hands its checked card in
        bool otherDevice;   // same serial and folder, another device
    } cases[] = {{"right after the check", kRightAfterTheCheck, false, false},
                 {"at the first deletion", kAtTheFirstDeletion, false, false},
                 {"between the caller's check and the step", kBeforeTheStep, true, false},
                 {"right after the check of the card handed in", kRightAfterTheCheck, true, false},
                 {"same serial and root, another device, before the step", kBeforeTheStep, true, true},
                 {"same serial and root, another device, after the check", kRightAfterTheCheck, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        volumes_.set(c.otherDevice ? cardOnDevice("/dev/sdb") : table_);
        session_.card = CARD_VOLUME{};
        SetWorkerSession(session_);
        tdtest::TempDir other;
        tdtest::MakeHostDirs(other.sub("MAPS"));
        WriteHostFile(other.sub("MAPS/photo.jpg"), "the other stick's");
        tdtest::MakeHostDirs(card("/NAVI/DATA"));
        WriteHostFile(card("/NAVI/DATA/old.bin"), "old");
        tdtest::MakeHostDirs(card("/swversion"));
        WriteHostFile(card("/swversion/swversion.info"), kFirmware);
        WriteHostFile(card("/swversion/sdversion.info"), kFirmware);
        ui_.posted.clear();
        if (c.handed) handCard();
        if (c.otherDevice)
            swapTableAt(c.point, cardOnDevice("/dev/sdc"));
        else
            swapCardAwayAt(c.point, other.path());
        thread_FormatSDcard("E:\\");
        plat::SetVolumeLookupHookForTesting(nullptr);
        plat::SetFaultHookForTesting(nullptr);
        EXPECT_EQ(results().formatResult, kFormatResultNotTheCard);
        EXPECT_FALSE(GetFormattedCard(nullptr));
        EXPECT_EQ(ui_.Posted(), std::vector<int>{kStateFormatEnd});
        EXPECT_EQ(tdtest::HostTree(other.path()),
                  (std::map<std::string, std::string>{{"MAPS/photo.jpg", "the other stick's"}}));
        EXPECT_EQ(ReadHostFile(card("/NAVI/DATA/old.bin")), "old");
        if (c.point != kAtTheFirstDeletion) {
            EXPECT_EQ(ReadHostFile(card("/swversion/swversion.info")), kFirmware);
        }
    }
}

// The card handed in is formatted, and is the card the format made.
TEST_F(CardThreads, AFormatHandsOnTheCardItMade) {
    WriteHostFile(card("/old.bin"), "old");
    handCard();
    thread_FormatSDcard("E:\\");
    EXPECT_EQ(results().formatResult, kFormatResultDone);
    CardTarget made;
    ASSERT_TRUE(GetFormattedCard(&made));
    EXPECT_STREQ(made.root, "E:\\");
    EXPECT_EQ(made.serial, 0x1234ABCDu);
    EXPECT_EQ(made.hostRoot, card());
    EXPECT_TRUE(IsSameCard(made));
    EXPECT_FALSE(HostExists(card("/old.bin")));
    ClearCardThreadResults();
    EXPECT_FALSE(GetFormattedCard(nullptr));
}

// ---- clean-up ---------------------------------------------------------------------

// Sparse files stand for gigabytes of an old update.
void SparseFile(const std::string& path, uint64_t size) {
    tdtest::MakeHostDirs(path.substr(0, path.rfind('/')));
    WriteHostFile(path, "");
    fs::resize_file(path, size);
}

class CardClean : public CardThreads {
protected:
    void SetUp() override {
        CardThreads::SetUp();
        // 1 GB free by the table.
        table_ = "E: type=removable fs=FAT32 label=NAVICARD serial=1234ABCD free=1000000000 total=8000000000 root=" +
                 card() + "\n";
        volumes_.set(table_);
        fillCard();
    }
    // 3 GB of an old update in six of the seven paths, and a file that is not ours.
    void fillCard() {
        SparseFile(card("/DATA/map/a.bin"), 1500000000);
        SparseFile(card("/NAVI/b.bin"), 999999000);
        SparseFile(card("/PRADWICK_Navi.apk"), 500000000);
        WriteHostFile(card("/CORVENNA_M"), "");
        tdtest::MakeHostDirs(card("/CORVENNA/x"));
        WriteHostFile(card("/CORVENNA/x/y.txt"), std::string(1000, 'y'));
        tdtest::MakeHostDirs(card("/swversion"));
        WriteHostFile(card("/MUSIC.mp3"), "not ours");
    }
    int oldPathsLeft() const {
        int n = 0;
        for (const char* p : {"/DATA", "/NAVI", "/PRADWICK_Navi.apk", "/CORVENNA", "/CORVENNA_M", "/swversion"})
            n += HostExists(card(p)) ? 1 : 0;
        return n;
    }
};

TEST_F(CardClean, GetPathSizeAddsFilesAndFolderTrees) {
    uint64_t old = 0;
    GetPathSize("E:\\DATA", &old);
    GetPathSize("E:\\PRADWICK_Navi.apk", &old);   // a file is sized as a file
    GetPathSize("E:\\vr2_6", &old);               // not there: nothing
    EXPECT_EQ(old, 2000000000u);
}

TEST_F(CardClean, FreeSpaceAndOldUpdateTogetherMustHoldTheUpdate) {
    const struct {
        uint64_t update;
        int result;
        int left;
    } cases[] = {
        {3500000000ull, kSdCleanDone, 0},
        {4000000000ull, kSdCleanDone, 0},   // exactly 1 GB + 3 GB
        {4000000001ull, kSdCleanTooSmall, 6},
        {4500000000ull, kSdCleanTooSmall, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.update);
        fillCard();
        ui_.posted.clear();
        ui_.closes = 0;
        list_.m_totalSize = c.update;
        EXPECT_EQ(CleanSdCard("E:\\", &list_), c.result);
        EXPECT_EQ(results().sdCleanResult, c.result);
        EXPECT_EQ(oldPathsLeft(), c.left);
        EXPECT_TRUE(HostExists(card("/MUSIC.mp3")));
        EXPECT_EQ(ui_.Posted(), std::vector<int>{kStateSdCleanEnd});
        EXPECT_EQ(ui_.closes.load(), 1);
    }
}

TEST_F(CardClean, RefusalsAndFailuresDeleteNothingOrSaySo) {
    tdtest::TempDir fixed;
    WriteHostFile(fixed.sub("DATA"), "system");
    addVolume("F: type=fixed fs=NTFS root=" + fixed.path());
    list_.m_totalSize = 1;
    const struct {
        const char* name;
        const char* root;
        int result;
    } refusals[] = {
        {"a fixed disk", "F:\\", kSdCleanNotACard},
        {"not a drive root", "E:\\NAVI", kSdCleanNotACard},
        {"no volume", "Q:\\", kSdCleanNoSpaceInfo},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CleanSdCard(c.root, &list_), c.result);
        EXPECT_EQ(results().sdCleanResult, c.result);
    }
    EXPECT_TRUE(HostExists(fixed.sub("DATA")));
    EXPECT_EQ(oldPathsLeft(), 6);

    // The card holding the download root is never cleaned.
    setDownloadRoot("E:\\dl");
    EXPECT_EQ(CleanSdCard("E:\\", &list_), kSdCleanNotACard);
    setDownloadRoot("");
    EXPECT_EQ(oldPathsLeft(), 6);

    // A path that cannot be deleted makes the clean-up fail.
    const std::string stuck = card("/NAVI/b.bin");
    plat::SetFaultHookForTesting([stuck](const char* op, const std::string& host) -> DWORD {
        return strcmp(op, "delete") == 0 && host == stuck ? (DWORD)plat::kErrAccessDenied : 0u;
    });
    EXPECT_EQ(CleanSdCard("E:\\", &list_), kSdCleanDeleteFailed);
    plat::SetFaultHookForTesting(nullptr);
    EXPECT_TRUE(HostExists(stuck));

    // The card pulled: its folder is gone.
    fs::remove_all(card());
    EXPECT_EQ(CleanSdCard("E:\\", &list_), kSdCleanNoSpaceInfo);
    EXPECT_EQ(ui_.Posted(), std::vector<int>(6, kStateSdCleanEnd));
    EXPECT_EQ(ui_.closes.load(), 6);
}

// A clean-up killed at any point leaves a card without its version files: they go
// before any old data does.
TEST_F(CardClean, AKilledCleanUpLeavesTheCardUnmarked) {
    const std::string swversion = card("/swversion");
    const struct {
        const char* name;
        int nth;   // of the deletions of old data (outside swversion)
    } cases[] = {{"at the first old file", 1}, {"in the middle", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fillCard();
        WriteHostFile(card("/swversion/swversion.info"), kFirmware);
        WriteHostFile(card("/swversion/sdversion.info"), kFirmware);
        list_.m_totalSize = 3500000000ull;
        ASSERT_TRUE(KillStepAt(card(), "delete", c.nth,
                               OutsideOf(swversion),
                               [this] { CleanSdCard("E:\\", &list_); }));
        EXPECT_FALSE(versionFiles());
        EXPECT_GT(oldPathsLeft(), 0);   // killed on the way
        EXPECT_TRUE(HostExists(card("/MUSIC.mp3")));
    }
}

// The version files cannot be removed: the clean-up deletes nothing and says so.
TEST_F(CardClean, ACleanUpThatCannotRemoveTheMarkDeletesNothing) {
    WriteHostFile(card("/swversion/swversion.info"), kFirmware);
    const std::string stuck = card("/swversion/swversion.info");
    plat::SetFaultHookForTesting([stuck](const char* op, const std::string& host) -> DWORD {
        return strcmp(op, "delete") == 0 && host == stuck ? (DWORD)plat::kErrAccessDenied : 0u;
    });
    list_.m_totalSize = 3500000000ull;
    EXPECT_EQ(CleanSdCard("E:\\", &list_), kSdCleanDeleteFailed);
    plat::SetFaultHookForTesting(nullptr);
    EXPECT_EQ(oldPathsLeft(), 6);
    EXPECT_EQ(ReadHostFile(stuck), kFirmware);
}

// Another volume takes the card's letter after the card was checked: between the
// caller's check and the step (the card handed in), right after the look-up of the
// step's check, while the card's mark is removed, or while the first old path is
// deleted; or the card's folder and serial are there behind another block device. The
// clean-up deletes from the card it checked or nothing: the other volume keeps its
// files of the same names, and the run is told that the letter no longer named the card.
TEST_F(CardClean, ACleanUpDeletesFromTheCardItCheckedOrNothing) {
    const struct {
        const char* name;
        SwapPoint point;
        bool cardUntouched;
        bool handed;        // the caller hands its checked card in
        bool otherDevice;   // same serial and folder, another device
    } cases[] = {{"right after the check", kRightAfterTheCheck, true, false, false},
                 {"at the first deletion", kAtTheFirstDeletion, true, false, false},
                 {"in the first old path", kAtTheFirstOldPath, false, false, false},
                 {"between the caller's check and the step", kBeforeTheStep, true, true, false},
                 {"right after the check of the card handed in", kRightAfterTheCheck, true, true, false},
                 {"same serial and root, another device, before the step", kBeforeTheStep, true, true, true},
                 {"same serial and root, another device, after the check", kRightAfterTheCheck, true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        volumes_.set(c.otherDevice ? cardOnDevice("/dev/sdb") : table_);
        session_.card = CARD_VOLUME{};
        SetWorkerSession(session_);
        fillCard();
        WriteHostFile(card("/swversion/swversion.info"), kFirmware);
        tdtest::TempDir other;
        for (const char* p : {"DATA/photo.jpg", "NAVI/notes.txt", "PRADWICK_Navi.apk"}) {
            tdtest::MakeHostDirs(other.sub(p).substr(0, other.sub(p).rfind('/')));
            WriteHostFile(other.sub(p), "the other stick's");
        }
        const auto before = tdtest::HostTree(other.path());
        ui_.posted.clear();
        list_.m_totalSize = 3500000000ull;
        if (c.handed) handCard();
        if (c.otherDevice)
            swapTableAt(c.point, cardOnDevice("/dev/sdc"));
        else
            swapCardAwayAt(c.point, other.path(), "free=1000000000 total=8000000000");
        EXPECT_EQ(CleanSdCard("E:\\", &list_), kSdCleanNotACard);
        plat::SetVolumeLookupHookForTesting(nullptr);
        plat::SetFaultHookForTesting(nullptr);
        EXPECT_EQ(results().sdCleanResult, kSdCleanNotACard);
        EXPECT_EQ(ui_.Posted(), std::vector<int>{kStateSdCleanEnd});
        EXPECT_EQ(tdtest::HostTree(other.path()), before);
        if (c.cardUntouched) {
            EXPECT_EQ(oldPathsLeft(), 6);
        }
        EXPECT_TRUE(HostExists(card("/MUSIC.mp3")));
    }
}

// The card checked by the caller and handed to the copy: another volume at its letter
// by the time the copy starts gets nothing, not even a mark.
TEST_F(CardThreads, TheCopyWritesOnlyTheCardHandedIn) {
    addFile("/NAVI/a.bin", "aaaa");
    tdtest::TempDir other;
    WriteHostFile(other.sub("photo.jpg"), "the other stick's");
    handCard();
    swapCardAwayAt(kBeforeTheStep, other.path());
    runCopy();
    EXPECT_EQ(results().copyResult, kCopyFailed);
    EXPECT_EQ(results().copyGoodCount, 0);
    EXPECT_EQ(tdtest::HostTree(other.path()), (std::map<std::string, std::string>{{"photo.jpg", "the other stick's"}}));
    EXPECT_TRUE(tdtest::HostTree(card()).empty());
    EXPECT_EQ(ui_.boxes.size(), 1u);
}

// Two cards of one label in turn in one reader, mounted by the desktop at one folder,
// told apart only by their file systems' UUIDs: the second is not the card that was
// checked. The clean-up deletes nothing of it and the copy neither fills nor marks it.
class CardThreadsMounted : public CardThreads {
protected:
    void SetUp() override {
        CardThreads::SetUp();
        mounts_ = std::make_unique<tdtest::FakeMounts>();
        mounts_->addDisk("sdb");
        point_ = mounts_->mount("sdb", "NAVI", "1111-AAAA");
        // Card A: an old update and its mark.
        tdtest::MakeHostDirs(point_ + "/NAVI/DATA");
        WriteHostFile(point_ + "/NAVI/DATA/old.bin", "A's old update");
        tdtest::MakeHostDirs(point_ + "/swversion");
        WriteHostFile(point_ + "/swversion/swversion.info", "CT01.M01.0.9.0");
    }
    void TearDown() override {
        mounts_.reset();
        CardThreads::TearDown();
    }
    // The card at D: as the caller checked it, handed in.
    void handMountedCard() {
        CardTarget card;
        std::string why;
        ASSERT_EQ(CheckCardRoot("D:\\", &card, &why), kCardOk) << why;
        EXPECT_EQ(card.uuid, "1111-AAAA");
        ASSERT_TRUE(PutCardVolume(card, &session_.card));
        SetWorkerSession(session_);
    }
    // Card A out, card B of the same label in, at the same folder of the same reader.
    void swapInCardB() {
        mounts_->unmount("sdb");
        ASSERT_EQ(rename(point_.c_str(), (point_ + ".A").c_str()), 0);
        tdtest::MakeHostDirs(point_ + "/NAVI/DATA");
        WriteHostFile(point_ + "/NAVI/DATA/own.bin", "B's own file");
        mounts_->mount("sdb", "NAVI", "2222-BBBB");
        bTree_ = tdtest::HostTree(point_);
    }
    std::unique_ptr<tdtest::FakeMounts> mounts_;
    std::string point_;
    std::map<std::string, std::string> bTree_;
};

TEST_F(CardThreadsMounted, AnotherCardOfTheSameLabelInTheReaderIsNeitherCleanedNorMarked) {
    for (const bool clean : {true, false}) {
        SCOPED_TRACE(clean ? "clean-up" : "copy");
        handMountedCard();
        swapInCardB();
        if (clean) {
            list_.m_totalSize = 1;
            EXPECT_EQ(CleanSdCard("D:\\", &list_), kSdCleanNotACard);
        } else {
            addFile("/NAVI/a.bin", "aaaa");
            runCopy("D:\\");
            EXPECT_EQ(results().copyResult, kCopyFailed);
            EXPECT_EQ(results().copyGoodCount, 0);
        }
        EXPECT_EQ(tdtest::HostTree(point_), bTree_);
        // Card A back for the next case.
        mounts_->unmount("sdb");
        std::filesystem::remove_all(point_);
        ASSERT_EQ(rename((point_ + ".A").c_str(), point_.c_str()), 0);
        mounts_->mount("sdb", "NAVI", "1111-AAAA");
    }
}

TEST_F(CardClean, CleanRunsThroughTheWorkerControl) {
    RegisterCardThreads();
    list_.m_totalSize = 3500000000ull;
    ASSERT_EQ(StartSdCleanThread("E:\\", &session_), 1);
    ASSERT_TRUE(WaitFor([&] { return !ui_.Posted().empty(); }));
    EXPECT_EQ(ui_.Posted(), std::vector<int>{kStateSdCleanEnd});
    EXPECT_EQ(results().sdCleanResult, kSdCleanDone);
    EXPECT_EQ(oldPathsLeft(), 0);
}

}  // namespace

namespace {
std::mutex g_logMutex;
std::vector<std::string> g_logLines;
void KeepLogLine(const char* line) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_logLines.push_back(line);
}
}  // namespace

// A copy whose length is not the listed one fails on its size, whatever CRC the list
// gives: longer or shorter than listed, the log names the sizes, never a CRC.
TEST_F(CardThreads, ACopyOfAnotherLengthThanListedFailsOnItsSizeBeforeItsCrc) {
    const struct {
        const char* what;
        const char* bytes;
        const char* listed;   // the file the list was made of
    } cases[] = {
        {"listed longer", "aaaa", "aaaab"},
        {"listed shorter", "aaaa", "aaa"},
    };
    SetDebugOutputForTesting(KeepLogLine);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        list_.m_fileList.removeAll();
        list_.m_totalSize = 0;
        {
            std::lock_guard<std::mutex> lock(g_logMutex);
            g_logLines.clear();
        }
        addFile("/NAVI/a.bin", c.bytes, (int64_t)strlen(c.listed), true, Crc(c.listed));
        runCopy();
        EXPECT_EQ(results().copyResult, kCopyFailed);
        EXPECT_FALSE(HostExists(card("/NAVI/a.bin")));
        std::vector<std::string> lines;
        {
            std::lock_guard<std::mutex> lock(g_logMutex);
            lines = g_logLines;
        }
        const std::string sizeLine = std::string(": 4 bytes, the list says ") + std::to_string(strlen(c.listed));
        bool sizeWrong = false, crcWrong = false;
        for (const std::string& l : lines) {
            sizeWrong = sizeWrong || l.find(sizeLine) != std::string::npos;
            crcWrong = crcWrong || l.find(": CRC ") != std::string::npos;
        }
        EXPECT_TRUE(sizeWrong);
        EXPECT_FALSE(crcWrong);
    }
    SetDebugOutputForTesting(nullptr);
}
