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
// Where the program under test stands while a case runs, unless its fixture puts it
// elsewhere (program_folder.cpp): <output folder>/program-<test program>/<test
// program>, a file there as a program's is. Fixtures put it back here, not beside the
// test program in the build tree.
const std::string& TestProgramPath();

}  // namespace tdtest
