#include "transfer/crc_cache.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/paths.h"
#include "tests/support/kill_point.h"
#include "tests/support/temp_dir.h"

namespace {

uint32_t Oracle(const std::string& bytes) {
    return (uint32_t)crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
}

class CrcCache : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(plat::ToWindowsPath(dir_.path(), &root_));
        folder_ = root_ + "\\M1";
        cacheHost_ = dir_.sub("M1_crc.dat");
        cache_.SetCachePath((root_ + "\\M1_crc.dat").c_str());
        cache_.SetPrefix(folder_.c_str());
    }
    void TearDown() override { plat::SetFaultHookForTesting(nullptr); }
    // A host file under the model folder and its program path.
    std::string make(const std::string& rel, const std::string& bytes) {
        tdtest::MakeHostDirs(dir_.sub("M1"));
        tdtest::WriteHostFile(dir_.sub("M1/" + rel), bytes);
        return folder_ + "\\" + rel;
    }
    void writeCache(const std::string& text) { tdtest::WriteHostFile(cacheHost_, text); }
    // What a fresh cache on the same file reads back for `rel`: its CRC, or -1 when the
    // file does not load as valid or has no such entry.
    int64_t reloaded(const std::string& rel, int isMap) {
        CCachedCRCChecker again;
        again.SetCachePath((root_ + "\\M1_crc.dat").c_str());
        again.SetPrefix(folder_.c_str());
        DWORD crc = 0;
        if (again.LoadCache() != 1 || again.FindFileCrc((folder_ + "\\" + rel).c_str(), &crc, isMap) != 1) return -1;
        return crc;
    }

    tdtest::TempDir dir_;
    std::string root_, folder_, cacheHost_;
    CCachedCRCChecker cache_;
};

TEST_F(CrcCache, CheckFileComputesTheStandardCrc) {
    CCRCChecker checker;
    DWORD crc = 0;
    EXPECT_EQ(checker.CheckFile(make("a.bin", "123456789").c_str(), &crc), 1);
    EXPECT_EQ(crc, 0xCBF43926u);
    EXPECT_EQ(checker.CheckFile(make("empty.bin", "").c_str(), &crc), 1);
    EXPECT_EQ(crc, 0u);
    crc = 7;
    EXPECT_EQ(checker.CheckFile((folder_ + "\\missing.bin").c_str(), &crc), 0);
    EXPECT_EQ(crc, 7u);
}

TEST_F(CrcCache, GetFileCrcComputesOnceAndKeepsSectionsApart) {
    std::string path = make("a.bin", "first");
    DWORD crc = 0;
    EXPECT_EQ(cache_.GetFileCrc(path.c_str(), &crc, 1), 1);
    EXPECT_EQ(crc, Oracle("first"));
    // Cached: a changed file is not read again within the map section...
    tdtest::WriteHostFile(dir_.sub("M1/a.bin"), "second");
    EXPECT_EQ(cache_.GetFileCrc(path.c_str(), &crc, 1), 1);
    EXPECT_EQ(crc, Oracle("first"));
    // ...while the software section has its own entries.
    EXPECT_EQ(cache_.GetFileCrc(path.c_str(), &crc, 0), 1);
    EXPECT_EQ(crc, Oracle("second"));
    // A file that cannot be read gives nothing and stores nothing.
    EXPECT_EQ(cache_.GetFileCrc((folder_ + "\\missing").c_str(), &crc, 1), 0);
    EXPECT_EQ(cache_.GetEntryCount(1), 1);
    EXPECT_EQ(cache_.GetEntryCount(0), 1);
}

