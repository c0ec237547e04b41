// The protected store where there is none: run without a session bus, and on a bus
// where no Secret Service can start (run-with-keyring --no-bus / --bus-only).
// TD_TEST_EXPECTED_WHY is the start of the reason each mode must give.
#include <gtest/gtest.h>

#include <string>

#include "platform/secret_store.h"

using namespace plat;

TEST(SecretStoreFallback, NothingIsKeptOrFoundAndOneLineSaysWhy) {
    std::string why;
    EXPECT_EQ(StoreAccountPassword("driver01", "Pw-7315", &why), kSecretUnavailable);
    EXPECT_EQ(why.rfind(TD_TEST_EXPECTED_WHY, 0), 0u) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    EXPECT_EQ(why.find("Pw-7315"), std::string::npos) << "the reason never carries the password: " << why;

    char out[32] = "junk";
    why.clear();
    EXPECT_EQ(ReadAccountPassword("driver01", out, sizeof out, &why), kSecretUnavailable);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(why.rfind(TD_TEST_EXPECTED_WHY, 0), 0u) << why;
    why.clear();
    EXPECT_EQ(DeleteAccountPassword("driver01", &why), kSecretUnavailable);
    EXPECT_EQ(why.rfind(TD_TEST_EXPECTED_WHY, 0), 0u) << why;
}
