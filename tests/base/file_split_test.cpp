#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/file_split.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/ui/headless/headless_ui.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

using tdtest::HostExists;
using tdtest::ReadHostFile;
using tdtest::WriteHostFile;

namespace {

// T: is a temporary folder.
class FileSplitTest : public ::testing::Test {
protected:
    void SetUp() override { volumes.set("T: type=fixed root=" + dir.path() + "\n"); }
    std::string host(const std::string& rel) const { return dir.sub(rel); }

    // A split that must fail: its last error.
    int failedSplit(const char* source, const char* target, uint64_t partSize) {
        CFileSplitter s(source);
        s.setErrorCallback(onError);
        s.setTargetFolder(target);
        s.setPartSize(partSize);
        EXPECT_FALSE(s.split());
        return s.lastError();
    }

    tdtest::TempDir dir;
    tdtest::VolumeTable volumes;
    std::vector<int> errors;
    SplitErrorCallback onError = [this](int v) { errors.push_back(v); };
};

std::string Data(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    // Plenty of zero bytes among the random ones.
    for (auto& c : s) c = (gen() % 3 == 0) ? '\0' : (char)gen();
    return s;
}

}  // namespace

TEST_F(FileSplitTest, SplitAndJoinRoundTrip) {
    struct Case {
        size_t size;
        uint64_t partSize;
        std::vector<size_t> parts;
    } cases[] = {
        {2500, 1000, {1000, 1000, 500}},
        {10007, 3000, {3000, 3000, 3000, 1007}},
        {3000, 1000, {1000, 1000, 1000}},
        {1025, 1024, {1024, 1}},
    };
    int round = 0;
    for (const auto& c : cases) {
        std::string sub = "r" + std::to_string(round++);
        std::string bytes = Data(c.size, round);
        tdtest::MakeHostDirs(host(sub));
        WriteHostFile(host(sub + "/data.bin"), bytes);
        std::string src = "T:\\" + sub + "\\data.bin";
        CFileSplitter s;
        s.setErrorCallback(onError);
        ASSERT_TRUE(s.setSource(src.c_str()));
        ASSERT_TRUE(s.setTargetFolder(("T:\\" + sub + "\\parts").c_str()));   // made on demand
        s.setPartSize(c.partSize);
        EXPECT_EQ(s.getPartCount(), (int)c.parts.size());
        ASSERT_TRUE(s.split()) << c.size;
        for (size_t k = 0; k < c.parts.size(); ++k) {
            char num[8];
            FormatPartNumber((int)k + 1, num, sizeof num);
            EXPECT_EQ(ReadHostFile(host(sub + "/parts/data.bin." + num)).size(), c.parts[k]) << c.size;
        }
        EXPECT_FALSE(HostExists(host(sub + "/parts/data.bin." + std::to_string(c.parts.size() + 1))));

        CFileJoiner j;
        j.setErrorCallback(onError);
        ASSERT_TRUE(j.setFirstPart(("T:\\" + sub + "\\parts\\data.bin.001").c_str()));
        ASSERT_TRUE(j.setTargetFolder(("T:\\" + sub + "\\out\\").c_str()));
        char outPath[260], outName[260];
        ASSERT_TRUE(j.join(nullptr, outPath, sizeof outPath, outName, sizeof outName));
        EXPECT_EQ(std::string(outPath), "T:\\" + sub + "\\out\\data.bin");
        EXPECT_STREQ(outName, "data.bin");
        EXPECT_EQ(ReadHostFile(host(sub + "/out/data.bin")), bytes) << c.size;
        EXPECT_EQ(j.lastError(), kSplitErrOpenRead);   // the missing part after the last
    }
}

TEST_F(FileSplitTest, ProgressReportsEveryStepAndTheEnd) {
    WriteHostFile(host("data.bin"), Data(2500, 1));
    std::vector<uint64_t> seen;
    CFileSplitter s("T:\\data.bin");
    s.setTargetFolder("T:\\");
    s.setPartSize(1000);
    s.setProgress([&](uint64_t n) { seen.push_back(n); }, 1000);
    ASSERT_TRUE(s.split());
    EXPECT_EQ(seen, (std::vector<uint64_t>{1024, 2048, 2500}));

    seen.clear();
    CFileJoiner j;
    j.setFirstPart("T:\\data.bin.001");
    j.setTargetFolder("T:\\joined");
    j.setProgress([&](uint64_t n) { seen.push_back(n); }, 1000);
    ASSERT_TRUE(j.join("copy.bin", nullptr, 0, nullptr, 0));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 2500u);
    EXPECT_EQ(ReadHostFile(host("joined/copy.bin")).size(), 2500u);
}

