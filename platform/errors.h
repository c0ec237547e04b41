#pragma once
// Per-thread last-error value in the numbering the program's callers test for.
#include "platform/types.h"

namespace plat {

enum : DWORD {
    kErrSuccess = 0,
    kErrFileNotFound = 2,
    kErrPathNotFound = 3,
    kErrAccessDenied = 5,
    kErrInvalidHandle = 6,
    kErrNotEnoughMemory = 8,
    kErrNotReady = 21,
    kErrWriteFault = 29,
    kErrSharingViolation = 32,   // a file given as its own copy
    kErrReadFault = 30,
    kErrHandleEof = 38,
    kErrBadNetPath = 53,
    kErrFileExists = 80,
    kErrInvalidParameter = 87,
    kErrDiskFull = 112,
    kErrInvalidName = 123,
    kErrDirNotEmpty = 145,
    kErrAlreadyExists = 183,
    kErrFilenameTooLong = 206,
    kErrNoMoreFiles = 18,
    kErrCantAccessFile = 1920,   // the path runs through a symbolic link
    kErrRequestAborted = 1235,
    kErrTimeout = 1460,
};

DWORD GetLastError();
void SetLastError(DWORD code);
// Maps an errno value to the numbering above.
DWORD ErrorFromErrno(int err);

}  // namespace plat
