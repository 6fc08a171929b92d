// The gallery's text and pages without the renderer: escaping of hostile
// names for each place they go, the names the site gives input parts, the
// manifest's round trip, and the pages made from a plan (links, images,
// policy, paging).
#include "hosts/site/site_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "hosts/site/site_manifest.h"
#include "hosts/site/site_text.h"
#include "platform/sauce.h"
#include "tests/unit/site_support.h"

namespace {

// The order matters: HostilePlan names its pack after entry 1 and sets credit fields on the
// records of entries 0 and 1.
const std::vector<std::string> HostileNames = {
    "<script>alert(1)</script>.ans", "\"><img src=x onerror=alert(1)>.ans",
    "'onmouseover='alert(1)'.ans",   "javascript:alert(1)",
    "a\x01\x1b[31mred\x7f.ans",
    "\xb0\xb1\xb2\xdb.ans",  // code page 437 shades, not UTF-8
    "100%25 ?q=1#top.ans",           "..",
};

TEST(SiteTextTest, HostileNamesBecomeTextAndOnePathPart) {
    // Checks each result against the characters that place must not contain, not against an exact
    // text, so a new hostile name can be added to the list without writing its expected output.
    for (const std::string& name : HostileNames) {
        std::string shown = EscapeHtml(HostNameAsUtf8(name));
        EXPECT_EQ(shown.find_first_of("<>\"'"), std::string::npos) << shown;
        for (unsigned char c : HostNameAsUtf8(name)) EXPECT_FALSE(c < 0x20 || c == 0x7f) << name;
        // A percent sign is allowed here because it introduces the escapes themselves.
        std::string part = EscapeUrlPart(name);
        EXPECT_EQ(
            part.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%"),
            std::string::npos)
            << part;
        // Angle brackets and ampersands have to be escaped even inside a JSON string, so that the
        // text cannot end or open markup when it stands in a page.
        std::string json = JsonString(HostNameAsUtf8(name));
        EXPECT_EQ(json.find_first_of("<>&", 0), std::string::npos) << json;
    }
}

TEST(SiteTextTest, EachPlaceHasItsOwnEscaping) {
    struct Case {
        std::string in;
        std::string html;
        std::string url;
    };
    // The same input goes through both functions to show where they differ. A percent sign means
    // nothing in HTML but must itself be escaped in a URL: "x%41" becomes "x%2541", which decodes
    // back to the name, whereas left alone it would decode to "xA".
    for (const Case& c : {Case{"a&b", "a&amp;b", "a%26b"}, Case{"<i>", "&lt;i&gt;", "%3Ci%3E"},
                          Case{"\"'", "&quot;&#39;", "%22%27"}, Case{"a b/c", "a b/c", "a%20b%2Fc"},
                          Case{"x%41", "x%41", "x%2541"}, Case{"~a-b_c.d", "~a-b_c.d", "~a-b_c.d"}}) {
        EXPECT_EQ(EscapeHtml(c.in), c.html);
        EXPECT_EQ(EscapeUrlPart(c.in), c.url);
    }
    // The path version keeps slashes as separators and escapes each part between them;
    // EscapeUrlPart turns a slash into %2F because there it belongs to a name.
    EXPECT_EQ(EscapeUrlPath("art/a b/c?"), "art/a%20b/c%3F");
    EXPECT_EQ(JsonString("\"\\\n</script>"), "\"\\\"\\\\\\u000a\\u003c/script\\u003e\"");
    // UTF-8 passes; a byte that is not UTF-8 is code page 437; control
    // codes are their glyphs.
    EXPECT_EQ(HostNameAsUtf8("caf\xc3\xa9"), "caf\xc3\xa9");
    // Neither byte can start a UTF-8 sequence, so each is converted by itself: 0xB0 to the light
    // shade U+2591 and 0xDB to the full block U+2588.
    EXPECT_EQ(HostNameAsUtf8("\xb0\xdb"), "\xe2\x96\x91\xe2\x96\x88");
    EXPECT_EQ(HostNameAsUtf8("\x01"), "\xe2\x98\xba");
    // These two bytes are well-formed UTF-8 for U+0085, but accepting them would let a control
    // code through.
    EXPECT_EQ(HostNameAsUtf8("\xc2\x85"),
              "\xe2\x94\xac\xc3\xa0");  // a C1 control in UTF-8: two code page 437 bytes
}

TEST(SiteTextTest, InputNamesNeverTakeTheSitesOwnNames) {
    struct Case {
        std::string in;
        std::string out;
    };
    // A tilde goes in front of a name that is index.html in upper or lower case, or that already
    // starts with a tilde. That leaves names such as ~small.png and ~page2.html to the site, since
    // an input of that name becomes ~~small.png. A tilde elsewhere, as in "a~", needs no change.
    for (const Case& c :
         {Case{"ART.ANS", "ART.ANS"}, Case{"index.html", "~index.html"}, Case{"INDEX.HTML", "~INDEX.HTML"},
          Case{"~small.png", "~~small.png"}, Case{"~", "~~"}, Case{"a~", "a~"},
          // Paths are UTF-8 as servers read them, without control codes.
          Case{"\xb0\x01.ans", "\xe2\x96\x91\xe2\x98\xba.ans"}, Case{"~\xdb", "~~\xe2\x96\x88"}})
        EXPECT_EQ(SitePart(c.in), c.out) << c.in;
    // The key trims blanks and tabs at both ends and lower-cases the rest, so different spellings
    // of one credit meet. A credit of blanks alone gives an empty key.
    EXPECT_EQ(CreditKey("  RaD Man \t"), "rad man");
    EXPECT_EQ(CreditKey("   "), "");
}

// A file hashed as it is copied, block by block, has the hash of its bytes
// whole; bytes that differ only in a trailing zero or in one bit differ.
TEST(SiteTextTest, ContentHashOfBlocksIsTheHashOfTheWhole) {
    std::string bytes;
    for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 7 + i / 13);
    // Block sizes below, at and above 8 bytes, and the whole text at once. Most do not divide
    // 1000, so the last block is shorter: with 512 the second holds 488 bytes, and std::min keeps
    // the read inside the string.
    for (std::size_t block : {1u, 3u, 7u, 8u, 13u, 512u, 1000u}) {
        ContentHash hash;
        for (std::size_t at = 0; at < bytes.size(); at += block)
            hash.Add(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at,
                     std::min(block, bytes.size() - at));
        EXPECT_EQ(hash.Hex(), HashHex(bytes)) << block;
    }
    std::string flipped = bytes;
    // Changes just the lowest bit of one byte in the middle.
    flipped[500] ^= 1;
    EXPECT_NE(HashHex(flipped), HashHex(bytes));
    // The explicit length of 2 keeps the zero byte, which a plain literal would lose. Together
    // with the next check, empty against eight zero bytes, it requires the hash to depend on
    // length as well as on content.
    EXPECT_NE(HashHex(std::string("a")), HashHex(std::string("a\0", 2)));
    EXPECT_NE(HashHex(std::string()), HashHex(std::string(8, '\0')));
}

