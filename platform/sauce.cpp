/*
 * Parses the SAUCE record out of a file's last bytes and answers questions about it. ReadSauceTail
 * checks the marker, decodes the fixed offsets through PaddedField, Word and DoubleWord, then has
 * ReadComments look backwards from the record to size the trailer. The other functions work on the
 * decoded values alone, so they need no file bytes. A failed check is no error: it leaves a
 * default record whose present flag is false, which the three query functions test.
 */
#include "platform/sauce.h"

#include <cstring>

namespace {

constexpr char SauceId[] = "SAUCE00";
constexpr char CommentId[] = "COMNT";
constexpr std::size_t CommentIdSize = 5;
constexpr std::uint8_t EndOfFile = 0x1A;

// Trims from the end first, so only NULs between kept characters become spaces: 'A', 0, 'B', 0, '
// ' gives "A B". A field of padding alone gives an empty string.
std::string PaddedField(const std::uint8_t* bytes, std::size_t size) {
    std::size_t length = size;
    while (length > 0 && (bytes[length - 1] == ' ' || bytes[length - 1] == 0)) --length;
    std::string field;
    for (std::size_t i = 0; i < length; ++i) field += bytes[i] == 0 ? ' ' : static_cast<char>(bytes[i]);
    return field;
}

// Built byte by byte, so neither the host's byte order nor the alignment of the pointer matters:
// 50h, 00h gives 80.
std::uint16_t Word(const std::uint8_t* bytes) { return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8); }

std::uint32_t DoubleWord(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(Word(bytes)) | static_cast<std::uint32_t>(Word(bytes + 2)) << 16;
}

// The comment lines in the block that ends where the record starts, and the
// block's size; none when the bytes do not reach back to a "COMNT".
std::size_t ReadComments(const std::uint8_t* bytes, std::size_t recordAt, std::uint8_t lines,
                         std::vector<std::string>& comments) {
    std::size_t block = CommentIdSize + SauceCommentSize * lines;
    // This test must precede the pointer arithmetic below, which would otherwise reach before the
    // buffer. Two lines need 5 + 2 * 64 = 133 bytes ahead of the record.
    if (lines == 0 || recordAt < block) return 0;
    const std::uint8_t* start = bytes + recordAt - block;
    if (std::memcmp(start, CommentId, CommentIdSize) != 0) return 0;
    for (std::uint8_t line = 0; line < lines; ++line)
        comments.push_back(PaddedField(start + CommentIdSize + SauceCommentSize * line, SauceCommentSize));
    return block;
}

}  // namespace

SauceRecord ReadSauceTail(const std::uint8_t* bytes, std::size_t count) {
    SauceRecord sauce;
    if (count < SauceRecordSize) return sauce;
    std::size_t at = count - SauceRecordSize;
    const std::uint8_t* r = bytes + at;
    // The size less one leaves out the literal's closing NUL, so seven characters are compared.
    if (std::memcmp(r, SauceId, sizeof SauceId - 1) != 0) return sauce;
    sauce.present = true;
    sauce.title = PaddedField(r + 7, 35);
    sauce.author = PaddedField(r + 42, 20);
    sauce.group = PaddedField(r + 62, 20);
    sauce.date = PaddedField(r + 82, 8);
    sauce.fileSize = DoubleWord(r + 90);
    sauce.dataType = r[94];
    sauce.fileType = r[95];
    for (int i = 0; i < 4; ++i) sauce.info[i] = Word(r + 96 + 2 * i);
    sauce.flags = r[105];
    sauce.fontName = PaddedField(r + 106, 22);
    // r[104] is the number of comment lines. Without a valid block ReadComments returns 0 and the
    // trailer starts at the record itself.
    std::size_t start = at - ReadComments(bytes, at, r[104], sauce.comments);
    // With two comment lines and a SUB the trailer is 1 + 133 + 128 = 262 bytes.
    if (start > 0 && bytes[start - 1] == EndOfFile) --start;
    sauce.trailerSize = count - start;
    return sauce;
}

bool SauceAsksIceColours(const SauceRecord& record) {
    bool textLike = record.dataType == SauceCharacter || record.dataType == SauceBinaryText;
    return record.present && textLike && (record.flags & 1) != 0;
}

bool SauceAsksNinePixelFont(const SauceRecord& record) {
    bool textLike = record.dataType == SauceCharacter || record.dataType == SauceBinaryText;
    // Bits 1-2 hold a two-bit value, of which only 2 asks for nine pixels: flags 05h gives (5 >>
    // 1) & 3 = 2.
    return record.present && textLike && ((record.flags >> 1) & 3) == 2;
}

std::uint16_t SauceColumns(const SauceRecord& record) {
    if (!record.present) return 0;
    if (record.dataType == SauceCharacter) return record.info[0];
    if (record.dataType == SauceBinaryText) return static_cast<std::uint16_t>(2 * record.fileType);
    return 0;
}

namespace {

// Indexed by SauceDataType, so the order must follow the enum's values; the tables below are
// indexed by file type in the same way.
constexpr const char* DataTypeNames[] = {"None",       "Character", "Bitmap",  "Vector",    "Audio",
                                         "BinaryText", "XBin",      "Archive", "Executable"};
constexpr const char* CharacterTypes[] = {"ASCII",  "ANSi", "ANSiMation", "RIP script", "PCBoard",
                                          "Avatar", "HTML", "Source",     "TundraDraw"};
constexpr const char* BitmapTypes[] = {"GIF", "PCX", "LBM/IFF", "TGA", "FLI", "FLC", "BMP",
                                       "GL",  "DL",  "WPG",     "PNG", "JPG", "MPG", "AVI"};
constexpr const char* VectorTypes[] = {"DXF", "DWG", "WPG", "3DS"};
constexpr const char* AudioTypes[] = {
    "MOD",  "669", "STM", "S3M",  "MTM",   "FAR",   "ULT",    "AMF",    "DMF",     "OKT", "ROL", "CMF", "MID",
    "SADT", "VOC", "WAV", "SMP8", "SMP8S", "SMP16", "SMP16S", "PATCH8", "PATCH16", "XM",  "HSC", "IT"};
constexpr const char* ArchiveTypes[] = {"ZIP", "ARJ", "LZH", "ARC", "TAR", "ZOO", "RAR", "UC2", "PAK", "SQZ"};

template <std::size_t N>
std::string Named(const char* dataType, const char* const (&names)[N], std::uint8_t fileType) {
    // N comes from the table passed in, so a file type past its end is shown by number: 14 for a
    // bitmap gives "Bitmap: type 14".
    std::string type = fileType < N ? names[fileType] : "type " + std::to_string(fileType);
    return std::string(dataType) + ": " + type;
}

}  // namespace

std::string SauceTypeName(std::uint8_t dataType, std::uint8_t fileType) {
    switch (dataType) {
        case SauceCharacter:
            return Named(DataTypeNames[dataType], CharacterTypes, fileType);
        case SauceBitmap:
            return Named(DataTypeNames[dataType], BitmapTypes, fileType);
        case SauceVector:
            return Named(DataTypeNames[dataType], VectorTypes, fileType);
        case SauceAudio:
            return Named(DataTypeNames[dataType], AudioTypes, fileType);
        case SauceArchive:
            return Named(DataTypeNames[dataType], ArchiveTypes, fileType);
        // These have no table of file types, so the file type is left out; for binary text it
        // carries the width instead.
        case SauceNone:
        case SauceBinaryText:
        case SauceXBin:
        case SauceExecutable:
            return DataTypeNames[dataType];
        default:
            return "data type " + std::to_string(dataType);
    }
}
