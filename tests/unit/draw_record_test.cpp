// The record of what the viewer draws (platform/draw_record.h): the cells,
// page turns and colour commands the walk tells the PC of, in order; a view
// with the record on draws, writes and waits exactly as one without it; a
// record too small keeps whole events and counts the rest.
#include "platform/draw_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "program/viewer/view_file.h"
#include "tests/support/port_log.h"
#include "tests/support/program_piece.h"
#include "viewer_support.h"

namespace {

using viewer_test::ScratchFolder;
using viewer_test::WriteFile;

struct Event {
    DrawEventKind kind;
    DrawnCell cell;
    std::uint8_t page;
    std::vector<std::string> parameters;
};

std::vector<Event> EventsOf(const DrawRecord& record) {
    std::vector<Event> events;
    DrawRecordReader reader(record);
    DrawEventKind kind;
    while (reader.Next(kind)) {
        Event e{kind, reader.cell, reader.page, {}};
        if (kind == DrawEventKind::ColorCommand)
            for (std::uint8_t i = 0; i < reader.parameterCount; ++i) {
                DrawnParameter p = reader.Parameter(i);
                e.parameters.emplace_back(reinterpret_cast<const char*>(p.chars), p.length);
            }
        events.push_back(e);
    }
    return events;
}

// Walks bytes in the view mode with the record on.
std::vector<Event> RecordedWalk(const std::string& bytes, const char* mode, DrawRecord& record) {
    WriteFile("walk.ans", bytes);
    HeadlessHost host;
    const std::string viewMode = mode;
    HeadlessOptions options;
    options.drawRecord = &record;
    RunPiece(
        host,
        [&] {
            AllocateFileBuffer();
            SetMode13h();
            InitPlanarState();
            EnterPlanarMode();
            SetDrawPage(1);
            ViewMode = TextOf(viewMode.c_str());
            LoadFileBuffer(TextOf("walk.ans"));
            InterpretAnsiBuffer(ViewMode);
        },
        {}, options);
    return EventsOf(record);
}

TEST(DrawRecord, KeepsTheCellsPageTurnsAndColourCommandsOfTheWalkInOrder) {
    ScratchFolder directory;
    std::vector<std::uint8_t> room(DrawRecordRoom);
    DrawRecord record{room.data(), room.size(), 0, 0};
    // A cell, a colour command as the walk splits it (an empty entry too),
    // a cell past column 79 brought back by the wrap, 50 rows to the next
    // page of the normal view, and a cell there.
    std::string bytes =
        "A\x1b[1;;34;45;5mB\x1b[85C"
        "C" +
        viewer_test::Repeat("\r\n", 50) + "\xB1";
    std::vector<Event> events = RecordedWalk(bytes, "normal", record);
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(record.dropped, 0u);

    EXPECT_EQ(events[0].kind, DrawEventKind::Cell);
    EXPECT_EQ(events[0].cell.offset, 1);
    EXPECT_EQ(events[0].cell.code, 'A');
    EXPECT_EQ(events[0].cell.foreground, 7);
    EXPECT_EQ(events[0].cell.background, 0);

    EXPECT_EQ(events[1].kind, DrawEventKind::ColorCommand);
    EXPECT_EQ(events[1].parameters, (std::vector<std::string>{"1", "", "34", "45", "5"}));

    EXPECT_EQ(events[2].kind, DrawEventKind::Cell);
    EXPECT_EQ(events[2].cell.offset, 15);
    EXPECT_EQ(events[2].cell.column, 1);
    EXPECT_EQ(events[2].cell.foreground, 9);  // bright blue
    EXPECT_EQ(events[2].cell.background, 5);  // magenta

    // ESC[85C from column 2 wraps by 79 to column 8 of row 1.
    EXPECT_EQ(events[3].kind, DrawEventKind::Cell);
    EXPECT_EQ(events[3].cell.code, 'C');
    EXPECT_EQ(events[3].cell.row, 1);
    EXPECT_EQ(events[3].cell.column, 8);

    EXPECT_EQ(events[4].kind, DrawEventKind::PageTurned);
    EXPECT_EQ(events[4].page, 2);
    EXPECT_EQ(events[5].kind, DrawEventKind::Cell);
    EXPECT_EQ(events[5].cell.code, 0xB1);
    EXPECT_EQ(events[5].cell.row, 0);
    EXPECT_EQ(events[5].cell.column, 0);
}

// The whole view, from set-up to the keys that end it, with and without the
// record: the same port writes, the same pictures on all four pages, the
// same DAC and the same virtual time.
TEST(DrawRecord, ChangesNothingTheViewDoes) {
    ScratchFolder directory;
    std::string bytes = "\x1b[2J\x1b[1;31;44mHELLO \xB0\xB1\xB2\xDB\r\n";
    for (int row = 0; row < 300; ++row) bytes += "\x1b[" + std::to_string(30 + row % 8) + "m\xDC\xDF row\r\n";
    WriteFile("view.ans", bytes);
    for (const char* mode : {"normal", "small"}) {
        SCOPED_TRACE(mode);
        std::vector<std::pair<std::uint16_t, std::uint8_t>> writes[2];
        std::vector<std::uint8_t> planes[2];
        std::vector<std::uint8_t> dac[2];
        std::uint64_t endNs[2] = {};
        std::vector<std::uint8_t> room(DrawRecordRoom);
        DrawRecord record{room.data(), room.size(), 0, 0};
        for (bool recording : {false, true}) {
            HeadlessHost host;
            host.PressAt(20000, 0x01, 27);  // Esc, in the scroll loop
            PortLog log;
            const std::string viewMode = mode;
            HeadlessOptions options;
            if (recording) options.drawRecord = &record;
            ASSERT_EQ(RunPiece(
                          host,
                          [&] {
                              log.Attach(CurrentMachine());
                              AllocateFileBuffer();
                              ViewMode = TextOf(viewMode.c_str());
                              ViewAnsiFile(TextOf("view.ans"), ViewMode);
                          },
                          {}, options),
                      0);
            log.Collect();
            writes[recording] = log.writes;
            const Machine& m = host.machine();
            planes[recording].assign(&m.vga.planes[0][0], &m.vga.planes[0][0] + sizeof m.vga.planes);
            dac[recording].assign(&m.vga.dac[0][0], &m.vga.dac[0][0] + sizeof m.vga.dac);
            endNs[recording] = m.clock.nowNs;
        }
        EXPECT_GT(record.size, 300u * DrawCellEventSize);
        EXPECT_TRUE(writes[0] == writes[1]);
        EXPECT_TRUE(planes[0] == planes[1]);
        EXPECT_TRUE(dac[0] == dac[1]);
        EXPECT_EQ(endNs[0], endNs[1]);
    }
}

TEST(DrawRecord, KeepsWholeEventsUntilOneDoesNotFitAndCountsTheRest) {
    ScratchFolder directory;
    // Room for two cells and half of a third: the colour command after the
    // third cell would fit but is dropped too, so the events kept stay in order.
    std::uint8_t room[2 * DrawCellEventSize + 4];
    std::memset(room, 0xEE, sizeof room);
    DrawRecord record{room, sizeof room, 0, 0};
    std::vector<Event> events = RecordedWalk("ABC\x1b[m", "small", record);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].cell.code, 'B');
    EXPECT_EQ(record.size, 2 * DrawCellEventSize);
    EXPECT_EQ(record.dropped, DrawCellEventSize + 2);
    EXPECT_EQ(room[sizeof room - 1], 0xEE) << "written past the events kept";
}

// A walk of the longest file, every byte a cell and a page turn every 50
// rows, fits DrawRecordRoom.
TEST(DrawRecord, OneWalkAlwaysFitsItsRoom) {
    ScratchFolder directory;
    std::string bytes;
    while (bytes.size() + 7 <= FileBufferCapacity)
        bytes +=
            "\x1b[99B"
            "AB";
    bytes.resize(FileBufferCapacity, 'x');
    std::vector<std::uint8_t> room(DrawRecordRoom);
    DrawRecord record{room.data(), room.size(), 0, 0};
    std::vector<Event> events = RecordedWalk(bytes, "normal", record);
    EXPECT_EQ(record.dropped, 0u);
    EXPECT_GT(events.size(), 18000u);
}

}  // namespace
