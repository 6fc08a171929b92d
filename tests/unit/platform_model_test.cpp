// The machine model's keyboard, DOS services, console and headless runner.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "platform/current_directory.h"
#include "platform/drive.h"
#include "platform/pc.h"
#include "program/shell/program.h"
#include "program/vga/linear_mode.h"
#include "tests/support/program_piece.h"
#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

std::string ToString(const Text& text) { return std::string(text.chars, text.length); }

TEST(Keyboard, BiosGivesZeroThenTheScanCodeForKeysWithoutACharacter) {
    HeadlessHost host;
    host.PressAt(10, "Right");
    host.PressAt(20, "H");
    host.PressAt(30, "Esc");
    std::vector<int> keys;
    RunPiece(host, [&] {
        // Three presses take four reads: Right has no character, so it gives 0 and then 4Dh on the
        // next read.
        for (int i = 0; i < 4; ++i) keys.push_back(ReadKey());
    });
    EXPECT_EQ(keys, (std::vector<int>{0, 0x4D, 'H', 27}));
}

TEST(Keyboard, MaskedInterruptKeepsKeysOutOfTheBiosBufferButNotPort60) {
    HeadlessHost host;
    host.KeyDownAt(10, 0x50, 0);
    host.KeyUpAt(20, 0x50);
    host.PressAt(100, "Space");
    RunPiece(host, [&] {
        // Bit 1 of the mask at port 21h holds back IRQ 1, the keyboard's interrupt, which is what
        // would carry a key into the BIOS buffer.
        PortOut(0x21, 0x02);
        Delay(15);
        EXPECT_EQ(PortIn(0x60), 0x50);
        Delay(10);
        // A release sends the press code with bit 7 set: 50h becomes D0h.
        EXPECT_EQ(PortIn(0x60), 0xD0);
        EXPECT_FALSE(KeyPressed());
        // Unmasked at about 25 ms, well before Space at 100; the wait then runs to 125 and takes
        // it in.
        PortOut(0x21, 0x00);
        Delay(100);
        EXPECT_TRUE(KeyPressed());
        EXPECT_EQ(ReadKey(), ' ');
    });
}

TEST(Keyboard, MaskedCodesWaitInTheKeyboardUntilPort60IsRead) {
    HeadlessHost host;
    host.KeyDownAt(10, 0x01, 27);  // a tap shorter than one frame
    host.KeyUpAt(12, 0x01);
    host.KeyDownAt(40, 0x50, 0);
    host.KeyUpAt(42, 0x50);
    RunPiece(host, [&] {
        PortOut(0x21, 0x02);
        Delay(20);
        EXPECT_EQ(PortIn(0x60), 0x01);
        EXPECT_EQ(PortIn(0x60), 0x81);
        EXPECT_EQ(PortIn(0x60), 0x81);  // the port keeps its last code
        Delay(30);
        // Unmasking lets the waiting codes pass; none reach the BIOS buffer.
        PortOut(0x21, 0x00);
        EXPECT_EQ(PortIn(0x60), 0xD0);
        EXPECT_FALSE(KeyPressed());
    });
}

TEST(Keyboard, HeldKeyRepeatsAfterHalfASecond) {
    HeadlessHost host;
    host.KeyDownAt(0, 0x1E, 'a');
    host.KeyUpAt(1000, 0x1E);
    int count = 0;
    RunPiece(host, [&] {
        Delay(1500);
        while (KeyPressed()) {
            EXPECT_EQ(ReadKey(), 'a');
            ++count;
        }
    });
    // The first press, then repeats at 500 ms and every 92 ms until release.
    EXPECT_EQ(count, 1 + 6);
}

TEST(Keyboard, PollingAnUnchangedPortSleepsInsteadOfSpinning) {
    HeadlessHost host;
    host.PressAt(2000, "Esc");
    // Reads that find nothing new have to cost model time. Esc comes after 2 s, some 140 frames at
    // about 70 a second, and a loop that spun without sleeping would go far past the limit of 286.
    std::uint64_t reads = 0;
    RunPiece(host, [&] {
        while (PortIn(0x60) != 0x01) ++reads;
    });
    // Two reads a frame at most while nothing changes.
    EXPECT_LE(reads, 2 * 141 + 4);
    EXPECT_GE(host.machine().clock.nowNs, 2000000000u);
}

