/*
 * Forks worker processes, each joined to the batch by a task pipe and an answer pipe, and tracks
 * each in a slot. After Start, the caller hands tasks to idle slots with Give and calls Wait,
 * which collects answers, frees their slots and notices dead workers by the end of their answer
 * pipe. A worker lost with a task may be replaced in the same slot; Stop ends what still runs.
 */
#include "hosts/render/worker_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

std::string HowEnded(int status) {
    return WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                               : "exit code " + std::to_string(WEXITSTATUS(status));
}

void CloseIfOpen(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

std::size_t WorkerPool::Start(std::size_t count) {
    workers_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (StartWorker(workers_[i])) continue;
        workers_.resize(i);
        break;
    }
    return workers_.size();
}

void WorkerPool::WorkerMain(int taskFd, int answerFd) {
    std::string task;
    while (StopSignal() == 0 && ReceiveMessage(taskFd, task)) {
        if (!SendMessage(answerFd, work_(task))) break;
    }
    // _exit skips the exit handlers and stream flushing inherited from the batch's process.
    _exit(0);
}

bool WorkerPool::StartWorker(Worker& worker) {
    int task[2];
    int answer[2];
    if (pipe2(task, O_CLOEXEC) != 0) return false;
    if (pipe2(answer, O_CLOEXEC) != 0) {
        close(task[0]);
        close(task[1]);
        return false;
    }
    // Text still buffered at the fork would be copied into the worker and could be printed twice.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {task[0], task[1], answer[0], answer[1]}) close(fd);
        return false;
    }
    if (pid == 0) {
        // Only this worker's own ends stay open.
        for (Worker& other : workers_) {
            // An inherited copy of another worker's task pipe would keep that worker from seeing
            // its end when Retire closes it.
            CloseIfOpen(other.taskFd);
            CloseIfOpen(other.answerFd);
        }
        close(task[1]);
        close(answer[0]);
        WorkerMain(task[0], answer[1]);
    }
    close(task[0]);
    // With this copy open, Wait would never read the end of a dead worker's answers.
    close(answer[1]);
    // Also drops busy and any half-arrived answer of the slot's previous worker.
    worker = Worker{};
    worker.pid = pid;
    worker.taskFd = task[1];
    worker.answerFd = answer[0];
    return true;
}

bool WorkerPool::Idle(std::size_t index) const {
    const Worker& worker = workers_[index];
    return worker.taskFd >= 0 && !worker.busy;
}

bool WorkerPool::Give(std::size_t index, const std::string& task) {
    Worker& worker = workers_[index];
    if (!Idle(index) || !SendMessage(worker.taskFd, task)) return false;
    worker.busy = true;
    return true;
}

// The worker finishes its task, then finds the pipe ended; answerFd stays open for that last
// answer.
void WorkerPool::Retire(std::size_t index) { CloseIfOpen(workers_[index].taskFd); }

bool WorkerPool::Running() const {
    for (const Worker& worker : workers_)
        if (worker.pid > 0) return true;
    return false;
}

void WorkerPool::Ended(std::size_t index, const Lost& lost) {
    Worker& worker = workers_[index];
    int status = 0;
    waitpid(worker.pid, &status, 0);
    CloseIfOpen(worker.answerFd);
    // Has to be read before the next line, which leaves taskFd at -1 whether retired or not.
    bool retired = worker.taskFd < 0;
    CloseIfOpen(worker.taskFd);
    pid_t pid = worker.pid;
    worker.pid = -1;
    if (!worker.busy) return;
    worker.busy = false;
    lost(index, pid, HowEnded(status));
    // A replacement takes over the rest of the work.
    if (StopSignal() == 0 && !retired) StartWorker(worker);
}

void WorkerPool::Wait(int ms, const Answered& answered, const Lost& lost) {
    std::vector<pollfd> fds;
    // Slots without an answer pipe are skipped, so positions differ: with slots 0 and 2 open,
    // fds[1] belongs to slot 2.
    std::vector<std::size_t> owners;
    for (std::size_t i = 0; i < workers_.size(); ++i) {
        if (workers_[i].answerFd < 0) continue;
        fds.push_back({workers_[i].answerFd, POLLIN, 0});
        owners.push_back(i);
    }
    int ready = poll(fds.data(), fds.size(), ms);
    for (std::size_t k = 0; ready > 0 && k < fds.size(); ++k) {
        if (fds[k].revents == 0) continue;
        std::size_t index = owners[k];
        Worker& worker = workers_[index];
        char buffer[4096];
        ssize_t n = read(worker.answerFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Ended(index, lost);
            continue;
        }
        worker.arrived.Append(buffer, static_cast<std::size_t>(n));
        std::string answer;
        while (worker.arrived.Take(answer)) {
            // Cleared before the call, so that answered can Give this slot its next task.
            worker.busy = false;
            answered(index, answer);
        }
    }
}

void WorkerPool::Stop(const Lost& lost) {
    for (Worker& worker : workers_)
        if (worker.pid > 0) kill(worker.pid, SIGTERM);
    for (int waited = 0;; ++waited) {
        bool running = false;
        bool late = waited >= 80;  // 0.8 s of 10 ms waits
        for (std::size_t i = 0; i < workers_.size(); ++i) {
            Worker& worker = workers_[i];
            if (worker.pid <= 0) continue;
            if (late) kill(worker.pid, SIGKILL);
            int status = 0;
            // Once late, the wait blocks, since SIGKILL cannot be caught; that round ends the
            // loop.
            if (waitpid(worker.pid, &status, late ? 0 : WNOHANG) != worker.pid) {
                running = true;
                continue;
            }
            if (worker.busy) lost(i, worker.pid, HowEnded(status));
            worker.busy = false;
            worker.pid = -1;
            CloseIfOpen(worker.taskFd);
            CloseIfOpen(worker.answerFd);
        }
        if (!running) break;
        usleep(10000);
    }
}
