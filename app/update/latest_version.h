#pragma once
// The latest update of the chosen vehicle and the files of an earlier download: the
// vehicle information screen asks the server for the latest versions when it opens,
// drops what an earlier run downloaded for older versions, and fetches the two file
// lists of the update when the user starts it. Every file lives in the download root,
// named after the model folder ("<model folder>_version.json" and so on). UI thread.
#include <string>
#include <vector>

class CTransferEvents;

// Asks for the latest update, fills the latest-version block, the update id and the
// report fields, and deletes the files of an earlier download whose versions changed.
// When version.json or a needed list file cannot be read nothing is deleted: the
// next FetchFileLists keeps the files that pass the new lists' size and CRC check and
// fetches the others from their start. Returns 1, or 0 when the JSON library failed
// on the answer.
int CheckLatestVersion();

// Fetches the map and the software file lists (3 tries each, 1000 ms apart, the UI
// running meanwhile), keeps the raw answers, writes version.json and builds the
// download list. Sets the list totals of `progress` when given. Returns -1 when a
// list could not be fetched (the user was told), 1 when something is to be
// downloaded, 0 when nothing is.
int FetchFileLists(CTransferEvents* progress);

// Writes <download root>\<model folder>_version.json from the latest versions and the
// chosen vehicle, in UTF-8. A file that cannot be written is skipped and logged.
void WriteVersionJson();

// Deletes the files of an earlier download below `base`, which must be the model
// folder (<download root>\<model folder>): each line (a relative path with one
// leading '\') names a file, and the top folder of each line goes with everything in
// it. A line or a base that would reach outside the model folder is refused and
// logged. Returns the number of refused lines, or -1 when the base was refused.
int DeleteEarlierDownload(const char* base, const std::vector<std::string>& lines);

// The model folder of the chosen vehicle, <download root>\<model folder>: 1, or 0
// (folder empty) when no download root is set or the folder name is refused.
int GetModelFolderPath(std::string* folder);
