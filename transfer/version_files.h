#pragma once
// The version files that mark a download folder or a prepared card as complete.

// root + "swversion\swversion.info" and "sdversion.info", both holding versionText
// (the latest software version text) as UTF-8, no byte-order mark, no line end. Each file is
// written under a temporary name and then moved into place. 1 written; 0 when the
// root is shorter than 3 or longer than 511 characters or a file cannot be written.
int WriteVersionInfoFiles(const char* root, const char* versionText);
// Deletes both files (missing ones are fine) and the swversion folder when it is
// left empty. 1 done; 0 for a root of the wrong length.
int DeleteVersionInfoFiles(const char* root);
