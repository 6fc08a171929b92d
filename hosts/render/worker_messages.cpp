/*
 * Turns tasks and answers into flat byte strings and back, and carries such strings over pipes
 * behind a length. Encoders append fields in a fixed order and decoders read them back in that
 * order through one Fields cursor, so a field added on one side must be added at the same place on
 * the other. The worker's side blocks for a message; MessageBuffer cuts messages out of bytes that
 * have already arrived.
 */
#include "hosts/render/worker_messages.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool WriteFully(int fd, const char* at, std::size_t count) {
    while (count > 0) {
        ssize_t n = write(fd, at, count);
        // An interrupted write goes on, so that a stop signal does not leave half a message in the
        // pipe, whose reader would still wait for the rest.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

// After false, bytes already read are gone from the pipe, so the next read would not start at a
// message: the caller has to give up the pipe.
bool ReadFully(int fd, char* at, std::size_t count) {
    while (count > 0) {
        ssize_t n = read(fd, at, count);
        if (n < 0 && errno == EINTR) return false;  // a stop signal: the worker looks at it
        if (n <= 0) return false;
        at += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

void PutNumber(std::string& out, std::uint32_t value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void PutText(std::string& out, const std::string& text) {
    PutNumber(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

// Reads the fields of a message in order; any field past its end fails.
class Fields {
public:
    explicit Fields(const std::string& message) : message_(message) {}
    bool Number(std::uint32_t& value) {
        // at_ stays within the message, so the subtraction cannot wrap below zero. With 3 bytes
        // left, 3 < 4 fails and at_ does not move.
        if (message_.size() - at_ < sizeof value) return false;
        std::memcpy(&value, message_.data() + at_, sizeof value);
        at_ += sizeof value;
        return true;
    }
    bool Byte(std::uint8_t& value) {
        if (at_ >= message_.size()) return false;
        value = static_cast<std::uint8_t>(message_[at_++]);
        return true;
    }
    bool Text(std::string& text) {
        std::uint32_t length = 0;
        // The length is checked first because substr would quietly return a shorter text: a length
        // of 5 with 3 bytes left fails here.
        if (!Number(length) || message_.size() - at_ < length) return false;
        text = message_.substr(at_, length);
        at_ += length;
        return true;
    }
    std::string Rest() { return message_.substr(at_); }

private:
    // Held by reference, so the message must outlive the reader.
    const std::string& message_;
    std::size_t at_ = 0;
};

bool DecodeKind(Fields& fields, EntryKind& kind) {
    std::uint8_t value = 0;
    // Unknown is the highest value let through; a kind numbered above it would be refused here.
    if (!fields.Byte(value) || value > static_cast<std::uint8_t>(EntryKind::Unknown)) return false;
    kind = static_cast<EntryKind>(value);
    return true;
}

}  // namespace

bool SendMessage(int fd, const std::string& message) {
    std::string framed;
    PutText(framed, message);
    return WriteFully(fd, framed.data(), framed.size());
}

bool ReceiveMessage(int fd, std::string& message) {
    std::uint32_t length = 0;
    if (!ReadFully(fd, reinterpret_cast<char*>(&length), sizeof length)) return false;
    message.resize(length);
    // A length of 0 is a valid empty message: ReadFully returns true without a read.
    return ReadFully(fd, message.data(), length);
}

bool MessageBuffer::Take(std::string& message) {
    std::uint32_t length = 0;
    if (pending_.size() < sizeof length) return false;
    std::memcpy(&length, pending_.data(), sizeof length);
    // Nothing leaves pending_ until the message is whole: 13 bytes with a length of 10 give 13 - 4
    // = 9 < 10, so the call fails and the next Append adds to them.
    if (pending_.size() - sizeof length < length) return false;
    message = pending_.substr(sizeof length, length);
    pending_.erase(0, sizeof length + length);
    return true;
}

std::string EncodeTask(const RenderTask& task) {
    std::string out(1, static_cast<char>(task.kind));
    PutNumber(out, task.job);
    PutText(out, task.output);
    PutText(out, task.entry);
    PutText(out, task.file.name);
    PutText(out, task.file.tail);
    PutText(out, task.reason);
    out.push_back(task.file.faultAfter ? 1 : 0);
    out.push_back(static_cast<char>(task.what));
    // The file's bytes go last with no length of their own, as they run to the message's end; a
    // new field has to go before them.
    return out + task.file.bytes;
}

bool DecodeTask(const std::string& message, RenderTask& task) {
    Fields fields(message);
    std::uint8_t kind = 0;
    if (!fields.Byte(kind) || kind > static_cast<std::uint8_t>(RenderTask::Kind::Skipped)) return false;
    task.kind = static_cast<RenderTask::Kind>(kind);
    std::uint8_t fault = 0;
    if (!fields.Number(task.job) || !fields.Text(task.output) || !fields.Text(task.entry) ||
        !fields.Text(task.file.name) || !fields.Text(task.file.tail) || !fields.Text(task.reason) ||
        !fields.Byte(fault) || !DecodeKind(fields, task.what))
        return false;
    task.file.faultAfter = fault != 0;
    task.file.bytes = fields.Rest();
    return true;
}

std::string EncodeAnswer(const RenderAnswer& answer) {
    std::string out(1, static_cast<char>(answer.status));
    PutText(out, answer.reason);
    PutText(out, answer.detail);
    out.push_back(static_cast<char>(answer.kind));
    PutNumber(out, static_cast<std::uint32_t>(answer.pictures.size()));
    for (const RenderAnswer::Picture& picture : answer.pictures) {
        out.push_back(static_cast<char>(picture.status));
        PutText(out, picture.name);
        PutText(out, picture.output);
        PutText(out, picture.reason);
        out.push_back(static_cast<char>(picture.kind));
    }
    PutNumber(out, static_cast<std::uint32_t>(answer.told.size()));
    for (const RenderAnswer::Told& told : answer.told) {
        PutText(out, told.pack);
        PutText(out, told.problem);
        out.push_back(told.failure ? 1 : 0);
    }
    return out;
}

namespace {

bool DecodeStatus(Fields& fields, RenderAnswer::Status& status) {
    std::uint8_t value = 0;
    if (!fields.Byte(value) || value > static_cast<std::uint8_t>(RenderAnswer::Status::Skipped)) return false;
    status = static_cast<RenderAnswer::Status>(value);
    return true;
}

}  // namespace

bool DecodeAnswer(const std::string& message, RenderAnswer& answer) {
    Fields fields(message);
    std::uint32_t count = 0;
    if (!DecodeStatus(fields, answer.status) || !fields.Text(answer.reason) || !fields.Text(answer.detail) ||
        !DecodeKind(fields, answer.kind) || !fields.Number(count))
        return false;
    answer.pictures.clear();
    // Nothing is reserved from count, so a count larger than the message can hold fails at the
    // first missing field.
    for (std::uint32_t i = 0; i < count; ++i) {
        RenderAnswer::Picture picture;
        if (!DecodeStatus(fields, picture.status) || !fields.Text(picture.name) ||
            !fields.Text(picture.output) || !fields.Text(picture.reason) || !DecodeKind(fields, picture.kind))
            return false;
        answer.pictures.push_back(std::move(picture));
    }
    answer.told.clear();
    if (!fields.Number(count)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        RenderAnswer::Told told;
        std::uint8_t failure = 0;
        if (!fields.Text(told.pack) || !fields.Text(told.problem) || !fields.Byte(failure)) return false;
        told.failure = failure != 0;
        answer.told.push_back(std::move(told));
    }
    // An answer must be used up exactly; one byte left over makes it fail.
    return fields.Rest().empty();
}
