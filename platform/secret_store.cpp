#include "platform/secret_store.h"

#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace plat {

namespace {

const SecretSchema* Schema() {
    static const SecretSchema schema = [] {
        SecretSchema s;
        std::memset(&s, 0, sizeof s);
        s.name = kSecretSchemaName;
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"program", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

// Cancels the calls made with it once the bound has passed, so that a keyring that
// never answers (an unlock prompt nobody sees) cannot hold the caller.
class Deadline {
public:
    explicit Deadline(unsigned ms) : cancellable_(g_cancellable_new()) {
        thread_ = std::thread([this, ms] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!woken_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done_; }))
                g_cancellable_cancel(cancellable_);
        });
    }
    ~Deadline() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        woken_.notify_all();
        thread_.join();
        g_object_unref(cancellable_);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
    GCancellable* cancellable() const { return cancellable_; }

private:
    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable woken_;
    bool done_ = false;
    std::thread thread_;
};

void SetWhy(std::string* why, const std::string& text) {
    if (why) *why = text;
}

// A failed call's result, and its reason in *why.
int FromError(GError* error, const char* what, std::string* why) {
    std::string text = std::string(what) + ": ";
    int result = kSecretUnavailable;
    if (!error) {
        text += "the keyring stayed locked";
    } else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        char line[96];
        std::snprintf(line, sizeof line, "no answer from the keyring within %u s", kSecretStoreTimeoutMs / 1000);
        text += line;
    } else if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) {
        text += "the keyring is locked";
    } else if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT)) {
        text += std::string("no keyring to keep it in (") + error->message + ")";
    } else if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR) {
        text += error->message;
    } else {
        text += error->message;
        result = kSecretFailed;
    }
    if (error) g_error_free(error);
    SetWhy(why, text);
    return result;
}

bool IsText(const char* s) { return s && *s && g_utf8_validate(s, -1, nullptr); }

// The session's Secret Service with a session open for passing secrets, or null with
// the result in *result.
SecretService* Connect(GCancellable* cancellable, int* result, std::string* why) {
    GError* error = nullptr;
    // The bus first, so that a missing one is told as such.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, &error);
    if (!bus) {
        SetWhy(why, std::string("no session bus (") + (error ? error->message : "unknown") + ")");
        if (error) g_error_free(error);
        *result = kSecretUnavailable;
        return nullptr;
    }
    g_object_unref(bus);
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, &error);
    if (!service) *result = FromError(error, "no Secret Service on the session bus", why);
    return service;
}

GHashTable* Attributes(const char* account) {
    return secret_attributes_build(Schema(), "program", kSecretProgram, "account", account, nullptr);
}

// The item holds the attributes a store gives it and no others: the program, the
// account and the schema's name. A search matches any item that holds them among more.
bool HasOurAttributes(SecretItem* item, const char* account) {
    GHashTable* held = secret_item_get_attributes(item);
    if (!held) return false;
    auto is = [held](const char* name, const char* value) {
        const char* v = static_cast<const char*>(g_hash_table_lookup(held, name));
        return v && std::strcmp(v, value) == 0;
    };
    const bool ours = g_hash_table_size(held) == 3 && is("program", kSecretProgram) && is("account", account) &&
                      is("xdg:schema", kSecretSchemaName);
    g_hash_table_unref(held);
    return ours;
}

// The items this program keeps for the account: those of the keyring it stores into
// (the default one) with exactly its attributes, unlocked where the keyring lets them
// be. Another client of the session may keep items under the same schema and
// attributes elsewhere (in the session's own keyring, say): those are never taken for
// ours. Null with *result set when the search failed, or when nothing is kept.
GList* Find(SecretService* service, const char* account, bool loadSecrets, GCancellable* cancellable,
            int* result, std::string* why) {
    GError* error = nullptr;
    SecretCollection* collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                    SECRET_COLLECTION_NONE, cancellable, &error);
    if (!collection) {
        if (error) {
            *result = FromError(error, "the keyring cannot be searched", why);
        } else {
            SetWhy(why, "nothing kept for the account: there is no default keyring");
            *result = kSecretNotFound;
        }
        return nullptr;
    }
    GHashTable* attributes = Attributes(account);
    const int flags = SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | (loadSecrets ? SECRET_SEARCH_LOAD_SECRETS : 0);
    GList* found = secret_collection_search_sync(collection, Schema(), attributes,
                                                 static_cast<SecretSearchFlags>(flags), cancellable, &error);
    g_hash_table_unref(attributes);
    g_object_unref(collection);
    if (error) {
        if (found) g_list_free_full(found, g_object_unref);
        *result = FromError(error, "the keyring cannot be searched", why);
        return nullptr;
    }
    GList* items = nullptr;
    for (GList* i = found; i; i = i->next) {
        if (HasOurAttributes(SECRET_ITEM(i->data), account))
            items = g_list_prepend(items, g_object_ref(i->data));
    }
    g_list_free_full(found, g_object_unref);
    if (!items) {
        SetWhy(why, "nothing kept for the account");
        *result = kSecretNotFound;
    }
    return g_list_reverse(items);
}

