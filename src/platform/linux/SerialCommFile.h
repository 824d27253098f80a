#pragma once
#include <string>
#include <vector>

// The file that maps port numbers to devices ("serialcomm.conf"): an INI file whose section
// [Ports] holds entries COM<n>=<device path>. Lines are kept as a person wrote them; comments start
// with ";" or "#". These calls read or write one small file and return.

struct PortEntry {
    std::string key;    // as written, e.g. "COM4", "com4", "COM007"
    std::string path;   // device path, surrounding blanks and double quotes removed
};

// The entries of section Ports (its name compared ignoring case), in file order. Empty when the
// file is missing or unreadable.
std::vector<PortEntry> ReadPortEntries(const std::string& filePath);

// Adds entries at the end of section Ports (made at the end of the file when missing), keeping
// every other line as it was. The file and its directories are made when missing. The new text is
// written to a temporary file beside it and renamed over it, so a reader sees the old file or the
// new one, never half of one. On failure returns false, leaves the file as it was and sets problem.
bool AppendPortEntries(const std::string& filePath, const std::vector<PortEntry>& added, std::string& problem);
