#pragma once
#include <string>
#include <vector>

// The file that maps port numbers to devices ("serialcomm.conf"): an INI file whose section
// [Ports] holds entries COM<n>=<device path>. Lines are kept as a person wrote them; comments start
// with ";" or "#". These calls read or write one small file and return, and never wait: a FIFO,
// a device or any other file that is not regular, and a file larger than 1 MiB, count as a file
// that cannot be read.

struct PortEntry {
    std::string key;    // as written, e.g. "COM4", "com4", "COM007"
    std::string path;   // device path, surrounding blanks and double quotes removed
};

// The entries of section Ports (its name compared ignoring case), in file order. Empty when the
// file is missing or cannot be read; problem, when given, is then a sentence naming the file and
// the reason for a file that exists but cannot be read, and emptied otherwise.
std::vector<PortEntry> ReadPortEntries(const std::string& filePath, std::string* problem = nullptr);

// Adds entries at the end of section Ports (made at the end of the file when missing), keeping
// every other line as it was. The file and its directories are made when missing; a file that
// exists but cannot be read whole is never written. The new text is written to a temporary file
// beside it and renamed over it, so a reader sees the old file or the new one, never half of one.
// When filePath is a symbolic link, the file it leads to is replaced that way (the temporary file
// beside that one) and the link stays. A replaced file keeps its permissions. On failure returns
// false, leaves the file as it was and sets problem to a sentence that names the file.
bool AppendPortEntries(const std::string& filePath, const std::vector<PortEntry>& added, std::string& problem);
