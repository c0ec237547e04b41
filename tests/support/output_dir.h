#pragma once
// Where a test program leaves what it draws for a look (pictures, golden pictures and
// their differences): the folder that TD_TEST_OUTPUT_DIR names, else a fresh
// temporary folder of this run, made at first use. A failed case prints the folder;
// a run that passes removes a temporary folder it made (a named one stays).
#include <string>

namespace tdtest {

const std::string& OutputDir();
// <output folder>/<file>; the folders on the way are made.
std::string OutputPath(const std::string& file);

}  // namespace tdtest
