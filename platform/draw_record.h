// The record of what the viewer draws, as the program tells the PC (the
// drawing hooks of pc.h): a stream of events in a buffer that a host
// provides, written by the model and read back by the host with
// DrawRecordReader. An event is kept whole or not at all: once one does not
// fit, it and every later one are only counted.
//
// Events, each a kind byte and its fields (little-endian words):
//   cell          offset (word), row (word), column, code, colours
//                 (text colour | background << 4)
//   page turned   the new draw page (1-4)
//   colour command  the parameter count, then each parameter as its length
//                 and its bytes
#pragma once

#include <cstddef>
#include <cstdint>

enum class DrawEventKind : std::uint8_t { Cell = 1, PageTurned = 2, ColorCommand = 3 };

inline constexpr std::size_t DrawCellEventSize = 8;

struct DrawRecord {
    std::uint8_t* bytes;
    std::size_t capacity;
    std::size_t size;     // bytes of the events kept
    std::size_t dropped;  // bytes of the events that did not fit
};

// The buffer that one walk's events always fit: a walk reads at most 65,534
// bytes; each byte gives at most one cell and one page turn, and a colour
// command's event is no longer than its sequence in the file.
inline constexpr std::size_t DrawRecordRoom = 65536 * (DrawCellEventSize + 2);

struct DrawnCell {
    std::uint16_t offset;  // the buffer offset of the byte drawn (1-65,534)
    std::uint16_t row;     // within the draw page
    std::uint8_t column;   // 0-79
    std::uint8_t code;
    std::uint8_t foreground;  // 0-15
    std::uint8_t background;  // 0-7
};

// One parameter of a colour command, as the walk split it.
struct DrawnParameter {
    const std::uint8_t* chars;
    std::uint8_t length;
};

// Reads the kept events in order: Next gives the kind of the next event (and
// false at the end, or at a damaged event); the event's fields are then in
// cell, page, or parameterCount and Parameter(i).
class DrawRecordReader {
public:
    explicit DrawRecordReader(const DrawRecord& record)
        : at_(record.bytes), end_(record.bytes + record.size) {}

    bool Next(DrawEventKind& kind);
    DrawnCell cell{};
    std::uint8_t page = 0;
    std::uint8_t parameterCount = 0;
    // Parameter i (0 to parameterCount - 1) of the last colour command.
    DrawnParameter Parameter(std::uint8_t i) const;

private:
    const std::uint8_t* at_;
    const std::uint8_t* end_;
    const std::uint8_t* parameters_ = nullptr;
};
