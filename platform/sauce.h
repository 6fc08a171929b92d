// The SAUCE record that art files carry at their end: the last 128 bytes,
// starting "SAUCE00", and before them, when the record counts comment lines,
// a block of "COMNT" and 64 bytes a line; an end-of-file character (SUB, 1Ah)
// usually comes first. Text fields are code page 437 padded with spaces or
// NULs; numbers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::size_t SauceRecordSize = 128;
inline constexpr std::size_t SauceCommentSize = 64;
// The most bytes at a file's end that the record, its comments and the SUB
// before them take: what a reader of the tail reads (or the whole file when
// it is shorter).
inline constexpr std::size_t SauceTailRoom = 1 + 5 + 255 * SauceCommentSize + SauceRecordSize;

// The record's data types that the art of this field uses.
enum SauceDataType : std::uint8_t {
    SauceNone = 0,
    SauceCharacter = 1,  // file types: 0 ASCII, 1 ANSi, 2 ANSiMation, 3 RIP, 4 PCBoard, 5 Avatar, 6 HTML, 7
                         // source, 8 TundraDraw
    SauceBitmap = 2,     // 0 GIF, 1 PCX, 2 LBM/IFF, 3 TGA, 4 FLI, 5 FLC, 6 BMP, 7 GL, 8 DL, 9 WPG, 10 PNG, 11
                         // JPEG, 12 MPG, 13 AVI
    SauceVector = 3,
    SauceAudio = 4,
    SauceBinaryText = 5,  // the file type is half the width in columns
    SauceXBin = 6,
    SauceArchive = 7,
    SauceExecutable = 8,
};

struct SauceRecord {
    bool present = false;
    // Code page 437 bytes with the padding (trailing spaces and NULs)
    // dropped; a NUL inside a field is a space.
    std::string title;
    std::string author;
    std::string group;
    std::string date;            // CCYYMMDD as written
    std::uint32_t fileSize = 0;  // the size its writer gave the file without the record
    std::uint8_t dataType = 0;
    std::uint8_t fileType = 0;
    std::uint16_t info[4] = {};  // TInfo1-4: for character art its width and height in cells
    std::uint8_t flags = 0;      // TFlags: bit 0 iCE colours, bits 1-2 letter spacing, bits 3-4 aspect
    std::string fontName;        // TInfoS, such as "IBM VGA"
    std::vector<std::string> comments;
    // The bytes at the file's end that are not its content: the record, the
    // comment block and a SUB right before them (0 without a record).
    std::size_t trailerSize = 0;
};

// The record at the end of bytes (a file's last bytes, at most SauceTailRoom
// of them, or all of it); not present unless the last 128 start "SAUCE00".
// The comment lines are read when the bytes reach back to their block and it
// starts "COMNT"; otherwise the record stands without them.
SauceRecord ReadSauceTail(const std::uint8_t* bytes, std::size_t count);
inline SauceRecord ReadSauceTail(const std::string& bytes) {
    return ReadSauceTail(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// What the record's data type and file type name, as the SAUCE standard
// names them: "Character: ANSi", "BinaryText", "XBin", "Bitmap: PNG", ...;
// a number for one it does not know.
std::string SauceTypeName(std::uint8_t dataType, std::uint8_t fileType);

// What the record asks of a picture of the art: iCE colours (a blinking
// background is a bright one) and the 9-pixel-wide font of the VGA text mode.
bool SauceAsksIceColours(const SauceRecord& record);
bool SauceAsksNinePixelFont(const SauceRecord& record);
// The art's width in columns as the record gives it (TInfo1 for character
// art, twice the file type for binary text); 0 when it gives none.
std::uint16_t SauceColumns(const SauceRecord& record);