TEST_F(FileSplitTest, SmallAndEmptyFilesAreCopiedWhole) {
    for (size_t size : {size_t(0), size_t(999), size_t(1000)}) {
        std::string bytes = Data(size, 3);
        WriteHostFile(host("in.dat"), bytes);
        CFileSplitter s("T:\\in.dat");
        s.setTargetFolder("T:\\out");
        s.setPartSize(1000);
        ASSERT_TRUE(s.split()) << size;
        EXPECT_EQ(ReadHostFile(host("out/in.dat")), bytes);
        EXPECT_FALSE(HostExists(host("out/in.dat.001")));
    }
    // An empty part joins into an empty file.
    WriteHostFile(host("e.bin.001"), "");
    CFileJoiner j;
    j.setFirstPart("T:\\e.bin.001");
    j.setTargetFolder("T:\\j");
    ASSERT_TRUE(j.join(nullptr, nullptr, 0, nullptr, 0));
    EXPECT_TRUE(HostExists(host("j/e.bin")));
    EXPECT_EQ(ReadHostFile(host("j/e.bin")), "");
}

TEST_F(FileSplitTest, RefusedSplits) {
    WriteHostFile(host("big.bin"), Data(1010, 4));
    struct Case {
        int mode;   // 1 by size, 2 by count
        uint64_t value;
        int error;
    } cases[] = {
        {1, 10, kSplitErrTooManyParts},    // 101 parts
        {2, 100, kSplitErrTooManyParts},   // 10 bytes a part: 101 parts again
        {1, 0, kSplitErrBadArgument},
        {2, 0, kSplitErrBadArgument},
    };
    for (const auto& c : cases) {
        errors.clear();
        CFileSplitter s("T:\\big.bin");
        s.setErrorCallback(onError);
        s.setTargetFolder("T:\\parts");
        if (c.mode == 1)
            s.setPartSize(c.value);
        else
            s.setPartCount((int)c.value);
        EXPECT_FALSE(s.split());
        EXPECT_EQ(s.lastError(), c.error);
        EXPECT_EQ(errors, std::vector<int>{c.error});
        EXPECT_FALSE(HostExists(host("parts")));   // nothing written
    }
    CFileSplitter exact("T:\\big.bin");
    exact.setTargetFolder("T:\\parts");
    exact.setPartCount(101);   // 1010 / 101 = 10 bytes, exactly 101 parts
    EXPECT_EQ(exact.getPartSize(), 10u);
    EXPECT_FALSE(exact.split());

    CFileSplitter missing;
    missing.setErrorCallback(onError);
    errors.clear();
    EXPECT_FALSE(missing.setSource("T:\\nothing.bin"));
    EXPECT_FALSE(missing.split());
    EXPECT_EQ(errors, (std::vector<int>{kSplitErrSourceUnreadable, kSplitErrSourceUnreadable}));
    EXPECT_EQ(missing.getPartSize(), 0u);
}

TEST_F(FileSplitTest, SplitByCount) {
    WriteHostFile(host("ten.bin"), "0123456789");
    CFileSplitter s("T:\\ten.bin");
    s.setTargetFolder("T:\\p");
    s.setPartCount(3);
    EXPECT_EQ(s.getPartSize(), 3u);
    EXPECT_EQ(s.getPartCount(), 3);
    ASSERT_TRUE(s.split());
    EXPECT_EQ(ReadHostFile(host("p/ten.bin.001")), "012");
    EXPECT_EQ(ReadHostFile(host("p/ten.bin.004")), "9");   // the remainder
    EXPECT_EQ(CountParts("T:\\p\\", "ten.bin"), 4);
}

TEST_F(FileSplitTest, FailedSplitLeavesNoParts) {
    WriteHostFile(host("data.bin"), Data(3000, 5));
    tdtest::MakeHostDirs(host("parts"));
    // A folder where the second part should go makes its creation fail.
    tdtest::MakeHostDirs(host("parts/data.bin.002"));
    EXPECT_EQ(failedSplit("T:\\data.bin", "T:\\parts", 1000), kSplitErrCreate);
    EXPECT_FALSE(HostExists(host("parts/data.bin.001")));
}

