#include "hosts/render/batch.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hosts/render/batch_plan.h"
#include "hosts/render/output_file.h"
#include "platform/cp437.h"

namespace {

volatile sig_atomic_t stopSignal = 0;

void OnStopSignal(int signal) { stopSignal = signal; }

// Without SA_RESTART, so that a wait in read or poll ends at the signal.
void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

double SecondsNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

int CoreCount() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
}

// ---- messages between the workers and the batch --------------------------------

enum class Status : std::uint8_t { Rendered, Failed, FailedAndStop };

// A worker's answer for one job: the job's index, its status and the
// reason of a failure, written in one piece (shorter than PIPE_BUF).
struct ResultHeader {
    std::uint32_t job;
    Status status;
    std::uint16_t reasonLength;
};
constexpr std::size_t MaxReason = 1024;

bool WriteFully(int fd, const void* bytes, std::size_t count) {
    const char* at = static_cast<const char*>(bytes);
    while (count > 0) {
        ssize_t n = write(fd, at, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

void SendResult(int fd, std::uint32_t job, Status status, std::string reason) {
    if (reason.size() > MaxReason) reason.resize(MaxReason);
    std::string record(sizeof(ResultHeader), '\0');
    ResultHeader header{job, status, static_cast<std::uint16_t>(reason.size())};
    std::memcpy(record.data(), &header, sizeof header);
    record += reason;
    WriteFully(fd, record.data(), record.size());
}

// ---- one job, in a worker ------------------------------------------------------

// The program's last line on its console, as UTF-8 (a run-time error report).
std::string LastConsoleLine(const std::string& console) {
    std::string line;
    for (unsigned char c : console) {
        if (c == '\r' || c == '\n') {
            if (!line.empty()) line.push_back('\n');
            continue;
        }
        if (!line.empty() && line.back() == '\n') line.clear();
        char utf8[4];
        line.append(utf8, static_cast<std::size_t>(EncodeUtf8(Cp437ToUnicode[c], utf8)));
    }
    while (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

// The folder that will hold output (below OUTDIR), made where missing; -1
// with a reason when it cannot be, or when a part of it is a symbolic link
// or not a folder (nothing is written outside OUTDIR).
int OpenOutputFolder(int outDirFd, const std::string& output, std::string& name, std::string& reason) {
    int folder = dup(outDirFd);
    std::string::size_type start = 0;
    std::string::size_type slash;
    while (folder >= 0 && (slash = output.find('/', start)) != std::string::npos) {
        std::string part = output.substr(start, slash - start);
        start = slash + 1;
        if (mkdirat(folder, part.c_str(), 0777) != 0 && errno != EEXIST) {
            reason = "cannot make the folder " + output.substr(0, slash) + ": " + std::strerror(errno);
        } else {
            int next = openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0)
                reason = output.substr(0, slash) + " in the output folder is a symbolic link or not a folder";
            close(folder);
            folder = next;
            continue;
        }
        close(folder);
        folder = -1;
    }
    name = output.substr(start);
    return folder;
}

struct Worker {
    pid_t pid = -1;
    int taskFd = -1;    // the batch writes job numbers here
    int resultFd = -1;  // and reads answers here
    long job = -1;      // the job in hand, -1 when idle
    std::string pending;
};

class Batch {
public:
    Batch(const BatchOptions& options, BatchPlan& plan, int outDirFd)
        : options_(options), plan_(plan), outDirFd_(outDirFd) {}

    int Run();

private:
    // Worker side.
    [[noreturn]] void WorkerMain(int taskFd, int resultFd);
    void RenderJob(PictureRenderer& renderer, std::uint32_t index, int resultFd);

    // Batch side.
    bool StartWorker(Worker& worker);
    void GiveWork(Worker& worker);
    void ReadResults(Worker& worker);
    void WorkerEnded(Worker& worker);
    void Report(const std::string& path, const std::string& reason);
    void DrawProgress(bool force);
    void ClearProgress();
    void StopWorkers();
    void RemoveTemporary(const Worker& worker);

    const BatchOptions& options_;
    BatchPlan& plan_;
    int outDirFd_;
    std::vector<Worker> workers_;
    std::size_t nextJob_ = 0;
    std::size_t rendered_ = 0;
    std::size_t failed_ = 0;
    std::size_t skipped_ = 0;
    bool stopping_ = false;  // no more work handed out
    bool terminal_ = false;
    bool progressShown_ = false;
    double start_ = 0;
    double lastDraw_ = 0;
};

void Batch::WorkerMain(int taskFd, int resultFd) {
    PictureRenderer renderer;
    for (;;) {
        if (stopSignal != 0) _exit(0);
        std::uint32_t index = 0;
        ssize_t n = read(taskFd, &index, sizeof index);
        if (n < 0 && errno == EINTR) continue;
        if (n != static_cast<ssize_t>(sizeof index) || index >= plan_.jobs.size()) _exit(0);
        RenderJob(renderer, index, resultFd);
    }
}

void Batch::RenderJob(PictureRenderer& renderer, std::uint32_t index, int resultFd) {
    const BatchJob& job = plan_.jobs[index];
    auto fail = [&](const std::string& reason) { SendResult(resultFd, index, Status::Failed, reason); };
    int input = open(job.source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (input < 0) return fail(std::strerror(errno));
    struct stat source {};
    if (fstat(input, &source) != 0 || !S_ISREG(source.st_mode)) {
        close(input);
        return fail("not a regular file");
    }
    std::string name;
    std::string reason;
    int folder = OpenOutputFolder(outDirFd_, job.output, name, reason);
    if (folder < 0) {
        close(input);
        return fail(reason);
    }
    reason = RefusalToReplace(folder, name, &source);
    if (!reason.empty()) {
        close(input);
        close(folder);
        return fail("will not replace " + options_.outDir + "/" + job.output + ": " + reason);
    }
    // An entry's name reaches the program on its command line, which splits
    // at blanks and control bytes.
    for (unsigned char c : job.entry) {
        if (c > 32) continue;
        close(input);
        close(folder);
        return fail("a name with blanks or control characters cannot be handed to the program");
    }
    // The program reads the file this descriptor holds, whatever its name.
    std::string programName = "/proc/self/fd/" + std::to_string(input);
    if (access(programName.c_str(), F_OK) != 0) programName = job.source;
    const RenderedFile& picture =
        renderer.Render(programName, job.picture != nullptr ? *job.picture : options_.picture, job.entry);
    close(input);
    if (picture.exitCode == 1)
        reason = "cannot be opened";
    else if (picture.exitCode == 124)
        reason = "the view did not end within the time limit";
    else if (picture.exitCode != 0)
        reason = LastConsoleLine(renderer.console());
    else if (!picture.shown)
        reason = "the view ended before its picture was shown";
    else if (picture.png.empty())
        reason = "the picture could not be encoded";
    if (!reason.empty()) {
        close(folder);
        return fail(reason);
    }
    if (stopSignal != 0) _exit(0);
    int error = WriteWholeFile(folder, name, picture.png);
    close(folder);
    if (error == 0) return SendResult(resultFd, index, Status::Rendered, "");
    bool fatal = error == ENOSPC || error == EDQUOT || error == EROFS;
    SendResult(resultFd, index, fatal ? Status::FailedAndStop : Status::Failed,
               "cannot write " + options_.outDir + "/" + job.output + ": " + std::strerror(error));
}

bool Batch::StartWorker(Worker& worker) {
    int task[2];
    int result[2];
    if (pipe2(task, O_CLOEXEC) != 0) return false;
    if (pipe2(result, O_CLOEXEC) != 0) {
        close(task[0]);
        close(task[1]);
        return false;
    }
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {task[0], task[1], result[0], result[1]}) close(fd);
        return false;
    }
    if (pid == 0) {
        // Only this worker's own ends stay open.
        for (const Worker& other : workers_) {
            if (other.taskFd >= 0) close(other.taskFd);
            if (other.resultFd >= 0) close(other.resultFd);
        }
        close(task[1]);
        close(result[0]);
        WorkerMain(task[0], result[1]);
    }
    close(task[0]);
    close(result[1]);
    worker.pid = pid;
    worker.taskFd = task[1];
    worker.resultFd = result[0];
    worker.job = -1;
    worker.pending.clear();
    return true;
}

void Batch::GiveWork(Worker& worker) {
    if (worker.job >= 0 || worker.taskFd < 0) return;
    if (stopping_ || nextJob_ >= plan_.jobs.size()) {
        // No more work: the worker ends when it reads the end of its pipe.
        close(worker.taskFd);
        worker.taskFd = -1;
        return;
    }
    std::uint32_t index = static_cast<std::uint32_t>(nextJob_);
    if (!WriteFully(worker.taskFd, &index, sizeof index)) return;
    worker.job = static_cast<long>(nextJob_++);
}

void Batch::Report(const std::string& path, const std::string& reason) {
    ClearProgress();
    std::fprintf(stderr, "tessarin-render: %s: %s\n", path.c_str(), reason.c_str());
}

void Batch::ReadResults(Worker& worker) {
    char buffer[4096];
    ssize_t n = read(worker.resultFd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) return;
    if (n <= 0) {
        WorkerEnded(worker);
        return;
    }
    worker.pending.append(buffer, static_cast<std::size_t>(n));
    while (worker.pending.size() >= sizeof(ResultHeader)) {
        ResultHeader header;
        std::memcpy(&header, worker.pending.data(), sizeof header);
        std::size_t length = sizeof header + header.reasonLength;
        if (worker.pending.size() < length) break;
        std::string reason = worker.pending.substr(sizeof header, header.reasonLength);
        worker.pending.erase(0, length);
        if (header.status == Status::Rendered) {
            ++rendered_;
        } else {
            ++failed_;
            Report(JobName(plan_.jobs[header.job]), reason);
            if (header.status == Status::FailedAndStop && !stopping_) {
                stopping_ = true;
                ClearProgress();
                std::fprintf(stderr, "tessarin-render: the batch stops: nothing more can be written\n");
            }
        }
        worker.job = -1;
        GiveWork(worker);
    }
}

void Batch::RemoveTemporary(const Worker& worker) {
    if (worker.job < 0) return;
    const std::string& output = plan_.jobs[static_cast<std::size_t>(worker.job)].output;
    std::string::size_type slash = output.rfind('/');
    std::string folderPath = slash == std::string::npos ? "." : output.substr(0, slash);
    int folder = openat(outDirFd_, folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    unlinkat(folder, TemporaryName(worker.pid).c_str(), 0);
    close(folder);
}

void Batch::WorkerEnded(Worker& worker) {
    int status = 0;
    waitpid(worker.pid, &status, 0);
    close(worker.resultFd);
    worker.resultFd = -1;
    if (worker.taskFd >= 0) close(worker.taskFd);
    worker.taskFd = -1;
    if (worker.job >= 0) {
        RemoveTemporary(worker);
        if (stopSignal == 0) {
            ++failed_;
            std::string how = WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                                  : "exit code " + std::to_string(WEXITSTATUS(status));
            Report(JobName(plan_.jobs[static_cast<std::size_t>(worker.job)]),
                   "the renderer stopped (" + how + ")");
        }
        worker.job = -1;
    }
    worker.pid = -1;
    // A replacement takes over the rest of the work.
    if (stopSignal == 0 && !stopping_ && nextJob_ < plan_.jobs.size() && StartWorker(worker))
        GiveWork(worker);
}

void Batch::DrawProgress(bool force) {
    if (!terminal_) return;
    double now = SecondsNow();
    if (!force && now - lastDraw_ < 0.1) return;
    lastDraw_ = now;
    std::size_t done = rendered_ + failed_;
    double elapsed = std::max(now - start_, 1e-3);
    double rate = static_cast<double>(done) / elapsed;
    std::size_t total = plan_.jobs.size() + plan_.problems.size() - skipped_;
    std::string left =
        rate > 0 ? std::to_string(static_cast<long>((total - done) / rate + 0.5)) + " s left" : "";
    char line[200];
    std::snprintf(line, sizeof line, "\r%zu/%zu files  %.0f/s  %s  %zu failed\x1b[K", done, total, rate,
                  left.c_str(), failed_);
    WriteFully(STDERR_FILENO, line, std::strlen(line));
    progressShown_ = true;
}

void Batch::ClearProgress() {
    if (!progressShown_) return;
    WriteFully(STDERR_FILENO, "\r\x1b[K", 4);
    progressShown_ = false;
}

// Within a second: every worker is asked to stop, and one that does not is
// ended; the temporaries of the jobs in hand go.
void Batch::StopWorkers() {
    for (Worker& worker : workers_)
        if (worker.pid > 0) kill(worker.pid, SIGTERM);
    double deadline = SecondsNow() + 0.8;
    for (;;) {
        bool running = false;
        for (Worker& worker : workers_) {
            if (worker.pid <= 0) continue;
            int status = 0;
            if (waitpid(worker.pid, &status, WNOHANG) == worker.pid) {
                RemoveTemporary(worker);
                worker.pid = -1;
            } else {
                running = true;
            }
        }
        if (!running) break;
        if (SecondsNow() > deadline) {
            for (Worker& worker : workers_) {
                if (worker.pid <= 0) continue;
                kill(worker.pid, SIGKILL);
                waitpid(worker.pid, nullptr, 0);
                RemoveTemporary(worker);
                worker.pid = -1;
            }
            break;
        }
        usleep(10000);
    }
}

int Batch::Run() {
    start_ = SecondsNow();
    terminal_ = isatty(STDERR_FILENO) != 0;
    for (const BatchProblem& problem : plan_.problems) {
        Report(problem.path, problem.skipped ? problem.reason + ", skipped" : problem.reason);
        ++(problem.skipped ? skipped_ : failed_);
    }
    std::size_t count =
        std::min<std::size_t>(options_.jobs > 0 ? options_.jobs : CoreCount(), plan_.jobs.size());
    workers_.resize(count);
    for (Worker& worker : workers_) {
        if (!StartWorker(worker)) {
            std::fprintf(stderr, "tessarin-render: cannot start a worker: %s\n", std::strerror(errno));
            break;
        }
        GiveWork(worker);
    }
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<Worker*> owners;
        for (Worker& worker : workers_) {
            if (worker.resultFd < 0) continue;
            fds.push_back({worker.resultFd, POLLIN, 0});
            owners.push_back(&worker);
        }
        if (fds.empty() || stopSignal != 0) break;
        DrawProgress(false);
        int ready = poll(fds.data(), fds.size(), 100);
        if (ready < 0 && errno != EINTR) break;
        for (std::size_t i = 0; ready > 0 && i < fds.size(); ++i)
            if (fds[i].revents != 0) ReadResults(*owners[i]);
    }
    if (stopSignal != 0) StopWorkers();
    ClearProgress();
    double seconds = SecondsNow() - start_;
    if (stopSignal != 0) {
        std::printf("interrupted: rendered %zu of %zu, failed %zu, skipped %zu in %.2f s\n", rendered_,
                    plan_.jobs.size(), failed_, skipped_, seconds);
        std::fflush(stdout);
        return 128 + stopSignal;
    }
    std::printf("rendered %zu, failed %zu, skipped %zu in %.2f s\n", rendered_, failed_, skipped_, seconds);
    std::fflush(stdout);
    bool complete = rendered_ == plan_.jobs.size();
    return failed_ == 0 && complete ? 0 : 1;
}

}  // namespace

int RunBatch(const BatchOptions& options) {
    // The output folder: made when missing (its parent must exist), and
    // proved writable before any work starts.
    struct stat info {};
    if (stat(options.outDir.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "tessarin-render: the output %s is not a folder\n", options.outDir.c_str());
        return 1;
    }
    int outDirFd = open(options.outDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    BatchPlan plan = PlanBatch(options.inputs, options.outDir, outDirFd);
    if (!plan.conflicts.empty()) {
        for (const std::string& conflict : plan.conflicts)
            std::fprintf(stderr, "tessarin-render: %s\n", conflict.c_str());
        std::fprintf(stderr, "tessarin-render: nothing rendered\n");
        if (outDirFd >= 0) close(outDirFd);
        return 2;
    }
    if (outDirFd >= 0) close(outDirFd);
    return RunPlannedBatch(options, plan);
}

int RunPlannedBatch(const BatchOptions& options, BatchPlan& plan) {
    int outDirFd = open(options.outDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (outDirFd < 0) {
        if (mkdir(options.outDir.c_str(), 0777) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "tessarin-render: cannot make the output folder %s: %s\n",
                         options.outDir.c_str(), std::strerror(errno));
            return 1;
        }
        outDirFd = open(options.outDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (outDirFd < 0) {
            std::fprintf(stderr, "tessarin-render: cannot open the output folder %s: %s\n",
                         options.outDir.c_str(), std::strerror(errno));
            return 1;
        }
    }
    std::string probe = TemporaryName(getpid());
    int probeFd = openat(outDirFd, probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (probeFd < 0) {
        std::fprintf(stderr, "tessarin-render: cannot write in the output folder %s: %s\n",
                     options.outDir.c_str(), std::strerror(errno));
        close(outDirFd);
        return 1;
    }
    close(probeFd);
    unlinkat(outDirFd, probe.c_str(), 0);

    CatchStopSignals();
    signal(SIGPIPE, SIG_IGN);
    Batch batch(options, plan, outDirFd);
    int code = batch.Run();
    close(outDirFd);
    return code;
}
