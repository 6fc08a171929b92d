// What the batch and its workers say to each other over their pipes. Each
// message is its length (4 bytes, the host's order) and then its bytes; a
// task goes to a worker, the worker's answer comes back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "hosts/kinds/entry_kind.h"
#include "platform/drive.h"

// The whole message, or false (the pipe's reader is gone).
bool SendMessage(int fd, const std::string& message);
// Blocks for one whole message; false at the end of the pipe or on an error.
bool ReceiveMessage(int fd, std::string& message);

// Messages as they arrive in pieces, on the batch's side.
class MessageBuffer {
public:
    void Append(const char* bytes, std::size_t count) { pending_.append(bytes, count); }
    // The next whole message, when one has arrived.
    bool Take(std::string& message);

private:
    std::string pending_;
};

// One picture to make.
struct RenderTask {
    enum class Kind : std::uint8_t {
        File,         // the plan's job: its file to its picture
        Entry,        // a pack entry as its reader got it (file) to output
        EntryInPack,  // the entry named entry, read by the program from the job's pack, to output
        Unreadable,   // an entry whose picture cannot be made (why: reason)
        Pack,         // the plan's pack job, walked by the worker, every entry to its picture
        Skipped,      // an entry of a kind that gets no picture (what)
    };
    Kind kind = Kind::File;
    std::uint32_t job = 0;  // the plan's job (for an entry: its pack's)
    std::string output;     // an entry's picture, below OUTDIR
    std::string entry;      // the entry's name in the pack
    // Entry: its first bytes (text art) or all of them (a text-mode
    // format), under a name the program is handed.
    HeldFile file;
    EntryKind what = EntryKind::Text;  // Entry and Skipped: the entry's kind
    std::string reason;                // Unreadable
};

std::string EncodeTask(const RenderTask& task);
bool DecodeTask(const std::string& message, RenderTask& task);

// A worker's answer to one task. Skipped: the file or entry is of a kind
// that gets no picture.
struct RenderAnswer {
    enum class Status : std::uint8_t { Rendered, Failed, FailedAndStop, Skipped };
    Status status = Status::Rendered;
    std::string reason;                // why it failed
    std::string detail;                // what a job its user makes tells that user (BatchOptions::makeJob)
    EntryKind kind = EntryKind::Text;  // what it is, once decided (text art before)
    // The answer to a whole pack: each entry's, with how a person is told of
    // it and its picture below OUTDIR, and each line its walk told (why a
    // pack stopped early), in walk order.
    struct Picture {
        Status status = Status::Rendered;
        std::string name;
        std::string output;
        std::string reason;
        EntryKind kind = EntryKind::Text;
    };
    struct Told {
        std::string pack;
        std::string problem;
        bool failure = false;
    };
    std::vector<Picture> pictures;
    std::vector<Told> told;
};

// The answer to one picture.
inline RenderAnswer AnswerOf(RenderAnswer::Status status, std::string reason) {
    RenderAnswer answer;
    answer.status = status;
    answer.reason = std::move(reason);
    return answer;
}
inline RenderAnswer SkippedAnswer(EntryKind kind) {
    RenderAnswer answer = AnswerOf(RenderAnswer::Status::Skipped, "");
    answer.kind = kind;
    return answer;
}

std::string EncodeAnswer(const RenderAnswer& answer);
bool DecodeAnswer(const std::string& message, RenderAnswer& answer);
