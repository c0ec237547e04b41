/*
 * Covers the shared system settings, small path and error-code helpers, file sizes and times,
 * version data and compression. The settings are global, so the timer test frees and recreates
 * them before it counts and frees them at the end. The file test reaches a temporary folder
 * through drive E:.
 */
#include <gtest/gtest.h>

#include "base/system.h"
#include "base/system_settings.h"
#include "platform/files.h"
#include "platform/time.h"
#include "tests/support/quit_flag.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(SystemTest, TicksForSeconds) {
    FreeSystemSettings();   // fresh settings: the default period, no tick counted
    CreateSystemSettingsNoMarker();
    EXPECT_EQ(GetTimerPeriod(), 1000);
    struct {
        int period, seconds, ticks;
    } cases[] = {{5000, 0, 1}, {5000, 1, 1}, {250, 10, 40}, {250, -5, -20}, {1000, 3, 3}, {250, 3000000, 12000000}};
    // Ticks are seconds * 1000 / period, with 1 in place of a zero result: 1 s at 5000 ms gives 1,
    // while -5 s at 250 ms stays -20. In the last case 3000000 s is 3000000000 ms, too much for a
    // 32-bit int before the division.
    for (const auto& c : cases) {
        SetTimerPeriod(c.period);
        EXPECT_EQ(TicksForSeconds(c.seconds), c.ticks) << c.period << " " << c.seconds;
    }
    SetTimerPeriod(250);
    SetTimerPeriod(0);  // refused
    SetTimerPeriod(-4);
    EXPECT_EQ(GetTimerPeriod(), 250);
    IncTickCounter();
    IncTickCounter();
    EXPECT_EQ(GetTickCounter(), 2);
    FreeSystemSettings();
    EXPECT_EQ(GetSystemSettings(), nullptr);
}

TEST(SystemTest, SmallHelpers) {
    tdtest::QuitFlagGuard quit;
    // The separator stays at the front of the result; a name without one comes back whole.
    EXPECT_STREQ(GetFileNamePart("D:\\a\\b.txt"), "\\b.txt");
    EXPECT_STREQ(GetFileNamePart("b.txt"), "b.txt");
    EXPECT_EQ((uint32_t)HResultFromWin32(5), 0x80070005u);
    EXPECT_EQ(HResultFromWin32(0), 0);
    EXPECT_EQ(HResultFromWin32(-7), -7);
    // Only the low 16 bits are kept: 0x12345 becomes 0x2345 under 0x80070000.
    EXPECT_EQ((uint32_t)HResultFromWin32(0x12345), 0x80072345u);
    EXPECT_STREQ(FindLastChar("a.b.c", '.'), ".c");
    EXPECT_EQ(FindLastChar("abc", '.'), nullptr);
    SetQuitFlag(1);
    EXPECT_EQ(IsQuitRequested(), 1);
}

TEST(SystemTest, FileSizesAndTimes) {
    tdtest::TempDir dir;
    tdtest::VolumeTable table;
    table.set("E: type=fixed root=" + dir.path() + "\n");
    tdtest::WriteHostFile(dir.sub("f.bin"), std::string(1234, 'z'));
    tdtest::MakeHostDirs(dir.sub("folder"));
    EXPECT_EQ(GetFileSize64("E:\\f.bin"), 1234u);
    EXPECT_EQ(GetFileSizeAsDouble("E:\\f.bin"), 1234.0);
    EXPECT_EQ(GetFileSize64("E:\\folder"), 0u);
    EXPECT_EQ(GetFileSizeAsDouble("E:\\folder"), 0.0);
    EXPECT_EQ(GetFileSize64("E:\\missing"), 0u);

    SYSTEMTIME st;
    EXPECT_FALSE(GetFileWriteTime("E:\\missing", &st, true));
    // st was never initialised, so the zero year shows that a failed call clears it.
    EXPECT_EQ(st.wYear, 0);
    FILETIME old = plat::FileTimeFromUnix(946684800, 0);  // 2000-01-01 00:00:00 UTC
    plat::SetFileTimes("E:\\f.bin", nullptr, &old, &old);
    ASSERT_TRUE(GetFileWriteTime("E:\\f.bin", &st, false));
    EXPECT_EQ(st.wYear, 2000);
    // Hour 0 holds in every time zone only because false asks for UTC.
    EXPECT_EQ(st.wHour, 0);
    ASSERT_TRUE(TouchFile("E:\\f.bin"));
    ASSERT_TRUE(GetFileWriteTime("E:\\f.bin", &st, false));
    EXPECT_GE(st.wYear, 2024);
}

TEST(SystemTest, VersionStampAndZlibPassThrough) {
    VERSION_STAMP stamp;
    FillVersionStamp(&stamp, "a-name-longer-than-sixteen", 42);
    // Built with an explicit length, so the check does not rely on a terminator after the 16
    // characters.
    EXPECT_EQ(std::string(stamp.name, 16), "a-name-longer-th");
    EXPECT_EQ(stamp.value, 42);
    EXPECT_GT(stamp.date, 20240000);
    // Both sizes are exact: 15 and 10 characters plus the terminator.
    char name[16], date[11];
    GetPlatformVersion(name, date);
    EXPECT_STREQ(name, "Tesmo 3.0.0 RC2");
    EXPECT_STREQ(date, "2009.05.26");

    std::string text(5000, 'k');
    uint8_t packed[6000], back[6000];
    // The lengths go in as buffer capacity and come back as bytes used.
    unsigned long packedLen = sizeof packed, backLen = sizeof back;
    ASSERT_EQ(CompressBuffer(packed, &packedLen, (const uint8_t*)text.data(), text.size(), 9), 0);
    ASSERT_EQ(UncompressBuffer(back, &backLen, packed, packedLen), 0);
    EXPECT_EQ(std::string((char*)back, backLen), text);
    unsigned long tiny = 4;
    EXPECT_NE(UncompressBuffer(back, &tiny, packed, packedLen), 0);
}

}  // namespace
