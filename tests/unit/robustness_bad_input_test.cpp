// Bad input as a user hands it to the real binaries: odd names and files on
// the command line, odd folders for the selector, a console that is closed
// or full, no display. Every case must end (no hang, no signal) with the
// exit code and the console text the program defines for it, and leave the
// terminal clean: text, line controls and SGR colours only, the colours
// reset at the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/unit/robustness_support.h"

namespace {

using robustness::Binary;
using robustness::Console;
using robustness::Folder;
using robustness::Launch;
using robustness::Outcome;
using robustness::RunProgram;

// The not-found mark as UTF-8: small phi, double and single horizontal line.
const std::string NotFoundMark = "\xCF\x86\xE2\x95\x90\xE2\x94\x80 ";
using robustness::BannerText;
using robustness::ExitScreenMark;

std::string WithoutSgr(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
            std::size_t end = text.find('m', i);
            if (end == std::string::npos) break;
            i = end;
            continue;
        }
        out += text[i];
    }
    return out;
}

std::string WithoutLineBreaks(std::string text) {
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 2);
    return text;
}

std::string RandomBytes(std::size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// tessarin-headless with SGR colours on its pipe and Esc pressed twice.
std::vector<std::string> Headless(const std::vector<std::string>& arguments) {
    return robustness::HeadlessPressingEscTwice({"--color", "--timeout", "60000"}, arguments);
}

void ExpectCleanEnd(const Outcome& outcome, const std::string& what) {
    ASSERT_TRUE(outcome.started) << what;
    EXPECT_FALSE(outcome.hung) << what << ": no end within the time limit";
    EXPECT_EQ(outcome.signal, 0) << what << ": ended by signal " << outcome.signal << "\n" << outcome.err;
    EXPECT_EQ(robustness::TerminalProblem(outcome.out), "") << what;
}

struct CommandLineCase {
    const char* what;
    // Makes the file (or whatever the name stands for) and returns the name.
    std::string (*prepare)(const Folder& folder);
    bool unprivileged;
    int exitCode;
    bool notFound;  // the not-found line with the name as typed; else the exit screen
};

const CommandLineCase CommandLineCases[] = {
    {"a missing file", [](const Folder&) { return std::string("NOSUCH.ANS"); }, false, 1, true},
    {"a directory (the selector over it)",
     [](const Folder& f) {
         mkdir((f / "FOLDER.ANS").c_str(), 0755);
         return std::string("FOLDER.ANS");
     },
     false, 0, false},
    {"a FIFO",
     [](const Folder& f) {
         mkfifo((f / "PIPE.ANS").c_str(), 0644);
         return std::string("PIPE.ANS");
     },
     false, 1, true},
    {"a device", [](const Folder&) { return std::string("/dev/zero"); }, false, 1, true},
    {"a name of 255 bytes",
     [](const Folder& f) {
         std::string name = std::string(251, 'A') + ".ANS";
         f.Write(name, "\x1b[1;32mLONG NAME\r\n");
         return name;
     },
     false, 0, false},
    {"a missing name of 255 bytes", [](const Folder&) { return std::string(251, 'Z') + ".ANS"; }, false, 1,
     true},
    {"a name with non-UTF-8 bytes",
     [](const Folder& f) {
         std::string name = "ART\xFF\xFE\x80.ANS";
         f.Write(name, "\x1b[31mred\r\n");
         return name;
     },
     false, 0, false},
    {"a file that cannot be read",
     [](const Folder& f) {
         f.Write("LOCKED.ANS", "secret");
         chmod((f / "LOCKED.ANS").c_str(), 0);
         return std::string("LOCKED.ANS");
     },
     true, 1, true},
    {"an empty file",
     [](const Folder& f) {
         f.Write("EMPTY.ANS", "");
         return std::string("EMPTY.ANS");
     },
     false, 0, false},
    {"65,534 bytes",
     [](const Folder& f) {
         f.Write("FULL.ANS", std::string(65534, '\xB1'));
         return std::string("FULL.ANS");
     },
     false, 0, false},
    {"65,535 bytes",
     [](const Folder& f) {
         f.Write("OVER.ANS", std::string(65535, '\xDB'));
         return std::string("OVER.ANS");
     },
     false, 0, false},
    {"1,000,000 bytes",
     [](const Folder& f) {
         f.Write("HUGE.ANS", RandomBytes(1000000, 7));
         return std::string("HUGE.ANS");
     },
     false, 0, false},
    {"random binary data",
     [](const Folder& f) {
         f.Write("NOISE.BIN", RandomBytes(30000, 11));
         return std::string("NOISE.BIN");
     },
     false, 0, false},
};

TEST(RobustnessCommandLine, EveryBadNameOrFileGetsItsDefinedEnd) {
    for (const CommandLineCase& c : CommandLineCases) {
        Folder folder;
        std::string name = c.prepare(folder);
        if (c.unprivileged && geteuid() != 0 && access((folder / name).c_str(), R_OK) == 0) {
            ADD_FAILURE() << c.what << ": the file stays readable";
            continue;
        }
        Outcome outcome = RunProgram({Headless({name}), folder.path(), Console::Pipe, c.unprivileged});
        ExpectCleanEnd(outcome, c.what);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.what << "\n" << outcome.out << outcome.err;
        std::string text = WithoutSgr(outcome.out);
        if (c.notFound) {
            std::size_t mark = text.find(NotFoundMark);
            ASSERT_NE(mark, std::string::npos) << c.what << ": " << text;
            EXPECT_NE(text.find(" not found!\r\n", mark), std::string::npos) << c.what << ": " << text;
            bool typedAsUtf8 = robustness::IsUtf8(name);
            if (typedAsUtf8) {
                // The console wraps at 80 columns as the text screen does.
                EXPECT_NE(WithoutLineBreaks(text).find(NotFoundMark + name + " not found!"),
                          std::string::npos)
                    << c.what;
            }
            EXPECT_EQ(text.find(ExitScreenMark), std::string::npos)
                << c.what << ": no exit screen on this path";
        } else {
            EXPECT_NE(text.find(ExitScreenMark), std::string::npos) << c.what << ": " << text;
            EXPECT_EQ(text.find("Runtime error"), std::string::npos) << c.what << ": " << text;
        }
    }
}

// A name that is not UTF-8 is written in code page 437's glyphs for its
// bytes, so the terminal gets text it can show.
TEST(RobustnessCommandLine, MissingNonUtf8NameIsReportedAsText) {
    Folder folder;
    Outcome outcome = RunProgram({Headless({"BAD\xFF\xFE.ANS"}), folder.path()});
    ExpectCleanEnd(outcome, "a missing non-UTF-8 name");
    EXPECT_EQ(outcome.exitCode, 1);
    // 0xFF is a no-break space and 0xFE a black square in code page 437.
    EXPECT_NE(WithoutSgr(outcome.out).find(NotFoundMark + "BAD\xC2\xA0\xE2\x96\xA0.ANS not found!"),
              std::string::npos)
        << outcome.out;
}

// The selector in folders a user may start it in. Esc at 4 s leaves it.
struct FolderCase {
    const char* what;
    void (*prepare)(const Folder& folder);
    bool unprivileged;
};

const FolderCase FolderCases[] = {
    {"2,000 files",
     [](const Folder& f) {
         for (int i = 0; i < 2000; ++i) f.Write("F" + std::to_string(i) + ".ANS", "x");
     },
     false},
    {"long and non-UTF-8 names",
     [](const Folder& f) {
         f.Write(std::string(200, 'L') + ".ANS", "long");
         f.Write("caf\xC3\xA9-\xE2\x96\x91.ANS", "utf-8");
         f.Write("bad\xFF\xC3(\xE2\x96.ANS", "broken");
         f.Write(std::string(120, '\xE9') + ".ANS", "latin-1");
     },
     false},
    {"a folder that cannot be read",
     [](const Folder& f) {
         f.Write("HIDDEN.ANS", "x");
         chmod(f.path().c_str(), 0311);
     },
     true},
};

TEST(RobustnessSelector, EveryOddFolderListsAndEndsNormally) {
    for (const FolderCase& c : FolderCases) {
        Folder folder;
        c.prepare(folder);
        Outcome outcome = RunProgram({Headless({}), folder.path(), Console::Pipe, c.unprivileged});
        ExpectCleanEnd(outcome, c.what);
        EXPECT_EQ(outcome.exitCode, 0) << c.what << "\n" << outcome.out << outcome.err;
        std::string text = WithoutSgr(outcome.out);
        EXPECT_NE(text.find(BannerText), std::string::npos) << c.what;
        EXPECT_NE(text.find(ExitScreenMark), std::string::npos) << c.what;
    }
}

// The console gone or stuck: the first tested write fails and the run-time
// error report's path ends the program with that error's number (6 for a
// closed handle, 29 for a write that cannot go on), without hanging.
struct ConsoleCase {
    const char* what;
    Console console;
    std::vector<std::string> arguments;
    int exitCode;
};

TEST(RobustnessConsole, ClosedOrFullConsoleEndsWithTheWriteError) {
    Folder folder;
    folder.Write("ART.ANS", "\x1b[1;31mart\r\n");
    const std::string headless = Binary("tessarin-headless").string();
    const ConsoleCase cases[] = {
        {"closed, a missing file", Console::Closed, {headless, "NOSUCH.ANS"}, 6},
        {"closed, a view", Console::Closed, {headless, "--at", "4000", "press", "Esc", "ART.ANS"}, 6},
        {"closed, the selector", Console::Closed, {headless, "--at", "4000", "press", "Esc"}, 6},
        {"full, a missing file", Console::FullPipe, {headless, "NOSUCH.ANS"}, 29},
        {"full, a view", Console::FullPipe, {headless, "--at", "4000", "press", "Esc", "ART.ANS"}, 29},
        {"full, the selector in colour",
         Console::FullPipe,
         {headless, "--color", "--at", "4000", "press", "Esc"},
         29},
    };
    for (const ConsoleCase& c : cases) {
        Outcome outcome = RunProgram({c.arguments, folder.path(), c.console, false, 90000});
        ASSERT_TRUE(outcome.started) << c.what;
        EXPECT_FALSE(outcome.hung) << c.what << ": the program hangs on its console";
        EXPECT_EQ(outcome.signal, 0) << c.what << "\n" << outcome.err;
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.what << "\n" << outcome.err;
    }
}

// Without a display both binaries say so and end with exit code 0, whatever
// the arguments; the windowed one is run on a terminal, where it colours.
TEST(RobustnessNoDisplay, FatalVgaNotFoundAndExitCodeZero) {
    Folder folder;
    folder.Write("ART.ANS", "art");
    std::vector<Launch> launches = {
        {{Binary("tessarin-headless").string(), "--color", "--no-vga", "ART.ANS"}, folder.path()},
        {{Binary("tessarin-headless").string(), "--color", "--no-vga"}, folder.path()},
    };
    if (robustness::fs::exists(Binary("tessarin"))) {
        launches.push_back({{Binary("tessarin").string(), "ART.ANS"}, folder.path(), Console::Terminal});
        launches.push_back({{Binary("tessarin").string()}, folder.path(), Console::Terminal});
        launches.push_back(
            {{Binary("tessarin").string(), "NOSUCH.ANS", "small"}, folder.path(), Console::Pipe});
    }
    for (Launch& launch : launches) {
        launch.timeoutMs = 30000;
        std::string what =
            launch.arguments[0] + (launch.arguments.size() > 1 ? " " + launch.arguments.back() : "");
        Outcome outcome = RunProgram(launch);
        ExpectCleanEnd(outcome, what);
        EXPECT_EQ(outcome.exitCode, 0) << what << "\n" << outcome.out << outcome.err;
        std::string text = WithoutSgr(outcome.out);
        EXPECT_NE(text.find("FATAL:VGA not found!"), std::string::npos) << what << ": " << outcome.out;
        EXPECT_EQ(text.find("not found!\r\n", text.find("FATAL:VGA not found!") + 20), std::string::npos)
            << what;
        EXPECT_EQ(text.find(ExitScreenMark), std::string::npos) << what;
    }
}

}  // namespace
