/*
 * Answers two questions about the machine through the platform layer, turning a failed query into
 * an empty path or a plain false.
 */
#include "app/state/desktop_queries.h"

#include "platform/desktop_handler.h"
#include "platform/volumes.h"

std::string GetDefaultBrowserPath() {
    std::string program;
    if (!plat::FindDefaultHandlerProgram("x-scheme-handler/http", &program)) program.clear();
    return program;
}

bool HasFreeSpace(const char* root, uint64_t size) {
    uint64_t available = 0;
    if (!root || !root[0] || !plat::GetDiskSpace(root, &available, nullptr)) return false;
    return available >= size;
}
