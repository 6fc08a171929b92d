// The terminal as the DOS console: the teletype's moves become the
// terminal's, and no byte the program writes (a name it echoes, above all)
// reaches the terminal as a control code of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "hosts/terminal/terminal.h"
#include "tests/unit/robustness_support.h"

namespace {

// What the console writes for bytes, without colours.
std::string Written(const std::string& bytes) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    TerminalConsole console(ends[1], false);
    EXPECT_EQ(
        console.Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()), 7),
        0);
    close(ends[1]);
    std::string out;
    char chunk[4096];
    for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;)
        out.append(chunk, static_cast<std::size_t>(n));
    close(ends[0]);
    return out;
}

TEST(TerminalConsole, WritesTheTeletypesMovesAndEveryOtherCodeAsItsGlyph) {
    struct Case {
        std::string bytes;
        std::string written;
    };
    const Case cases[] = {
        {"\bA\b\bB\rC\nD\a", "A\bB\rC\nD"},
        {std::string(81, 'x'), std::string(80, 'x') + "\r\nx"},
        {"\x1b[31mRED", "\u2190[31mRED"},          // CSI
        {"\x1b]0;title\x07!", "\u2190]0;title!"},  // OSC ended by BEL
        {"\x1b"
         "c\x01\x7f",
         "\u2190c\u263a\u2302"},  // reset, C0, DEL
        {"\xc2\x9b"
         "2J\xc2\x9d",
         "\u252c\u00a22J\u252c\u00a5"},                  // C1 CSI and OSC in UTF-8
        {"caf\xc3\xa9 caf\x82", "caf\u00e9 caf\u00e9"},  // UTF-8 passes, else code page 437
    };
    for (const Case& c : cases) EXPECT_EQ(Written(c.bytes), c.written) << c.bytes;
}

TEST(TerminalConsole, TheNotFoundLineShowsANamesControlsAsGlyphs) {
    robustness::Folder folder;
    // A name on the command line cannot hold bytes up to the space (DOS splits
    // there), so a C1 control in UTF-8 and DEL are what one can carry.
    robustness::Launch launch{{robustness::Binary("tessarin-headless").string(),
                               "A\xc2\x9b"
                               "31m\x7f"},
                              folder.path()};
    robustness::Outcome outcome = robustness::RunProgram(launch);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.out, "\u03c6\u2550\u2500 A\u252c\u00a231m\u2302 not found!\r\n");
}

}  // namespace