TEST_F(FileSplitTest, JoinStopsAtTheFirstGap) {
    WriteHostFile(host("m.bin.001"), "aaa");
    WriteHostFile(host("m.bin.002"), "bb");
    WriteHostFile(host("m.bin.004"), "dddd");
    CFileJoiner j;
    ASSERT_TRUE(j.setFirstPart("T:\\m.bin.001"));
    j.setTargetFolder("T:\\o");
    ASSERT_TRUE(j.join(nullptr, nullptr, 0, nullptr, 0));
    EXPECT_EQ(ReadHostFile(host("o/m.bin")), "aaabb");
    EXPECT_EQ(CountParts("T:\\", "m.bin"), 2);
}

TEST_F(FileSplitTest, RefusedJoins) {
    WriteHostFile(host("a.1"), "x");
    CFileJoiner j;
    j.setErrorCallback(onError);
    ASSERT_TRUE(j.setFirstPart("T:\\a.1"));
    j.setTargetFolder("T:\\o");
    EXPECT_FALSE(j.join(nullptr, nullptr, 0, nullptr, 0));
    EXPECT_EQ(j.lastError(), kSplitErrPartName);

    EXPECT_FALSE(j.appendPart("T:\\a.1"));   // no output open
    EXPECT_EQ(j.lastError(), kSplitErrNoOutput);
    ASSERT_TRUE(j.openOutput("T:\\o\\deep\\x.bin"));
    EXPECT_FALSE(j.appendPart(""));
    EXPECT_EQ(j.lastError(), kSplitErrOpenRead);
    EXPECT_TRUE(j.appendPart("T:\\a.1"));
    EXPECT_FALSE(j.join(nullptr, nullptr, 0, nullptr, 0));   // an output is already open
    j.reset();
    EXPECT_EQ(ReadHostFile(host("o/deep/x.bin")), "x");

    CFileJoiner none;
    EXPECT_FALSE(none.setFirstPart("T:\\q.bin.001"));
    EXPECT_EQ(none.lastError(), kSplitErrSourceUnreadable);
    // Without an error callback the notice goes to the debug log; the result is the same.
    EXPECT_FALSE(none.join(nullptr, nullptr, 0, nullptr, 0));
}

// A split into the source's own folder would copy the source onto itself, and a join
// whose output is one of its parts would empty that part before it is read: both are
// refused, and every file keeps its bytes.
TEST_F(FileSplitTest, NothingIsWrittenOverItsOwnSource) {
    const std::string bytes = Data(999, 6);
    WriteHostFile(host("same.bin"), bytes);
    EXPECT_EQ(failedSplit("T:\\same.bin", "T:\\", 1000), kSplitErrCreate);
    EXPECT_EQ(ReadHostFile(host("same.bin")), bytes);

    WriteHostFile(host("m.bin.001"), "aaa");
    WriteHostFile(host("m.bin.002"), "bb");
    WriteHostFile(host("m.bin.003"), "c");
    for (const char* name : {"m.bin.002", "m.bin.003", "m.bin.001"}) {
        SCOPED_TRACE(name);
        errors.clear();
        CFileJoiner j;
        j.setErrorCallback(onError);
        ASSERT_TRUE(j.setFirstPart("T:\\m.bin.001"));
        j.setTargetFolder("T:\\");
        EXPECT_FALSE(j.join(name, nullptr, 0, nullptr, 0));
        EXPECT_EQ(errors, std::vector<int>{kSplitErrCreate});
        EXPECT_EQ(ReadHostFile(host("m.bin.001")), "aaa");
        EXPECT_EQ(ReadHostFile(host("m.bin.002")), "bb");
        EXPECT_EQ(ReadHostFile(host("m.bin.003")), "c");
    }
    CFileJoiner j;
    ASSERT_TRUE(j.setFirstPart("T:\\m.bin.001"));
    j.setTargetFolder("T:\\");
    ASSERT_TRUE(j.join("m.bin", nullptr, 0, nullptr, 0));
    EXPECT_EQ(ReadHostFile(host("m.bin")), "aaabbc");
}

// An output named as the part after the last one would become a part of its own
// join while it is written, and the join would read back its own bytes: refused, and
// the parts keep theirs.
TEST_F(FileSplitTest, AnOutputNamedAsTheNextPartIsRefused) {
    const std::string first = Data(70000, 8), second = Data(30000, 9);
    WriteHostFile(host("n.bin.001"), first);
    WriteHostFile(host("n.bin.002"), second);
    CFileJoiner j;
    j.setErrorCallback(onError);
    ASSERT_TRUE(j.setFirstPart("T:\\n.bin.001"));
    j.setTargetFolder("T:\\");
    EXPECT_FALSE(j.join("n.bin.003", nullptr, 0, nullptr, 0));
    EXPECT_EQ(errors, std::vector<int>{kSplitErrCreate});
    EXPECT_FALSE(HostExists(host("n.bin.003")));
    EXPECT_EQ(ReadHostFile(host("n.bin.001")), first);
    EXPECT_EQ(ReadHostFile(host("n.bin.002")), second);
}

