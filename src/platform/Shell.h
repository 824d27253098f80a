#pragma once
#include <string>

// Opens a link (mailto:, http://) with the user's programs.
class Shell {
public:
    virtual ~Shell() = default;
    // Returns at once; false when the opener could not be started. Callers ignore the result.
    virtual bool Open(const std::string& target) = 0;
};