TEST_F(CrcCache, SaveWritesSortedRenumberedEntriesWithoutThePrefix) {
    cache_.SetMapVersion("1.1");
    cache_.SetFirmwareVersion("CT01.M01.1.0.0");
    cache_.SetFileCrc((folder_ + "\\NAVI\\b.bin").c_str(), 2, 1);
    cache_.SetFileCrc((folder_ + "\\DATA\\a.bin").c_str(), 4294967295u, 1);
    cache_.SetFileCrc("X:\\elsewhere\\c.bin", 3, 0);   // no prefix: written in full
    ASSERT_TRUE(cache_.IsDirty());
    EXPECT_EQ(cache_.SaveCache(), 1);
    EXPECT_FALSE(cache_.IsDirty());
    EXPECT_EQ(tdtest::ReadHostFile(cacheHost_),
              "[MAP]\nVERSION=1.1\nCOUNT=2\nFILE_1=\\DATA\\a.bin|4294967295\nFILE_2=\\NAVI\\b.bin|2\n"
              "[FIRMWARE]\nVERSION=CT01.M01.1.0.0\nCOUNT=1\nFILE_1=X:\\elsewhere\\c.bin|3\n");
    EXPECT_FALSE(tdtest::HostExists(cacheHost_ + ".tmp"));
}