// A hard link to the source where a part goes would have the split empty the source
// before reading it: the part is refused, and the source keeps every byte.
TEST_F(FileSplitTest, APartThatIsTheSourceIsRefused) {
    const std::string bytes = Data(5000, 10);
    for (const char* linked : {"001", "002", "003"}) {
        SCOPED_TRACE(linked);
        tdtest::TempDir here;
        volumes.set("T: type=fixed root=" + here.path() + "\n");
        WriteHostFile(here.sub("data.bin"), bytes);
        tdtest::MakeHostDirs(here.sub("parts"));
        const std::string link = here.sub(std::string("parts/data.bin.") + linked);
        ASSERT_EQ(::link(here.sub("data.bin").c_str(), link.c_str()), 0);
        errors.clear();
        EXPECT_EQ(failedSplit("T:\\data.bin", "T:\\parts", 2000), kSplitErrCreate);
        EXPECT_EQ(errors, std::vector<int>{kSplitErrCreate});
        EXPECT_EQ(ReadHostFile(here.sub("data.bin")), bytes);
        // The parts written before are gone; the link is left as it was.
        EXPECT_EQ(tdtest::HostTree(here.sub("parts")),
                  (std::map<std::string, std::string>{{std::string("data.bin.") + linked, bytes}}));
    }
}