TEST(DosFiles, OpenReadCloseAndErrorNumbers) {
    ScratchFolder folder;
    folder.Write("ART.ANS", "hello");
    fs::create_directory(folder / "sub");
    // Opening a named pipe for reading normally blocks until a writer comes, so a plain open of it
    // would hang the test.
    mkfifo((folder / "pipe").c_str(), 0644);
    folder.Write("locked.ans", "x");
    chmod((folder / "locked.ans").c_str(), 0444);
    HeadlessHost host;
    RunPiece(host, [&] {
        std::uint16_t handle = 0;
        // Names are relative, so the scratch folder is the current directory here. The results are
        // DOS error numbers: 2 file not found, 3 path not found, 5 access denied, 6 invalid
        // handle.
        ASSERT_EQ(DosOpenFile(TextOf("ART.ANS"), DosAccessRead, handle), 0);
        std::uint8_t buffer[16];
        std::uint16_t got = 0;
        EXPECT_EQ(DosReadFile(handle, buffer, 16, got), 0);
        EXPECT_EQ(got, 5);
        EXPECT_EQ(DosReadFile(handle, buffer, 16, got), 0);
        EXPECT_EQ(got, 0);
        EXPECT_EQ(DosCloseFile(handle), 0);
        EXPECT_EQ(DosCloseFile(handle), 6);
        EXPECT_EQ(DosOpenFile(TextOf("NOSUCH.ANS"), DosAccessRead, handle), 2);
        // A missing folder gives 2 like a missing file, while a file standing in a folder's place
        // gives 3.
        EXPECT_EQ(DosOpenFile(TextOf("nodir/ART.ANS"), DosAccessRead, handle), 2);
        EXPECT_EQ(DosOpenFile(TextOf("ART.ANS/x"), DosAccessRead, handle), 3);
        EXPECT_EQ(DosOpenFile(TextOf("sub"), DosAccessRead, handle), 5);
        EXPECT_EQ(DosOpenFile(TextOf("pipe"), DosAccessRead, handle), 5);  // and does not block
        EXPECT_EQ(DosOpenFile(TextOf(""), DosAccessRead, handle), 2);
        // A read-only file opens for reading.
        ASSERT_EQ(DosOpenFile(TextOf("locked.ans"), DosAccessRead, handle), 0);
        EXPECT_EQ(DosCloseFile(handle), 0);
        // Root may write to the file in spite of its mode, so the refusal is tested for other
        // users only.
        if (geteuid() != 0) {
            EXPECT_EQ(DosOpenFile(TextOf("locked.ans"), DosAccessReadWrite, handle), 5);
        }
    });
}

// What the window's title relies on: while a file is viewed, its record is
// newer than the display mode's last set; back in the selector, the
// selector's own mode set came after it.
TEST(ViewRecord, IsNewerThanTheModeSetWhileTheViewIsOn) {
    ScratchFolder folder;
    folder.Write("ART.ANS", "\x1b[1;32mart\r\n");
    struct Seen {
        bool shown = false;
        bool afterModeSet = false;
        std::string name;
    };
    // The returned function keeps a reference to seen, so each Seen has to live until its host has
    // run.
    auto look = [](Seen& seen) {
        return [&seen](const Machine& m) {
            seen.shown = m.view.shown;
            // shown is not enough, as it stays set after the view is left; the order of the two
            // times tells a view that is on from one that is over.
            seen.afterModeSet = m.view.shownNs > m.vga.lastModeSetNs;
            seen.name = ToString(m.view.fileName);
        };
    };
    Seen loading, commandLine, selector, view, back;
    HeadlessHost viewHost;
    viewHost.CaptureAt(500, look(loading));
    viewHost.CaptureAt(3000, look(commandLine));
    viewHost.PressAt(4000, "Esc");
    EXPECT_EQ(RunPiece(viewHost, ProgramMain, {"ART.ANS"}), 0);
    EXPECT_FALSE(loading.shown) << "the caption still rises";
    EXPECT_TRUE(commandLine.shown);
    EXPECT_TRUE(commandLine.afterModeSet);
    EXPECT_EQ(commandLine.name, "ART.ANS");

    HeadlessHost selectorHost;
    // The shots lie between the keys: Space at 3000 opens the file, Esc at 7000 returns to the
    // selector and Esc at 11000 leaves the program.
    selectorHost.CaptureAt(2500, look(selector));
    selectorHost.PressAt(3000, "Space");
    selectorHost.CaptureAt(6000, look(view));
    selectorHost.PressAt(7000, "Esc");
    selectorHost.CaptureAt(10000, look(back));
    selectorHost.PressAt(11000, "Esc");
    EXPECT_EQ(RunPiece(selectorHost, ProgramMain, {}), 0);
    EXPECT_FALSE(selector.shown);
    EXPECT_TRUE(view.afterModeSet);
    EXPECT_EQ(view.name, "ART.ANS");
    EXPECT_TRUE(back.shown);
    EXPECT_FALSE(back.afterModeSet);
}

