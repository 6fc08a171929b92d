// The tools' own command lines: --help and --version on standard output
// with exit code 0, command-line errors on standard error with exit code 2,
// and the window program's rule that only a lone --help or --version is its
// own, so a file named like an option can still be viewed. Also what the
// window program says without a display, and NO_COLOR on the terminal.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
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

const std::string Version = TESSARIN_VERSION;
using robustness::ExitScreenMark;

Outcome RunTool(std::vector<std::string> arguments, const std::string& folder,
                Console console = Console::Pipe, std::vector<std::string> environment = {}) {
    Launch launch{std::move(arguments), folder, console};
    launch.timeoutMs = 30000;
    launch.environment = std::move(environment);
    return RunProgram(launch);
}

// The command as a message names it, with the variables it was given.
std::string Described(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment = {}) {
    std::string text;
    for (const std::string& e : environment) text.append(e).append(" ");
    for (const std::string& a : arguments) text.append(a).append(" ");
    return text;
}

std::string WithoutSgr(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\x1b[") == 0) {
            i = text.find('m', i);
            if (i == std::string::npos) break;
            continue;
        }
        out += text[i];
    }
    return out;
}

bool HasWindowProgram() { return robustness::fs::exists(Binary("tessarin")); }

TEST(ToolCommandLine, HelpAndVersionOnStandardOutputWithExitCodeZero) {
    Folder folder;
    const std::string headless = Binary("tessarin-headless").string();
    struct Case {
        std::vector<std::string> arguments;
        std::string output;  // the whole output, or its start for a usage text
        bool whole;
    };
    std::vector<Case> cases = {
        {{headless, "--help"}, "usage: tessarin-headless ", false},
        {{headless, "-h"}, "usage: tessarin-headless ", false},
        {{headless, "--at", "100", "press", "Esc", "--help"}, "usage: tessarin-headless ", false},
        {{headless, "--version"}, "tessarin-headless " + Version + "\n", true},
    };
    if (HasWindowProgram()) {
        cases.push_back({{Binary("tessarin").string(), "--help"}, "usage: tessarin ", false});
        cases.push_back({{Binary("tessarin").string(), "--version"}, "tessarin " + Version + "\n", true});
    }
    for (const Case& c : cases) {
        std::string what = Described(c.arguments);
        Outcome outcome = RunTool(c.arguments, folder.path());
        ASSERT_TRUE(outcome.started) << what;
        EXPECT_FALSE(outcome.hung) << what;
        EXPECT_EQ(outcome.exitCode, 0) << what << "\n" << outcome.err;
        EXPECT_EQ(outcome.err, "") << what;
        if (c.whole)
            EXPECT_EQ(outcome.out, c.output) << what;
        else
            EXPECT_EQ(outcome.out.rfind(c.output, 0), 0u) << what << ": " << outcome.out;
        EXPECT_EQ(outcome.out.find("not found!"), std::string::npos) << what;
    }
}

