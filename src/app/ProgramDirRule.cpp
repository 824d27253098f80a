#include "app/ProgramDirRule.h"

namespace {
// White space as the C library's isspace sees it in the "C" locale.
bool IsWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string ProgramPath(const std::string& commandLine)
{
    if (!commandLine.empty() && commandLine.front() == '"') {
        // The opening quote becomes a blank and goes with the leading white space.
        std::string::size_type start = 1;
        while (start < commandLine.size() && IsWhiteSpace(commandLine[start])) ++start;
        const std::string::size_type closing = commandLine.find('"', start);
        if (closing == std::string::npos) return {};
        return commandLine.substr(start, closing - start);
    }
    return commandLine.substr(0, commandLine.find(' '));
}
}  // namespace

std::string ProgramDirFromCommandLine(const std::string& commandLine)
{
    const std::string path = ProgramPath(commandLine);
    const std::string::size_type lastBackslash = path.rfind('\\');
    if (lastBackslash == std::string::npos) return {};
    return path.substr(0, lastBackslash + 1);
}
