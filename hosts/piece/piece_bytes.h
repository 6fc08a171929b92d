// The bytes of a piece as the whole-piece picture hands them to the
// program: the file without its SAUCE trailer, each lone line feed made a
// CR LF (the program's line break), and cut into parts that its 65,534-byte
// buffer holds, each part started by the commands that carry on from where
// the part before it ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sauce.h"

// The file's bytes less the SAUCE record, its comments and the SUB before
// them (sauce read from the same bytes).
std::string PieceContent(const std::string& bytes, const SauceRecord& sauce);

// True when a line feed stands alone: not the second byte of a CR LF pair.
bool HasLoneLineFeeds(const std::string& bytes);
// The bytes with each lone line feed made CR LF.
std::string WithLineEnds(const std::string& bytes);

// The room a part's own bytes have: the buffer less the longest start
// (PartStart).
inline constexpr std::size_t PartStartRoom = 32;
inline constexpr std::size_t PartRoom = 65534 - PartStartRoom;

// The first part starts as the file does, so it has the whole buffer.
inline constexpr std::size_t FirstPartRoom = 65534;

// Where each part ends (one past its last byte), the last at bytes.size().
// A part ends after its last CR LF pair; a part without one ends at its
// room, moved back before an escape sequence that would be unfinished there.
std::vector<std::size_t> PartEnds(const std::string& bytes, std::size_t firstRoom = FirstPartRoom,
                                  std::size_t room = PartRoom);

// How the part before ended: the pen (text colour 0-15, background 0-7 and
// the blink that only the picture keeps) and the cursor's column.
struct PartEnd {
    std::uint8_t foreground = 7;
    std::uint8_t background = 0;
    bool blink = false;
    std::uint16_t column = 0;
};

// The commands that start the next part: a colour command that sets the
// pen (with 5 for the blink) and a cursor move to the column. At most
// PartStartRoom bytes.
std::string PartStart(const PartEnd& end);
