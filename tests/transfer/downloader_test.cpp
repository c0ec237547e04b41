#include "transfer/downloader.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "base/crc32.h"
#include "base/system.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "tests/support/event_recorder.h"
#include "tests/support/recording_transfer_ui.h"
#include "tests/support/temp_dir.h"
#include "tests/support/transfer_state.h"
#include "tests/support/wait.h"
#include "tools/update-server/sample_content.h"
#include "tools/update-server/update_server.h"
#include "transfer/transfer_control.h"
#include "transfer/transfer_session.h"
#include "transfer/ui_seam.h"

namespace {

using Event = tdtest::TransferEvent;
tdtest::EventRecorder& g_recorder = tdtest::EventRecorder::Get();

using RecordingUi = tdtest::RecordingTransferUi;

const char kBigPath[] = "/DATA/big.bin";
constexpr size_t kBigSize = 300000;

class DownloaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        content_ = dir_.sub("content");
        tdtest::MakeHostDirs(content_);
        upd::SampleContent info;
        ASSERT_EQ(upd::WriteSampleContent(content_, &info), 1);
        source_ = upd::SampleBytes(kBigPath, kBigSize);
        tdtest::WriteHostFile(content_ + "/updates/101/map" + kBigPath, source_);
        upd::ServerOptions options;
        options.contentDir = content_;
        server_ = std::make_unique<upd::UpdateServer>(options);
        ASSERT_EQ(server_->Start(), 1) << server_->error();
        server_->AddToken("T");
        TRANSFER_SESSION session;
        ClearTransferSession(&session);
        snprintf(session.server.host, sizeof session.server.host, "%s", server_->hostPort().c_str());
        snprintf(session.accessToken, sizeof session.accessToken, "%s", "T");
        session.server.useTls = 0;
        downloader_.SetSession(session);
        g_recorder.Reset();
        // A request an earlier case left pending (a pause after the last block) is
        // not this case's.
        SetDownloadState(DOWNLOAD_STATE_IDLE);
        SetDownloadCallback(tdtest::EventRecorder::Record);
        SetTransferUi(&ui_);
        tdtest::MakeHostDirs(dir_.sub("dl"));
        ASSERT_TRUE(plat::ToWindowsPath(dir_.sub("dl/big.bin"), &dest_));
    }
    void TearDown() override {
        SetTransferUi(nullptr);
        SetDownloadCallback(nullptr);
        g_recorder.OnEvent(nullptr);
        SetDownloadState(DOWNLOAD_STATE_IDLE);
        ResetQuitFlagForTesting();
        server_->Stop();
    }

    int Get(const char* path = kBigPath, size_t expected = kBigSize, int resume = 1) {
        std::string url = std::string("update/v1/updates/101/map/files/downloads?path=") + path;
        return downloader_.Download(url.c_str(), dest_.c_str(), (DWORD)expected, 0, 0, resume);
    }
    std::string OnDisk() { return tdtest::HostExists(dir_.sub("dl/big.bin")) ? tdtest::ReadHostFile(dir_.sub("dl/big.bin")) : "<none>"; }
    std::vector<Event> Events(int code) { return g_recorder.Events(code); }
    std::string LastRange() {
        auto r = server_->Requests(upd::Route::kDownload);
        return r.empty() ? "" : r.back().Header("Range");
    }
    void ClearEvents() { g_recorder.Clear(); }

    tdtest::TransferStateGuard clean_;   // the quit flag and the state words, before and after
    tdtest::TempDir dir_;
    std::string content_, source_, dest_;
    std::unique_ptr<upd::UpdateServer> server_;
    UI_HTTP_Downloader downloader_;
    RecordingUi ui_;
};