bool AnyLocked(GList* items) {
    for (GList* i = items; i; i = i->next)
        if (secret_item_get_locked(SECRET_ITEM(i->data))) return true;
    return false;
}

}  // namespace

int StoreAccountPassword(const char* account, const char* password, std::string* why) {
    if (!IsText(account) || !IsText(password)) {
        SetWhy(why, "the account and the password must be non-empty UTF-8 text");
        return kSecretBadInput;
    }
    Deadline deadline(kSecretStoreTimeoutMs);
    int result = kSecretOk;
    SecretService* service = Connect(deadline.cancellable(), &result, why);
    if (!service) return result;
    GList* kept = Find(service, account, false, deadline.cancellable(), &result, why);
    if (!kept && result != kSecretNotFound) {
        g_object_unref(service);
        return result;
    }
    if (AnyLocked(kept)) {
        g_list_free_full(kept, g_object_unref);
        g_object_unref(service);
        return FromError(nullptr, "the password was not kept", why);
    }
    SecretValue* value = secret_value_new(password, -1, "text/plain");
    GError* error = nullptr;
    gboolean stored = FALSE;
    if (kept) {
        // The item kept before takes the new password: the keyring's own replace might
        // pick another item that holds these attributes among more, and leave two.
        stored = secret_item_set_secret_sync(SECRET_ITEM(kept->data), value, deadline.cancellable(), &error);
        for (GList* i = kept->next; stored && i; i = i->next)
            stored = secret_item_delete_sync(SECRET_ITEM(i->data), deadline.cancellable(), &error);
    } else {
        // Into the default keyring (made when there is none).
        GHashTable* attributes = Attributes(account);
        const std::string label = std::string("Tollivane Dunmere sign-in (") + account + ")";
        stored = secret_service_store_sync(service, Schema(), attributes, SECRET_COLLECTION_DEFAULT, label.c_str(),
                                           value, deadline.cancellable(), &error);
        g_hash_table_unref(attributes);
    }
    secret_value_unref(value);
    g_list_free_full(kept, g_object_unref);
    g_object_unref(service);
    if (!stored) return FromError(error, "the password was not kept", why);
    if (why) why->clear();
    return kSecretOk;
}

int ReadAccountPassword(const char* account, char* out, size_t size, std::string* why) {
    if (!out || size == 0) {
        SetWhy(why, "no room for the password");
        return kSecretBadInput;
    }
    out[0] = 0;
    if (!IsText(account)) {
        SetWhy(why, "the account must be non-empty UTF-8 text");
        return kSecretBadInput;
    }
    Deadline deadline(kSecretStoreTimeoutMs);
    int result = kSecretOk;
    SecretService* service = Connect(deadline.cancellable(), &result, why);
    if (!service) return result;
    GList* items = Find(service, account, true, deadline.cancellable(), &result, why);
    g_object_unref(service);
    if (!items) return result;
    if (AnyLocked(items)) {
        g_list_free_full(items, g_object_unref);
        return FromError(nullptr, "the password cannot be read", why);
    }
    // A store replaces what was kept for the account: two items are not both ours,
    // and which one is cannot be told, so neither is given.
    if (items->next) {
        g_list_free_full(items, g_object_unref);
        SetWhy(why, "the password cannot be read: the keyring holds more than one for the account");
        return kSecretFailed;
    }
    SecretValue* value = secret_item_get_secret(SECRET_ITEM(items->data));
    g_list_free_full(items, g_object_unref);
    if (!value) {
        SetWhy(why, "the password cannot be read: the keyring sent no secret");
        return kSecretFailed;
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    if (length >= size) {
        result = kSecretBadInput;
        SetWhy(why, "the kept password is longer than " + std::to_string(size - 1) + " bytes");
    } else if (std::memchr(bytes, 0, length) || !g_utf8_validate(bytes, static_cast<gssize>(length), nullptr)) {
        result = kSecretFailed;
        SetWhy(why, "the kept password is not text");
    } else {
        std::memcpy(out, bytes, length);
        out[length] = 0;
        if (why) why->clear();
    }
    // The value's memory is wiped as it goes.
    secret_value_unref(value);
    return result;
}

int DeleteAccountPassword(const char* account, std::string* why) {
    if (!IsText(account)) {
        SetWhy(why, "the account must be non-empty UTF-8 text");
        return kSecretBadInput;
    }
    Deadline deadline(kSecretStoreTimeoutMs);
    int result = kSecretOk;
    SecretService* service = Connect(deadline.cancellable(), &result, why);
    if (!service) return result;
    GList* items = Find(service, account, false, deadline.cancellable(), &result, why);
    g_object_unref(service);
    if (!items) return result;
    if (AnyLocked(items)) {
        g_list_free_full(items, g_object_unref);
        return FromError(nullptr, "the password cannot be removed", why);
    }
    for (GList* i = items; i && result == kSecretOk; i = i->next) {
        GError* error = nullptr;
        if (!secret_item_delete_sync(SECRET_ITEM(i->data), deadline.cancellable(), &error))
            result = FromError(error, "the password was not removed", why);
    }
    g_list_free_full(items, g_object_unref);
    if (result == kSecretOk && why) why->clear();
    return result;
}

}  // namespace plat
