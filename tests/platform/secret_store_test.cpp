// The protected store against a real keyring: gnome-keyring-daemon on a private
// session bus, unlocked with a test password, in a throw-away home (run-with-keyring).
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <string>

#include "platform/secret_store.h"
#include "tests/support/temp_dir.h"

using namespace plat;

namespace {

// The items the keyring holds under the program's schema for the account, locked or
// not, as another client of the keyring sees them.
int KeptItems(const char* account) {
    SecretSchema* schema = secret_schema_new(kSecretSchemaName, SECRET_SCHEMA_NONE, "program",
                                             SECRET_SCHEMA_ATTRIBUTE_STRING, "account",
                                             SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
    GHashTable* attributes = secret_attributes_build(schema, "program", kSecretProgram, "account", account, nullptr);
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    int count = -1;
    if (service) {
        GList* items = secret_service_search_sync(service, schema, attributes, SECRET_SEARCH_ALL, nullptr, &error);
        if (!error) count = static_cast<int>(g_list_length(items));
        g_list_free_full(items, g_object_unref);
        g_object_unref(service);
    }
    if (error) g_error_free(error);
    g_hash_table_unref(attributes);
    secret_schema_unref(schema);
    return count;
}

// Locks the default keyring as the desktop does when the session is locked.
bool LockDefaultKeyring() {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!service) return false;
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    bool locked = false;
    if (collection) {
        GList* objects = g_list_append(nullptr, collection);
        locked = secret_service_lock_sync(service, objects, nullptr, nullptr, &error) == 1;
        g_list_free(objects);
        g_object_unref(collection);
    }
    if (error) g_error_free(error);
    g_object_unref(service);
    return locked;
}

std::string Read(const char* account, int* result, std::string* why = nullptr) {
    char out[128];
    *result = ReadAccountPassword(account, out, sizeof out, why);
    return out;
}

}  // namespace

TEST(SecretStore, StoresReadsBackReplacesAndDeletes) {
    std::string why = "stale";
    ASSERT_EQ(StoreAccountPassword("driver01", "first secret", &why), kSecretOk) << why;
    EXPECT_EQ(why, "");
    int result = 0;
    EXPECT_EQ(Read("driver01", &result), "first secret");
    EXPECT_EQ(result, kSecretOk);

    // Kept again: the one item now holds the new password.
    ASSERT_EQ(StoreAccountPassword("driver01", "두 번째 비밀번호", &why), kSecretOk) << why;
    EXPECT_EQ(Read("driver01", &result), "두 번째 비밀번호");
    EXPECT_EQ(KeptItems("driver01"), 1);

    // Accounts are kept apart.
    ASSERT_EQ(StoreAccountPassword("driver02", "other", &why), kSecretOk) << why;
    EXPECT_EQ(Read("driver01", &result), "두 번째 비밀번호");

    EXPECT_EQ(DeleteAccountPassword("driver01", &why), kSecretOk) << why;
    EXPECT_EQ(KeptItems("driver01"), 0);
    EXPECT_EQ(Read("driver01", &result, &why), "");
    EXPECT_EQ(result, kSecretNotFound);
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(DeleteAccountPassword("driver01", &why), kSecretNotFound);
    EXPECT_EQ(Read("driver02", &result), "other");
    EXPECT_EQ(Read("nobody", &result), "");
    EXPECT_EQ(result, kSecretNotFound);
}

TEST(SecretStore, NoFileEverHoldsThePasswordInTheClear) {
    const char* root = std::getenv("TD_TEST_KEYRING_HOME");
    ASSERT_NE(root, nullptr) << "run through run-with-keyring";
    const std::string password = "Plain-Text-Would-Show-7315";
    ASSERT_EQ(StoreAccountPassword("driver01", password.c_str()), kSecretOk);
    int result = 0;
    ASSERT_EQ(Read("driver01", &result), password);

    // The keyring keeps its items in files of the throw-away home, encrypted.
    const auto files = tdtest::HostTree(root);
    bool keyringFile = false;
    for (const auto& [path, bytes] : files) {
        keyringFile = keyringFile || path.find("keyrings/") != std::string::npos;
        EXPECT_EQ(bytes.find(password), std::string::npos) << path;
    }
    EXPECT_TRUE(keyringFile);
}

TEST(SecretStore, BadInputIsRefusedWithoutTouchingTheKeyring) {
    struct Case {
        const char* account;
        const char* password;
    } cases[] = {
        {"", "pw"}, {nullptr, "pw"}, {"driver01", ""}, {"driver01", nullptr}, {"driver\xff", "pw"}, {"driver01", "p\xc3"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(StoreAccountPassword(c.account, c.password, &why), kSecretBadInput);
        EXPECT_FALSE(why.empty());
    }
    int result = 0;
    EXPECT_EQ(Read("", &result), "");
    EXPECT_EQ(result, kSecretBadInput);
    EXPECT_EQ(DeleteAccountPassword(nullptr), kSecretBadInput);
    EXPECT_EQ(ReadAccountPassword("driver01", nullptr, 10), kSecretBadInput);

    // A kept password that does not fit is not cut.
    ASSERT_EQ(StoreAccountPassword("driver01", "0123456789abcdef"), kSecretOk);
    char small[16] = "junk";
    std::string why;
    EXPECT_EQ(ReadAccountPassword("driver01", small, sizeof small, &why), kSecretBadInput);
    EXPECT_STREQ(small, "");
    EXPECT_NE(why.find("15"), std::string::npos) << why;
    char fits[17];
    EXPECT_EQ(ReadAccountPassword("driver01", fits, sizeof fits), kSecretOk);
    EXPECT_STREQ(fits, "0123456789abcdef");
}

TEST(SecretStore, ALockedKeyringKeepsNothingAndGivesNothingAndSaysSo) {
    ASSERT_EQ(StoreAccountPassword("driver01", "kept before the lock"), kSecretOk);
    ASSERT_TRUE(LockDefaultKeyring());
    // No one can answer the unlock prompt here (there is no display): every call ends.
    std::string why;
    EXPECT_EQ(StoreAccountPassword("driver01", "new", &why), kSecretUnavailable);
    EXPECT_NE(why.find("locked"), std::string::npos) << why;
    int result = 0;
    EXPECT_EQ(Read("driver01", &result, &why), "");
    EXPECT_EQ(result, kSecretUnavailable);
    EXPECT_NE(why.find("locked"), std::string::npos) << why;
    EXPECT_EQ(DeleteAccountPassword("driver01", &why), kSecretUnavailable);
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    EXPECT_EQ(KeptItems("driver01"), 1);
}
