/*
 * Runs the file buffer's allocation, loading and freeing inside a headless host and checks what
 * the emulated memory, console and exit code show afterwards. The loading tests put files in a
 * scratch folder, then call AllocateFileBuffer before LoadFileBuffer within RunPiece. File bytes
 * start at offset 1 of the block and EndOffset is one past the last of them. Results are copied
 * into locals inside the piece, and the expectations read those once RunPiece has returned.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "program/viewer/file_buffer.h"
#include "tests/support/program_piece.h"
#include "viewer_support.h"

namespace {

using viewer_test::WriteFile;

// Bytes that differ from their neighbours and from the same offset of a
// file made with another seed, so a shifted or stale byte shows.
std::string PatternBytes(std::size_t size, int seed) {
    std::string bytes(size, '\0');
    // The i / 251 term stops the pattern repeating every 256 bytes: with seed 1, offset 0 gives 31
    // and offset 256 gives 32. Seed 2 starts at 62.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251 + seed * 31) & 0xFF);
    return bytes;
}

// The loaded bytes, offsets 1 to EndOffset - 1.
std::string LoadedBytes() {
    std::string bytes;
    // An EndOffset of 1 means nothing was loaded, so the result is empty.
    for (std::uint32_t offset = 1; offset < FileBuffer.EndOffset; ++offset)
        bytes += static_cast<char>(ReadBufferByte(static_cast<std::uint16_t>(offset)));
    return bytes;
}

TEST(FileBufferLoading, KeepsTheFileBytesFromOffsetOneUpToTheCapacity) {
    struct Case {
        std::size_t size;
        std::uint16_t endOffset;
    };
    // 65534 bytes is the most that fits, at offsets 1 to 65534. Longer files are cut there without
    // an error, so 65535 and 70000 bytes both end at 65535.
    const Case cases[] = {{0, 1},         {1, 2},         {6144, 6145},  {6145, 6146},
                          {65534, 65535}, {65535, 65535}, {70000, 65535}};
    ScratchFolder directory;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string bytes = PatternBytes(c.size, 1);
        WriteFile("load.ans", bytes);
        // A new host for each size keeps bytes of the previous case out of this one.
        HeadlessHost host;
        std::uint16_t endOffset = 0;
        std::string loaded;
        int code = RunPiece(host, [&] {
            AllocateFileBuffer();
            LoadFileBuffer(TextOf("load.ans"));
            endOffset = FileBuffer.EndOffset;
            loaded = LoadedBytes();
        });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(endOffset, c.endOffset);
        EXPECT_EQ(loaded, bytes.substr(0, c.endOffset - 1u));
    }
}

TEST(FileBufferLoading, AShorterFileLeavesTheOlderBytesBehindAndOffsetZeroAlone) {
    ScratchFolder directory;
    const std::string longer = PatternBytes(100, 1);
    const std::string shorter = PatternBytes(10, 2);
    WriteFile("long.ans", longer);
    WriteFile("short.ans", shorter);
    HeadlessHost host;
    std::string stale;
    std::uint8_t offsetZero = 0;
    std::uint16_t endOffset = 0;
    std::string loaded;
    RunPiece(host, [&] {
        AllocateFileBuffer();
        // The marker needs BlockSegment, so it follows the allocation, and it precedes both loads
        // so that a write to offset 0 by either would show.
        MemoryWrite(FileBuffer.BlockSegment, 0, 0xA5);
        LoadFileBuffer(TextOf("long.ans"));
        LoadFileBuffer(TextOf("short.ans"));
        endOffset = FileBuffer.EndOffset;
        loaded = LoadedBytes();
        // Offset n holds file byte n - 1, so offsets 11 to 100 are bytes 10 to 99 of the longer
        // file.
        for (std::uint16_t offset = 11; offset <= 100; ++offset)
            stale += static_cast<char>(ReadBufferByte(offset));
        offsetZero = ReadBufferByte(0);
    });
    EXPECT_EQ(endOffset, 11);
    EXPECT_EQ(loaded, shorter);
    EXPECT_EQ(stale, longer.substr(10, 90));
    EXPECT_EQ(offsetZero, 0xA5);
}

TEST(FileBufferLoading, AReadOnlyFileLoads) {
    ScratchFolder directory;
    WriteFile("locked.ans", "ABC");
    // This replaces the whole permission set, leaving no write bit, so opening for writing as an
    // ordinary user would be refused.
    std::filesystem::permissions("locked.ans",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    HeadlessHost host;
    std::string loaded;
    int code = RunPiece(host, [&] {
        AllocateFileBuffer();
        LoadFileBuffer(TextOf("locked.ans"));
        loaded = LoadedBytes();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(loaded, "ABC");
}

TEST(FileBufferLoading, AFailedOpenEndsWithTheRunTimeErrorReport) {
    struct Case {
        const char* name;
        int exitCode;
        const char* report;
    };
    const Case cases[] = {
        {"MISSING.ANS", 2, "Runtime error 002 at LoadFileBuffer/open.\r\n"},
        {"folder", 5, "Runtime error 005 at LoadFileBuffer/open.\r\n"},
    };
    ScratchFolder directory;
    std::filesystem::create_directory("folder");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessHost host;
        // Stays false only if the failed open ends the piece inside LoadFileBuffer.
        bool returned = false;
        int code = RunPiece(host, [&] {
            AllocateFileBuffer();
            LoadFileBuffer(TextOf(c.name));
            returned = true;
        });
        EXPECT_FALSE(returned);
        EXPECT_EQ(code, c.exitCode);
        EXPECT_EQ(host.console(), c.report);
    }
}

TEST(FileBufferAllocation, NoRoomEndsInTextModeWithExitCodeOne) {
    // A paragraph is 16 bytes, so 0x0FFF of them make 65520 bytes, 16 less than 64 KB.
    HeadlessHost host;
    // One paragraph short of the block.
    int code = RunPiece(host, [] { AllocateFileBuffer(); }, {}, {.freeParagraphsLimit = 0x0FFF});
    EXPECT_EQ(code, 1);
    EXPECT_EQ(host.machine().vga.modeSets, 1u);
    EXPECT_EQ(host.machine().vga.mode, 0x03);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(host.exitScreen().rfind("FATAL:No room for one memory segment allocation!", 0), 0u)
        << host.exitScreen();
    EXPECT_EQ(host.machine().console.cursorRow, 1);
    EXPECT_EQ(host.machine().console.cursorColumn, 0);
}

TEST(FileBufferAllocation, TheBlockIsHeldUntilFreedAndFreeingTwiceIsHarmless) {
    HeadlessHost host;
    // Each starting value fails its own check below, so a piece that ended early cannot pass.
    std::uint16_t held = 0;
    std::uint16_t afterFree = 1;
    std::uint16_t again = 0;
    int code = RunPiece(host, [&] {
        AllocateFileBuffer();
        held = FileBuffer.BlockSegment;
        FreeFileBuffer();
        afterFree = FileBuffer.BlockSegment;
        // BlockSegment is already 0 here. The allocation that follows shows that the second free
        // left the memory reusable.
        FreeFileBuffer();
        AllocateFileBuffer();
        again = FileBuffer.BlockSegment;
    });
    EXPECT_EQ(code, 0);
    EXPECT_NE(held, 0);
    EXPECT_EQ(afterFree, 0);
    EXPECT_EQ(again, held);  // the freed block is the one handed out again
}

}  // namespace