TEST(DosFiles, HandlesRunOutAsTooManyOpenFiles) {
    ScratchFolder folder;
    folder.Write("a", "1");
    HeadlessHost host;
    RunPiece(host, [&] {
        std::uint16_t handle = 0;
        // The handle is overwritten and nothing is closed, so each round uses up one more until
        // none is left and the next open gives 4, too many open files.
        for (int i = 0; i < DosHandleCount; ++i)
            ASSERT_EQ(DosOpenFile(TextOf("a"), DosAccessRead, handle), 0);
        EXPECT_EQ(DosOpenFile(TextOf("a"), DosAccessRead, handle), 4);
    });
}

TEST(DosSearch, ListsRegularFilesOnly) {
    ScratchFolder folder;
    folder.Write("ONE.ANS", "1");
    folder.Write("two.txt", "2");
    folder.Write(".hidden", "3");
    fs::create_directory(folder / "subdir");
    mkfifo((folder / "fifo").c_str(), 0644);
    // Links are judged by what they point to: the one to a regular file is listed, the broken one
    // is not.
    fs::create_symlink("ONE.ANS", folder / "link.ans");
    fs::create_symlink("missing", folder / "broken.ans");
    std::string longName(200, 'n');
    folder.Write(longName, "4");
    HeadlessHost host;
    std::set<std::string> names;
    RunPiece(host, [&] {
        DosSearchRecord record;
        // As in DOS, *.* also matches names without a dot, such as the 200 letters of longName,
        // which has to come back uncut. record carries the search from one call to the next.
        std::uint16_t error = DosFindFirst(TextOf(".\\*.*"), 0x20, record);
        while (error == 0) {
            names.insert(ToString(record.name));
            error = DosFindNext(record);
        }
        EXPECT_EQ(error, DosErrorNoMoreFiles);
    });
    EXPECT_EQ(names, (std::set<std::string>{"ONE.ANS", "two.txt", "link.ans", longName}));
}

TEST(DosMemory, TheBlockIsHeldOnceAndGivenBack) {
    HeadlessHost host;
    RunPiece(host, [&] {
        std::uint16_t a = 0, b = 0, c = 0;
        // Sizes and segments count paragraphs of 16 bytes, so 1000h is 64 KB and b has to lie at
        // least 1000h above a for the blocks not to overlap.
        ASSERT_EQ(DosAllocateMemory(0x1000, a), 0);
        ASSERT_EQ(DosAllocateMemory(0x1000, b), 0);
        EXPECT_GE(b, a + 0x1000);
        EXPECT_EQ(DosFreeMemory(a), 0);
        EXPECT_EQ(DosFreeMemory(a), 9);
        ASSERT_EQ(DosAllocateMemory(0x1000, c), 0);
        EXPECT_EQ(c, a);
        // A000h paragraphs are 640 KB, all of conventional memory, which cannot be free while two
        // blocks are held. The refusal is 8, not enough memory, and sets the segment to 0.
        EXPECT_EQ(DosAllocateMemory(0xA000, c), 8);
        EXPECT_EQ(c, 0);
    });
    RunPiece(host,
             [&] {
                 // The limit given below leaves one paragraph less than the 1000h asked for.
                 std::uint16_t s = 0;
                 EXPECT_EQ(DosAllocateMemory(0x1000, s), 8);
             },
             {}, {.freeParagraphsLimit = 0x0FFF});
}

