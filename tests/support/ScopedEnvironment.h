#pragma once
// Sets an environment variable for the object's life, then puts back what was there.
#include <cstdlib>
#include <optional>
#include <string>

class ScopedEnvironment {
public:
    // value null unsets the variable.
    ScopedEnvironment(const char* name, const std::string* value) : name(name)
    {
        if (const char* old = std::getenv(name)) previous = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (previous)
            setenv(name, previous->c_str(), 1);
        else
            unsetenv(name);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name;
    std::optional<std::string> previous;
};
