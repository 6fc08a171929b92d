// The record of the view over each kind of drive: the file the view shows,
// its SAUCE record read through the drive, the extent and the time, and the
// window title made from it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "hosts/sdl/window_title.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/zip_writer.h"

namespace {

std::string ToString(const Text& text) { return std::string(text.chars, text.length); }

// Three rows of colour, then a SAUCE record with every field filled.
std::string SignedArt() {
    std::string record = "SAUCE00";
    auto field = [&record](const std::string& text, std::size_t size) {
        record += text + std::string(size - text.size(), ' ');
    };
    field("Night Sky", 35);
    field("the TESSARIN project", 20);
    field("Our Group", 20);
    record += "20250101";
    record += std::string(128 - record.size(), '\0');
    return "\x1b[1;34mone\r\n\x1b[33mtwo\r\nthree" + std::string("\x1a") + record;
}

// tessarin FIRST SIGNED.ANS [small], run until the view is shown.
ViewRecord RecordOfView(const std::string& first, const char* mode, std::uint64_t& endNs) {
    HeadlessHost host;
    std::vector<std::string> arguments = {first, "SIGNED.ANS"};
    if (mode != nullptr) arguments.push_back(mode);
    EXPECT_EQ(host.Run(arguments, {.endAtView = true}), 0);
    EXPECT_TRUE(host.outcome().result.endedAtView);
    endNs = host.machine().clock.nowNs;
    return host.machine().view;
}

// The SAUCE record of the view of tessarin ARGUMENTS..., read through the
// drive while the view is on the screen, as a window's title reads it.
SauceRecord SauceWhileShown(const std::vector<std::string>& arguments, ViewRecord& view) {
    HeadlessHost host;
    SauceRecord sauce;
    host.CaptureAt(3000, [&](const Machine& machine) {
        EXPECT_TRUE(machine.view.shown);
        view = machine.view;
        sauce = SauceOfView(machine);
    });
    host.PressAt(3100, "Esc");
    EXPECT_EQ(host.Run(arguments), 0);
    return sauce;
}

TEST(ViewRecord, NamesTheFileWithItsSauceInAFolderAndInAPack) {
    ScratchFolder folder(ScratchFolder::StayOutside);
    folder.AddFolder("ART");
    folder.Write("ART/SIGNED.ANS", SignedArt());
    folder.Write("ART.ZIP", zip_test::WriteZip({zip_test::DeflatedEntry("SIGNED.ANS", SignedArt())}));
    for (const std::string& first : {folder / "ART", folder / "ART.ZIP"}) {
        for (const char* mode : {static_cast<const char*>(nullptr), "small"}) {
            SCOPED_TRACE(first + (mode != nullptr ? " small" : ""));
            std::uint64_t endNs = 0;
            ViewRecord view = RecordOfView(first, mode, endNs);
            EXPECT_TRUE(view.shown);
            EXPECT_EQ(ToString(view.fileName), "SIGNED.ANS");
            // The walk goes on through the record too: "three", the end mark
            // and the record's 128 bytes are 134 cells from row 2 on, so it
            // ends on page 1, row 3, column 54.
            EXPECT_EQ(view.extent.page, 1);
            EXPECT_EQ(view.extent.row, 3);
            EXPECT_EQ(view.extent.column, 54);
            EXPECT_EQ(view.extent.small, mode != nullptr);
            EXPECT_EQ(view.shownNs, endNs);
            // The caption rises, fades for 64 frames, then the picture fades in
            // for another 64: the record is made after about two seconds.
            EXPECT_GT(view.shownNs, FrameStartNs(128));
            EXPECT_LT(view.shownNs, FrameStartNs(200));
        }
    }
}

TEST(ViewRecord, GivesAPackEntryItsSauceInTheWindowTitle) {
    ScratchFolder folder(ScratchFolder::StayOutside);
    folder.Write("ART.ZIP", zip_test::WriteZip({zip_test::DeflatedEntry("SIGNED.ANS", SignedArt())}));
    ViewRecord view{};
    SauceRecord sauce = SauceWhileShown({folder / "ART.ZIP", "SIGNED.ANS"}, view);
    EXPECT_TRUE(sauce.present);
    EXPECT_EQ(sauce.title, "Night Sky");
    EXPECT_EQ(sauce.author, "the TESSARIN project");
    EXPECT_EQ(sauce.group, "Our Group");
    EXPECT_EQ(sauce.date, "20250101");
    EXPECT_EQ(WindowTitle(&view, sauce),
              "TESSARIN \u2014 SIGNED.ANS \u2014 Night Sky by the TESSARIN project");
}

// A file whose path the command line cannot carry reaches the program under
// an alias, and the record, and with it the title, names the real file.
TEST(ViewRecord, NamesTheRealFileBehindAnAlias) {
    ScratchFolder folder(ScratchFolder::StayOutside);
    folder.AddFolder("My Art");
    folder.Write("My Art/SIGNED 2.ANS", SignedArt());
    folder.Write("My Art/SIGNED_2.ANS", "another file, which the alias hides");
    ViewRecord view{};
    SauceRecord sauce = SauceWhileShown({folder / "My Art/SIGNED 2.ANS", "small"}, view);
    EXPECT_EQ(ToString(view.fileName), "SIGNED 2.ANS");
    EXPECT_TRUE(view.extent.small);
    EXPECT_EQ(WindowTitle(&view, sauce),
              "TESSARIN \u2014 SIGNED 2.ANS \u2014 Night Sky by the TESSARIN project");
}

// From the selector a view comes on the display with its scroll loop, which
// reads the keyboard itself; it stays on through the fade-out, after the
// loop gave the keyboard back, and is gone when the selector sets the mode.
TEST(ViewRecord, IsOnTheDisplayUntilTheModeIsSetAgain) {
    ScratchFolder folder(ScratchFolder::StayOutside);
    folder.AddFolder("ART");
    folder.Write("ART/SIGNED.ANS", SignedArt());
    HeadlessHost host;
    std::vector<std::pair<bool, bool>> seen;
    auto capture = [&seen](const Machine& machine) {
        seen.emplace_back(ViewOnDisplay(machine), KeyboardInterruptMasked(machine));
    };
    host.CaptureAt(5000, capture);  // the selector
    host.PressAt(6000, "Space");
    host.CaptureAt(10000, capture);  // the scroll loop
    host.PressAt(10100, "Esc");
    host.CaptureAt(10300, capture);  // the fade-out
    host.CaptureAt(14000, capture);  // the selector again
    host.PressAt(15000, "Esc");
    EXPECT_EQ(host.Run({folder / "ART"}), 0);
    std::vector<std::pair<bool, bool>> expected = {
        {false, false}, {true, true}, {true, false}, {false, false}};
    EXPECT_EQ(seen, expected);
}

}  // namespace