TEST(Memory, SegmentAndOffsetReachConventionalMemoryAndTheTextScreen) {
    HeadlessHost host;
    RunPiece(host, [&] {
        Machine& m = CurrentMachine();
        // One byte reached through two segment:offset forms of its address.
        MemoryWrite(0x2000, 0x0010, 0x5A);
        // 2000h * 16 + 10h and 2001h * 16 + 0 are both 20010h.
        EXPECT_EQ(MemoryRead(0x2001, 0x0000), 0x5A);
        EXPECT_EQ(m.dos.memory[0x20010], 0x5A);
        // A range that runs past offset FFFFh goes on at offset 0 of the same
        // segment, not into the next 64 KB.
        const std::uint8_t bytes[4] = {1, 2, 3, 4};
        MemoryWriteBytes(0x3000, 0xFFFE, bytes, 4);
        EXPECT_EQ(m.dos.memory[0x3FFFE], 1);
        EXPECT_EQ(m.dos.memory[0x3FFFF], 2);
        EXPECT_EQ(m.dos.memory[0x30000], 3);
        EXPECT_EQ(m.dos.memory[0x30001], 4);
        EXPECT_EQ(m.dos.memory[0x40000], 0);
        std::uint8_t back[4] = {};
        MemoryReadBytes(0x3000, 0xFFFE, back, 4);
        EXPECT_EQ(std::string(back, back + 4), std::string(bytes, bytes + 4));
        // B800h is the console's text screen, shown by every host.
        MemoryWrite(TextScreenSegment, 2, 'Q');
        EXPECT_EQ(m.console.textScreen[2], 'Q');
        // Cells are two bytes, character then attribute, so offset 1 is the attribute of the first
        // cell: light grey on black before anything is written.
        EXPECT_EQ(MemoryRead(TextScreenSegment, 1), 0x07);
        // Where no memory answers: reads give FFh, writes change nothing.
        MemoryWrite(0xC000, 0, 0x12);
        EXPECT_EQ(MemoryRead(0xC000, 0), 0xFF);
        EXPECT_EQ(MemoryRead(0x9FFF, 0x0010), 0xFF);
    });
}

TEST(CommandLine, ArgumentsAreRunsOfBytesAboveSpace) {
    struct Case {
        std::vector<std::string> argv;
        std::vector<std::string> expected;
    };
    // The last argument is written as two literals because \x01B in one would be read as the
    // single byte 1Bh.
    const Case cases[] = {
        {{}, {}},
        {{"   "}, {}},
        {{"ART.ANS"}, {"ART.ANS"}},
        {{"ART.ANS", "small", "extra"}, {"ART.ANS", "small", "extra"}},
        {{"my art.ans"}, {"my", "art.ans"}},  // no quoting in a command tail
        {{"\tA\x01"
          "B"},
         {"A", "B"}},
    };
    for (const Case& c : cases) {
        HeadlessHost host;
        std::vector<std::string> got;
        std::string beyond = "unset";
        RunPiece(
            host,
            [&] {
                for (std::uint16_t i = 1; i <= ArgumentCount(); ++i) got.push_back(ToString(Argument(i)));
                beyond = ToString(Argument(static_cast<std::uint16_t>(ArgumentCount() + 1)));
            },
            c.argv);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(beyond, "");
    }
}

// Every byte a file's name can hold: the command tail splits a name at it
// exactly when the name's alias changes it, and exactly then the file is
// served under the alias, which the tail carries as one argument.
TEST(CommandLine, TheTailTheAliasAndTheServedFileSplitAtTheSameBytes) {
    ScratchFolder folder(ScratchFolder::StayOutside);
    for (int byte = 1; byte < 256; ++byte) {
        if (byte == '/') continue;
        SCOPED_TRACE(byte);
        const std::string name = std::string("A") + static_cast<char>(byte) + "B.ANS";
        const std::string alias = ToString(CarriableName(TextOf(name.c_str())));
        const bool splits = alias != name;
        HeadlessHost host;
        std::uint16_t count = 0;
        std::string last;
        RunPiece(host,
                 [&] {
                     count = ArgumentCount();
                     last = ToString(Argument(count));
                 },
                 {name, alias});
        // A name that splits makes two arguments and its alias a third: "A B.ANS" gives A, B.ANS
        // and the alias. Otherwise the name and the equal alias are one each.
        EXPECT_EQ(count, splits ? 3 : 2);
        EXPECT_EQ(last, alias);
        folder.Write(name, "art");
        ServedDirectory served = ServeFirstArgument({folder / name});
        EXPECT_EQ(served.drive != nullptr, splits);
        EXPECT_EQ(served.arguments, std::vector<std::string>{splits ? alias : folder / name});
        // The drive is the caller's to delete; it is null when the name needs no alias, and
        // deleting null does nothing.
        delete served.drive;
    }
}

