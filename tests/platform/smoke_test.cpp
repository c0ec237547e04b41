/*
 * Checks that drive C resolves to the host's root directory.
 */
#include <gtest/gtest.h>
#include "platform/volumes.h"
TEST(Smoke, HostRootIsC) {
    plat::VolumeInfo v;
    ASSERT_TRUE(plat::GetVolume('C', &v));
    EXPECT_EQ(v.root, "/");
}