TEST(SiteManifestTest, RoundTripKeepsEveryFieldAndRejectsACutOne) {
    Manifest manifest;
    manifest.version = "1.1";
    // Keys and fields carry tabs, line breaks and percent signs, the characters most likely to
    // upset a text format. The modification time does not fit in 32 bits, so a narrower number on
    // the way would show up below.
    manifest.sources["in/a\tb%.zip"] = {1, 2, 3, 4000000000123, "00ff"};
    PictureRecord& picture = manifest.pictures["a\nb/c"];
    picture.source = "in/a\tb%.zip";
    picture.entry = "SUB\\X.ANS";
    picture.hash = "1234";
    // The literal "%0A" after the tab must come back as three characters and not be taken for an
    // escaped line feed.
    picture.title = "<script>\t%0A";
    picture.author = "\r\n";
    picture.text = "line one\nline two";
    picture.smallWidth = 80;
    picture.smallHeight = 25;
    picture.normalWidth = 320;
    picture.normalHeight = 100;
    picture.problem = "why";
    manifest.files["art/a/~small.png"] = "1234-small";
    std::string text = FormatManifest(manifest);

    Manifest back;
    ASSERT_TRUE(ParseManifest(text, back));
    // Formatting the parsed manifest again compares everything the format writes at once; the
    // checks after it name the fields with the most awkward contents.
    EXPECT_EQ(FormatManifest(back), text);
    const PictureRecord& read = back.pictures.at("a\nb/c");
    EXPECT_EQ(read.title, picture.title);
    EXPECT_EQ(read.author, picture.author);
    EXPECT_EQ(read.text, picture.text);
    EXPECT_EQ(read.normalHeight, 100);
    EXPECT_EQ(back.sources.at("in/a\tb%.zip").modifiedNs, 4000000000123);

    // A manifest cut short (an older run stopped while writing it cannot
    // leave one, but a damaged file may be there) counts as none.
    EXPECT_FALSE(ParseManifest(text.substr(0, text.size() - 4), back));
    // back still held the full manifest from the successful parse, so this requires a failed parse
    // to clear its output and not leave old entries behind.
    EXPECT_TRUE(back.files.empty());
    EXPECT_FALSE(ParseManifest("", back));
}

