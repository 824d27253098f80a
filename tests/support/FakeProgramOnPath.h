#pragma once
// A stand-in program: a shell script written into a test's directory, with that directory first on
// PATH for the object's life (PATH comes back on every way out of the test).
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

class FakeProgramOnPath {
public:
    FakeProgramOnPath(const TempDir& dir, const std::string& name, const std::string& script)
    {
        dir.Write(name, "#!/bin/sh\n" + script);
        std::filesystem::permissions(dir.File(name), std::filesystem::perms::owner_all);
        const char* old = std::getenv("PATH");
        const std::string path = dir.path.string() + ":" + (old ? old : "");
        pathSetting = std::make_unique<ScopedEnvironment>("PATH", &path);
    }

private:
    std::unique_ptr<ScopedEnvironment> pathSetting;
};
