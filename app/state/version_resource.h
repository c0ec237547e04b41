#pragma once
// The number that a string of a file's version block holds ("PrivateBuild"): how the
// program reads its own version and the start screen the updater file's.

// The decimal value (leading digits) of a string of a file's version block, looked
// up under the user's language with code page 1200, then 1252; 0 when absent.
int GetVersionResourceInt(const char* file, const char* name);