// A plan of a top folder with one pack (hostile names, SAUCE fields and a
// DIZ) and count loose pictures.
struct PlanWithRecords {
    // The two lists run in parallel: records[i] describes plan.pictures[i], so anything that adds
    // a picture must add a record too.
    SitePlan plan;
    std::vector<PictureRecord> records;
};

// Container 0 is the top folder and container 1 the pack inside it. The pack's pictures are added
// first: records 0 to 7 are the hostile names, record 8 is the DIZ, and the loose pictures follow
// from 9.
PlanWithRecords HostilePlan(std::size_t loose) {
    PlanWithRecords made;
    SitePlan& plan = made.plan;
    plan.containers.resize(2);
    plan.containers[1].path = SitePart(HostileNames[1]);
    plan.containers[1].name = HostileNames[1] + ".zip";
    plan.containers[1].pack = true;
    plan.containers[1].source = "in/pack.zip";
    plan.containers[1].problem = "<b>damaged</b>";
    plan.containers[1].parent = 0;
    plan.containers[0].containers = {1};
    // Adds a picture and its record together to keep the indexes in step, and enters the picture's
    // index in its container. Loose pictures have an empty entry, since they do not come out of an
    // archive.
    auto add = [&](std::size_t container, const std::string& name, const std::string& path) {
        SitePicture picture;
        picture.path = path;
        picture.name = name;
        picture.fileName = name;
        picture.container = container;
        picture.entry = container == 0 ? "" : name;
        plan.pictures.push_back(picture);
        plan.containers[container].pictures.push_back(plan.pictures.size() - 1);
        PictureRecord record;
        record.smallWidth = 80;
        record.smallHeight = 10;
        record.normalWidth = 320;
        record.normalHeight = 40;
        made.records.push_back(record);
    };
    // The paths are plain e0, e1 and so on, so the hostile names reach the pages as text to show
    // and not as folders.
    for (std::size_t i = 0; i < HostileNames.size(); ++i)
        add(1, HostileNames[i], plan.containers[1].path + "/e" + std::to_string(i));
    add(1, "FILE_ID.DIZ", plan.containers[1].path + "/FILE_ID.DIZ");
    // back() is the DIZ's record only until the loose pictures are added, so this has to stand
    // before that loop.
    made.records.back().text = "<script>alert('diz')</script>";
    made.records[0].title = "<script>alert('title')</script>";
    made.records[0].author = "\"><img src=x onerror=alert(1)>";
    made.records[0].group = "javascript:alert(1)";
    // The same author as record 0 in capitals and with blanks around it. CreditKey makes the two
    // equal, so they must share one artist page.
    made.records[1].author = "  \"><IMG SRC=X ONERROR=ALERT(1)> ";
    for (std::size_t i = 0; i < loose; ++i) add(0, std::to_string(i) + ".ans", std::to_string(i) + ".ans");
    return made;
}

