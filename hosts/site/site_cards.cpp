// What several pages show of a picture: its image and thumbnail, what kind
// of entry it is, its SAUCE record, a player for music, and its card in a
// grid of pictures.
#include <algorithm>
#include <cstdio>

#include "hosts/site/site_page_parts.h"
#include "hosts/site/site_text.h"
#include "platform/sauce.h"

EntryKind KindOf(const PictureRecord& record) { return static_cast<EntryKind>(record.kind); }

bool BrowserPlays(EntryKind kind) {
    return kind == EntryKind::Mp3 || kind == EntryKind::Ogg || kind == EntryKind::Wav ||
           kind == EntryKind::Flac;
}

// The text comes back ready for HTML, because Image puts it into the alt attribute as it is.
std::string AltText(const SitePageContext& context, std::size_t picture) {
    const PictureRecord& r = context.records[picture];
    if (!r.title.empty() && !r.author.empty()) return EscapeHtml(r.title + " by " + r.author);
    if (!r.title.empty()) return EscapeHtml(r.title);
    return Shown(context.plan.pictures[picture].name);
}

// The caller must pass alt already escaped and cls as plain class names; only the file's address
// goes through Attribute, which takes the page that holds the image as from.
std::string Image(const std::string& from, const std::string& file, int width, int height,
                  const std::string& alt, const std::string& cls) {
    return "<img src=\"" + Attribute(from, file) + "\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(height) + "\" alt=\"" + alt + "\"" + (cls.empty() ? "" : " class=\"" + cls + "\"") +
           ">";
}

std::string Thumbnail(const SitePageContext& context, const std::string& from, std::size_t picture) {
    const PictureRecord& r = context.records[picture];
    // A width of 0 means that no thumbnail was made. Returning here also keeps the division by
    // smallWidth below from meeting zero.
    if (r.smallWidth == 0) return "<span class=\"missing\">no picture</span>";
    int width = r.smallWidth;
    int height = r.smallHeight;
    EntryGroup group = EntryGroupOf(KindOf(r));
    if (group == EntryGroup::TextArt) {
        // The small view is 80 pixels wide, a piece of text's thumbnail 160.
        int scale = r.smallWidth * 2 <= ThumbnailSide ? 2 : 1;
        width *= scale;
        height *= scale;
    } else if (group == EntryGroup::TextMode) {
        // The top of the picture, made at twice the density.
        width = std::max(1, (width + 1) / 2);
        height = std::max(1, (height + 1) / 2);
    } else {
        // One factor for both sides keeps the proportions. The longer side may reach
        // ThumbnailSide, but nothing grows beyond twice its size: 40 by 20 becomes 80 by 40 at
        // most, however large ThumbnailSide is.
        double fit = std::min({2.0, static_cast<double>(ThumbnailSide) / r.smallWidth,
                               static_cast<double>(ThumbnailSide) / r.smallHeight});
        // Adding 0.5 rounds to the nearest pixel, and a very narrow or flat picture keeps at least
        // one pixel, where rounding alone could give 0.
        width = std::max(1, static_cast<int>(r.smallWidth * fit + 0.5));
        height = std::max(1, static_cast<int>(r.smallHeight * fit + 0.5));
    }
    return Image(from, "art/" + context.plan.pictures[picture].path + "/" + ThumbnailName, width, height,
                 AltText(context, picture), EntryGroupOf(KindOf(r)) == EntryGroup::Image ? "image" : "");
}