TEST(ToolCommandLine, HeadlessCommandLineErrorsOnStandardErrorWithExitCodeTwo) {
    Folder folder;
    folder.Write("ART.ANS", "art");
    const std::string headless = Binary("tessarin-headless").string();
    // A timeout of 0 used to mean no limit at all: the selector then ran for
    // ever at full speed. Below a nanosecond it is none either.
    const std::vector<std::vector<std::string>> cases = {
        {headless, "--timeout", "0"},
        {headless, "--timeout", "0", "ART.ANS"},
        {headless, "--timeout", "-5"},
        {headless, "--timeout", "0.0000001"},
        {headless, "--timeout", "inf"},
        {headless, "--timeout", "nan"},
        {headless, "--timeout", "10x"},
        {headless, "--timeout"},
        {headless, "--at", "1e300", "press", "Esc"},
        {headless, "--at", "100", "press", "NoSuchKey"},
        {headless, "--at", "100", "jump", "Esc"},
        {headless, "--bogus"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        std::string what = Described(arguments);
        Outcome outcome = RunTool(arguments, folder.path());
        ASSERT_TRUE(outcome.started) << what;
        EXPECT_FALSE(outcome.hung) << what;
        EXPECT_EQ(outcome.exitCode, 2) << what;
        EXPECT_EQ(outcome.out, "") << what;
        EXPECT_EQ(outcome.err.rfind("tessarin-headless: ", 0), 0u) << what << ": " << outcome.err;
        EXPECT_NE(outcome.err.find("usage: tessarin-headless "), std::string::npos) << what;
    }
}

// A file named --help is the program's to view when it is not the lone
// argument, or named as ./--help.
TEST(ToolCommandLine, AFileNamedLikeAnOptionIsViewed) {
    Folder folder;
    folder.Write("--help", "\x1b[1;32mart\r\n");
    folder.Write("--version", "\x1b[1;33mart\r\n");
    const std::string headless = Binary("tessarin-headless").string();
    const std::vector<std::vector<std::string>> cases = {
        {headless, "--at", "4000", "press", "Esc", "--", "./--help"},
        {headless, "--at", "4000", "press", "Esc", "--", "--help"},
        {headless, "--at", "4000", "press", "Esc", "--", "--version", "small"},
        {headless, "--at", "4000", "press", "Esc", "./--version"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        std::string what = Described(arguments);
        Outcome outcome = RunTool(arguments, folder.path());
        EXPECT_EQ(outcome.exitCode, 0) << what << "\n" << outcome.err;
        EXPECT_EQ(outcome.out.find("not found"), std::string::npos) << what << ": " << outcome.out;
        EXPECT_NE(outcome.out.find(ExitScreenMark), std::string::npos)
            << what << ": the view did not end normally";
    }
    if (!HasWindowProgram()) return;
    // Without a display the window program reaches the program's own check,
    // so these are not taken as its options.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{Binary("tessarin").string(), "./--help"},
          std::vector<std::string>{Binary("tessarin").string(), "--help", "small"},
          std::vector<std::string>{Binary("tessarin").string(), "--version", "x"}}) {
        std::string what = Described(arguments);
        Outcome outcome = RunTool(arguments, folder.path());
        EXPECT_EQ(outcome.exitCode, 0) << what;
        EXPECT_EQ(outcome.out, "FATAL:VGA not found!\r\n") << what;
    }
}