TEST(Console, BackspaceStopsAtTheLineStartAndTextWrapsAtColumn80) {
    HeadlessHost host;
    RunPiece(host, [&] {
        Machine& m = host.machine();
        ConsoleWriteText(TextOf("abc"));
        for (int i = 0; i < 5; ++i) ConsoleWriteChar(8);
        EXPECT_EQ(m.console.cursorColumn, 0);
        ConsoleSetTextColor(15);
        ConsoleSetTextBackground(1);
        ConsoleWriteText(TextOf("X"));
        EXPECT_EQ(m.console.textScreen[0], 'X');
        // Background 1 is in the high four bits and colour 15 in the low four. ConsoleLowVideo
        // then clears the intensity bit, 8, which turns 1Fh into 17h.
        EXPECT_EQ(m.console.textScreen[1], 0x1F);
        ConsoleLowVideo();
        EXPECT_EQ(m.console.attribute, 0x17);
        Text line;
        for (int i = 0; i < 85; ++i) AppendChar(line, 'w');
        ConsoleWriteText(line);
        // X and 85 letters make 86 characters: 80 fill row 0 and 6 go on row 1.
        EXPECT_EQ(m.console.cursorRow, 1);
        EXPECT_EQ(m.console.cursorColumn, 6);
    });
}

TEST(Console, RunTimeErrorReportsTheNumberInThreeDigits) {
    HeadlessHost host;
    // The error ends the piece with its number as the exit code, while the console shows it padded
    // to 002.
    int code = RunPiece(host, [] { RunTimeError(2, "LoadFileBuffer/open"); });
    EXPECT_EQ(code, 2);
    EXPECT_EQ(host.console(), "Runtime error 002 at LoadFileBuffer/open.\r\n");
}

TEST(Random, CoversTheRangeEvenly) {
    HeadlessHost host;
    RunPiece(host, [] {
        RandomSeed(12345);
        int counts[7] = {};
        for (int i = 0; i < 70000; ++i) {
            std::uint16_t r = Random(7);
            ASSERT_LT(r, 7);
            ++counts[r];
        }
        // 70000 / 7 is 10000 for each value. The standard deviation of an even draw is about 93,
        // so 400 leaves room for more than four of them, and the seed is fixed.
        for (int c : counts) EXPECT_NEAR(c, 10000, 400);
        EXPECT_EQ(Random(1), 0);
    });
}

TEST(HeadlessRunner, TakesAShotAndTimesOut) {
    HeadlessHost host;
    std::uint8_t seen[3] = {};
    host.CaptureAt(500, [&](const Machine& m) {
        static std::uint8_t rgb[200][320][3];
        ScanOutRgb(m, rgb);
        for (int c = 0; c < 3; ++c) seen[c] = rgb[100][160][c];
    });
    int code = RunPiece(host,
                        [] {
                            SetMode13h();
                            SetDacColor(5, 63, 32, 0);
                            FillScreen(5);
                            // This loop has no end of its own; the time limit of 1000 ms stops the
                            // piece, which shows as exit code 124.
                            for (;;) WaitRetrace();
                        },
                        {}, {.timeLimitMs = 1000});
    EXPECT_EQ(code, 124);
    EXPECT_EQ(seen[0], 255);
    // The DAC's 6-bit levels are scaled to 8 bits with rounding: (32 * 255 + 31) / 63 is 8191 /
    // 63, so 130.
    EXPECT_EQ(seen[1], (32 * 255 + 31) / 63);
    EXPECT_EQ(seen[2], 0);
    EXPECT_GE(host.presentedFrames(), 69u);
    EXPECT_EQ(host.machine().vga.modeSets, 1u);
    EXPECT_EQ(host.machine().vga.mode, 0x13);
}

