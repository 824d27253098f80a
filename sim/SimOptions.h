#pragma once
#include "sim/BootLoaderModel.h"

#include <optional>
#include <string>

// The simulator's command line.
struct SimOptions {
    DeviceBehaviour device;
    std::optional<int> attachPort;   // n of --attach COM<n>
    std::string configDir;           // where serialcomm.conf is; ends in "/"
    std::string outFile;             // where the received image goes; empty = nowhere
    std::string logFile;             // empty = stderr
    bool pacing = true;              // the pace of a 57600-baud line
    bool repeat = false;             // serve again after an image
    bool help = false;
};

// Parses argv. On a mistake returns nothing and sets error to a sentence naming the argument.
std::optional<SimOptions> ParseSimOptions(int argc, const char* const argv[], std::string& error);

// The --help text.
const char* SimUsage();

// "00 FF c0", "0x00,0xFF", "00FFC0": hex bytes separated by blanks or commas, each token an even
// number of hex digits after an optional 0x. Nothing on a malformed text.
std::optional<std::vector<uint8_t>> ParseHexBytes(const std::string& text);