TEST(SitePagesTest, HostileNamesAndFieldsStayTextAndEveryLinkIsTheSitesOwn) {
    PlanWithRecords made = HostilePlan(3);
    // The last argument is true here, and pages may then link to the viewer; the paging test
    // passes false and expects no such link.
    std::vector<SitePage> pages = MakeSitePages(made.plan, made.records, true);
    std::set<std::string> paths;
    // Collected before any page is checked, because a page may link to one that comes later in the
    // list.
    for (const SitePage& page : pages) paths.insert(page.path);
    for (const SitePage& page : pages) {
        // The search index is data for the script and not a page, so the HTML check does not apply
        // to it.
        if (page.path == SearchIndexName) continue;
        site_test::PageCheck check = site_test::CheckPage(page.html);
        EXPECT_TRUE(check.problems.empty()) << page.path << ": " << check.problems << "\n" << page.html;
        for (const std::string& link : check.links) {
            // Links are relative to the page they stand on, so they are resolved against its path
            // before the lookup.
            std::string target = site_test::ResolveLink(page.path, link);
            // Pages link to pages of this set, to the shared assets, and to
            // the pictures and copies the run writes.
            bool known = paths.count(target) != 0 || target == "site.css" || target == "search.js" ||
                         target.rfind("art/", 0) == 0 || target == "viewer/index.html";
            EXPECT_TRUE(known) << page.path << " links to " << link << " (" << target << ")";
        }
    }
    EXPECT_NE(paths.count("artists/index.html"), 0u);
    // Names that differ in case and blanks are one artist.
    std::size_t artistPages = 0;
    // Leaves out the list of artists itself and counts the pages of single artists.
    for (const std::string& path : paths)
        if (path.rfind("artists/", 0) == 0 && path != "artists/index.html") ++artistPages;
    EXPECT_EQ(artistPages, 1u);
}

TEST(SitePagesTest, PicturesArePagedTwoHundredAPage) {
    PlanWithRecords made = HostilePlan(450);
    std::vector<SitePage> pages = MakeSitePages(made.plan, made.records, false);
    std::vector<std::size_t> counts;
    // The fourth name should not exist, and the loop stops there. If a fourth page were made, its
    // count would be added and the comparison below would fail.
    for (const char* name : {"index.html", "~page2.html", "~page3.html", "~page4.html"}) {
        auto page =
            std::find_if(pages.begin(), pages.end(), [&](const SitePage& p) { return p.path == name; });
        if (page == pages.end()) break;
        // Counts list items that link under art/. The card of the pack has the same form, which
        // makes the first page 200 pictures plus 1.
        counts.push_back(site_test::CountOf(page->html, "<li><a href=\"art/"));
    }
    // The first page lists the pack's card too.
    EXPECT_EQ(counts, (std::vector<std::size_t>{201, 200, 50}));
    for (const SitePage& page : pages) EXPECT_EQ(page.html.find("viewer/"), std::string::npos) << page.path;
}

// A pack of one entry of each group (in an order that puts a document and
// the DIZ before the first picture) and a pack of music only.
PlanWithRecords KindsPlan() {
    PlanWithRecords made;
    SitePlan& plan = made.plan;
    plan.containers.resize(3);
    plan.containers[0].containers = {1, 2};
    const char* packs[] = {"KINDS.ZIP", "TUNES.ZIP"};
    for (std::size_t c = 1; c <= 2; ++c) {
        plan.containers[c].path = packs[c - 1];
        plan.containers[c].name = packs[c - 1];
        plan.containers[c].pack = true;
        plan.containers[c].parent = 0;
    }
    // Returns a reference into made.records, and the next call may move that vector's storage.
    // Each returned reference must therefore be finished with before add is called again, as is
    // done below.
    auto add = [&](std::size_t container, const std::string& name, EntryKind kind) -> PictureRecord& {
        SitePicture picture;
        picture.path = plan.containers[container].path + "/" + name;
        picture.name = picture.fileName = picture.entry = name;
        picture.container = container;
        plan.pictures.push_back(picture);
        plan.containers[container].pictures.push_back(plan.pictures.size() - 1);
        PictureRecord record;
        record.kind = static_cast<std::uint8_t>(kind);
        record.hash = "00ff";
        record.size = 12600;
        made.records.push_back(record);
        return made.records.back();
    };
    add(1, "NOTES.HTM", EntryKind::Html);
    PictureRecord& diz = add(1, "FILE_ID.DIZ", EntryKind::Text);
    // Mixes shade characters, a double blank, markup and a line of blocks alone, so that the
    // card's wording and the page's drawing come out differently.
    diz.text = "\u2591\u2592 KINDS  pack \u2593\u2588\n  <b>1996</b>\n\u2580\u2580\u2580";
    diz.smallWidth = 80, diz.smallHeight = 5, diz.normalWidth = 320, diz.normalHeight = 20;
    diz.pieceWidth = 640, diz.pieceHeight = 80;
    PictureRecord& jpeg = add(1, "SKETCH.JPG", EntryKind::Jpeg);
    jpeg.smallWidth = 320, jpeg.smallHeight = 240, jpeg.normalWidth = 800, jpeg.normalHeight = 600;
    PictureRecord& piece = add(1, "PIECE.ANS", EntryKind::Text);
    piece.smallWidth = 80, piece.smallHeight = 200, piece.normalWidth = 320, piece.normalHeight = 800;
    // 450 rows of 16 pixels give 7200, the height expected for ~piece.png. The normal picture is
    // 320 by 800 and is expected at twice that size, 640 by 1600, while the XBin, already 640
    // wide, keeps its own.
    piece.pieceWidth = 640, piece.pieceHeight = 450 * 16;
    piece.pieceNotes = PieceTallerThanTheView | PieceLineFeeds;
    piece.title = "Tall";
    // A remark where a name belongs; it must not lead to an artist page.
    piece.author = "(see comment block)";
    piece.group = "Blocktronics";
    piece.sauce = true;
    piece.sauceDataType = SauceCharacter;
    piece.sauceFileType = 1;
    piece.sauceColumns = 80;
    piece.sauceRows = 450;
    piece.sauceFlags = 1;
    piece.sauceFont = "IBM VGA";
    piece.sauceComments = "drawn by <i>someone</i>\n";
    PictureRecord& xbin = add(1, "LOGO.XB", EntryKind::XBin);
    xbin.smallWidth = 320, xbin.smallHeight = 100, xbin.normalWidth = 640, xbin.normalHeight = 200;
    add(1, "SONG.MP3", EntryKind::Mp3);
    add(1, "TUNE.MOD", EntryKind::Mod).title = "space tune";
    add(1, "DEMO.PRG", EntryKind::C64Prg);
    add(2, "ONLY.XM", EntryKind::Xm);
    return made;
}