namespace {

// 12600 as "12,600".
std::string Grouped(std::uint64_t number) {
    std::string digits = std::to_string(number);
    // Commas go in from the right, so the positions still to come do not shift: 1234567 becomes
    // 1234,567 and then 1,234,567. The index is signed because it starts at 0 or below for three
    // digits or fewer, which must end the loop at once.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

// Takes html already escaped. An empty value drops the whole row, label included, so callers can
// pass what a record lacks without testing it first.
std::string Field(const char* label, const std::string& html) {
    return html.empty() ? "" : "<dt>" + std::string(label) + "</dt><dd>" + html + "</dd>";
}

// Applies the same NamesSomeone test as Credit, which gathers the names, so a link is made only
// for a name that can have an entry there; other values stay plain text.
std::string Credited(const std::string& from, const std::string& value, const Credits& credits) {
    std::string text = EscapeHtml(value);
    if (!NamesSomeone(value)) return text;
    return "<a href=\"" + Attribute(from, CreditPage(credits, value)) + "\">" + text + "</a>";
}

std::string ShortFields(const SitePageContext& context, std::size_t picture, const std::string& from) {
    const PictureRecord& r = context.records[picture];
    return Field("Title", EscapeHtml(r.title)) +
           Field("Author", r.author.empty() ? "" : Credited(from, r.author, context.artists)) +
           Field("Group", r.group.empty() ? "" : Credited(from, r.group, context.groups)) +
           Field("Date", EscapeHtml(r.date));
}

}  // namespace

std::string KindLine(const PictureRecord& record) {
    return std::string(EntryKindLabel(KindOf(record))) + " \u00b7 " + Grouped(record.size) +
           (record.size == 1 ? " byte" : " bytes");
}

// Gives nothing at all when the four short fields are empty, so that a card holds no empty list.
std::string SauceFields(const SitePageContext& context, std::size_t picture, const std::string& from) {
    std::string fields = ShortFields(context, picture, from);
    return fields.empty() ? "" : "<dl class=\"sauce\">" + fields + "</dl>";
}

// Unlike SauceFields this always gives a list, since the File row needs no SAUCE record. The rows
// that describe the record itself appear only when there is one.
std::string SauceRecordFields(const SitePageContext& context, std::size_t picture, const std::string& from) {
    const PictureRecord& r = context.records[picture];
    std::string fields = ShortFields(context, picture, from);
    if (r.sauce) {
        fields += Field("Comments", r.sauceComments.empty() ? ""
                                                            : "<span class=\"comments\">" +
                                                                  EscapeHtml(r.sauceComments) + "</span>");
        fields += Field("Type", EscapeHtml(SauceTypeName(r.sauceDataType, r.sauceFileType)));
        if (r.sauceColumns > 0 || r.sauceRows > 0)
            fields +=
                Field("Size", std::to_string(r.sauceColumns) + " \u00d7 " + std::to_string(r.sauceRows) +
                                  (r.sauceDataType == SauceBitmap ? " pixels" : " characters"));
        fields += Field("Font", EscapeHtml(r.sauceFont));
        // The lowest flag bit chooses bright backgrounds over blinking, which has a meaning for
        // text cells only, so other data types get no such row.
        bool textLike = r.sauceDataType == SauceCharacter || r.sauceDataType == SauceBinaryText;
        if (textLike) fields += Field("iCE colours", (r.sauceFlags & 1) != 0 ? "yes" : "no");
    }
    fields += Field("File", Grouped(r.size) + (r.size == 1 ? " byte" : " bytes"));
    return "<dl class=\"sauce\">" + fields + "</dl>";
}

// Empty for a kind browsers do not play and for a record without a hash; PictureCard tests for
// that to leave out the wrapper. With preload off, a grid of many cards fetches no music until a
// player is started.
std::string Player(const SitePageContext& context, const std::string& from, std::size_t picture) {
    const PictureRecord& r = context.records[picture];
    if (!BrowserPlays(KindOf(r)) || r.hash.empty()) return "";
    return "<audio controls preload=\"none\" src=\"" +
           Attribute(from, ArtCopyPath(context.plan.pictures[picture])) + "\" aria-label=\"Play " +
           Shown(context.plan.pictures[picture].name) + "\"></audio>";
}

std::string PictureCard(const SitePageContext& context, const std::string& from, std::size_t picture) {
    const PictureRecord& r = context.records[picture];
    std::string card =
        "<li><a href=\"" + Attribute(from, PicturePage(context.plan.pictures[picture])) + "\">";
    if (KindHasPictures(KindOf(r)))
        card += "<span class=\"thumb\">" + Thumbnail(context, from, picture) + "</span>";
    else
        card += "<span class=\"kind\">" + EscapeHtml(EntryKindLabel(KindOf(r))) + "</span>";
    card += "<span class=\"name\">" + Shown(context.plan.pictures[picture].name) + "</span></a>";
    // The player and the credits follow the closed link: HTML allows neither audio controls nor
    // further links inside an anchor.
    std::string player = Player(context, from, picture);
    if (!player.empty()) card += "<span class=\"player\">" + player + "</span>";
    return card + SauceFields(context, picture, from) + "</li>\n";
}
