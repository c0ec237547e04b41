// The protected store against a real keyring: gnome-keyring-daemon on a private
// session bus, unlocked with a test password, in a throw-away home (run-with-keyring).
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <cstring>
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

// The default keyring's object path, "" when there is none.
std::string DefaultCollectionPath(GDBusConnection* bus) {
    GError* error = nullptr;
    GVariant* alias = g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                  "org.freedesktop.Secret.Service", "ReadAlias",
                                                  g_variant_new("(s)", "default"), G_VARIANT_TYPE("(o)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    std::string path;
    if (alias) {
        const char* p = nullptr;
        g_variant_get(alias, "(&o)", &p);
        if (std::strcmp(p, "/") != 0) path = p;
        g_variant_unref(alias);
    }
    if (error) g_error_free(error);
    return path;
}

// Unlocks the default keyring with the test password, as the desktop's log-in does:
// through gnome-keyring's own call for it, which asks nobody. The secret travels in a
// plain session of this connection (a private bus of the test's own).
bool UnlockDefaultKeyring() {
    const char* password = std::getenv("TD_TEST_KEYRING_PASSWORD");
    if (!password) return false;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        if (error) g_error_free(error);
        return false;
    }
    bool unlocked = false;
    const std::string collection = DefaultCollectionPath(bus);
    GVariant* opened = collection.empty() ? nullptr
                                          : g_dbus_connection_call_sync(
                                                bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                "org.freedesktop.Secret.Service", "OpenSession",
                                                g_variant_new("(sv)", "plain", g_variant_new_string("")),
                                                G_VARIANT_TYPE("(vo)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    if (opened) {
        GVariant* output = nullptr;
        const char* session = nullptr;
        g_variant_get(opened, "(v&o)", &output, &session);
        GVariant* secret = g_variant_new(
            "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password, std::strlen(password), 1), "text/plain");
        GVariant* done = g_dbus_connection_call_sync(
            bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
            "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
            g_variant_new("(o@(oayays))", collection.c_str(), secret), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000,
            nullptr, &error);
        unlocked = done != nullptr;
        if (done) g_variant_unref(done);
        g_variant_unref(output);
        g_variant_unref(opened);
    }
    if (error) g_error_free(error);
    g_object_unref(bus);
    return unlocked;
}

SecretSchema* ProgramSchema() {
    return secret_schema_new(kSecretSchemaName, SECRET_SCHEMA_NONE, "program", SECRET_SCHEMA_ATTRIBUTE_STRING,
                             "account", SECRET_SCHEMA_ATTRIBUTE_STRING, "other", SECRET_SCHEMA_ATTRIBUTE_STRING,
                             nullptr);
}

// Another client of the session keeps `password` under the program's schema and the
// account's attributes (and `other` besides, when given), in the keyring `collection`
// names ("session": the keyring of the session's own, held in memory). With replace
// off, a second item beside one of the same attributes.
bool Plant(const char* collection, const char* account, const char* password, const char* other = nullptr,
           bool replace = true) {
    SecretSchema* schema = ProgramSchema();
    GHashTable* attributes = other ? secret_attributes_build(schema, "program", kSecretProgram, "account", account,
                                                             "other", other, nullptr)
                                   : secret_attributes_build(schema, "program", kSecretProgram, "account", account,
                                                             nullptr);
    GError* error = nullptr;
    bool planted = false;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    SecretCollection* into =
        service ? secret_collection_for_alias_sync(service, collection, SECRET_COLLECTION_NONE, nullptr, &error)
                : nullptr;
    if (into) {
        SecretValue* value = secret_value_new(password, -1, "text/plain");
        SecretItem* item = secret_item_create_sync(into, schema, attributes, "planted", value,
                                                   replace ? SECRET_ITEM_CREATE_REPLACE : SECRET_ITEM_CREATE_NONE,
                                                   nullptr, &error);
        planted = item != nullptr;
        if (item) g_object_unref(item);
        secret_value_unref(value);
        g_object_unref(into);
    }
    if (error) {
        ADD_FAILURE() << "planting in " << collection << ": " << error->message;
        g_error_free(error);
    }
    if (service) g_object_unref(service);
    g_hash_table_unref(attributes);
    secret_schema_unref(schema);
    return planted;
}

// Every item under the program's schema for the account, in whichever keyring, gone.
void ClearEverywhere(const char* account) {
    SecretSchema* schema = ProgramSchema();
    GHashTable* attributes = secret_attributes_build(schema, "program", kSecretProgram, "account", account, nullptr);
    GError* error = nullptr;
    secret_password_clearv_sync(schema, attributes, nullptr, &error);
    if (error) g_error_free(error);
    g_hash_table_unref(attributes);
    secret_schema_unref(schema);
}

std::string Read(const char* account, int* result, std::string* why = nullptr) {
    char out[128];
    *result = ReadAccountPassword(account, out, sizeof out, why);
    return out;
}

// Every case meets the keyring unlocked and without the accounts' items, and leaves it
// so: the keyring lives as long as the program's run.
class SecretStore : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Clean()); }
    void TearDown() override { Clean(); }
    static void Clean() {
        ASSERT_TRUE(UnlockDefaultKeyring());
        for (const char* account : {"driver01", "driver02"}) {
            ClearEverywhere(account);
            const int r = DeleteAccountPassword(account);
            ASSERT_TRUE(r == kSecretOk || r == kSecretNotFound) << account << " " << r;
            ASSERT_EQ(KeptItems(account), 0) << account;
        }
    }
};

}  // namespace

