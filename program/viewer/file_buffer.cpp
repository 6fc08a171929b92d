/*
 * Keeps a file's bytes in one DOS memory block and hands them out by offset. Allocation must come
 * first, since loading and reading use BlockSegment without checking it. A load copies the file
 * piece by piece through ReadChunk and moves EndOffset along, which tells a reader where the bytes
 * stop.
 */
#include "program/viewer/file_buffer.h"

#include "platform/pc.h"
#include "program/vga/linear_mode.h"

FileBufferState FileBuffer;
std::uint8_t ReadChunk[ReadChunkSize + 1];

void AllocateFileBuffer() {
    std::uint16_t segment = 0;
    // Zero marks failure here, whatever the call left in segment.
    if (DosAllocateMemory(FileBlockParagraphs, segment) != 0) segment = 0;
    FileBuffer.BlockSegment = segment;
    if (segment != 0) return;
    SetTextMode();
    EndOnError(ConsoleWriteText(TextOf("FATAL:No room for one memory segment allocation!")),
               "AllocateFileBuffer/message");
    EndOnError(ConsoleWriteLineBreak(), "AllocateFileBuffer/message");
    DosEndProcess(1);
}

void FreeFileBuffer() {
    if (FileBuffer.BlockSegment == 0) return;
    DosFreeMemory(FileBuffer.BlockSegment);
    FileBuffer.BlockSegment = 0;
}

std::uint8_t ReadBufferByte(std::uint16_t offset) { return MemoryRead(FileBuffer.BlockSegment, offset); }

void LoadFileBuffer(const Text& name) {
    FileBuffer.EndOffset = 1;
    std::uint16_t handle = 0;
    // Read-only access: a viewer needs no more, and asking for write access
    // would turn away every read-only file.
    EndOnError(DosOpenFile(name, DosAccessRead, handle), "LoadFileBuffer/open");
    bool full = false;
    while (!full) {
        std::uint16_t delivered = 0;
        EndOnError(DosReadFile(handle, &ReadChunk[1], ReadChunkSize, delivered), "LoadFileBuffer/read");
        if (delivered == 0) break;
        // A longer file keeps its first 65,534 bytes: EndOffset must stay
        // within 16 bits, and nothing further is read.
        std::uint16_t room = static_cast<std::uint16_t>(FileBufferCapacity + 1 - FileBuffer.EndOffset);
        // After ten full chunks EndOffset is 61,441 and room is 4,094, so an eleventh full chunk
        // is cut to 4,094 bytes and EndOffset ends at 65,535.
        std::uint16_t kept = delivered < room ? delivered : room;
        // A file of exactly 65,534 bytes is not cut, so one more read, delivering 0, ends the
        // loop.
        full = kept < delivered;
        MemoryWriteBytes(FileBuffer.BlockSegment, FileBuffer.EndOffset, &ReadChunk[1], kept);
        FileBuffer.EndOffset = static_cast<std::uint16_t>(FileBuffer.EndOffset + kept);
    }
    EndOnError(DosCloseFile(handle), "LoadFileBuffer/close");
}
