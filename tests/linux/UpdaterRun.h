#pragma once
#include "platform/linux/LinuxSerialDriver.h"

#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// A run of the updater in a child process: it opens the port through the driver, which locks it
// and marks it exclusive (TIOCEXCL), then either is killed at once, so that no destructor runs, or
// holds the port until Release() or the object goes.
class UpdaterRun {
public:
    enum class End { Holds, KilledAtOnce };

    UpdaterRun(LinuxSerialDriver& driver, int port, End end = End::Holds)
    {
        int opened[2], release[2];
        if (pipe2(opened, O_CLOEXEC) != 0 || pipe2(release, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        pid = fork();
        if (pid == 0) {
            close(opened[0]);
            close(release[1]);
            SystemError error;
            auto device = driver.Open(port, error);
            if (end == End::KilledAtOnce) kill(getpid(), SIGKILL);
            const char ok = device ? 1 : 0;
            if (write(opened[1], &ok, 1) != 1) _exit(2);
            char ignored;
            while (read(release[0], &ignored, 1) > 0) {
            }
            device.reset();
            _exit(0);
        }
        close(opened[1]);
        close(release[0]);
        releaseFd = release[1];
        char ok = 0;
        holding = read(opened[0], &ok, 1) == 1 && ok == 1;
        close(opened[0]);
        if (end == End::KilledAtOnce) Release();
    }
    ~UpdaterRun() { Release(); }
    UpdaterRun(const UpdaterRun&) = delete;
    UpdaterRun& operator=(const UpdaterRun&) = delete;

    // Lets the run close the port and end, and waits for it.
    void Release()
    {
        if (releaseFd >= 0) close(releaseFd);
        releaseFd = -1;
        if (pid > 0) waitpid(pid, nullptr, 0);
        pid = -1;
    }

    // -1 once the run has ended.
    pid_t Pid() const { return pid; }
    bool holding = false;

private:
    pid_t pid = -1;
    int releaseFd = -1;
};
