/*
 * Runs the simulated device as one poll loop over the pty master, a signal descriptor and, when it
 * is a foreground terminal, stdin. Signals and keys become PressReset, and received bytes go to
 * the model one at a time. For each step, Handle logs the events, writes the bytes through the
 * pacer and decides whether the run is over. SignalChannel and ResetKeys change the signal mask
 * and the terminal mode for as long as Run lasts, and put them back when it returns.
 */
#include "sim/BootLoaderSim.h"

#include "sim/PortAttachment.h"
#include "sim/PseudoTerminal.h"
#include "platform/linux/UniqueFd.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <poll.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr size_t kReadChunkBytes = 4096;


// SIGUSR1 (the reset button) and the stop signals, read from a descriptor in the event loop
// instead of interrupting it. The previous mask comes back on destruction.
class SignalChannel {
public:
    // The signals must be blocked before signalfd, or they would take their default action instead
    // of being queued for the descriptor.
    SignalChannel() : fd(-1)
    {
        sigset_t set;
        sigemptyset(&set);
        for (int signal : {SIGUSR1, SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, signal);
        sigprocmask(SIG_BLOCK, &set, &previous);
        fd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    }
    ~SignalChannel()
    {
        if (fd >= 0) close(fd);
        sigprocmask(SIG_SETMASK, &previous, nullptr);
    }
    SignalChannel(const SignalChannel&) = delete;
    SignalChannel& operator=(const SignalChannel&) = delete;
    int Get() const { return fd; }
    // The next signal taken, 0 when none is pending.
    int Take()
    {
        // The descriptor is non-blocking, so with nothing pending the read fails and the loop over
        // Take ends.
        signalfd_siginfo info{};
        return read(fd, &info, sizeof info) == sizeof info ? static_cast<int>(info.ssi_signo) : 0;
    }

private:
    int fd;
    sigset_t previous;
};

// A key press on the terminal is the reset button. Only when stdin is a terminal and this process
// is in its foreground (a background job touching the terminal would be stopped); the terminal
// then delivers single keys without echo until destruction. Ctrl-C still stops.
class ResetKeys {
public:
    ResetKeys()
    {
        if (!isatty(STDIN_FILENO) || tcgetpgrp(STDIN_FILENO) != getpgrp()) return;
        if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
        termios keys = saved;
        // Non-canonical mode with VMIN 1 and VTIME 0 makes each key readable as soon as it is
        // typed, not at the end of a line.
        keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        keys.c_cc[VMIN] = 1;
        keys.c_cc[VTIME] = 0;
        active = tcsetattr(STDIN_FILENO, TCSANOW, &keys) == 0;
    }
    ~ResetKeys()
    {
        if (active) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
    ResetKeys(const ResetKeys&) = delete;
    ResetKeys& operator=(const ResetKeys&) = delete;
    bool Active() const { return active; }
    // False when stdin has ended; then it is no longer watched.
    bool TakeKeys()
    {
        // All keys read at once count as a single press.
        char keys[64];
        const ssize_t count = read(STDIN_FILENO, keys, sizeof keys);
        if (count <= 0) active = false;
        return count > 0;
    }

private:
    termios saved{};
    bool active = false;
};

}  // namespace

BootLoaderSim::BootLoaderSim(const SimOptions& options, EventLog& log)
    : options(options), log(log), model(options.device), pacer(options.pacing)
{
}

bool BootLoaderSim::StoreImage()
{
    const auto& image = model.Image();
    ++imagesStored;
    if (options.outFile.empty()) {
        log.Write("image received " + std::to_string(image.size()) + " bytes");
        return true;
    }
    // The stream is checked after close, so a write error that shows only when the buffer is
    // flushed also counts.
    std::ofstream file(options.outFile, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    file.close();
    if (!file) {
        log.Write("cannot write " + options.outFile + ": " + std::strerror(errno));
        return false;
    }
    log.Write("image written " + std::to_string(image.size()) + " bytes");
    return true;
}

// Returns true with exitStatus set when the run is over, and false to go on serving. A failed
// write ends the run before any hang-up or image in the same step is handled. Without repeat, a
// completed image lets go of the slave and waits for the updater to close the line. With repeat,
// the model starts over for the next update.
bool BootLoaderSim::Handle(const ModelOutput& out, PseudoTerminal& pty, int& exitStatus)
{
    for (const auto& event : out.events) log.Write(event);
    if (!out.send.empty() && !pacer.Write(pty.Master(), out.send.data(), out.send.size())) {
        log.Write(std::string("write failed: ") + std::strerror(errno));
        exitStatus = kExitSystemError;
        return true;
    }
    if (out.hangUp) {
        pty.HangUp();
        exitStatus = kExitDone;
        return true;
    }
    if (out.imageComplete) {
        if (!StoreImage()) {
            exitStatus = kExitSystemError;
            return true;
        }
        if (!options.repeat) {
            pty.LetGoOfSlave();
            awaitingRelease = true;
            return false;
        }
        model.StartOver();
        log.Write("waiting for the next update");
    }
    return false;
}

int BootLoaderSim::Run()
{
    SignalChannel signals;
    if (signals.Get() < 0) {
        log.Write(std::string("signalfd: ") + std::strerror(errno));
        return kExitSystemError;
    }
    PseudoTerminal pty;
    std::optional<PortAttachment> attachment;
    if (options.attachPort) {
        attachment.emplace(options.configDir, *options.attachPort, pty.SlavePath());
        log.Write("attached as COM" + std::to_string(*options.attachPort) + " in " + attachment->FilePath());
    }
    // Flushed at once, so a parent reading stdout through a pipe learns the slave path before any
    // update begins.
    std::printf("pty %s\n", pty.SlavePath().c_str());
    std::fflush(stdout);

    ResetKeys keys;
    log.Write(std::string("listening on ") + pty.SlavePath() + (options.pacing ? " at 57600 baud" : " unpaced"));

    int exitStatus = kExitDone;
    uint8_t buffer[kReadChunkBytes];
    for (;;) {
        // stdin is last, so a count of 2 leaves it out without building a different array.
        pollfd watched[3] = {{pty.Master(), POLLIN, 0}, {signals.Get(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        const nfds_t count = keys.Active() ? 3 : 2;
        if (poll(watched, count, -1) < 0) {
            if (errno == EINTR) continue;
            log.Write(std::string("poll: ") + std::strerror(errno));
            return kExitSystemError;
        }

        if (watched[1].revents & POLLIN) {
            // Every pending signal is drained. A stop signal ends the run with kExitDone if an
            // image was stored and kExitStoppedEarly otherwise.
            while (const int signal = signals.Take()) {
                if (signal != SIGUSR1) {
                    log.Write(std::string("stopped by ") + sigabbrev_np(signal));
                    return imagesStored > 0 ? kExitDone : kExitStoppedEarly;
                }
                ModelOutput out;
                model.PressReset(out);
                if (Handle(out, pty, exitStatus)) return exitStatus;
            }
        }
        if (count == 3 && watched[2].revents != 0 && keys.TakeKeys()) {
            ModelOutput out;
            model.PressReset(out);
            if (Handle(out, pty, exitStatus)) return exitStatus;
        }
        // Once the image is stored, a hang-up or error on the master means the updater has closed
        // the line, and a good run ends. It is tested before the read so it is not handled as
        // data.
        if (awaitingRelease && (watched[0].revents & (POLLHUP | POLLERR))) return kExitDone;
        if (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t got = read(pty.Master(), buffer, sizeof buffer);
            // EAGAIN or EINTR leaves got at -1, so the byte loop below does not run.
            if (got < 0 && errno != EAGAIN && errno != EINTR) {
                log.Write(std::string("read: ") + std::strerror(errno));
                return kExitSystemError;
            }
            // One read time serves every byte of the chunk, and the pacer spaces them one byte
            // time apart from it.
            const int64_t readTime = LinePacer::NowNs();
            // Whatever comes after the stored image is no part of an update.
            for (ssize_t i = 0; i < got && !awaitingRelease; ++i) {
                pacer.AwaitArrival(readTime);
                ModelOutput out;
                model.Receive(buffer[i], out);
                if (Handle(out, pty, exitStatus)) return exitStatus;
            }
        }
    }
}
