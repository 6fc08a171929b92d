// Running the real binaries as a user would: in a scratch folder, with the
// console as a pipe, closed, a pipe nobody reads or a terminal, optionally
// as an unprivileged user and without a display, always under a timeout.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"

extern char** environ;

namespace robustness {

// Any normal end leaves the exit screen, whose credits name the program.
inline const std::string ExitScreenMark = "TESSARIN 1.0";
// The usage banner of a start without a file.
inline const std::string BannerText =
    "TESSARIN can be used from the command line: TESSARIN FILENAME.ANS [small]";

namespace fs = std::filesystem;

// The binaries are built beside the test executable.
inline fs::path Binary(const char* name) { return fs::read_symlink("/proc/self/exe").parent_path() / name; }

// tessarin-headless with its options, then Esc pressed twice: once the
// view's scroll loop runs (or the selector's fade), and again for the
// selector shown after a view; then the program's arguments.
inline std::vector<std::string> HeadlessPressingEscTwice(const std::vector<std::string>& options,
                                                         const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {Binary("tessarin-headless").string()};
    all.insert(all.end(), options.begin(), options.end());
    for (const char* at : {"4000", "9000"}) all.insert(all.end(), {"--at", at, "press", "Esc"});
    all.push_back("--");
    all.insert(all.end(), arguments.begin(), arguments.end());
    return all;
}

enum class Console { Pipe, Closed, FullPipe, Terminal };

struct Launch {
    std::vector<std::string> arguments;  // argument 0 is the binary's path
    std::string folder;                  // the current folder of the run
    Console console = Console::Pipe;
    bool unprivileged = false;                  // run as nobody (only when started as root)
    int timeoutMs = 120000;                     // a functional limit: past it the run counts as hung
    std::vector<std::string> environment = {};  // NAME=value entries added to the run's environment
};

struct Outcome {
    bool started = false;
    bool hung = false;
    int exitCode = -1;  // -1 when it ended by a signal
    int signal = 0;
    std::string out;  // standard output (or the terminal's output)
    std::string err;
};

// Nobody's ids, used to drop root for the unreadable cases.
constexpr uid_t NobodyUid = 65534;
constexpr gid_t NobodyGid = 65534;

inline Outcome RunProgram(const Launch& launch) {
    Outcome outcome;
    std::vector<char*> argv;
    for (const std::string& a : launch.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // No display for the windowed program: no X, no Wayland, no forced driver;
    // colours as the console allows them (NO_COLOR only where a case sets it).
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
            entry.rfind("SDL_VIDEODRIVER=", 0) == 0 || entry.rfind("NO_COLOR=", 0) == 0)
            continue;
        env.push_back(entry);
    }
    env.insert(env.end(), launch.environment.begin(), launch.environment.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    int master = -1, slave = -1;
    if (pipe(errPipe) != 0) return outcome;
    if (launch.console == Console::Terminal) {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return outcome;
    } else if (launch.console != Console::Closed) {
        if (pipe(outPipe) != 0) return outcome;
    }
    if (launch.console == Console::FullPipe) {
        // Fill the pipe to the brim; its reader never reads.
        int flags = fcntl(outPipe[1], F_GETFL);
        fcntl(outPipe[1], F_SETFL, flags | O_NONBLOCK);
        std::string block(4096, 'x');
        while (write(outPipe[1], block.data(), block.size()) > 0) {
        }
        fcntl(outPipe[1], F_SETFL, flags);
    }
    const bool dropRoot = launch.unprivileged && geteuid() == 0;

    pid_t pid = fork();
    if (pid < 0) return outcome;
    if (pid == 0) {
        if (chdir(launch.folder.c_str()) != 0) _exit(200);
        dup2(errPipe[1], 2);
        switch (launch.console) {
            case Console::Pipe:
            case Console::FullPipe:
                dup2(outPipe[1], 1);
                break;
            case Console::Closed:
                close(1);
                break;
            case Console::Terminal:
                setsid();
                ioctl(slave, TIOCSCTTY, 0);
                dup2(slave, 1);
                break;
        }
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        if (dropRoot) {
            if (setgroups(0, nullptr) != 0 || setgid(NobodyGid) != 0 || setuid(NobodyUid) != 0) _exit(201);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(202);
    }
    outcome.started = true;
    close(errPipe[1]);
    int outFd = -1;
    if (launch.console == Console::Terminal) {
        close(slave);
        outFd = master;
    } else if (launch.console == Console::Pipe) {
        close(outPipe[1]);
        outFd = outPipe[0];
    } else if (launch.console == Console::FullPipe) {
        close(outPipe[1]);  // the read end stays open and unread
    }

    auto start = std::chrono::steady_clock::now();
    int status = 0;
    bool ended = false;
    int errFd = errPipe[0];
    while (true) {
        std::vector<pollfd> fds;
        if (outFd >= 0) fds.push_back({outFd, POLLIN, 0});
        if (errFd >= 0) fds.push_back({errFd, POLLIN, 0});
        if (!fds.empty())
            poll(fds.data(), fds.size(), 50);
        else
            usleep(50000);
        char buffer[65536];
        for (const pollfd& p : fds) {
            if (p.revents == 0) continue;
            ssize_t n = read(p.fd, buffer, sizeof buffer);
            std::string& sink = p.fd == errFd ? outcome.err : outcome.out;
            if (n > 0) {
                sink.append(buffer, static_cast<std::size_t>(n));
            } else {
                // End of the stream (a terminal reports EIO once its last
                // writer is gone).
                close(p.fd);
                (p.fd == errFd ? errFd : outFd) = -1;
            }
        }
        if (!ended && waitpid(pid, &status, WNOHANG) == pid) ended = true;
        if (ended && outFd < 0 && errFd < 0) break;
        if (ended && launch.console == Console::Terminal) {
            // Drain what the terminal still holds, then stop.
            while (outFd >= 0) {
                pollfd p{outFd, POLLIN, 0};
                if (poll(&p, 1, 100) <= 0) break;
                ssize_t n = read(outFd, buffer, sizeof buffer);
                if (n <= 0) break;
                outcome.out.append(buffer, static_cast<std::size_t>(n));
            }
            if (outFd >= 0) close(outFd);
            outFd = -1;
            if (errFd < 0) break;
        }
        auto elapsed = std::chrono::steady_clock::now() - start;
        if (!ended && elapsed > std::chrono::milliseconds(launch.timeoutMs)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ended = true;
            outcome.hung = true;
        }
    }
    if (launch.console == Console::FullPipe) close(outPipe[0]);
    if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    return outcome;
}

// A scratch folder that the unprivileged runs can enter too; the program runs
// inside it as a child process, so the test's own directory stays.
struct Folder : ScratchFolder {
    Folder() : ScratchFolder(StayOutside) {}
};

// True when text is well-formed UTF-8 (no overlong forms or surrogates).
inline bool IsUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t more = 0;
        std::uint32_t code = c;
        if (c < 0x80)
            more = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            more = 1, code = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF)
            more = 2, code = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4)
            more = 3, code = c & 0x07;
        else
            return false;
        if (i + more >= text.size()) return false;  // cut short at the end
        for (std::size_t k = 1; k <= more; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = code << 6 | (next & 0x3F);
        }
        if ((more == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (more == 3 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        i += more + 1;
    }
    return true;
}

// What a terminal would be left with: nothing but text, line controls and
// SGR sequences, and when colours were set, a reset after the last of them.
inline std::string TerminalProblem(const std::string& out) {
    if (!IsUtf8(out)) return "output is not UTF-8";
    for (std::size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (c == 0x1B) {
            std::size_t end = i + 1;
            if (end >= out.size() || out[end] != '[') return "an escape that is no SGR sequence";
            ++end;
            while (end < out.size() && ((out[end] >= '0' && out[end] <= '9') || out[end] == ';')) ++end;
            if (end >= out.size() || out[end] != 'm') return "an escape that is no SGR sequence";
            i = end;
        } else if (c < 0x20 && c != '\n' && c != '\r' && c != '\b') {
            return "control byte " + std::to_string(c);
        }
    }
    std::size_t last = out.rfind("\x1b[");
    if (last != std::string::npos && out.compare(last, 4, "\x1b[0m") != 0)
        return "colours left set: the last SGR sequence is no reset";
    return "";
}

}  // namespace robustness