TEST_F(DownloaderTest, WholeFileWithItsLinesAndEvents) {
    ASSERT_EQ(Get(), 0);
    EXPECT_EQ(OnDisk(), source_);
    EXPECT_EQ(GetDownloadState(), DOWNLOAD_STATE_IDLE);

    auto requests = server_->Requests(upd::Route::kDownload);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("Range"), "bytes=0-");
    EXPECT_EQ(requests[0].Header("Accept-Ranges"), "bytes");
    EXPECT_EQ(requests[0].Header("User-Agent"), "HttpDownload");
    EXPECT_EQ(requests[0].Header("x-access-token"), "T");

    const std::vector<Event> events = g_recorder.Events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0].code, DL_EVENT_BYTES);
    EXPECT_EQ(events[0].value, 0u);
    // Then pairs: the block's bytes, then the running total with the file name.
    uint64_t total = 0;
    for (size_t i = 1; i + 1 < events.size(); i += 2) {
        ASSERT_EQ(events[i].code, DL_EVENT_BYTES);
        ASSERT_EQ(events[i + 1].code, DL_EVENT_FILE_TOTAL);
        EXPECT_LE(events[i].value, (uint64_t)kDownloadBlockSize);
        total += events[i].value;
        EXPECT_EQ(events[i + 1].value, total);
        EXPECT_EQ(events[i + 1].name, "big.bin");
    }
    EXPECT_EQ(events.size() % 2, 1u);
    EXPECT_EQ(total, kBigSize);
}

// Where a download starts: the partial file's size, or 0.
TEST_F(DownloaderTest, StartOffsetFollowsThePartialFile) {
    struct Case {
        size_t existing;
        int resume, noResume;
        size_t expected;   // the caller's size
        const char* range;
        bool resumeEvent;
    } cases[] = {
        {1000, 1, 0, kBigSize, "bytes=1000-", true},
        {kBigSize, 1, 0, kBigSize, "bytes=0-", false},   // complete: fetched again
        {1000, 0, 0, kBigSize, "bytes=0-", false},
        {1000, 1, 1, kBigSize, "bytes=0-", false},       // the self-update's overwrite
        {5000, 1, 0, 0, "bytes=5000-", true},            // size not known
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range + std::string(" existing ") + std::to_string(c.existing));
        ClearEvents();
        // The first bytes on disk differ from the server's: a resume keeps them.
        std::string head(c.existing, 'x');
        tdtest::WriteHostFile(dir_.sub("dl/big.bin"), head);
        downloader_.m_noResume = c.noResume;
        ASSERT_EQ(Get(kBigPath, c.expected, c.resume), 0);
        EXPECT_EQ(LastRange(), c.range);
        auto resumed = Events(DL_EVENT_RESUME_OFFSET);
        if (c.resumeEvent) {
            ASSERT_EQ(resumed.size(), 1u);
            EXPECT_EQ(resumed[0].value, c.existing);
            EXPECT_EQ(OnDisk(), head + source_.substr(c.existing));
            auto totals = Events(DL_EVENT_FILE_TOTAL);
            ASSERT_FALSE(totals.empty());
            EXPECT_GT(totals[0].value, c.existing);
            EXPECT_EQ(totals.back().value, kBigSize);
        } else {
            EXPECT_TRUE(resumed.empty());
            EXPECT_EQ(OnDisk(), source_);
        }
    }
}

