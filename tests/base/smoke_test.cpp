/*
 * Checks that Win32 error 5 becomes the failure HRESULT 0x80070005.
 */
#include <gtest/gtest.h>
#include "base/system.h"
TEST(Smoke, HResult) { EXPECT_EQ((uint32_t)HResultFromWin32(5), 0x80070005u); }
