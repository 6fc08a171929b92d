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
        bool blank = c <= ' ';
        if (blank && (plain.empty() || plain.back() == ' ')) continue;
        plain += blank ? ' ' : static_cast<char>(c);
    }
    while (!plain.empty() && plain.back() == ' ') plain.pop_back();
    return Cp437AsUtf8(plain);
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