TEST(HeadlessRunner, ClosingTheWindowRunsTheCloseHandler) {
    HeadlessHost host;
    host.CloseAt(300);
    static bool handled = false;
    // A static is initialised once per process, so a repeated run of the test would otherwise
    // start with true.
    handled = false;
    int code = RunPiece(host, [] {
        // The handler captures nothing and can reach handled only because that is static. It ends
        // the process itself, which is what breaks the endless loop below.
        SetDisplayCloseHandler([] {
            handled = true;
            DosEndProcess(0);
        });
        SetMode13h();
        for (;;) WaitRetrace();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(handled);
    // Less than 20 ms after the close at 300, so the handler ran within the next frame or so.
    EXPECT_LT(host.machine().clock.nowNs, 320000000u);
}

}  // namespace

// The time of day runs on the machine's one clock from the time of day at
// power-on, wrapping at midnight.
TEST(Clock, TimeOfDayFollowsTheModelClock) {
    struct Case {
        std::uint64_t atPowerOnNs;
        std::uint16_t delayMs;
        DosTime expected;
    };
    const std::uint64_t hour = 3600ull * 1000000000ull;
    // 13 h and 61 s is 13:01:01, and 250 ms more are 25 hundredths; one second before midnight
    // plus 2000 ms wraps to 0:00:01.
    const Case cases[] = {
        {0, 1500, {0, 0, 1, 50}},
        {13 * hour + 61ull * 1000000000ull, 250, {13, 1, 1, 25}},
        {NsPerDay - 1000000000ull, 2000, {0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        HeadlessHost host;
        DosTime time{};
        RunPiece(host,
                 [&] {
                     Delay(c.delayMs);
                     time = DosGetTime();
                 },
                 {}, {.timeOfDayAtPowerOnNs = c.atPowerOnNs});
        EXPECT_EQ(time.hour, c.expected.hour);
        EXPECT_EQ(time.minute, c.expected.minute);
        EXPECT_EQ(time.second, c.expected.second);
        EXPECT_EQ(time.hundredths, c.expected.hundredths);
    }
}

// A scripted selector session on the headless machine: the console and the
// shots (starfield included) are the same run after run, and a different
// time of day at power-on seeds a different starfield.
TEST(Clock, AScriptedSessionRepeatsExactly) {
    struct Session {
        std::string console;
        std::vector<std::uint8_t> shots;
        int exitCode = -1;
    };
    auto run = [](std::uint64_t timeOfDayNs) {
        ScratchFolder folder;
        folder.Write("ONE.ANS", "\x1b[1;31mone\r\n");
        folder.Write("TWO.ANS", "\x1b[44mtwo\r\n");
        HeadlessHost host;
        Session session;
        // Two shots come before Right at 3000 and one after it; Esc at 5000 ends the session.
        for (double ms : {1500.0, 2500.0, 4200.0}) {
            host.CaptureAt(ms, [&](const Machine& m) {
                static std::uint8_t indices[200][320];
                ScanOut(m, indices);
                session.shots.insert(session.shots.end(), &indices[0][0], &indices[0][0] + sizeof indices);
            });
        }
        host.PressAt(3000, "Right");
        host.PressAt(5000, "Esc");
        session.exitCode = RunPiece(host, ProgramMain, {}, {.timeOfDayAtPowerOnNs = timeOfDayNs});
        session.console = host.console();
        return session;
    };
    Session first = run(0);
    Session second = run(0);
    ASSERT_EQ(first.exitCode, 0);
    // Shows that all three shots were taken, 64000 bytes each; without this, two empty lists would
    // compare equal below.
    ASSERT_EQ(first.shots.size(), 3u * 200 * 320);
    EXPECT_EQ(first.console, second.console);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_TRUE(first.shots == second.shots) << "the same script drew different pictures";
    Session later = run(12ull * 3600 * 1000000000ull + 123456789);
    EXPECT_FALSE(first.shots == later.shots) << "the time of day at power-on did not reach the seed";
}
