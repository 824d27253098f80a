#pragma once
#include <cstddef>

// The page image that the build writes and the transfer reads, in the private temporary directory:
// whole pages of kPageImagePageBytes, the last filled with 0xFF, no header. The reader counts pages
// as its length divided by the page size.
constexpr const char* kPageImageName = "Hex.tmp";
constexpr size_t kPageImagePageBytes = 512;