// A destination that has another name too (a hard link planted there, or one made
// into the download folder): whether fetched whole or resumed, the download makes a
// file of its own from byte 0 and the other name keeps its bytes. A resume would
// append to that other file, and refused it would fail on every run.
TEST_F(DownloaderTest, AHardLinkAtTheDestinationIsNeverWrittenThrough) {
    const struct {
        const char* what;
        const char* other;   // the other name, below the test's folder
        size_t existing;     // bytes of the linked file
        int resume, noResume;
    } cases[] = {
        {"fetched whole", "other.bin", 1000, 0, 0},
        {"complete, fetched again", "other.bin", kBigSize, 1, 0},
        {"the self-update's overwrite", "other.bin", 1000, 1, 1},
        {"a resume", "other.bin", 1000, 1, 0},
        {"a resume, the other name in the download folder", "dl/copy.bin", 1000, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string other = dir_.sub(c.other);
        const std::string before(c.existing, 'x');
        tdtest::WriteHostFile(other, before);
        std::remove(dir_.sub("dl/big.bin").c_str());
        ASSERT_EQ(link(other.c_str(), dir_.sub("dl/big.bin").c_str()), 0);
        downloader_.m_noResume = c.noResume;
        EXPECT_EQ(Get(kBigPath, kBigSize, c.resume), 0);
        EXPECT_EQ(LastRange(), "bytes=0-");
        EXPECT_TRUE(Events(DL_EVENT_RESUME_OFFSET).empty());
        EXPECT_EQ(tdtest::ReadHostFile(other), before);
        EXPECT_EQ(OnDisk(), source_);
        struct stat st;
        ASSERT_EQ(stat(dir_.sub("dl/big.bin").c_str(), &st), 0);
        EXPECT_EQ(st.st_nlink, 1u);
        ClearEvents();
    }
    downloader_.m_noResume = 0;
    // A file left to its owner (the self-update's package) is made so anew as well.
    downloader_.m_ownerOnly = true;
    ASSERT_EQ(Get(kBigPath, kBigSize, 0), 0);
    downloader_.m_ownerOnly = false;
    struct stat st;
    ASSERT_EQ(stat(dir_.sub("dl/big.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(OnDisk(), source_);
    // A part of its own is continued as before.
    std::remove(dir_.sub("dl/big.bin").c_str());
    tdtest::WriteHostFile(dir_.sub("dl/big.bin"), source_.substr(0, 1000));
    ASSERT_EQ(Get(), 0);
    EXPECT_EQ(LastRange(), "bytes=1000-");
    EXPECT_EQ(OnDisk(), source_);
}

TEST_F(DownloaderTest, PauseBeforeABlockIsWrittenThenResume) {
    upd::DownloadFaults slow;
    slow.trickleBytes = 4096;
    slow.trickleDelayMs = 5;
    slow.times = 1;
    server_->SetDownloadFaults(slow);
    int blocks = 0;
    g_recorder.OnEvent([&](const Event& e) {
        if (e.code == DL_EVENT_BYTES && e.value > 0 && ++blocks == 3) SetDownloadState(DOWNLOAD_STATE_PAUSE_REQUEST);
    });
    ASSERT_EQ(Get(), TRANSFER_PAUSED);
    g_recorder.OnEvent(nullptr);
    EXPECT_EQ(GetDownloadState(), DOWNLOAD_STATE_IDLE);
    uint64_t written = 0;
    for (const Event& e : Events(DL_EVENT_BYTES)) written += e.value;
    std::string partial = OnDisk();
    EXPECT_EQ(partial.size(), written);   // nothing after the third block
    EXPECT_EQ(partial, source_.substr(0, partial.size()));

    ASSERT_EQ(Get(), 0);
    EXPECT_EQ(LastRange(), "bytes=" + std::to_string(written) + "-");
    EXPECT_EQ(OnDisk(), source_);
}

// A pause asked for as the last block came in is left for the download thread to see.
TEST_F(DownloaderTest, PauseAfterTheLastBlockStaysPending) {
    g_recorder.OnEvent([](const Event& e) {
        if (e.code == DL_EVENT_FILE_TOTAL && e.value == kBigSize) SetDownloadState(DOWNLOAD_STATE_PAUSE_REQUEST);
    });
    ASSERT_EQ(Get(), 0);
    EXPECT_EQ(OnDisk(), source_);
    EXPECT_EQ(GetDownloadState(), DOWNLOAD_STATE_PAUSE_REQUEST);
}

TEST_F(DownloaderTest, StopRightAfterABlock) {
    g_recorder.OnEvent([](const Event& e) {
        if (e.code == DL_EVENT_FILE_TOTAL) SetDownloadState(DOWNLOAD_STATE_STOP_REQUEST);
    });
    ASSERT_EQ(Get(), TRANSFER_STOPPED);
    auto totals = Events(DL_EVENT_FILE_TOTAL);
    ASSERT_EQ(totals.size(), 1u);
    EXPECT_EQ(OnDisk().size(), totals[0].value);
    EXPECT_EQ(GetDownloadState(), DOWNLOAD_STATE_IDLE);
}

// A pause asked for right after a block, while much more has come in at once: the
// next block is neither written nor told.
TEST_F(DownloaderTest, PauseRightAfterABlockOfABurst) {
    upd::DownloadFaults bursts;
    bursts.trickleBytes = 120000;   // six blocks in one go
    bursts.trickleDelayMs = 20;
    bursts.times = 1;
    server_->SetDownloadFaults(bursts);
    int totals = 0;
    g_recorder.OnEvent([&](const Event& e) {
        if (e.code == DL_EVENT_FILE_TOTAL && ++totals == 3) SetDownloadState(DOWNLOAD_STATE_PAUSE_REQUEST);
    });
    ASSERT_EQ(Get(), TRANSFER_PAUSED);
    g_recorder.OnEvent(nullptr);
    auto told = Events(DL_EVENT_FILE_TOTAL);
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(OnDisk(), source_.substr(0, told.back().value));
    EXPECT_EQ(GetDownloadState(), DOWNLOAD_STATE_IDLE);

    ASSERT_EQ(Get(), 0);
    EXPECT_EQ(LastRange(), "bytes=" + std::to_string(told.back().value) + "-");
    EXPECT_EQ(OnDisk(), source_);
}

// A pause asked for while the server sends nothing, holding its answer or the body
// after its head, ends the download as a pause at once, not as a connection failure
// once the stall bound has passed: no box, no failure event, the part as it was. The
// next run resumes from its kept byte.
TEST_F(DownloaderTest, APauseInASilentStallEndsAtOnceAndTheFileResumes) {
    const struct {
        const char* what;
        bool holdAnswer;   // else the body is held
    } cases[] = {{"the answer held", true}, {"the body held", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tdtest::WriteHostFile(dir_.sub("dl/big.bin"), source_.substr(0, 1000));
        server_->ClearRequests();
        ClearEvents();
        ui_.boxes.clear();
        if (c.holdAnswer) {
            upd::RouteFaults hold;
            hold.hold = true;
            server_->SetRouteFaults(upd::Route::kDownload, hold);
        } else {
            upd::DownloadFaults silent;   // the head, then no byte before the server stops
            silent.trickleBytes = 4096;
            silent.trickleDelayMs = 24 * 3600 * 1000;
            silent.times = 1;
            server_->SetDownloadFaults(silent);
        }
        // The pause once the server has the request.
        std::thread pauser([this] {
            if (tdtest::WaitFor([this] { return !server_->Requests(upd::Route::kDownload).empty(); }))
                SetDownloadState(DOWNLOAD_STATE_PAUSE_REQUEST);
        });
        const int result = Get();
        pauser.join();
        EXPECT_EQ(result, TRANSFER_PAUSED);
        EXPECT_EQ(GetDownloadState(), DOWNLOAD_STATE_IDLE);
        EXPECT_TRUE(ui_.boxes.empty());
        EXPECT_TRUE(Events(DL_EVENT_PAUSE).empty());
        EXPECT_EQ(OnDisk(), source_.substr(0, 1000));

        server_->SetRouteFaults(upd::Route::kDownload, upd::RouteFaults());
        server_->SetDownloadFaults(upd::DownloadFaults());
        ASSERT_EQ(Get(), 0);
        EXPECT_EQ(LastRange(), "bytes=1000-");
        EXPECT_EQ(OnDisk(), source_);
    }
}

TEST_F(DownloaderTest, QuitFlagStopsAStalledDownload) {
    upd::DownloadFaults slow;
    slow.trickleBytes = 100;
    slow.trickleDelayMs = 3000;
    server_->SetDownloadFaults(slow);
    std::thread quitter([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        SetQuitFlag(1);
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Get(), TRANSFER_STOPPED);
    quitter.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST_F(DownloaderTest, DroppedConnectionKeepsThePartAndResumes) {
    upd::DownloadFaults drop;
    drop.dropAfter = 50000;
    drop.times = 1;
    server_->SetDownloadFaults(drop);
    ASSERT_EQ(Get(), TRANSFER_CONNECTION_FAILED);
    EXPECT_EQ(Events(DL_EVENT_PAUSE).size(), 1u);
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].text, "서버 연결이 원활치 않습니다.\n\n잠시후 다시 시도해 주십시오.");
    std::string partial = OnDisk();
    EXPECT_EQ(partial, source_.substr(0, 50000));

    ASSERT_EQ(Get(), 0);
    EXPECT_EQ(LastRange(), "bytes=50000-");
    EXPECT_EQ(OnDisk(), source_);
}

TEST_F(DownloaderTest, ConnectionRefused) {
    int port = server_->port();
    server_->Stop();
    downloader_.SetHost(("127.0.0.1:" + std::to_string(port)).c_str());
    EXPECT_EQ(Get(), TRANSFER_CONNECTION_FAILED);
    EXPECT_EQ(Events(DL_EVENT_PAUSE).size(), 1u);
    EXPECT_EQ(OnDisk(), "<none>");
}

// Answers that are no data never reach the file.
TEST_F(DownloaderTest, NotFoundAndOtherStatusesWriteNothing) {
    struct Case {
        const char* what;
        int routeStatus;       // forced status of the download route, 0: none
        const char* path;
        int expected;
    } cases[] = {
        {"404 page", 0, "/DATA/missing.bin", TRANSFER_NOT_FOUND},
        {"500", 500, kBigPath, 500},
        {"503", 503, kBigPath, 503},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tdtest::WriteHostFile(dir_.sub("dl/big.bin"), "partial");
        upd::RouteFaults f;
        f.status = c.routeStatus;
        server_->SetRouteFaults(upd::Route::kDownload, f);
        EXPECT_EQ(Get(c.path), c.expected);
        EXPECT_EQ(OnDisk(), "partial");
        EXPECT_EQ(GetDownloadState(), DOWNLOAD_STATE_IDLE);
    }
    EXPECT_TRUE(Events(DL_EVENT_PAUSE).empty());

    // No file of that name yet: none is made.
    server_->ClearFaults();
    plat::DeleteFile(dest_.c_str());
    EXPECT_EQ(Get("/DATA/missing.bin"), TRANSFER_NOT_FOUND);
    EXPECT_EQ(OnDisk(), "<none>");
}

TEST_F(DownloaderTest, NotFoundTextInsideDataIsRefused) {
    const std::string page = "<html><body><h1>404 Not Found</h1></body></html>";
    tdtest::WriteHostFile(content_ + "/updates/101/map/DATA/page.bin", page);
    EXPECT_EQ(Get("/DATA/page.bin", page.size(), 0), TRANSFER_NOT_FOUND);
    EXPECT_EQ(OnDisk().size(), 0u);

    struct Case {
        std::string block;
        bool found;
    } cases[] = {
        {"HTTP Status 404 - /x Not Found", true},
        {"HTTP Status 404 only", false},
        {"x 404 - Not Found", true},
        {"HTTP 상태 404 - 찾을 수 없음", true},
        {"페이지를 찾을 수 없습니다.", true},
        {std::string("abc\0 404 Not Found", 18), false},   // the search ends at a zero byte
        {"plain data", false},
    };
    for (const Case& c : cases) EXPECT_EQ(HasNotFoundText(c.block.data(), c.block.size()), c.found) << c.block;
}

TEST_F(DownloaderTest, ServerIgnoringTheRangeGivesTheFileOnce) {
    upd::DownloadFaults whole;
    whole.ignoreRange = true;
    server_->SetDownloadFaults(whole);
    tdtest::WriteHostFile(dir_.sub("dl/big.bin"), source_.substr(0, 1000));
    ASSERT_EQ(Get(), 0);
    EXPECT_EQ(LastRange(), "bytes=1000-");
    EXPECT_EQ(OnDisk(), source_);
    EXPECT_TRUE(Events(DL_EVENT_RESUME_OFFSET).empty());
}

// The CRC of the destination comes from the writing: a resume reads its kept bytes
// once, whatever they hold; only a finished download has one.
TEST_F(DownloaderTest, CrcOfTheDestinationIsKnownFromTheWriting) {
    static const char kLongPath[] = "/DATA/long.bin";
    const std::string longSource = upd::SampleBytes(kLongPath, 3 * kReceiveBlockSize + 1000);
    tdtest::WriteHostFile(content_ + "/updates/101/map" + kLongPath, longSource);
    struct Case {
        const char* name;
        std::string onDisk;   // before the call ("" for none)
        bool ignoreRange;
        int noResume;
        const char* path = kBigPath;
        size_t size = kBigSize;
    } cases[] = {
        {"fresh", "", false, 0},
        {"resumed after good bytes", source_.substr(0, 30000), false, 0},
        {"resumed after bad bytes", std::string(25000, 'x'), false, 0},
        {"range ignored", source_.substr(0, 1000), true, 0},
        {"partial longer than the file", std::string(kBigSize + 10, 'x'), false, 0},
        {"overwrite", std::string(500, 'y'), false, 1},
        // The kept bytes are read back in several blocks: one CRC runs through them all.
        {"resumed after blocks of good bytes", longSource.substr(0, 2 * kReceiveBlockSize + 7000), false, 0, kLongPath,
         longSource.size()},
        {"resumed after blocks of bad bytes", std::string(2 * kReceiveBlockSize + 7000, 'x'), false, 0, kLongPath,
         longSource.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(dir_.sub("dl/big.bin").c_str());
        if (!c.onDisk.empty()) tdtest::WriteHostFile(dir_.sub("dl/big.bin"), c.onDisk);
        upd::DownloadFaults faults;
        faults.ignoreRange = c.ignoreRange;
        server_->SetDownloadFaults(faults);
        downloader_.m_noResume = c.noResume;
        ASSERT_EQ(Get(c.path, c.size), 0);
        DWORD crc = 0;
        ASSERT_EQ(downloader_.WrittenCrc(&crc), 1);
        const std::string disk = OnDisk();
        EXPECT_EQ(crc, CCrc32Static::ContinueCrc(0, disk.data(), disk.size()));
    }
    downloader_.m_noResume = 0;

    // A download that did not finish leaves no CRC to trust.
    upd::DownloadFaults drop;
    drop.dropAfter = 3000;
    server_->SetDownloadFaults(drop);
    std::remove(dir_.sub("dl/big.bin").c_str());
    EXPECT_NE(Get(), 0);
    EXPECT_EQ(downloader_.WrittenCrc(nullptr), 0);
}

TEST_F(DownloaderTest, PartialLongerThanTheServersFileIsFetchedAnew) {
    tdtest::WriteHostFile(dir_.sub("dl/big.bin"), std::string(kBigSize + 10, 'x'));
    ASSERT_EQ(Get(), 0);
    auto requests = server_->Requests(upd::Route::kDownload);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Header("Range"), "bytes=" + std::to_string(kBigSize + 10) + "-");
    EXPECT_EQ(requests[1].Header("Range"), "bytes=0-");
    EXPECT_EQ(OnDisk(), source_);
}

// The listed size bounds the body: an endless one (or one merely longer) ends the
// file as "size differs", nothing past the listed size is written, nothing is kept.
TEST_F(DownloaderTest, ABodyLongerThanTheListedSizeFailsTheFile) {
    const struct {
        const char* what;
        upd::DownloadFaults faults;
        size_t listed;
    } cases[] = {
        {"an endless body for a 10-byte entry", [] { upd::DownloadFaults f; f.endless = true; return f; }(), 10},
        {"one byte more than listed", [] { upd::DownloadFaults f; f.lengthDelta = 1; return f; }(), kBigSize},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server_->SetDownloadFaults(c.faults);
        EXPECT_EQ(Get(kBigPath, c.listed, 0), TRANSFER_SIZE_DIFFERS);
        EXPECT_EQ(OnDisk(), "<none>");
        EXPECT_EQ(GetDownloadState(), DOWNLOAD_STATE_IDLE);
        server_->ClearFaults();
    }
}

// Without a listed size the caller's bounds hold: an endless body ends at the byte
// bound with nothing kept, a trickle at the time bound. A file within them arrives.
TEST_F(DownloaderTest, AnUnlistedSizeIsBoundedByTheCallersBytesAndTime) {
    // No earlier quit or stop may end the download before its bounds do.
    ResetQuitFlagForTesting();
    SetDownloadState(DOWNLOAD_STATE_IDLE);
    downloader_.m_maxUnlistedBytes = 1u << 20;
    upd::DownloadFaults endless;
    endless.endless = true;
    server_->SetDownloadFaults(endless);
    EXPECT_EQ(Get(kBigPath, 0, 0), TRANSFER_SIZE_DIFFERS);
    EXPECT_EQ(OnDisk(), "<none>");
    EXPECT_EQ(GetDownloadState(), DOWNLOAD_STATE_IDLE);
    server_->ClearFaults();
    ASSERT_EQ(Get(kBigPath, 0, 0), 0);
    EXPECT_EQ(OnDisk(), source_);

    downloader_.m_totalTimeoutMs = 1000;
    upd::DownloadFaults trickle;
    trickle.trickleBytes = 16;
    trickle.trickleDelayMs = 200;
    server_->SetDownloadFaults(trickle);
    EXPECT_EQ(Get(kBigPath, 0, 0), TRANSFER_CONNECTION_FAILED);
    EXPECT_LT(OnDisk().size(), kBigSize);
    SetDownloadState(DOWNLOAD_STATE_IDLE);
}

// A range answer that cannot be ours ("bytes 70-63/64", or a total below what we
// hold) is taken like a 416: the file is fetched anew from its start.
TEST_F(DownloaderTest, AnImpossibleContentRangeIsTakenAsA416) {
    for (const char* range : {"bytes 70-63/64", "bytes 70-79/64"}) {
        SCOPED_TRACE(range);
        tdtest::WriteHostFile(dir_.sub("dl/big.bin"), source_.substr(0, 70));
        upd::DownloadFaults f;
        f.contentRange = range;
        f.times = 1;
        server_->SetDownloadFaults(f);
        server_->ClearRequests();
        ASSERT_EQ(Get(), 0);
        auto requests = server_->Requests(upd::Route::kDownload);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].Header("Range"), "bytes=70-");
        EXPECT_EQ(requests[1].Header("Range"), "bytes=0-");
        EXPECT_EQ(OnDisk(), source_);
    }
}

// The token goes to the session's server alone, under its own scheme.
TEST_F(DownloaderTest, TheTokenGoesOnlyToTheUpdateServer) {
    ASSERT_EQ(Get(), 0);
    EXPECT_EQ(server_->Requests(upd::Route::kDownload).back().Header("x-access-token"), "T");
    // The same server under another name is another host.
    downloader_.SetHost(("localhost:" + std::to_string(server_->port())).c_str());
    server_->ClearRequests();
    tdtest::WriteHostFile(dir_.sub("dl/big.bin"), "");
    Get();
    auto asked = server_->Requests(upd::Route::kDownload);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().HeaderCount("x-access-token"), 0);
}

TEST_F(DownloaderTest, DiskFull) {
    // Every write into the destination fails as on a full disk (a device such as
    // /dev/full is no download destination: only regular files are opened).
    const std::string host = dir_.sub("dl/big.bin");
    plat::SetFaultHookForTesting([host](const char* op, const std::string& path) -> DWORD {
        return strcmp(op, "write") == 0 && path == host ? (DWORD)plat::kErrDiskFull : 0u;
    });
    EXPECT_EQ(Get(kBigPath, kBigSize, 0), TRANSFER_PAUSED);
    plat::SetFaultHookForTesting(nullptr);
    EXPECT_EQ(Events(DL_EVENT_PAUSE).size(), 1u);
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].text, "디스크가 가득 찼습니다. 디스크를 정리 후 다운로드를 시도하세요.");
    EXPECT_TRUE(Events(DL_EVENT_FILE_TOTAL).empty());
}

