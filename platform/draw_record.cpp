// The record of what the viewer draws: the drawing hooks of pc.h keep their
// events in the buffer a host set (Machine::drawRecord), and the host reads
// them back with DrawRecordReader. Without a buffer a hook only returns.
#include "platform/draw_record.h"

#include "platform/machine.h"
#include "platform/pc.h"

namespace {

// Room for an event of size bytes; null (and the event counted as dropped)
// when it does not fit or an earlier one did not.
std::uint8_t* Reserve(DrawRecord& record, std::size_t size) {
    // The first test holds back a small event that would still fit after a larger one was dropped,
    // so the kept bytes have no gap in the sequence. Comparing the room left, rather than size
    // plus the request, cannot wrap while size stays within capacity.
    if (record.dropped > 0 || record.capacity - record.size < size) {
        record.dropped += size;
        return nullptr;
    }
    std::uint8_t* at = record.bytes + record.size;
    record.size += size;
    return at;
}

// Stored byte by byte because the words of a cell event start at odd offsets (1 and 3) and their
// order must not depend on the host: 0x1234 becomes 34h, 12h.
void PutWord(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t Word(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }

}  // namespace

void CellDrawn(std::uint16_t offset, std::uint16_t row, std::uint8_t column, std::uint8_t code,
               std::uint8_t foreground, std::uint8_t background) {
    DrawRecord* record = CurrentMachine().drawRecord;
    if (record == nullptr) return;
    std::uint8_t* at = Reserve(*record, DrawCellEventSize);
    if (at == nullptr) return;
    at[0] = static_cast<std::uint8_t>(DrawEventKind::Cell);
    PutWord(at + 1, offset);
    PutWord(at + 3, row);
    at[5] = column;
    at[6] = code;
    // Text colour 14 on background 1 gives 1Eh. The masks keep bit 7 clear, so the reader's plain
    // shift by 4 yields 0-7.
    at[7] = static_cast<std::uint8_t>((foreground & 0x0F) | (background & 0x07) << 4);
}

void DrawPageTurned(std::uint8_t page) {
    DrawRecord* record = CurrentMachine().drawRecord;
    if (record == nullptr) return;
    std::uint8_t* at = Reserve(*record, 2);
    if (at == nullptr) return;
    at[0] = static_cast<std::uint8_t>(DrawEventKind::PageTurned);
    at[1] = page;
}

void ColorCommandRun(const Text* parameters, std::uint16_t count) {
    DrawRecord* record = CurrentMachine().drawRecord;
    if (record == nullptr) return;
    // The count has one byte in the event, so parameters past the 255th are left out; the
    // byte-sized loop counters also still reach their end.
    std::uint8_t kept = count > 255 ? 255 : static_cast<std::uint8_t>(count);
    std::size_t size = 2;
    // The whole size is needed before anything is written: parameters of 2 and 0 characters take 2
    // + 3 + 1 = 6 bytes.
    for (std::uint8_t i = 0; i < kept; ++i) size += 1 + parameters[i].length;
    std::uint8_t* at = Reserve(*record, size);
    if (at == nullptr) return;
    *at++ = static_cast<std::uint8_t>(DrawEventKind::ColorCommand);
    *at++ = kept;
    for (std::uint8_t i = 0; i < kept; ++i) {
        *at++ = parameters[i].length;
        for (int c = 0; c < parameters[i].length; ++c)
            *at++ = static_cast<std::uint8_t>(parameters[i].chars[c]);
    }
}

// The position moves only when an event is complete, so after a false every later call gives false
// too. The fields are meaningful only after a true.
bool DrawRecordReader::Next(DrawEventKind& kind) {
    if (at_ >= end_) return false;
    std::size_t left = static_cast<std::size_t>(end_ - at_);
    kind = static_cast<DrawEventKind>(at_[0]);
    switch (kind) {
        case DrawEventKind::Cell:
            if (left < DrawCellEventSize) return false;
            cell = {Word(at_ + 1),
                    Word(at_ + 3),
                    at_[5],
                    at_[6],
                    static_cast<std::uint8_t>(at_[7] & 0x0F),
                    static_cast<std::uint8_t>(at_[7] >> 4)};
            at_ += DrawCellEventSize;
            return true;
        case DrawEventKind::PageTurned:
            if (left < 2) return false;
            page = at_[1];
            at_ += 2;
            return true;
        case DrawEventKind::ColorCommand: {
            if (left < 2) return false;
            parameterCount = at_[1];
            const std::uint8_t* p = at_ + 2;
            for (std::uint8_t i = 0; i < parameterCount; ++i) {
                // The end test must come first, since *p is itself a byte of the record; the 1
                // counts that length byte.
                if (p >= end_ || static_cast<std::size_t>(end_ - p) < 1u + *p) return false;
                p += 1 + *p;
            }
            // Set only once every length has been checked against the end, because Parameter walks
            // the same bytes without a bound.
            parameters_ = at_ + 2;
            at_ = p;
            return true;
        }
    }
    return false;
}

// Lengths vary, so each call hops from the first parameter over i of them. The characters returned
// lie in the record's own buffer and last only as long as it does.
DrawnParameter DrawRecordReader::Parameter(std::uint8_t i) const {
    const std::uint8_t* p = parameters_;
    for (std::uint8_t k = 0; k < i; ++k) p += 1 + *p;
    return {p + 1, *p};
}