// A hard link to another file planted where a part, a whole copy or a join's output
// goes: the file at the name is made new, and the other file keeps its bytes.
TEST_F(FileSplitTest, AHardLinkWhereAFileGoesKeepsItsFile) {
    const std::string bytes = Data(3000, 16);
    struct Case {
        const char* what;
        const char* linked;   // below the folder
        uint64_t partSize;    // a split of data.bin into parts\, else the join of m.bin.001
        std::string expected;
    } cases[] = {
        {"a part", "parts/data.bin.002", 1000, bytes.substr(1000, 1000)},
        {"a whole copy", "parts/data.bin", 3000, bytes},
        {"a join's output", "parts/m.bin", 0, "aaabb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tdtest::TempDir here;
        volumes.set("T: type=fixed root=" + here.path() + "\n");
        WriteHostFile(here.sub("data.bin"), bytes);
        WriteHostFile(here.sub("m.bin.001"), "aaa");
        WriteHostFile(here.sub("m.bin.002"), "bb");
        WriteHostFile(here.sub("other.bin"), "someone's file");
        tdtest::MakeHostDirs(here.sub("parts"));
        ASSERT_EQ(link(here.sub("other.bin").c_str(), here.sub(c.linked).c_str()), 0);
        if (c.partSize) {
            CFileSplitter s("T:\\data.bin");
            s.setTargetFolder("T:\\parts");
            s.setPartSize(c.partSize);
            EXPECT_TRUE(s.split());
        } else {
            CFileJoiner j;
            ASSERT_TRUE(j.setFirstPart("T:\\m.bin.001"));
            j.setTargetFolder("T:\\parts");
            EXPECT_TRUE(j.join(nullptr, nullptr, 0, nullptr, 0));
        }
        EXPECT_EQ(ReadHostFile(here.sub(c.linked)), c.expected);
        EXPECT_EQ(ReadHostFile(here.sub("other.bin")), "someone's file");
    }
}

// The parts take their names only when the whole source is split, and a join's output
// only when every part went in: a split or a join that fails part way leaves the files
// of an earlier one as they were, and no temporary file. A split whose third part
// cannot take its name leaves the earlier split's three parts, which the next split
// that goes through replaces, leaving nothing else.
TEST_F(FileSplitTest, AFailedSplitOrJoinLeavesWhatWasThere) {
    const std::string bytes = Data(3000, 17);
    const struct {
        const char* what;
        bool folderAtThird;   // else the third part's naming fails
        int error;
    } ways[] = {{"the third part cannot be made", true, kSplitErrCreate},
                {"the third part cannot take its name", false, kSplitErrWrite}};
    for (const auto& w : ways) {
        SCOPED_TRACE(w.what);
        tdtest::TempDir here;
        volumes.set("T: type=fixed root=" + here.path() + "\n");
        WriteHostFile(here.sub("data.bin"), bytes);
        std::map<std::string, std::string> earlier = {{"data.bin.001", "earlier one"}, {"data.bin.002", "earlier two"}};
        tdtest::MakeHostDirs(here.sub("parts"));
        if (w.folderAtThird) {
            tdtest::MakeHostDirs(here.sub("parts/data.bin.003"));
        } else {
            earlier["data.bin.003"] = "earlier three";
        }
        for (const auto& file : earlier) WriteHostFile(here.sub("parts/" + file.first), file.second);
        const std::string third = here.sub("parts/data.bin.003");
        plat::SetFaultHookForTesting([&](const char* op, const std::string& path) -> DWORD {
            return !w.folderAtThird && std::string(op) == "rename" && path == third ? (DWORD)plat::kErrDiskFull : 0u;
        });
        EXPECT_EQ(failedSplit("T:\\data.bin", "T:\\parts", 1000), w.error);
        plat::SetFaultHookForTesting(nullptr);
        EXPECT_EQ(tdtest::HostTree(here.sub("parts")), earlier);
        if (w.folderAtThird) continue;
        CFileSplitter again("T:\\data.bin");
        again.setTargetFolder("T:\\parts");
        again.setPartSize(1000);
        EXPECT_TRUE(again.split());
        EXPECT_EQ(tdtest::HostTree(here.sub("parts")), (std::map<std::string, std::string>{
                                                           {"data.bin.001", bytes.substr(0, 1000)},
                                                           {"data.bin.002", bytes.substr(1000, 1000)},
                                                           {"data.bin.003", bytes.substr(2000)},
                                                       }));
    }
    volumes.set("T: type=fixed root=" + dir.path() + "\n");

    WriteHostFile(host("m.bin.001"), "aaa");
    ASSERT_EQ(mkfifo(host("m.bin.002").c_str(), 0600), 0);   // there, and not to be read
    tdtest::MakeHostDirs(host("out"));
    WriteHostFile(host("out/m.bin"), "an earlier join");
    CFileJoiner j;
    j.setErrorCallback(onError);
    ASSERT_TRUE(j.setFirstPart("T:\\m.bin.001"));
    j.setTargetFolder("T:\\out");
    EXPECT_FALSE(j.join(nullptr, nullptr, 0, nullptr, 0));
    EXPECT_EQ(tdtest::HostTree(host("out")), (std::map<std::string, std::string>{{"m.bin", "an earlier join"}}));
}

namespace {
// Takes the file fault hook away at the end of a scope.
struct FaultHookGone {
    ~FaultHookGone() { plat::SetFaultHookForTesting(nullptr); }
};
}  // namespace

// A part that is there but cannot be read (opened, or read to its end) fails the join
// and leaves no output; only a missing part (or a folder of its name) ends it.
TEST_F(FileSplitTest, AJoinFailsOnAPartThatIsThereButCannotBeRead) {
    struct Case {
        const char* name;
        std::function<void(const std::string& part)> make;   // what is at part 2
        bool readFault;   // reading part 2 fails after its first block
        bool joined;
    } cases[] = {
        {"a fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, false, false},
        {"a read error", [](const std::string& p) { WriteHostFile(p, Data(3000, 11)); }, true, false},
        {"a folder", [](const std::string& p) { tdtest::MakeHostDirs(p); }, false, true},
        {"nothing", [](const std::string&) {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tdtest::TempDir here;
        volumes.set("T: type=fixed root=" + here.path() + "\n");
        WriteHostFile(here.sub("m.bin.001"), "aaaa");
        c.make(here.sub("m.bin.002"));
        WriteHostFile(here.sub("m.bin.003"), "cccc");
        int reads = 0;
        plat::SetFaultHookForTesting([&](const char* op, const std::string& path) -> DWORD {
            const bool second = path.size() > 4 && path.compare(path.size() - 4, 4, ".002") == 0;
            return c.readFault && second && std::string(op) == "read" && ++reads > 1 ? (DWORD)plat::kErrReadFault : 0u;
        });
        FaultHookGone undo;
        errors.clear();
        CFileJoiner j;
        j.setErrorCallback(onError);
        ASSERT_TRUE(j.setFirstPart("T:\\m.bin.001"));
        j.setTargetFolder("T:\\out");
        EXPECT_EQ(j.join(nullptr, nullptr, 0, nullptr, 0), c.joined);
        EXPECT_EQ(errors, std::vector<int>{kSplitErrOpenRead});
        if (c.joined) {
            EXPECT_EQ(ReadHostFile(here.sub("out/m.bin")), "aaaa");
        } else {
            EXPECT_FALSE(HostExists(here.sub("out/m.bin")));
        }
    }
}

// A source that fails to read part way fails the split (3) and leaves no parts.
TEST_F(FileSplitTest, ASplitFailsOnAReadError) {
    WriteHostFile(host("data.bin"), Data(5000, 12));
    int reads = 0;
    plat::SetFaultHookForTesting([&](const char* op, const std::string& path) -> DWORD {
        return std::string(op) == "read" && path == host("data.bin") && ++reads == 3 ? (DWORD)plat::kErrReadFault : 0u;
    });
    FaultHookGone undo;
    EXPECT_EQ(failedSplit("T:\\data.bin", "T:\\parts", 1000), kSplitErrOpenRead);
    EXPECT_EQ(reads, 3);
    EXPECT_EQ(errors, std::vector<int>{kSplitErrOpenRead});
    EXPECT_TRUE(tdtest::HostTree(host("parts")).empty());
}

namespace {

// What `step` returns, run in a child process whose files cannot grow past `limit`
// bytes, as on a full disk: a write there falls short. -1 when the child did not end
// within the bound or ended otherwise.
int InChildWithFileLimit(rlim_t limit, const std::function<int()>& step) {
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);   // the write fails instead of ending the process
        struct rlimit rl = {limit, limit};
        _exit(setrlimit(RLIMIT_FSIZE, &rl) == 0 ? step() : 100);
    }
    int status = 0;
    pid_t done = 0;
    if (!tdtest::WaitFor([&] { return (done = waitpid(child, &status, WNOHANG)) != 0; })) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return -1;
    }
    return done == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

constexpr int kSucceeded = 50;   // a child's answer when the step went through

}  // namespace

// A write that falls short (the disk is full) fails the split and the join with 6, and
// leaves neither parts nor an output behind.
TEST_F(FileSplitTest, AShortWriteFailsWithSix) {
    WriteHostFile(host("data.bin"), Data(6000, 13));
    const int split = InChildWithFileLimit(2500, [] {
        CFileSplitter s("T:\\data.bin");
        s.setErrorCallback([](int) {});
        s.setTargetFolder("T:\\parts");
        s.setPartSize(4000);
        return s.split() ? kSucceeded : s.lastError();
    });
    EXPECT_EQ(split, kSplitErrWrite);
    EXPECT_TRUE(tdtest::HostTree(host("parts")).empty());

    WriteHostFile(host("p.bin.001"), Data(2000, 14));
    WriteHostFile(host("p.bin.002"), Data(2000, 15));
    const int join = InChildWithFileLimit(2500, [] {
        CFileJoiner j;
        j.setErrorCallback([](int) {});
        j.setFirstPart("T:\\p.bin.001");
        j.setTargetFolder("T:\\out");
        return j.join(nullptr, nullptr, 0, nullptr, 0) ? kSucceeded : j.lastError();
    });
    EXPECT_EQ(join, kSplitErrWrite);
    EXPECT_FALSE(HostExists(host("out/p.bin")));

    // The same steps without the limit go through.
    EXPECT_EQ(InChildWithFileLimit(RLIM_INFINITY, [] {
                  CFileJoiner j;
                  j.setFirstPart("T:\\p.bin.001");
                  j.setTargetFolder("T:\\out");
                  return j.join(nullptr, nullptr, 0, nullptr, 0) ? kSucceeded : 0;
              }),
              kSucceeded);
    EXPECT_EQ(ReadHostFile(host("out/p.bin")).size(), 4000u);
}

// The part count of a size is the parts it takes, however many: the limit of a split
// is the split's to tell, not the count's.
TEST_F(FileSplitTest, ThePartCountIsTheRealOne) {
    WriteHostFile(host("many.bin"), Data(2500, 7));
    CFileSplitter s("T:\\many.bin");
    for (const auto& c : {std::make_pair(10u, 250), std::make_pair(1u, 2500), std::make_pair(24u, 105),
                          std::make_pair(25u, 100), std::make_pair(2500u, 1)}) {
        s.setPartSize(c.first);
        EXPECT_EQ(s.getPartCount(), c.second) << c.first;
    }
}

TEST(FileSplitHelpers, FormatAndPathParts) {
    char out[32];
    struct Num {
        int n;
        const char* text;
    } nums[] = {{7, "007"}, {99, "099"}, {100, "100"}, {1234, "1234"}};
    for (const auto& c : nums) {
        FormatPartNumber(c.n, out, sizeof out);
        EXPECT_STREQ(out, c.text);
    }
    struct Part {
        const char* path;
        int flags;
        const char* expected;
    } parts[] = {
        {"C:\\dir\\sub\\file.tar.gz", kPathDrive, "C:"},
        {"C:\\dir\\sub\\file.tar.gz", kPathFolder, "\\dir\\sub\\"},
        {"C:\\dir\\sub\\file.tar.gz", kPathName, "file.tar"},
        {"C:\\dir\\sub\\file.tar.gz", kPathExtension, ".gz"},
        {"C:\\dir\\sub\\file.tar.gz", kPathName | kPathExtension, "file.tar.gz"},
        {"C:\\dir\\sub\\file.tar.gz", kPathDrive | kPathFolder, "C:\\dir\\sub\\"},
        {"dir/sub.d/file", kPathName | kPathExtension, "file"},
        {"dir/sub.d/file", kPathFolder, "dir/sub.d/"},
        {"C:\\dir\\", kPathName, ""},
    };
    for (const auto& c : parts) {
        ASSERT_GE(PathPart(c.path, out, sizeof out, c.flags), 0);
        EXPECT_STREQ(out, c.expected) << c.path << " " << c.flags;
    }
    char tiny[3];
    EXPECT_EQ(PathPart("C:\\dir\\file.bin", tiny, sizeof tiny, kPathName), -1);
}

TEST_F(FileSplitTest, CreatePathFolders) {
    EXPECT_TRUE(CreatePathFolders("T:\\a\\b\\c\\file.bin"));
    EXPECT_TRUE(HostExists(host("a/b/c")));
    EXPECT_FALSE(HostExists(host("a/b/c/file.bin")));
    EXPECT_TRUE(CreatePathFolders("T:\\a\\b\\c\\file.bin"));   // already there
    WriteHostFile(host("plain"), "x");
    EXPECT_FALSE(CreatePathFolders("T:\\plain\\sub\\f"));      // a file in the way
    EXPECT_TRUE(CanOpenForRead("T:\\plain"));
    EXPECT_FALSE(CanOpenForRead("T:\\a"));                      // a folder
    EXPECT_FALSE(CanOpenForRead("T:\\none"));
}

// Each folder on the way is probed with a file made in it and removed at once; a
// folder where the probe cannot be made is created, an existing one that takes no file
// still counts, and a file of the probe's name that was there before stays as it was.
TEST_F(FileSplitTest, CreatePathFoldersProbesEachFolderAndLeavesNothingBehind) {
    tdtest::MakeHostDirs(host("a"));
    WriteHostFile(host("a/fs2482405282.tmp"), "a user's file");
    std::vector<std::string> probes;
    bool refuseInB = false;
    plat::SetFaultHookForTesting([&](const char* op, const std::string& path) -> DWORD {
        const std::string name = "fs2482405282.tmp";
        if (std::string(op) != "open" || path.size() < name.size() ||
            path.compare(path.size() - name.size(), name.size(), name) != 0)
            return 0;
        probes.push_back(path.substr(dir.path().size()));
        return refuseInB && path.find("/b/") != std::string::npos ? 5u : 0u;
    });
    struct Undo {
        ~Undo() { plat::SetFaultHookForTesting(nullptr); }
    } undo;

    EXPECT_TRUE(CreatePathFolders("T:\\a\\b\\c\\file.bin"));
    EXPECT_TRUE(HostExists(host("a/b/c")));
    EXPECT_EQ(probes, (std::vector<std::string>{"/a/fs2482405282.tmp", "/a/b/fs2482405282.tmp",
                                                "/a/b/c/fs2482405282.tmp"}))
        << "each folder on the way probed once";
    EXPECT_EQ(ReadHostFile(host("a/fs2482405282.tmp")), "a user's file");
    for (const auto& entry : tdtest::HostTree(dir.path()))
        EXPECT_TRUE(entry.first == "a/fs2482405282.tmp") << entry.first << " left behind";

    // A folder that is there but takes no file is there all the same.
    probes.clear();
    refuseInB = true;
    EXPECT_TRUE(CreatePathFolders("T:\\a\\b\\d.bin"));
    EXPECT_EQ(probes.size(), 2u);
    EXPECT_TRUE(HostExists(host("a/b")));
}

namespace {
// A window that notes the messages it gets.
struct Listener : plat::ui::WindowHandler {
    std::vector<std::string> got;
    LRESULT OnMessage(HWND, UINT message, WPARAM w, LPARAM l) override {
        got.push_back(std::to_string(message) + "," + std::to_string(w) + "," + std::to_string(l));
        return 0;
    }
};

HWND MakeWindow(plat::ui::HeadlessUi& ui, Listener* listener) {
    plat::ui::WindowSpec shape;
    shape.width = shape.height = 10;
    shape.handler = listener;
    return ui.CreateWindow(shape);
}
}  // namespace

// Without an error callback an error goes to the owner window at once; without an
// owner it is posted to every top-level window as "WM_SPLITMSG". The callback, when
// set, is the only one told.
TEST_F(FileSplitTest, ErrorsReachTheOwnerWindowOrEveryWindow) {
    plat::ui::HeadlessUi ui;
    Listener owner, other;
    const HWND ownerWindow = MakeWindow(ui, &owner);
    MakeWindow(ui, &other);
    const std::string toOwner = std::to_string(kSplitNotifyMessage) + ",1,";
    WriteHostFile(host("src.bin"), Data(100, 1));

    CFileSplitter splitter(ownerWindow);
    EXPECT_FALSE(splitter.setSource("T:\\none.bin"));
    EXPECT_EQ(owner.got, std::vector<std::string>{toOwner + "1"}) << "sent: there before the call returns";
    CFileSplitter byCount("T:\\src.bin", ownerWindow);
    byCount.setPartCount(0);
    EXPECT_FALSE(byCount.split());
    EXPECT_EQ(owner.got.back(), toOwner + "0");
    CFileJoiner joiner(ownerWindow);
    EXPECT_FALSE(joiner.setFirstPart("T:\\none.bin.001"));
    EXPECT_EQ(owner.got.back(), toOwner + "1");
    EXPECT_TRUE(other.got.empty());

    // No owner: every window hears it once the loop runs, under the registered number.
    owner.got.clear();
    CFileJoiner alone;
    EXPECT_GE(alone.broadcastMessage(), 0xC000u);
    EXPECT_EQ(alone.broadcastMessage(), plat::ui::RegisterWindowMessage("WM_SPLITMSG"));
    EXPECT_EQ(CFileSplitter().broadcastMessage(), alone.broadcastMessage());
    ASSERT_TRUE(alone.setTargetFolder("T:\\out"));
    EXPECT_FALSE(alone.join(nullptr, nullptr, 0, nullptr, 0));
    EXPECT_TRUE(owner.got.empty());
    ui.Pump();
    const std::string posted = std::to_string(alone.broadcastMessage()) + ",1,7";   // a name too short
    EXPECT_EQ(owner.got, std::vector<std::string>{posted});
    EXPECT_EQ(other.got, std::vector<std::string>{posted});

    // The callback comes first: no window is told.
    owner.got.clear();
    other.got.clear();
    CFileSplitter withCallback(ownerWindow);
    withCallback.setErrorCallback(onError);
    EXPECT_FALSE(withCallback.setSource("T:\\none.bin"));
    ui.Pump();
    EXPECT_EQ(errors, std::vector<int>{1});
    EXPECT_TRUE(owner.got.empty());
    EXPECT_TRUE(other.got.empty());
}

// A split on a worker thread tells its owner through the UI thread and waits for it.
TEST_F(FileSplitTest, AWorkersSplitTellsItsOwnerOnTheUiThread) {
    plat::ui::HeadlessUi ui;
    Listener owner;
    const HWND ownerWindow = MakeWindow(ui, &owner);
    bool result = true;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        CFileSplitter splitter("T:\\none.bin", ownerWindow);
        result = splitter.split();
        done = true;
    });
    const bool told = tdtest::WaitForPumping([&] { return done.load(); }, tdtest::kEventWaitMs, [&] { ui.Pump(); });
    if (!told) plat::ui::RegisterMessagePump(nullptr);   // the worker stops waiting
    worker.join();
    ASSERT_TRUE(told);
    EXPECT_FALSE(result);
    EXPECT_EQ(owner.got, (std::vector<std::string>{std::to_string(kSplitNotifyMessage) + ",1,1",
                                                   std::to_string(kSplitNotifyMessage) + ",1,1"}))
        << "the source at the start and again at the split";
}
