/*
 * Runs a function in a forked child and carries its answer back through a pipe. The child writes a
 * kind byte, a length and the payload, then exits; the parent collects bytes until the pipe closes
 * or the deadline passes, reaps the child and decodes what arrived. Reading has to come before
 * waiting, since a child whose answer is larger than the pipe's buffer blocks in write until it is
 * read. Exit status and length together decide whether the bytes count as an answer.
 */
#include "hosts/kinds/isolated_call.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The answer on the pipe: 0 (bytes) or 1 (a reason), its length in eight
// bytes, then the bytes or the reason's text.
bool WriteAll(int fd, const void* data, std::size_t count) {
    const char* at = static_cast<const char*>(data);
    // A pipe may take fewer bytes than offered, so the rest is offered again; a count of 0
    // succeeds without touching data, which may be null for an empty answer.
    while (count > 0) {
        ssize_t written = write(fd, at, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        at += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

[[noreturn]] void AnswerAndExit(int fd, const std::function<IsolatedAnswer()>& call) {
    // The caller's handlers (a batch worker's, which clean up after it) are
    // not the child's; and it ends with its parent.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // What the library prints (gd's warnings about a hostile file, a
    // sanitizer's report of its crash) is not the caller's output: the
    // answer, or the reason, is.
    int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet >= 0) {
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
    }
    IsolatedAnswer answer = call();
    // A reason wins over bytes, which are then not sent; with neither, the parent gets an empty
    // payload of kind 0.
    std::uint8_t kind = answer.reason.empty() ? 0 : 1;
    const void* payload = kind == 0 ? static_cast<const void*>(answer.bytes.data()) : answer.reason.data();
    std::uint64_t length = kind == 0 ? answer.bytes.size() : answer.reason.size();
    bool sent =
        WriteAll(fd, &kind, 1) && WriteAll(fd, &length, sizeof length) && WriteAll(fd, payload, length);
    // _exit skips the exit handlers and the stdio buffers copied from the parent, which would
    // otherwise be run and flushed a second time.
    _exit(sent ? 0 : 1);
}

// Everything the child writes, until it closes the pipe or the deadline
// passes; false at the deadline.
bool ReadUntilEnd(int fd, std::chrono::steady_clock::time_point deadline,
                  std::vector<std::uint8_t>& received) {
    for (;;) {
        // Worked out anew each round, so that interruptions and an answer arriving in pieces
        // cannot stretch the deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd waiting{fd, POLLIN, 0};
        int ready = poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        std::uint8_t buffer[65536];
        ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        // 0 is the end of the pipe; a read error also stops here, and Decode judges by the length
        // what came before it.
        if (count <= 0) return true;
        received.insert(received.end(), buffer, buffer + count);
    }
}

std::string Duration(std::chrono::milliseconds time) {
    if (time.count() % 1000 == 0) return std::to_string(time.count() / 1000) + " s";
    return std::to_string(time.count()) + " ms";
}

int WaitFor(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

IsolatedAnswer Decode(const std::vector<std::uint8_t>& received, int status, const char* what) {
    IsolatedAnswer answer;
    std::uint64_t length = 0;
    if (received.size() >= 1 + sizeof length) std::memcpy(&length, &received[1], sizeof length);
    // The size is tested first because the unsigned subtraction would wrap: 5 bytes of payload
    // arrive as 14, and 14 - 1 - 8 = 5.
    bool whole = received.size() >= 1 + sizeof length && received.size() - 1 - sizeof length == length;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && whole) {
        auto payload = received.begin() + 1 + sizeof length;
        if (received[0] == 0) answer.bytes.assign(payload, received.end());
        if (received[0] != 0) answer.reason.assign(payload, received.end());
        return answer;
    }
    if (WIFSIGNALED(status)) {
        answer.reason =
            std::string(what) + " crashed on it (signal " + std::to_string(WTERMSIG(status)) + ")";
    } else {
        answer.reason =
            std::string(what) + " ended without an answer (exit " + std::to_string(WEXITSTATUS(status)) + ")";
    }
    return answer;
}

}  // namespace

IsolatedAnswer CallIsolated(const std::function<IsolatedAnswer()>& call, const char* what,
                            std::chrono::milliseconds timeout) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return {{}, std::string("no pipe for ") + what + ": " + std::strerror(errno)};
    auto deadline = std::chrono::steady_clock::now() + timeout;
    pid_t child = fork();
    if (child < 0) {
        close(ends[0]);
        close(ends[1]);
        return {{}, std::string("no process for ") + what + ": " + std::strerror(errno)};
    }
    if (child == 0) {
        close(ends[0]);
        AnswerAndExit(ends[1], call);
    }
    // While the parent held this end open, the pipe would never report its end and each call would
    // last until the deadline.
    close(ends[1]);
    std::vector<std::uint8_t> received;
    bool ended = ReadUntilEnd(ends[0], deadline, received);
    close(ends[0]);
    // Killed before the wait, which has no time limit of its own; the wait is still needed to reap
    // the child.
    if (!ended) kill(child, SIGKILL);
    int status = WaitFor(child);
    if (!ended) return {{}, std::string(what) + " took longer than " + Duration(timeout)};
    return Decode(received, status, what);
}
