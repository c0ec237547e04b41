#pragma once
// The version files that mark a download folder or a prepared card as complete.

// root + "swversion\swversion.info" and "sdversion.info", both holding versionText
// (the latest software version text) as UTF-8, no byte-order mark, no line end. Each
// file replaces the old one in one step (plat::WriteFileAtomically); sdversion.info is
// written first and swversion.info, the file that makes a card known, last. 1 written;
// 0 when the root is shorter than 3 or longer than 511 characters or a file cannot be
// written.
int WriteVersionInfoFiles(const char* root, const char* versionText);
// Deletes both files (missing ones are fine), what a write cut short left under their
// temporary names, and the swversion folder when it is left empty. 1 done; 0 for a root of the wrong length.
int DeleteVersionInfoFiles(const char* root);
