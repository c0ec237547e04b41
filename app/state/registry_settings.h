#pragma once
// The updater's machine settings: values of one key of the current user, copied into
// the application data at start-up, and the staging switch.
#include "transfer/transfer_session.h"

// The settings key under the current user.
extern const char* const kSettingsKey;

// Reads the server host, client identifier, mode, SSL switch, download folder and
// download switches into GetAppData(); makes the identifier when there is none.
void LoadRegistrySettings();
// Switches MODE between "" and "staging", in the store and in the application data.
void ToggleStagingMode();

// The request layer's scheme: https unless the SSL value is exactly "0".
bool IsSslEnabled();
void SetSslEnabled(bool enabled);

// The update server as the settings name it (UPDATE_SERVER_URL and the SSL switch,
// both read at start-up): the endpoint every run's transfer session carries.
void GetUpdateServer(SERVER_ENDPOINT* out);

// A host name or address with an optional port ("update.example:8443",
// "127.0.0.1", "[::1]:80"): nothing that could change a request URL.
bool IsValidServerHost(const char* text);
