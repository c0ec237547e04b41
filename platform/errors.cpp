/*
 * Keeps one last-error number per thread and translates errno values into the same numbering;
 * translating stores nothing, so a caller passes the result to SetLastError itself.
 */
#include "platform/errors.h"

#include <cerrno>

namespace plat {

namespace {
// Starts at 0 in each thread and keeps its value until that thread sets another.
thread_local DWORD t_lastError = 0;
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }

DWORD ErrorFromErrno(int err) {
    switch (err) {
        case 0: return kErrSuccess;
        case ENOENT: return kErrFileNotFound;
        case ENOTDIR: return kErrPathNotFound;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
        case ETXTBSY: return kErrAccessDenied;
        case EBADF: return kErrInvalidHandle;
        case ENOMEM: return kErrNotEnoughMemory;
        case ENOSPC:
        case EDQUOT: return kErrDiskFull;
        case EEXIST: return kErrAlreadyExists;
        case ENOTEMPTY: return kErrDirNotEmpty;
        case ENAMETOOLONG: return kErrFilenameTooLong;
        case EINVAL: return kErrInvalidParameter;
        case EIO: return kErrWriteFault;
        case ENXIO:
        case ENODEV:
        case ENOMEDIUM: return kErrNotReady;
        case ETIMEDOUT: return kErrTimeout;
        case ELOOP: return kErrCantAccessFile;   // a link opened no-follow
        // An errno not listed becomes an error code too, so an unknown failure is never taken for
        // success.
        default: return kErrAccessDenied;
    }
}

}  // namespace plat