TEST_F(DownloaderTest, DestinationsOutsideAPlainPathAreRefused) {
    for (const char* dest : {"", "dl\\a.bin", "C:\\a\\..\\b.bin", "C:\\a\\.\\b.bin", "C:\\a\\\\b.bin", "C:\\a\\b\x01.bin",
                             "C:\\a\\"}) {
        SCOPED_TRACE(dest);
        std::string url = std::string("update/v1/updates/101/map/files/downloads?path=") + kBigPath;
        EXPECT_EQ(downloader_.Download(url.c_str(), dest, kBigSize, 0, 0, 1), TRANSFER_LOCAL_FILE_FAILED);
    }
    EXPECT_TRUE(server_->Requests(upd::Route::kDownload).empty());
    EXPECT_TRUE(IsSafeDownloadPath("C:\\dl\\CT01_M01\\NAVI\\a.bin"));
    EXPECT_TRUE(IsSafeDownloadPath("C:\\dl/CT01_M01/a.bin"));
}

// A download killed mid-way (the process dies) is resumed by the next run.
TEST_F(DownloaderTest, KilledProcessThenANewRunResumes) {
    upd::DownloadFaults slow;
    slow.trickleBytes = 2048;
    slow.trickleDelayMs = 10;
    slow.times = 1;
    server_->SetDownloadFaults(slow);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SetTransferUi(nullptr);
        SetDownloadCallback(nullptr);
        _exit(Get() == 0 ? 0 : 1);
    }
    std::string host = dir_.sub("dl/big.bin");
    tdtest::WaitFor([&] { return tdtest::HostExists(host) && tdtest::ReadHostFile(host).size() >= 40000; },
                    tdtest::kEventWaitMs, 10);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::string partial = OnDisk();
    ASSERT_GE(partial.size(), 40000u);
    ASSERT_LT(partial.size(), kBigSize);
    EXPECT_EQ(partial, source_.substr(0, partial.size()));

    ASSERT_EQ(Get(), 0);
    EXPECT_EQ(LastRange(), "bytes=" + std::to_string(partial.size()) + "-");
    EXPECT_EQ(OnDisk(), source_);
}

TEST_F(DownloaderTest, FetchToMemory) {
    struct Case {
        const char* name;
        size_t size;
        DWORD kept;
    } cases[] = {
        {"small.png", 10240, 10240},
        {"exact.bin", 2097152, 2095104},   // the last piece would fill the buffer
        {"tiny.bin", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = upd::SampleBytes(c.name, c.size);
        tdtest::WriteHostFile(content_ + "/images/" + c.name, bytes);
        DWORD size = 99;
        std::unique_ptr<unsigned char[]> data(
            FetchUrlToMemory((server_->baseUrl() + "/content/images/" + c.name).c_str(), &size));
        ASSERT_TRUE(data);
        ASSERT_EQ(size, c.kept);
        EXPECT_EQ(std::string((const char*)data.get(), size), bytes.substr(0, size));
    }
    for (std::string url : {server_->baseUrl() + "/content/images/missing.png", std::string("ftp://127.0.0.1/x"),
                            std::string("file:///etc/passwd")}) {
        DWORD size = 99;
        std::unique_ptr<unsigned char[]> data(FetchUrlToMemory(url.c_str(), &size));
        EXPECT_FALSE(data) << url;
        EXPECT_EQ(size, 0u);
    }
}

}  // namespace
