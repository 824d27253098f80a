// Links opened with the desktop's opener: started on PATH, not waited for, reaped when it ends.
#include "platform/linux/LinuxShell.h"
#include "tests/support/FakeProgramOnPath.h"
#include "tests/support/TempDir.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Children of this process that have ended and not been reaped.
int ZombieChildren()
{
    int zombies = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid ...: comm may hold blanks, so read after its closing parenthesis.
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && state == 'Z' &&
            parent == getpid())
            ++zombies;
    }
    return zombies;
}

template <typename Condition>
bool WaitFor(Condition condition, int timeoutMs = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST(LinuxShell, StartsTheOpenerWithTheTargetAndLeavesNoZombie)
{
    TempDir temp;
    const std::string seen = temp.File("seen.txt");
    // An opener that takes its time, so Open must return before it ends.
    const FakeProgramOnPath opener(temp, "opener", "sleep 0.2\nprintf '%s|%s\\n' \"$1\" \"$#\" >> '" + seen + "'\n");

    LinuxShell shell("opener");
    const std::string target = "mailto:someone@example.com?Subject=Firmware Update Program";
    EXPECT_TRUE(shell.Open(target));
    EXPECT_FALSE(std::filesystem::exists(seen)) << "Open waited for the opener";

    std::vector<std::string> lines;
    EXPECT_TRUE(WaitFor([&] {
        lines.clear();
        std::ifstream in(seen);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return !lines.empty();
    }));
    // The whole target as one argument, blanks and all.
    EXPECT_EQ(lines, std::vector<std::string>{target + "|1"});
    EXPECT_TRUE(WaitFor([] { return ZombieChildren() == 0; })) << "the ended opener was not reaped";
}

TEST(LinuxShell, AMissingOpenerIsReportedAtOnce)
{
    LinuxShell shell("pellacore-test-no-such-opener");
    EXPECT_FALSE(shell.Open("http://www.example.com"));
}

}  // namespace