// A file named on the tool's own command line with a blank or a control
// byte in its path, as a desktop launcher passes it, is viewed as the same
// file under a plain name is: the same shot, the same picture.
TEST(ToolCommandLine, AFileWhoseNameTheCommandLineCannotCarryIsViewed) {
    Folder folder;
    const std::string art = "\x1b[1;32m\xDB\xB2 art\r\n\x1b[0;44mmore\r\n";
    folder.Write("PLAIN.ANS", art);
    folder.AddFolder("My Art");
    folder.Write("My Art/LOGO 2.ANS", art);
    folder.Write("My Art/TAB\tNAME.ANS", art);
    const std::string headless = Binary("tessarin-headless").string();
    const std::string render = Binary("tessarin-render").string();
    auto file = [&folder](const std::string& path) {
        std::ifstream in(folder / path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (const char* name : {"PLAIN.ANS", "My Art/LOGO 2.ANS", "My Art/TAB\tNAME.ANS"}) {
        const std::string tag = name == std::string("PLAIN.ANS") ? "plain" : std::string(1, name[7]);
        std::vector<std::string> shot = {headless, "--at", "3000",  "shot", folder / (tag + "-shot.png"),
                                         "--at",   "3500", "press", "Esc",  folder / name};
        Outcome viewed = RunTool(shot, folder.path());
        EXPECT_EQ(viewed.exitCode, 0) << name << ": " << viewed.out << viewed.err;
        EXPECT_EQ(viewed.out.find("not found"), std::string::npos) << name << ": " << viewed.out;
        Outcome rendered = RunTool({render, folder / name, folder / (tag + "-picture.png")}, folder.path());
        EXPECT_EQ(rendered.exitCode, 0) << name << ": " << rendered.err;
    }
    for (const std::string tag : {"L", "T"}) {
        EXPECT_FALSE(file(tag + "-shot.png").empty());
        EXPECT_EQ(file(tag + "-shot.png"), file("plain-shot.png")) << tag;
        EXPECT_FALSE(file(tag + "-picture.png").empty());
        EXPECT_EQ(file(tag + "-picture.png"), file("plain-picture.png")) << tag;
    }
}

// After the program's FATAL line, one line on standard error names what was
// looked at for a display.
TEST(ToolCommandLine, WithoutADisplayTheWindowProgramSaysWhatItLookedAt) {
    if (!HasWindowProgram()) GTEST_SKIP() << "no window program in this build";
    Folder folder;
    folder.Write("ART.ANS", "art");
    struct Case {
        std::vector<std::string> environment;
        std::string line;
    };
    const Case cases[] = {
        {{},
         "tessarin: no display found (looked at DISPLAY unset, WAYLAND_DISPLAY unset, SDL_VIDEODRIVER "
         "unset)\n"},
        {{"DISPLAY=:4711"},
         "tessarin: no display found (looked at DISPLAY=:4711, WAYLAND_DISPLAY unset, SDL_VIDEODRIVER "
         "unset)\n"},
    };
    for (const Case& c : cases) {
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{Binary("tessarin").string(), "ART.ANS"},
              std::vector<std::string>{Binary("tessarin").string()}}) {
            std::string what = Described(arguments, c.environment);
            Outcome outcome = RunTool(arguments, folder.path(), Console::Pipe, c.environment);
            EXPECT_EQ(outcome.exitCode, 0) << what;
            EXPECT_EQ(outcome.out, "FATAL:VGA not found!\r\n") << what;
            EXPECT_EQ(outcome.err, c.line) << what;
        }
    }
}

// On a terminal the console is in colour, unless NO_COLOR is set and not
// empty; --color asks for colour all the same.
TEST(ToolCommandLine, NoColorTurnsTheTerminalsColoursOff) {
    Folder folder;
    folder.Write("ART.ANS", "\x1b[1;31mart\r\n");
    const std::string headless = Binary("tessarin-headless").string();
    const std::vector<std::string> view = {headless, "--at", "4000", "press", "Esc", "ART.ANS"};
    std::vector<std::string> forced = {headless, "--color", "--at", "4000", "press", "Esc", "ART.ANS"};
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        bool colour;
        std::string mark;  // what the output must hold
    };
    std::vector<Case> cases = {
        {view, {}, true, ExitScreenMark},
        {view, {"NO_COLOR="}, true, ExitScreenMark},
        {view, {"NO_COLOR=1"}, false, ExitScreenMark},
        {forced, {"NO_COLOR=1"}, true, ExitScreenMark},
    };
    if (HasWindowProgram()) {
        cases.push_back({{Binary("tessarin").string(), "ART.ANS"}, {}, true, "FATAL:VGA not found!"});
        cases.push_back(
            {{Binary("tessarin").string(), "ART.ANS"}, {"NO_COLOR=yes"}, false, "FATAL:VGA not found!"});
    }
    for (const Case& c : cases) {
        std::string what = Described(c.arguments, c.environment);
        Outcome outcome = RunTool(c.arguments, folder.path(), Console::Terminal, c.environment);
        EXPECT_EQ(outcome.exitCode, 0) << what << "\n" << outcome.err;
        EXPECT_NE(WithoutSgr(outcome.out).find(c.mark), std::string::npos) << what << ": " << outcome.out;
        EXPECT_EQ(outcome.out.find("\x1b[") != std::string::npos, c.colour) << what << ": " << outcome.out;
    }
}

}  // namespace
