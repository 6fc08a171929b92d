#include "hosts/render/batch.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hosts/render/batch_plan.h"
#include "hosts/render/batch_worker.h"
#include "hosts/render/output_file.h"
#include "hosts/render/pack_tasks.h"
#include "hosts/render/progress_line.h"
#include "hosts/render/worker_pool.h"
#include "hosts/text/visible_name.h"

namespace {

// Prefers the affinity mask, so that a process confined to 2 of 16 cores counts 2. The online
// count is the fallback, and the result is at least 1 even when sysconf gives -1.
int CoreCount() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
}

// A line on standard error, its names shown as data.
void Say(const std::string& line) {
    std::fprintf(stderr, "tessarin-render: %s\n", VisibleName(line).c_str());
}

class Batch {
public:
    Batch(const BatchOptions& options, const BatchPlan& plan, int outDirFd, const PictureDone& onPicture,
          bool filesByKind)
        : options_(options),
          plan_(plan),
          outDirFd_(outDirFd),
          onPicture_(onPicture),
          worker_(options, plan, outDirFd, filesByKind),
          pool_([this](const std::string& task) { return worker_.Answer(task); }),
          packs_([this](const std::string& name, const std::string& problem, bool failure) {
              PackEnded(name, problem, failure);
          }) {}

    int Run();

private:
    // What a worker has in hand.
    struct InHand {
        std::string name;    // as a person is told of it
        std::string output;  // its picture below OUTDIR (a pack's folder)
        bool pack = false;   // a whole pack, walked by the worker
    };

    void ChooseWholePacks(std::size_t workers);
    bool NextTask(RenderTask& task, InHand& about);
    void Took(const RenderAnswer::Picture& picture, const std::string& detail = "");
    void TookPack(const InHand& about, const RenderAnswer& answer);
    void PackEnded(const std::string& name, const std::string& problem, bool failure);
    void HandOut();
    void Answered(std::size_t worker, const std::string& message);
    void Lost(std::size_t worker, pid_t pid, const std::string& how);
    void Fail(const std::string& name, const std::string& reason);
    void RemoveTemporary(pid_t pid, const std::string& output);
    Progress Counts() const;
    std::string SkippedCounts() const;

    const BatchOptions& options_;
    const BatchPlan& plan_;
    int outDirFd_;
    const PictureDone& onPicture_;
    // Declared before pool_, whose task function calls it: members are built in this order and
    // destroyed in reverse, so it exists for as long as the pool does.
    BatchWorker worker_;  // what each worker process runs
    WorkerPool pool_;
    ProgressLine progress_;
    // Indexed by worker number. An entry describes the task last given to that worker and is
    // overwritten by the next one.
    std::vector<InHand> inHand_;

    std::size_t nextJob_ = 0;
    // The pack being walked here: one pass, its entries handed out as they
    // come. A pack of walkedByWorker_ goes to one worker whole instead.
    PackTasks packs_;
    std::vector<bool> walkedByWorker_;
    std::size_t packsInHand_ = 0;
    // A task taken that no worker could take yet.
    bool havePending_ = false;
    RenderTask pending_;
    InHand pendingAbout_;

    std::size_t known_ = 0;  // files and entries known of so far
    std::size_t rendered_ = 0;
    std::size_t failed_ = 0;
    std::size_t passed_ = 0;  // files and entries skipped for their kind
    // Skipped by group: those passed_ and what the plan passed over.
    std::size_t skipped_[static_cast<int>(EntryGroup::Other) + 1] = {};
    bool stopping_ = false;  // no more work handed out
};

void Batch::Fail(const std::string& name, const std::string& reason) {
    ++failed_;
    progress_.Clear();
    Say(name + ": " + reason);
}

// Damage is one failure more; the walk's limit is said, and the entries
// before it stand.
void Batch::PackEnded(const std::string& name, const std::string& problem, bool failure) {
    if (failure) {
        ++known_;
        Fail(name, problem);
        return;
    }
    progress_.Clear();
    Say(name + ": " + problem);
}

