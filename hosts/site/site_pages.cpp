#include "hosts/site/site_pages.h"

// The gallery's pages, made part by part (site_page_parts.h), and the
// names of the files every picture and pack has in its folder.
#include "hosts/site/site_page_parts.h"
#include "hosts/site/site_text.h"
#include "platform/sauce.h"

std::string ArtCopyPath(const std::string& picturePath) { return "art/" + picturePath + "/~art"; }

std::string PackCopyPath(const std::string& packPath, const std::string& packName) {
    return "art/" + packPath + "/~pack/" + InertFileName(HostNameAsUtf8(packName));
}

std::vector<std::string> PictureNamesOf(EntryKind kind) {
    switch (EntryGroupOf(kind)) {
        case EntryGroup::TextArt:
            return {ThumbnailName, PictureName, PieceName};
        case EntryGroup::TextMode:
            return {ThumbnailName, PictureName};
        case EntryGroup::Image:
            // A browser shows the image itself, but for a PCX its PNG.
            if (kind == EntryKind::Pcx) return {ThumbnailName, PictureName};
            return {ThumbnailName};
        default:
            return {};
    }
}

TreeOrder TreeOrderOf(const SitePlan& plan) {
    TreeOrder order;
    order.pictures.reserve(plan.pictures.size());
    std::vector<std::size_t> pending{0};
    while (!pending.empty()) {
        std::size_t c = pending.back();
        pending.pop_back();
        order.containers.push_back(c);
        const SiteContainer& container = plan.containers[c];
        order.pictures.insert(order.pictures.end(), container.pictures.begin(), container.pictures.end());
        pending.insert(pending.end(), container.containers.rbegin(), container.containers.rend());
    }
    return order;
}

bool IsDiz(const SitePicture& picture) {
    std::string name = picture.entry.empty() ? picture.name : picture.entry;
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name == "FILE_ID.DIZ";
}

std::string DizText(const std::string& bytes) {
    std::string text = bytes.substr(0, bytes.size() - ReadSauceTail(bytes).trailerSize);
    std::string::size_type eof = text.find('\x1a');
    if (eof != std::string::npos) text.resize(eof);
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0x1b) {
            // An escape sequence: ESC [ parameters and one final character,
            // or ESC and one character.
            if (i + 1 < text.size() && text[i + 1] == '[') {
                i += 2;
                while (i < text.size() && !(text[i] >= '@' && text[i] <= '~')) ++i;
            } else {
                ++i;
            }
            continue;
        }
        if (c == '\r') continue;
        if (c == '\n') {
            while (!plain.empty() && plain.back() == ' ') plain.pop_back();
            plain += '\n';
            continue;
        }
        plain += c < ' ' ? ' ' : static_cast<char>(c);
    }
    std::size_t first = plain.find_first_not_of(" \n");
    if (first == std::string::npos) return "";
    std::size_t last = plain.find_last_not_of(" \n");
    return Cp437AsUtf8(plain.substr(first, last + 1 - first), true);
}

std::vector<SitePage> MakeSitePages(const SitePlan& plan, const std::vector<PictureRecord>& records,
                                    bool withViewer) {
    SitePageContext context{plan, records, withViewer, {}, {}, {}};
    CollectCredits(context);
    for (std::size_t c = 0; c < plan.containers.size(); ++c) AddContainerPages(context, c);
    for (std::size_t i = 0; i < plan.pictures.size(); ++i) AddPicturePage(context, i);
    AddCreditPages(context, context.artists);
    AddCreditPages(context, context.groups);
    AddSearchPages(context);
    return std::move(context.pages);
}
