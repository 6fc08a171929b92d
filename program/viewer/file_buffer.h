// The one 64 KB block that holds the bytes of the file being viewed, obtained
// from DOS once at start-up and reused by every view of the run.
#pragma once

#include <cstdint>

#include "platform/text.h"

struct FileBufferState {
    std::uint16_t BlockSegment;  // segment of FileBlock; 0 while no block is held
    std::uint16_t EndOffset;     // one past the last byte loaded; 1 = nothing loaded
};

extern FileBufferState FileBuffer;

// Paragraphs of FileBlock: 65,536 bytes, addressed by offsets 0-65,535.
inline constexpr std::uint16_t FileBlockParagraphs = 0x1000;
// The file's bytes lie at offsets 1 to EndOffset - 1, so at most 65,534 fit.
inline constexpr std::uint16_t FileBufferCapacity = 65534;
// Each read asks for this many bytes; ReadChunk is indexed from 1.
inline constexpr std::uint16_t ReadChunkSize = 6144;
extern std::uint8_t ReadChunk[ReadChunkSize + 1];

// Returns only with the block held; without room it ends the program with
// exit code 1 after the FATAL line in text mode.
void AllocateFileBuffer();
// Gives the block back; DOS errors are ignored. Nothing happens without one.
void FreeFileBuffer();
// The block's byte at offset; no check against EndOffset (stale bytes there).
std::uint8_t ReadBufferByte(std::uint16_t offset);
// Replaces the loaded bytes with the named file's first 65,534 bytes. Every
// DOS call is tested; a failure ends the program with the run-time error
// report and the DOS error number.
void LoadFileBuffer(const Text& name);
