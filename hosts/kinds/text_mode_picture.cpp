/*
 * Turns a text-mode file into a PNG with libansilove, which is bound at run time. The SAUCE
 * trailer is cut off first, then the largest possible picture is worked out and the library
 * loaded; only then does a child process draw, and its PNG comes back as plain bytes whose header
 * gives the size. A non-empty reason at one step stops the ones after it.
 */
#include "hosts/kinds/text_mode_picture.h"

#include <ansilove.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <utility>

#include "hosts/kinds/image_picture.h"
#include "hosts/kinds/isolated_call.h"
#include "hosts/kinds/text_mode_extent.h"
#include "platform/sauce.h"
#include "platform/shared_library.h"

namespace {

// Expanded twice, into the struct's members and into the table that loads them, so a function
// added here reaches both.
#define ANSILOVE_FUNCTIONS(X) \
    X(ansilove_init)          \
    X(ansilove_error)         \
    X(ansilove_clean)         \
    X(ansilove_artworx)       \
    X(ansilove_binary)        \
    X(ansilove_icedraw)       \
    X(ansilove_pcboard)       \
    X(ansilove_tundra)        \
    X(ansilove_xbin)

struct AnsiloveFunctions {
    ANSILOVE_FUNCTIONS(SHARED_FUNCTION_POINTER)
};

// The functions may be called only while failure is empty.
struct AnsiloveLoad {
    AnsiloveFunctions functions;
    std::string failure;
};

AnsiloveLoad LoadAnsilove() {
    AnsiloveLoad load;
    AnsiloveFunctions& functions = load.functions;
    const SharedFunction table[] = {ANSILOVE_FUNCTIONS(SHARED_FUNCTION_ENTRY)};
    load.failure = LoadSharedFunctions("libansilove.so.1", table);
    if (!load.failure.empty()) load.failure = "libansilove cannot be loaded: " + load.failure;
    return load;
}

// The load runs once, at the first call, and its outcome is kept: a failure is not tried again,
// and the pointer stays valid for later calls. reason is overwritten either way, so success clears
// it.
const AnsiloveFunctions* Ansilove(std::string& reason) {
    static const AnsiloveLoad load = LoadAnsilove();
    reason = load.failure;
    return reason.empty() ? &load.functions : nullptr;
}

using DrawFunction = int (*)(ansilove_ctx*, ansilove_options*);

// There is no default case, so a compiler can warn when a new format is missing here. The null at
// the end is reached only by a value outside the enumerators.
DrawFunction DrawFunctionOf(const AnsiloveFunctions& ansilove, TextModeFormat format) {
    switch (format) {
        case TextModeFormat::XBin:
            return ansilove.ansilove_xbin;
        case TextModeFormat::Binary:
            return ansilove.ansilove_binary;
        case TextModeFormat::ArtWorx:
            return ansilove.ansilove_artworx;
        case TextModeFormat::IceDraw:
            return ansilove.ansilove_icedraw;
        case TextModeFormat::TundraDraw:
            return ansilove.ansilove_tundra;
        case TextModeFormat::PcBoard:
            return ansilove.ansilove_pcboard;
    }
    return nullptr;
}

// The bytes where ansilove_loadfile would leave a file it read: in a private
// mapping of their own, which ansilove_clean unmaps. False when there is no
// memory for it.
bool LoadContent(ansilove_ctx& context, const std::uint8_t* content, std::size_t count) {
    std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages, strictly above count: with pages of 4,096 bytes, 0 gives 4,096 and
    // 4,096 gives 8,192. The mapping is thus never of length zero, which mmap refuses, and at
    // least one zero byte follows the content.
    std::size_t mapped = (count + page) / page * page;
    void* map = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return false;
    if (count > 0) std::memcpy(map, content, count);
    context.buffer = static_cast<std::uint8_t*>(map);
    // The unmapping needs the mapping's whole length, while length is where the content ends.
    context.maplen = mapped;
    context.length = count;
    return true;
}

// A PNG's size from its header chunk, which comes first.
bool ReadPngSize(const std::vector<std::uint8_t>& png, int& width, int& height) {
    constexpr std::uint8_t Signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The first 24 bytes are the signature (8), the chunk's length (4) and name (4), then the
    // width and height (4 each), hence the offsets 12, 16 and 20.
    if (png.size() < 24 || std::memcmp(png.data(), Signature, 8) != 0 ||
        std::memcmp(&png[12], "IHDR", 4) != 0)
        return false;
    auto number = [&](std::size_t at) {
        std::uint32_t value =
            static_cast<std::uint32_t>(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
        // A number too large for an int becomes 0, which the test below refuses along with a real
        // 0.
        return value <= INT32_MAX ? static_cast<int>(value) : 0;
    };
    width = number(16);
    height = number(20);
    return width > 0 && height > 0;
}

// Exactly PictureMostPixels still passes. An XBin of 2,000 x 1,000 characters with a 16-pixel font
// comes to 16,000 x 16,000, or 256 million pixels, and is refused.
std::string ExtentProblem(const TextModeExtent& extent) {
    if (extent.Pixels() <= PictureMostPixels) return "";
    return "its picture could be " + std::to_string(extent.width) + " x " + std::to_string(extent.height) +
           " pixels, more than 100 million";
}

// libansilove's PNG of the content, drawn in the child process.
IsolatedAnswer Draw(const AnsiloveFunctions& ansilove, const std::uint8_t* content, std::size_t count,
                    TextModeFormat format, int columns) {
    ansilove_ctx context;
    ansilove_options options;
    if (ansilove.ansilove_init(&context, &options) != 0) return {{}, "libansilove does not start"};
    options.columns = static_cast<std::int16_t>(columns);
    if (!LoadContent(context, content, count)) return {{}, "no memory for the file"};
    IsolatedAnswer answer;
    if (DrawFunctionOf(ansilove, format)(&context, &options) == 0 && context.png.length > 0) {
        // The PNG belongs to the context, so it is copied out before ansilove_clean; the error
        // text below is copied for the same reason.
        answer.bytes.assign(context.png.buffer, context.png.buffer + context.png.length);
    } else {
        answer.reason = std::string("libansilove cannot draw it: ") + ansilove.ansilove_error(&context);
    }
    ansilove.ansilove_clean(&context);
    return answer;
}

// Time enough for the largest picture allowed (about a second); past it a
// drawing is stuck.
constexpr std::chrono::seconds DrawingTime{60};

}  // namespace

const char* TextModeFormatName(TextModeFormat format) {
    switch (format) {
        case TextModeFormat::XBin:
            return "XBin";
        case TextModeFormat::Binary:
            return "BIN";
        case TextModeFormat::ArtWorx:
            return "ADF";
        case TextModeFormat::IceDraw:
            return "IDF";
        case TextModeFormat::TundraDraw:
            return "TundraDraw";
        case TextModeFormat::PcBoard:
            return "PCBoard";
    }
    return "?";
}

// A kind that is not in the table gives no format, so a new format needs a row here as well as its
// enumerator.
std::optional<TextModeFormat> TextModeFormatOf(EntryKind kind) {
    constexpr std::pair<EntryKind, TextModeFormat> Formats[] = {
        {EntryKind::XBin, TextModeFormat::XBin},
        {EntryKind::BinaryText, TextModeFormat::Binary},
        {EntryKind::ArtworxAdf, TextModeFormat::ArtWorx},
        {EntryKind::IceDrawIdf, TextModeFormat::IceDraw},
        {EntryKind::TundraDraw, TextModeFormat::TundraDraw},
        {EntryKind::PcBoard, TextModeFormat::PcBoard}};
    for (const auto& [of, is] : Formats)
        if (of == kind) return is;
    return std::nullopt;
}

// Callers should go by reason, not by the size: a PNG header with a good width and a zero height
// leaves width set though the call fails.
TextModePicture DrawTextModePicture(const std::uint8_t* bytes, std::size_t count, TextModeFormat format) {
    TextModePicture picture;
    SauceRecord sauce = ReadSauceTail(bytes, count);
    std::size_t content = count - sauce.trailerSize;
    // The same width goes to the size check and to the drawing, so that the bound holds for what
    // is drawn. For the other formats the record's width is ignored.
    int columns = format == TextModeFormat::Binary ? SauceColumns(sauce) : 0;
    picture.reason = ExtentProblem(MostTextModeExtent(bytes, content, format, columns));
    if (!picture.reason.empty()) return picture;
    // Loaded in this process rather than in the drawing call, so that one load serves later
    // pictures instead of being repeated in each child.
    const AnsiloveFunctions* ansilove = Ansilove(picture.reason);
    if (ansilove == nullptr) return picture;
    IsolatedAnswer answer = CallIsolated([&] { return Draw(*ansilove, bytes, content, format, columns); },
                                         "libansilove", DrawingTime);
    picture.reason = answer.reason;
    // The size is read only from an answer without a reason, and before the bytes are moved away
    // below.
    if (picture.reason.empty() && !ReadPngSize(answer.bytes, picture.width, picture.height))
        picture.reason = "libansilove made no PNG";
    if (picture.reason.empty()) picture.png = std::move(answer.bytes);
    return picture;
}
