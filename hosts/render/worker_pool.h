// Worker processes for the batch: each runs one task after another, handed
// to it as a message, and answers each with a message (worker_messages.h).
// A worker that dies with a task in hand is reported and replaced. At a stop
// signal (stop_signals.h) a worker stops at its next task, and Stop ends
// every worker within a second.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "hosts/render/stop_signals.h"
#include "hosts/render/worker_messages.h"

class WorkerPool {
public:
    // Runs in a worker process: the answer to one task.
    using Work = std::function<std::string(const std::string& task)>;
    // When a worker ended with a task in hand (stopped by a signal to the
    // batch, too): its slot, process id and how ("signal 9", "exit code 3").
    using Lost = std::function<void(std::size_t worker, pid_t pid, const std::string& how)>;
    using Answered = std::function<void(std::size_t worker, const std::string& answer)>;

    explicit WorkerPool(Work work) : work_(std::move(work)) {}
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Starts up to count workers; how many started.
    std::size_t Start(std::size_t count);
    std::size_t size() const { return workers_.size(); }
    // Running and waiting for a task.
    bool Idle(std::size_t worker) const;
    // Hands the worker a task; false when it cannot take it.
    bool Give(std::size_t worker, const std::string& task);
    // No more tasks for this worker: it ends.
    void Retire(std::size_t worker);
    // Whether any worker still runs.
    bool Running() const;
    // Waits up to ms for answers and ends of workers, and reports them.
    void Wait(int ms, const Answered& answered, const Lost& lost);
    // Ends every worker within a second (asked first, then killed); lost is
    // told of each that had a task in hand.
    void Stop(const Lost& lost);

private:
    struct Worker {
        pid_t pid = -1;
        int taskFd = -1;    // tasks go here
        int answerFd = -1;  // answers come from here
        bool busy = false;
        MessageBuffer arrived;
    };

    bool StartWorker(Worker& worker);
    [[noreturn]] void WorkerMain(int taskFd, int answerFd);
    void Ended(std::size_t index, const Lost& lost);

    Work work_;
    std::vector<Worker> workers_;
};
