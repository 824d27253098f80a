#pragma once
// The real files of the system the tests run on, for tests of the core that read and write them.
#ifdef _WIN32
#include "platform/windows/WindowsFileSystem.h"
using SystemFileSystem = WindowsFileSystem;
#else
#include "platform/linux/LinuxFileSystem.h"
using SystemFileSystem = LinuxFileSystem;
#endif

// The page image stays open from its build to the end of the transfer. Linux lets another process
// remove, shrink or replace it meanwhile, and the update must notice; Windows refuses all of that
// to anyone while the file is open without sharing, so tests of such tampering do not apply there.
#ifdef _WIN32
inline constexpr bool kOthersCanChangeAnOpenFile = false;
#else
inline constexpr bool kOthersCanChangeAnOpenFile = true;
#endif
inline constexpr const char* kOpenFilesAreLocked =
    "Windows refuses to remove or change a file that is open without sharing";
