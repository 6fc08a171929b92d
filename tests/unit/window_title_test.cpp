// The titles of a view: the file's name and what its SAUCE record says, in
// the window's title and as the piece's name.
#include "hosts/sdl/window_title.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Sets present even when both strings are empty, so Record("", "") tests a blank record rather
// than a missing one.
SauceRecord Record(const char* title, const char* author) {
    SauceRecord sauce;
    sauce.present = true;
    sauce.title = title;
    sauce.author = author;
    return sauce;
}

// Copies the name byte by byte, not by character: "caf\xc3\xa9.ans" goes in as nine bytes, which
// leaves any decoding to the function under test.
ViewRecord ViewOf(const std::string& name) {
    ViewRecord view{};
    view.shown = true;
    for (char c : name) AppendChar(view.fileName, c);
    return view;
}

TEST(WindowTitle, NamesTheFileAndWhatItsRecordSays) {
    const SauceRecord none;
    const SauceRecord both = Record("Night Sky", "the TESSARIN project");
    const SauceRecord titleOnly = Record("Night Sky", "");
    const SauceRecord authorOnly = Record("", "Anon");
    const SauceRecord blank = Record("", "");
    // Bytes B0 to B2 and 03 must come out as shade blocks and a heart, so record text is read as
    // code page 437, control codes included.
    const SauceRecord shades = Record("\xb0\xb1\xb2 Shades \x03", "Anon");
    const std::string plain = "TALL.ANS";
    const std::string path = "../art/TALL.ANS";
    const std::string option = "./--help";
    const std::string utf8 = "caf\xc3\xa9.ans";
    // 0x82 cannot start a UTF-8 sequence, so this name must fall back to code page 437, where it
    // is é; the C3 A9 pair above is valid UTF-8 and stays one é.
    const std::string cp437 = "\x82t\x82.ans";
    // The pointers refer to the locals above; a null name stands for no open file.
    struct Case {
        const std::string* name;
        const SauceRecord* sauce;
        std::string title;
    };
    // Without a file even a full record adds nothing. An empty title or author drops out together
    // with its separator or "by".
    const Case cases[] = {
        {nullptr, &none, "TESSARIN"},
        {nullptr, &both, "TESSARIN"},
        {&plain, &none, "TESSARIN \u2014 TALL.ANS"},
        {&plain, &both, "TESSARIN \u2014 TALL.ANS \u2014 Night Sky by the TESSARIN project"},
        {&plain, &titleOnly, "TESSARIN \u2014 TALL.ANS \u2014 Night Sky"},
        {&plain, &authorOnly, "TESSARIN \u2014 TALL.ANS \u2014 by Anon"},
        {&plain, &blank, "TESSARIN \u2014 TALL.ANS"},
        {&plain, &shades, "TESSARIN \u2014 TALL.ANS \u2014 \u2591\u2592\u2593 Shades \u2665 by Anon"},
        {&path, &none, "TESSARIN \u2014 TALL.ANS"},
        {&option, &none, "TESSARIN \u2014 --help"},
        {&utf8, &none, "TESSARIN \u2014 caf\u00e9.ans"},
        {&cp437, &none, "TESSARIN \u2014 \u00e9t\u00e9.ans"},
    };
    for (const Case& c : cases) {
        ViewRecord view = c.name != nullptr ? ViewOf(*c.name) : ViewRecord{};
        EXPECT_EQ(WindowTitle(c.name != nullptr ? &view : nullptr, *c.sauce), c.title)
            << (c.name ? *c.name : std::string("no file"));
    }
}

// A page's title leads with the piece: its record's title and author, the
// file's name where the record has no title.
TEST(PieceName, IsTheRecordsTitleAndAuthorOrTheFilesName) {
    struct Case {
        const char* name;
        SauceRecord sauce;
        std::string piece;
    };
    // The file's name replaces only a missing title, so an author still follows it: "TALL.ANS by
    // Anon". Markup characters must come through unescaped.
    const Case cases[] = {
        {"../art/TALL.ANS", Record("Night Sky", "the TESSARIN project"), "Night Sky by the TESSARIN project"},
        {"TALL.ANS", Record("Night Sky", ""), "Night Sky"},
        {"TALL.ANS", Record("", "Anon"), "TALL.ANS by Anon"},
        {"../art/TALL.ANS", SauceRecord{}, "TALL.ANS"},
        {"\x82t\x82.ans", Record("", ""), "\u00e9t\u00e9.ans"},
        {"caf\xc3\xa9.ans", Record("\xb0\xb1\xb2 Shades \x03", "<b>&amp;</b>"),
         "\u2591\u2592\u2593 Shades \u2665 by <b>&amp;</b>"},
    };
    for (const Case& c : cases) EXPECT_EQ(PieceName(ViewOf(c.name), c.sauce), c.piece) << c.name;
}

}  // namespace
