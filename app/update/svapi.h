#pragma once
// The update server's requests, filled from the application data.
#include <string>

std::string NAVI_SVAPI_SESSION_CREATE(const std::string& uuid);
// A new session of the update server for this client: its token, "" when none came.
// The token goes into the application data on the UI thread (the next requests and
// the exit report take it from there). Any thread.
std::string OpenUpdateSession();
std::string NAVI_SVAPI_SESSION_GET(const std::string& token);
// The model list, the latest version and the file lists carry the token; when the
// server refuses it (a restarted server forgot the session) a new session is opened
// once (RenewSessionToken, which stores its token in the application data) and the
// request goes again with the new token.
std::string NAVI_SVAPI_MODEL_LIST(const std::string& token);
// The path takes the chosen vehicle's codes; model and submodel are only logged.
std::string NAVI_SVAPI_VERSION_NEW(const std::string& model, const std::string& submodel, const std::string& token);
// type 1: map files, 0: software files.
std::string NAVI_SVAPI_FILE_LIST(int type, const std::string& updateId, const std::string& token);
// result 1 finished, 0 closed on the vehicle screen. Stores the end time and, when the
// update id text was empty, "0" in the application data.
std::string NAVI_SVAPI_DOWNLOADED_RESULT(int result, const std::string& message);
std::string NAVI_SVAPI_DOWNLOADER_VERSION();
