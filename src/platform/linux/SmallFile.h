#pragma once
#include <cstddef>
#include <string>
#include <sys/types.h>

// Reading a small file that a person or another program may have replaced by anything: a FIFO,
// whose open waits for a writer that may never come; a device that never ends (/dev/zero); a
// serial device, whose open would raise its modem lines; a file far too large to be what it should.

enum class SmallFileState {
    Read,      // text holds the whole file
    Missing,   // nothing is there (ENOENT), or a file stands where a directory of the path must be
    Refused,   // reason says why it was not read
};

struct SmallFile {
    SmallFileState state = SmallFileState::Missing;
    std::string text;
    mode_t permissions = 0;   // its permission bits when Read
    // For a sentence that names the file: "Permission denied", "it is a FIFO, not a regular file",
    // "it is larger than 1 MiB".
    std::string reason;
};

// Reads the whole of path (links followed) when it is a regular file of at most maxBytes, and
// never waits: anything but a regular file is refused before it is opened, and it is opened with
// O_NONBLOCK and checked again (fstat) in case it was swapped meanwhile; a file that grows past
// maxBytes while read is refused too.
SmallFile ReadSmallFile(const std::string& path, size_t maxBytes);

// "a FIFO", "a directory", "a character device", ... from the file type bits of mode.
std::string FileKindOf(mode_t mode);
// "it is a FIFO, not a regular file", "it is a directory, not a regular file", ...
std::string NotRegularReason(mode_t mode);