TEST_F(CrcCache, LoadPutsThePrefixBackAndJudgesValidity) {
    struct {
        const char* name;
        std::string text;
        int valid, mapEntries, swEntries;
    } cases[] = {
        {"complete", "[MAP]\nVERSION=1.0\nCOUNT=1\nFILE_1=\\a|1\n[FIRMWARE]\nVERSION=2.0\nCOUNT=1\nFILE_7=\\b|2\n", 1, 1,
         1},
        {"count says 3, two lines", "[MAP]\nVERSION=1.0\nCOUNT=3\nFILE_1=\\a|1\nFILE_2=\\b|2\n[FIRMWARE]\nVERSION=2\nCOUNT=0\n",
         0, 2, 0},
        {"no software version", "[MAP]\nVERSION=1.0\nCOUNT=0\n[FIRMWARE]\nCOUNT=0\n", 0, 0, 0},
        {"empty file", "", 0, 0, 0},
        {"CR LF", "[MAP]\r\nVERSION=1.0\r\nCOUNT=1\r\nFILE_1=\\a|1\r\n[FIRMWARE]\r\nVERSION=2.0\r\nCOUNT=0\r\n", 1, 1, 0},
        {"odd lines ignored",
         "FILE_1=\\before|1\n[MAP]\nVERSION=1.0\nnoequals\n=x\nFILE_2=\nFILE_3=\\nocrc|\nFILE_4=|5\nOTHER=1\nCOUNT=1\n"
         "FILE_5=\\a|1\n\n[map]\nFILE_6=\\lower|1\n[FIRMWARE]\nVERSION=2.0\nCOUNT=0\n",
         0, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeCache(c.text);
        EXPECT_EQ(cache_.LoadCache(), c.valid);
        EXPECT_EQ(cache_.GetEntryCount(1), c.mapEntries);
        EXPECT_EQ(cache_.GetEntryCount(0), c.swEntries);
        EXPECT_TRUE(cache_.IsDirty());   // a loaded cache is written back at exit
    }
    // "[map]" is not a section name: the line after it still belongs to the map section.
    DWORD crc = 0;
    EXPECT_EQ(cache_.FindFileCrc((folder_ + "\\a").c_str(), &crc, 1), 1);
    EXPECT_EQ(cache_.FindFileCrc((folder_ + "\\lower").c_str(), &crc, 1), 1);
    EXPECT_EQ(cache_.FindFileCrc((folder_ + "\\before").c_str(), &crc, 1), 0);
    EXPECT_EQ(cache_.FindFileCrc((folder_ + "\\nocrc").c_str(), &crc, 1), 0);
}

TEST_F(CrcCache, CrcValuesAreUnsigned32Bit) {
    writeCache("[MAP]\nVERSION=1\nCOUNT=3\nFILE_1=\\max|4294967295\nFILE_2=\\over|99999999999\nFILE_3=\\text|abc\n"
               "[FIRMWARE]\nVERSION=1\nCOUNT=0\n");
    EXPECT_EQ(cache_.LoadCache(), 1);
    struct {
        const char* rel;
        DWORD crc;
    } cases[] = {{"\\max", 4294967295u}, {"\\over", 4294967295u}, {"\\text", 0}};
    for (const auto& c : cases) {
        DWORD crc = 1;
        EXPECT_EQ(cache_.FindFileCrc((folder_ + c.rel).c_str(), &crc, 1), 1) << c.rel;
        EXPECT_EQ(crc, c.crc) << c.rel;
    }
    EXPECT_EQ(ParseUInt32Text("3000000000"), 3000000000u);
    EXPECT_EQ(ParseUInt32Text("12ab"), 12u);
    // The forms strtoul takes: blanks and a sign in front.
    const struct {
        const char* text;
        DWORD value;
    } forms[] = {{" 12", 12u},        {"+5", 5u},  {" 7", 7u},   {"\t\n 9", 9u},       {"-1", 4294967295u},
                 {"-5", 4294967291u}, {"-0", 0u},  {"- 5", 0u},  {"+", 0u},           {"", 0u},
                 {"x1", 0u},          {"++1", 0u}, {"-99999999999", 4294967295u}};
    for (const auto& f : forms) EXPECT_EQ(ParseUInt32Text(f.text), f.value) << '"' << f.text << '"';
}

TEST_F(CrcCache, NewVersionDropsOnlyThatSection) {
    writeCache("[MAP]\nVERSION=1.0\nCOUNT=1\nFILE_1=\\m|1\n[FIRMWARE]\nVERSION=2.0\nCOUNT=1\nFILE_1=\\s|2\n");
    ASSERT_EQ(cache_.LoadCache(), 1);
    cache_.CheckFirmwareVersion("2.0");
    cache_.CheckMapVersion("1.1");
    EXPECT_EQ(cache_.GetEntryCount(1), 0);
    EXPECT_EQ(cache_.GetEntryCount(0), 1);
    EXPECT_EQ(cache_.GetMapVersion(), "1.1");
    ASSERT_EQ(cache_.SaveCache(), 1);
    EXPECT_EQ(tdtest::ReadHostFile(cacheHost_),
              "[MAP]\nVERSION=1.1\nCOUNT=0\n[FIRMWARE]\nVERSION=2.0\nCOUNT=1\nFILE_1=\\s|2\n");
    // A save and a load give back what was saved.
    EXPECT_EQ(reloaded("s", 0), 2);
}

TEST_F(CrcCache, FailedSaveKeepsTheOldFileAndStaysDirty) {
    writeCache("old");
    cache_.SetMapVersion("1");
    plat::SetFaultHookForTesting([](const char* op, const std::string& host) -> DWORD {
        return std::string(op) == "open" && host.size() > 4 && host.substr(host.size() - 4) == ".tmp" ? 112 : 0;
    });
    EXPECT_EQ(cache_.SaveCache(), 0);
    EXPECT_TRUE(cache_.IsDirty());
    EXPECT_EQ(tdtest::ReadHostFile(cacheHost_), "old");
    plat::SetFaultHookForTesting(nullptr);
    EXPECT_EQ(cache_.SaveCacheIfDirty(), 1);
    EXPECT_FALSE(cache_.IsDirty());
    EXPECT_EQ(cache_.SaveCacheIfDirty(), 1);   // nothing due

    CCachedCRCChecker noPath;
    EXPECT_EQ(noPath.SaveCache(), 0);
    EXPECT_EQ(noPath.LoadCache(), 0);
    EXPECT_TRUE(noPath.IsDirty());
}

// Each CRC stored after a save marks the cache as changed, so that the next save
// when changed writes it: a new entry, a replaced one, one computed on a miss.
TEST_F(CrcCache, AStoredCrcIsWrittenByTheNextSaveWhenChanged) {
    cache_.SetMapVersion("1");
    cache_.SetFirmwareVersion("2");
    cache_.SetFileCrc((folder_ + "\\a.bin").c_str(), 1, 1);
    const std::string computed = make("c.bin", "computed");
    struct {
        const char* name;
        std::function<void()> store;
        const char* rel;
        int64_t crc;
    } cases[] = {
        {"new entry", [this] { cache_.SetFileCrc((folder_ + "\\b.bin").c_str(), 5, 1); }, "b.bin", 5},
        {"replaced entry", [this] { cache_.SetFileCrc((folder_ + "\\a.bin").c_str(), 9, 1); }, "a.bin", 9},
        {"computed on a miss",
         [&] {
             DWORD crc = 0;
             ASSERT_EQ(cache_.GetFileCrc(computed.c_str(), &crc, 1), 1);
         },
         "c.bin", Oracle("computed")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(cache_.SaveCache(), 1);
        ASSERT_FALSE(cache_.IsDirty());
        c.store();
        EXPECT_TRUE(cache_.IsDirty());
        EXPECT_EQ(cache_.SaveCacheIfDirty(), 1);
        EXPECT_FALSE(cache_.IsDirty());
        EXPECT_EQ(reloaded(c.rel, 1), c.crc);
    }
}

// A kill at the open, the write or the rename of crc.dat, then the next start: the
// cache reads back whole, the old entries or the new ones, never a part of them.
TEST_F(CrcCache, AKilledSaveLeavesAWholeCache) {
    cache_.SetMapVersion("22.1");
    cache_.SetFirmwareVersion("F1");
    for (int i = 0; i < 2000; ++i) cache_.SetFileCrc((folder_ + "\\old" + std::to_string(i) + ".bin").c_str(), i, 1);
    ASSERT_EQ(cache_.SaveCache(), 1);
    const std::string saved = tdtest::ReadHostFile(cacheHost_);
    for (const tdtest::AtomicStep& step : tdtest::AtomicWriteSteps(cacheHost_)) {
        SCOPED_TRACE(step.op);
        std::string why;
        ASSERT_TRUE(tdtest::KillAtFileStep(step.op, [&](const std::string& p) { return p == step.path; },
                                           [this] {
                                               cache_.SetFileCrc((folder_ + "\\new.bin").c_str(), 7, 0);
                                               cache_.SaveCache();
                                           },
                                           &why))
            << why;
        EXPECT_EQ(tdtest::ReadHostFile(cacheHost_), saved);
        EXPECT_EQ(reloaded("old1999.bin", 1), 1999);
    }
}

TEST_F(CrcCache, RemoveFirstTakesTheFirstOccurrenceOnly) {
    struct {
        const char* text;
        const char* part;
        bool found;
        const char* after;
    } cases[] = {
        {"C:\\dl\\M1\\a", "C:\\dl\\M1", true, "\\a"},
        {"abab", "ab", true, "ab"},
        {"abc", "x", false, "abc"},
        {"abc", "", false, "abc"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(CCachedCRCChecker::RemoveFirst(text, c.part), c.found) << c.text;
        EXPECT_EQ(text, c.after);
    }
}

TEST(CrcCacheCadence, SavedAtThe11th21stStoredCrc) {
    for (int n = 0; n <= 31; ++n) EXPECT_EQ(IsCrcSaveDue(n), n == 10 || n == 20 || n == 30) << n;
}

// The download thread stores and saves while the exit path saves: every file on disk
// is whole and valid, whoever wrote it last.
TEST_F(CrcCache, SavesFromTwoThreadsNeverInterleave) {
    cache_.SetMapVersion("1");
    cache_.SetFirmwareVersion("2");
    std::thread worker([this] {
        for (int i = 0; i < 400; ++i) {
            cache_.SetFileCrc((folder_ + "\\f" + std::to_string(i)).c_str(), (DWORD)i, i % 2);
            if (i % 10 == 0) cache_.SaveCache();
        }
    });
    for (int i = 0; i < 50; ++i) cache_.SaveCacheIfDirty();
    worker.join();
    EXPECT_EQ(cache_.SaveCache(), 1);
    CCachedCRCChecker reader;
    reader.SetCachePath((root_ + "\\M1_crc.dat").c_str());
    reader.SetPrefix(folder_.c_str());
    EXPECT_EQ(reader.LoadCache(), 1);
    EXPECT_EQ(reader.GetEntryCount(1) + reader.GetEntryCount(0), 400);
}

TEST(CrcCacheGlobal, OneObjectForTheProgram) {
    EXPECT_EQ(&GetCrcCache(), &GetCrcCache());
    // As a process starts it (an earlier case may have saved it): nothing held, pointed
    // nowhere, and dirty until a first save.
    GetCrcCache().Reset();
    GetCrcCache().SetCachePath("");
    EXPECT_TRUE(GetCrcCache().IsDirty());
}

}  // namespace