// Packs are walked by the workers, one whole pack each, when there are
// packs enough to keep every worker busy: then their entries' decoding and
// rendering run side by side and nothing is handed over. A pack bigger than
// an even share of the packs' bytes is walked here and its entries spread
// over the workers, so that one big pack does not keep one worker busy
// while the others wait.
}  // namespace

std::size_t WorkersFor(int jobs) { return static_cast<std::size_t>(jobs > 0 ? jobs : CoreCount()); }

bool WalkedWhole(std::uint64_t packBytes, std::uint64_t allPackBytes, std::size_t packs,
                 std::size_t workers) {
    return workers >= 2 && packs >= workers && packBytes <= allPackBytes / workers;
}

namespace {

void Batch::ChooseWholePacks(std::size_t workers) {
    walkedByWorker_.assign(plan_.jobs.size(), false);
    std::vector<std::pair<std::size_t, std::uint64_t>> packs;
    std::uint64_t total = 0;
    for (std::size_t job = 0; job < plan_.jobs.size(); ++job) {
        struct stat info {};
        if (!plan_.jobs[job].pack || stat(plan_.jobs[job].source.c_str(), &info) != 0) continue;
        packs.push_back({job, static_cast<std::uint64_t>(info.st_size)});
        total += static_cast<std::uint64_t>(info.st_size);
    }
    for (const auto& [job, size] : packs)
        walkedByWorker_[job] = WalkedWhole(size, total, packs.size(), workers);
}

bool Batch::NextTask(RenderTask& task, InHand& about) {
    while (StopSignal() == 0) {
        if (packs_.Walking()) {
            if (!packs_.Next(task, about.name) || StopSignal() != 0) continue;
            ++known_;
            about.output = task.output;
            about.pack = false;
            if (task.kind == RenderTask::Kind::Unreadable)
                Fail(about.name, task.reason);
            else if (task.kind == RenderTask::Kind::Skipped)
                Took({RenderAnswer::Status::Skipped, about.name, about.output, "", task.what});
            else
                return true;
            continue;
        }
        if (nextJob_ >= plan_.jobs.size()) return false;
        std::uint32_t job = static_cast<std::uint32_t>(nextJob_++);
        if (plan_.jobs[job].pack && walkedByWorker_[job]) {
            task = RenderTask{};
            task.kind = RenderTask::Kind::Pack;
            task.job = job;
            about = {JobName(plan_.jobs[job]), plan_.jobs[job].output, true};
            return true;
        }
        if (plan_.jobs[job].pack) {
            if (!packs_.Start(plan_.jobs[job], job)) {
                ++known_;
                Fail(plan_.jobs[job].source, "cannot be read as a pack");
            }
            continue;
        }
        task = RenderTask{};
        task.job = job;
        about = {JobName(plan_.jobs[job]), plan_.jobs[job].output};
        return true;
    }
    return false;
}

void Batch::HandOut() {
    for (std::size_t i = 0; i < pool_.size(); ++i) {
        if (!pool_.Idle(i)) continue;
        if (!havePending_ && !stopping_) havePending_ = NextTask(pending_, pendingAbout_);
        if (!havePending_) {
            pool_.Retire(i);
            continue;
        }
        if (!pool_.Give(i, EncodeTask(pending_))) continue;
        inHand_[i] = pendingAbout_;
        if (pendingAbout_.pack) ++packsInHand_;
        havePending_ = false;
    }
}

// One picture's answer.
void Batch::Took(const RenderAnswer::Picture& picture, const std::string& detail) {
    bool rendered = picture.status == RenderAnswer::Status::Rendered;
    bool skipped = picture.status == RenderAnswer::Status::Skipped;
    if (rendered) {
        ++rendered_;
    } else if (skipped) {
        ++passed_;
        ++skipped_[static_cast<int>(EntryGroupOf(picture.kind))];
    } else {
        Fail(picture.name, picture.reason);
    }
    std::string reason = skipped ? EntryKindLabel(picture.kind) : picture.reason;
    if (onPicture_)
        onPicture_({picture.name, picture.output, rendered, reason, detail, skipped, picture.kind});
    if (picture.status == RenderAnswer::Status::FailedAndStop && !stopping_) {
        stopping_ = true;
        Say("the batch stops: nothing more can be written");
    }
}

// A whole pack's answer: what its walk told, then each of its pictures.
void Batch::TookPack(const InHand& about, const RenderAnswer& answer) {
    --packsInHand_;
    if (!answer.reason.empty()) {
        ++known_;
        Fail(about.name, answer.reason);
    }
    for (const RenderAnswer::Told& told : answer.told) PackEnded(told.pack, told.problem, told.failure);
    for (const RenderAnswer::Picture& picture : answer.pictures) {
        ++known_;
        Took(picture);
    }
}

void Batch::Answered(std::size_t worker, const std::string& message) {
    RenderAnswer answer;
    if (!DecodeAnswer(message, answer))
        answer = AnswerOf(RenderAnswer::Status::Failed, "the worker's answer is garbled");
    const InHand& about = inHand_[worker];
    if (about.pack)
        TookPack(about, answer);
    else
        Took({answer.status, about.name, about.output, answer.reason, answer.kind}, answer.detail);
    HandOut();
}

// Cleans up after a worker that can no longer do so. The temporary's name follows from the process
// id, and its folder from the picture's path: "a/b.png" gives "a", while "b.png" gives ".". A
// folder that cannot be opened is passed over.
void Batch::RemoveTemporary(pid_t pid, const std::string& output) {
    std::string::size_type slash = output.rfind('/');
    std::string folderPath = slash == std::string::npos ? "." : output.substr(0, slash);
    int folder = openat(outDirFd_, folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    unlinkat(folder, TemporaryName(pid).c_str(), 0);
    close(folder);
}

void Batch::Lost(std::size_t worker, pid_t pid, const std::string& how) {
    RemoveTemporary(pid, inHand_[worker].output);
    if (inHand_[worker].pack) {
        --packsInHand_;
        ++known_;
    }
    if (StopSignal() != 0) return;
    Fail(inHand_[worker].name, "the renderer stopped (" + how + ")");
    if (onPicture_)
        onPicture_({inHand_[worker].name, inHand_[worker].output, false, "the renderer stopped", ""});
}

Progress Batch::Counts() const {
    Progress progress;
    progress.done = rendered_ + failed_ + passed_;
    progress.total = known_;
    progress.failed = failed_;
    progress.totalKnown = !packs_.Walking() && packsInHand_ == 0 && !(havePending_ && pendingAbout_.pack);
    for (std::size_t job = nextJob_; job < plan_.jobs.size() && progress.totalKnown; ++job)
        progress.totalKnown = !plan_.jobs[job].pack;
    return progress;
}

// "skipped 0", or "skipped 215 images, 6 music, 4 other": the groups that
// have any, in their order.
std::string Batch::SkippedCounts() const {
    std::string counts;
    for (int group = 0; group <= static_cast<int>(EntryGroup::Other); ++group) {
        if (skipped_[group] == 0) continue;
        counts += (counts.empty() ? "skipped " : ", ") +
                  EntryGroupCount(static_cast<EntryGroup>(group), skipped_[group]);
    }
    return counts.empty() ? "skipped 0" : counts;
}

int Batch::Run() {
    double start = SecondsNow();
    for (const std::string& moved : plan_.movedPacks) Say(moved);
    bool anyPack = false;
    for (const BatchJob& job : plan_.jobs) {
        anyPack = anyPack || job.pack;
        if (!job.pack) ++known_;
    }
    for (const BatchProblem& problem : plan_.problems) {
        Say(problem.path + ": " + (problem.skipped ? problem.reason + ", skipped" : problem.reason));
        ++(problem.skipped ? skipped_[static_cast<int>(EntryGroup::Other)] : failed_);
        if (!problem.skipped) ++known_;
    }
    std::size_t wanted = WorkersFor(options_.jobs);
    if (!anyPack) wanted = std::min(wanted, plan_.jobs.size());
    if (pool_.Start(wanted) < wanted) Say(std::string("cannot start a worker: ") + std::strerror(errno));
    inHand_.resize(pool_.size());
    ChooseWholePacks(pool_.size());
    auto answered = [this](std::size_t worker, const std::string& answer) { Answered(worker, answer); };
    auto lost = [this](std::size_t worker, pid_t pid, const std::string& how) { Lost(worker, pid, how); };
    while (StopSignal() == 0) {
        HandOut();
        if (!pool_.Running()) break;
        progress_.Draw(Counts());
        pool_.Wait(100, answered, lost);
    }
    if (StopSignal() != 0) pool_.Stop(lost);
    progress_.Clear();
    double seconds = SecondsNow() - start;
    if (StopSignal() != 0) {
        std::printf("interrupted: rendered %zu of %zu, failed %zu, %s in %.2f s\n", rendered_, known_,
                    failed_, SkippedCounts().c_str(), seconds);
        std::fflush(stdout);
        return 128 + StopSignal();
    }
    if (options_.summary) {
        std::printf("rendered %zu, failed %zu, %s in %.2f s\n", rendered_, failed_, SkippedCounts().c_str(),
                    seconds);
        std::fflush(stdout);
    }
    bool complete = nextJob_ == plan_.jobs.size() && !packs_.Walking() && !havePending_ &&
                    rendered_ + failed_ + passed_ == known_;
    return failed_ == 0 && complete ? 0 : 1;
}

// The plan's jobs rendered into the output folder, made and checked first;
// with filesByKind each file is taken by its kind.
int RunJobs(const BatchOptions& options, const BatchPlan& plan, const PictureDone& onPicture,
            bool filesByKind) {
    CatchStopSignals();
    signal(SIGPIPE, SIG_IGN);
    int outDirFd = open(options.outDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (outDirFd < 0) {
        if (mkdir(options.outDir.c_str(), 0777) != 0 && errno != EEXIST) {
            Say("cannot make the output folder " + options.outDir + ": " + std::strerror(errno));
            return 1;
        }
        outDirFd = open(options.outDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (outDirFd < 0) {
            Say("cannot open the output folder " + options.outDir + ": " + std::strerror(errno));
            return 1;
        }
    }
    // A file without a name where the file system makes one, so that OUTDIR
    // shows nothing until the first picture.
    std::string probe = TemporaryName(getpid());
    int probeFd = openat(outDirFd, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600);
    bool named = probeFd < 0 && (errno == EOPNOTSUPP || errno == EISDIR);
    if (named)
        probeFd = openat(outDirFd, probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (probeFd < 0) {
        Say("cannot write in the output folder " + options.outDir + ": " + std::strerror(errno));
        close(outDirFd);
        return 1;
    }
    close(probeFd);
    if (named) unlinkat(outDirFd, probe.c_str(), 0);

    int code = Batch(options, plan, outDirFd, onPicture, filesByKind).Run();
    close(outDirFd);
    return code;
}

}  // namespace

int RunBatch(const BatchOptions& options, const PictureDone& onPicture) {
    // Caught from the start: a signal while OUTDIR is made and tried ends the
    // batch as one while it renders does.
    CatchStopSignals();
    signal(SIGPIPE, SIG_IGN);
    // The output folder: made when missing (its parent must exist), and
    // proved writable before any work starts.
    struct stat info {};
    if (stat(options.outDir.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
        Say("the output " + options.outDir + " is not a folder");
        return 1;
    }
    int outDirFd = open(options.outDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    BatchPlan plan = PlanBatch(options.inputs, options.outDir, outDirFd);
    if (!plan.conflicts.empty()) {
        for (const std::string& conflict : plan.conflicts) Say(conflict);
        Say("nothing rendered");
        if (outDirFd >= 0) close(outDirFd);
        return 2;
    }
    if (outDirFd >= 0) close(outDirFd);
    return RunJobs(options, plan, onPicture, true);
}

int RunPlannedBatch(const BatchOptions& options, const BatchPlan& plan, const PictureDone& onPicture) {
    return RunJobs(options, plan, onPicture, false);
}
