#pragma once
// The application log lives in base now; this name stays for code written against it.
#include "base/app_log.h"
