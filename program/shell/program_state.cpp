#include "program/shell/program_state.h"

#include <cstddef>

#include "program/art/glyph_atlas.h"
#include "program/selector/directory_scan.h"
#include "program/selector/selector_loop.h"
#include "program/selector/selector_screen.h"
#include "program/shell/program.h"
#include "program/vga/planar_mode.h"
#include "program/vga/working_palette.h"
#include "program/viewer/ansi_interpreter.h"
#include "program/viewer/cell_renderer.h"
#include "program/viewer/file_buffer.h"
#include "program/viewer/view_file.h"
#include "program/viewer/view_mode.h"

namespace {

struct StateObject {
    void* bytes;
    std::size_t size;
};

template <typename T>
constexpr StateObject Object(T& object) {
    return {&object, sizeof object};
}

// Every global of the program.
const StateObject ProgramStateObjects[] = {
    // art
    Object(GlyphInkCache),
    // selector
    Object(NameTable),
    Object(NameCount),
    Object(StarField),
    Object(Selection),
    Object(HighlightedCell),
    Object(LastKey),
    Object(FadeLevel),
    Object(FadePhase),
    Object(CaptionPen),
    Object(SmallTextPen),
    // shell
    Object(ExitScreenCopy),
    // vga
    Object(Planar),
    Object(WorkingPalette),
    // viewer
    Object(CellCursor),
    Object(PenState),
    Object(AnsiWalk),
    Object(ShadeColorTable),
    Object(FileBuffer),
    Object(ReadChunk),
    Object(TopLine),
    Object(ViewMode),
};

// Only objects holding a byte other than 0 are written: in a process's first
// run none does, and the pages of tables that no run has used stay unwritten.
void ZeroObject(const StateObject& object) {
    unsigned char* bytes = static_cast<unsigned char*>(object.bytes);
    unsigned char any = 0;
    for (std::size_t i = 0; i < object.size; ++i) any |= bytes[i];
    if (any == 0) return;
    for (std::size_t i = 0; i < object.size; ++i) bytes[i] = 0;
}

}  // namespace

void ResetProgramState() {
    for (const StateObject& object : ProgramStateObjects) ZeroObject(object);
}
