#pragma once
// Helpers shared by the platform's own sources; nothing outside platform/ includes this.
#include <string>

namespace plat {

std::string GetEnvText(const char* name);
// The host folder of the running program (or of the test's stand-in), "" if unknown.
std::string ModuleHostFolder();
// Sets the last error from errno and returns false.
bool FailErrno();

}  // namespace plat