TEST_F(SecretStore, StoresReadsBackReplacesAndDeletes) {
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

// Another client of the session keeps an item under the same schema and attributes
// in the session's keyring, before the store or after it, or one with an attribute
// more in the default keyring after it (before it, the keyring's replace takes that
// one over): the read gives back what this program kept.
TEST_F(SecretStore, TheReadGivesBackTheItemThisProgramKept) {
    struct Case {
        const char* what;
        const char* collection;
        const char* other;
        bool before;
    } cases[] = {
        {"in the session's keyring before the store", SECRET_COLLECTION_SESSION, nullptr, true},
        {"in the session's keyring after the store", SECRET_COLLECTION_SESSION, nullptr, false},
        {"with another attribute", SECRET_COLLECTION_DEFAULT, "x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearEverywhere("driver01");
        if (c.before) {
            ASSERT_TRUE(Plant(c.collection, "driver01", "planted", c.other));
        }
        std::string why;
        ASSERT_EQ(StoreAccountPassword("driver01", "kept by the program", &why), kSecretOk) << why;
        if (!c.before) {
            ASSERT_TRUE(Plant(c.collection, "driver01", "planted", c.other));
        }
        ASSERT_EQ(KeptItems("driver01"), 2);
        int result = 0;
        EXPECT_EQ(Read("driver01", &result, &why), "kept by the program") << why;
        EXPECT_EQ(result, kSecretOk);
        // A new password is read back as it was kept, too.
        ASSERT_EQ(StoreAccountPassword("driver01", "새 비밀번호", &why), kSecretOk) << why;
        EXPECT_EQ(Read("driver01", &result, &why), "새 비밀번호") << why;
        // The delete takes this program's item and leaves the other client's.
        EXPECT_EQ(DeleteAccountPassword("driver01", &why), kSecretOk) << why;
        EXPECT_EQ(KeptItems("driver01"), 1);
        EXPECT_EQ(Read("driver01", &result), "");
        EXPECT_EQ(result, kSecretNotFound);
    }
}

// A second item of the same attributes beside the program's in the default keyring:
// which one is the program's cannot be told, and neither is given.
TEST_F(SecretStore, TwoItemsOfTheAccountInTheDefaultKeyringAreRefused) {
    std::string why;
    ASSERT_EQ(StoreAccountPassword("driver01", "kept by the program", &why), kSecretOk) << why;
    ASSERT_TRUE(Plant(SECRET_COLLECTION_DEFAULT, "driver01", "planted", nullptr, false));
    ASSERT_EQ(KeptItems("driver01"), 2);
    char out[64] = "junk";
    EXPECT_EQ(ReadAccountPassword("driver01", out, sizeof out, &why), kSecretFailed);
    EXPECT_STREQ(out, "");
    EXPECT_NE(why.find("more than one"), std::string::npos) << why;
    EXPECT_EQ(why.find("planted"), std::string::npos) << why;
    // Kept again, the new password replaces both; deleted, it goes.
    ASSERT_EQ(StoreAccountPassword("driver01", "again", &why), kSecretOk) << why;
    EXPECT_EQ(KeptItems("driver01"), 1);
    int result = 0;
    EXPECT_EQ(Read("driver01", &result), "again");
    ASSERT_TRUE(Plant(SECRET_COLLECTION_DEFAULT, "driver01", "planted", nullptr, false));
    EXPECT_EQ(DeleteAccountPassword("driver01", &why), kSecretOk) << why;
    EXPECT_EQ(KeptItems("driver01"), 0);
}

TEST_F(SecretStore, NoFileEverHoldsThePasswordInTheClear) {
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

TEST_F(SecretStore, BadInputIsRefusedWithoutTouchingTheKeyring) {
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

TEST_F(SecretStore, ALockedKeyringKeepsNothingAndGivesNothingAndSaysSo) {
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

    // Unlocked again, the keyring gives what it kept before the lock.
    ASSERT_TRUE(UnlockDefaultKeyring());
    EXPECT_EQ(Read("driver01", &result, &why), "kept before the lock") << why;
    EXPECT_EQ(result, kSecretOk);
}