const SitePage& PageAt(const std::vector<SitePage>& pages, const std::string& path) {
    // Returns a reference into pages, so the vector must outlive its use. If the path is missing,
    // the failure is recorded and a static empty page comes back, letting the caller's searches
    // fail normally instead of reading past the end.
    auto page = std::find_if(pages.begin(), pages.end(), [&](const SitePage& p) { return p.path == path; });
    EXPECT_NE(page, pages.end()) << path;
    static const SitePage none;
    return page == pages.end() ? none : *page;
}

TEST(SitePagesTest, EachEntryIsShownAsWhatItIs) {
    PlanWithRecords made = KindsPlan();
    std::vector<SitePage> pages = MakeSitePages(made.plan, made.records, true);
    // The lambda returns the HTML by value, so each call makes its own copy.
    auto page = [&](const std::string& entry) {
        return PageAt(pages, "art/KINDS.ZIP/" + entry + "/index.html").html;
    };
    for (const SitePage& p : pages) {
        if (p.path == SearchIndexName) continue;
        site_test::PageCheck check = site_test::CheckPage(p.html);
        EXPECT_TRUE(check.problems.empty()) << p.path << ": " << check.problems;
        // Nothing of the input is served as a page of its own.
        for (const std::string& link : check.links)
            EXPECT_EQ(link.find(".HTM\""), std::string::npos) << p.path << " links to " << link;
    }
    struct Case {
        std::string entry;
        bool view;
        bool audio;
        std::vector<std::string> shows;
    };
    // Of these entries only the text picture gets a link to the viewer, and only the MP3 gets a
    // player. The module is music too but is offered as a download.
    for (const Case& c : {
             Case{
                 "PIECE.ANS",
                 true,
                 false,
                 {"~piece.png\" width=\"640\" height=\"7200\"", "~normal.png\" width=\"640\" height=\"1600\"",
                  "450 rows of text", "more rows than the program", "line feeds alone", "Character: ANSi",
                  "80 \u00d7 450 characters", "IBM VGA", "<dt>iCE colours</dt><dd>yes</dd>",
                  "drawn by &lt;i&gt;someone&lt;/i&gt;", "12,600 bytes"}},
             Case{"LOGO.XB", false, false, {"XBin picture", "~normal.png\" width=\"640\" height=\"200\""}},
             Case{"SKETCH.JPG",
                  false,
                  false,
                  {"JPEG image", "~art\" width=\"800\" height=\"600\"", "800 \u00d7 600 pixels"}},
             Case{"SONG.MP3", false, true, {"MP3 music", "download=\"SONG.MP3\""}},
             Case{"TUNE.MOD", false, false, {"<h1>space tune</h1>", "MOD module", "download=\"TUNE.MOD\""}},
             Case{"DEMO.PRG", false, false, {"C64 program", "download=\"DEMO.PRG\""}},
             Case{"NOTES.HTM", false, false, {"HTML document", "~art\" download=\"NOTES.HTM\""}},
         }) {
        std::string html = page(c.entry);
        EXPECT_EQ(html.find("class=\"view\"") != std::string::npos, c.view) << c.entry;
        EXPECT_EQ(html.find("<audio") != std::string::npos, c.audio) << c.entry;
        for (const std::string& shown : c.shows)
            EXPECT_NE(html.find(shown), std::string::npos) << c.entry << ": " << shown;
        // The two image entries are shown as pictures without the viewer, so they are excepted;
        // the remaining entries without a view must not show a picture at all.
        if (!c.view && c.entry != "SKETCH.JPG" && c.entry != "LOGO.XB") {
            EXPECT_EQ(html.find("<img"), std::string::npos) << c.entry;
        }
    }
    // A note in the author's field names no one.
    EXPECT_EQ(page("PIECE.ANS").find("artists/"), page("PIECE.ANS").find("artists/index.html"));
    // The group, unlike the author's remark, is a real credit and is linked under its lower-case
    // key.
    EXPECT_NE(page("PIECE.ANS").find("groups/blocktronics"), std::string::npos);

    // The cover is the first picture (not the document, not the DIZ); the
    // description is the DIZ's text (on the card its words, on the page as
    // drawn); a pack of music has a plain card and a player for what the
    // browser plays.
    const std::string& top = PageAt(pages, "index.html").html;
    std::size_t kinds = top.find("KINDS.ZIP/index.html"), tunes = top.find("TUNES.ZIP/index.html");
    // Stops the test if either card is missing or they are out of order, because the length tunes
    // - kinds would then wrap around.
    ASSERT_LT(kinds, tunes);
    std::string kindsCard = top.substr(kinds, tunes - kinds);
    // The 320 by 240 small picture is shown on the card at half size, 160 by 120.
    EXPECT_NE(kindsCard.find("SKETCH.JPG/~small.png\" width=\"160\" height=\"120\""), std::string::npos)
        << kindsCard;
    // On the card the shade characters and the line of blocks vanish and runs of blanks shrink to
    // one, while the line break between the words stays.
    EXPECT_NE(kindsCard.find("<p class=\"description\">KINDS pack\n&lt;b&gt;1996&lt;/b&gt;</p>"),
              std::string::npos);
    EXPECT_EQ(top.substr(tunes).find("<img"), std::string::npos);
    const std::string& pack = PageAt(pages, "art/KINDS.ZIP/index.html").html;
    EXPECT_NE(pack.find("<pre class=\"description\">\u2591\u2592 KINDS  pack \u2593\u2588\n  "
                        "&lt;b&gt;1996&lt;/b&gt;\n\u2580"),
              std::string::npos);
    // One player for the whole pack, the MP3's; the module gets none here either.
    EXPECT_EQ(site_test::CountOf(pack, "<audio"), 1u);
    EXPECT_EQ(site_test::CountOf(pack, "class=\"view\""), 0u);
}

TEST(SitePagesTest, DizTextDropsEscapesAndSauce) {
    // 7 characters and 121 blanks make 128 bytes, the size of a SAUCE record. The 0x1A in front of
    // it in the next call ends the text, so nothing after it may show.
    std::string sauce = "SAUCE00" + std::string(121, ' ');
    // Colour sequences go, line ends become single line feeds, blank lines at both ends and
    // trailing blanks are cut, but the indent before the second word stays because it is part of
    // the layout.
    EXPECT_EQ(DizText("\r\n\x1b[1;31mACiD\x1b[0m  \r\n  Productions\r\n \r\n\x1a" + sauce),
              "ACiD\n  Productions");
    // The literal is split because "\x1b7" would be read as one longer hex escape. An escape
    // followed by a single character is dropped with that character, leaving "xy".
    EXPECT_EQ(DizText("\xb0\xb1 x\x1b"
                      "7y"),
              "\xe2\x96\x91\xe2\x96\x92 xy");
}

}  // namespace
