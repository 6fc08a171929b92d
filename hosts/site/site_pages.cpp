/*
 * Turns the plan and the pictures' records into finished pages held in memory, and settles where
 * each entry's and pack's files lie in the site. MakeSitePages gathers the credits first, then has
 * threads make the pages of containers, pictures and names, each thread adding to a context of its
 * own; the pages are joined in item order, so the result does not depend on which thread ends
 * first. The search pages are added last. The tree order and the description text are worked out
 * here too, apart from the page making.
 */
#include "hosts/site/site_pages.h"

// The gallery's pages, made part by part (site_page_parts.h), and the
// names of the files every picture and pack has in its folder.
#include <algorithm>
#include <iterator>

#include "hosts/site/site_page_parts.h"
#include "hosts/site/site_text.h"
#include "hosts/site/site_threads.h"
#include "platform/sauce.h"

std::string ArtCopyPath(const std::string& picturePath) { return "art/" + picturePath + "/~art"; }

std::string PackCopyPath(const std::string& packPath, const std::string& packName) {
    return "art/" + packPath + "/~pack/" + InertFileName(HostNameAsUtf8(packName));
}

// These names must agree with the files MakeSitePictures writes for the same kind. An empty list
// is what makes KindHasPictures false.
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

// Walks the tree depth first from container 0 with a stack of its own, so deep nesting does not
// use up the call stack.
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
        // Pushed in reverse, so the first child is on top of the stack: children 1 and 2 go in as
        // 2, 1, and all that lies below 1 comes before 2.
        pending.insert(pending.end(), container.containers.rbegin(), container.containers.rend());
    }
    return order;
}

// Only the letters a to z are raised, whatever the locale, and the whole name must match. The name
// stands in when the picture has no entry.
bool IsDiz(const SitePicture& picture) {
    std::string name = picture.entry.empty() ? picture.name : picture.entry;
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name == "FILE_ID.DIZ";
}

// The SAUCE record is cut off by its size before anything else is removed, since that size counts
// bytes from the end of the file as it came.
std::string DizText(const std::string& bytes) {
    std::string text = bytes.substr(0, bytes.size() - ReadSauceTail(bytes).trailerSize);
    // 0x1A is the end-of-file character of DOS texts; what follows it is not shown.
    std::string::size_type eof = text.find('\x1a');
    if (eof != std::string::npos) text.resize(eof);
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0x1b) {
            // An escape sequence: ESC [ parameters and one final character,
            // or ESC and one character.
            if (i + 1 < text.size() && text[i + 1] == '[') {
                // The scan stops on the final character, which the loop's own step then passes. A
                // sequence cut short by the end of the text ends the loop.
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
        // Other control characters, such as a tab, become one blank. As c is unsigned, bytes from
        // 0x80 up are not taken for control characters and reach the CP437 conversion unchanged.
        plain += c < ' ' ? ' ' : static_cast<char>(c);
    }
    // Blanks and line ends go together here, so the first line also loses its indent; a text of
    // nothing else gives "".
    std::size_t first = plain.find_first_not_of(" \n");
    if (first == std::string::npos) return "";
    std::size_t last = plain.find_last_not_of(" \n");
    return Cp437AsUtf8(plain.substr(first, last + 1 - first), true);
}

namespace {

// The pages of items 0 to count - 1, each made by add(its thread's context,
// item), by several threads (each with the context's credits to read), added
// to the context's pages in the items' order.
template <typename Add>
void AddPagesInParallel(SitePageContext& context, std::size_t count, const Add& add) {
    unsigned threads = SiteThreads();
    std::vector<std::vector<SitePage>> made(threads);
    RunInShares(count, threads, [&](unsigned share, std::size_t first, std::size_t end) {
        // The plan and the records are shared by reference and must not change meanwhile; the
        // credits are copied into each share's context, and its pages start empty.
        SitePageContext mine{context.plan,    context.records, context.withViewer,
                             context.artists, context.groups,  {}};
        for (std::size_t i = first; i < end; ++i) add(mine, i);
        // Each share writes only its own element of made, so no lock is needed.
        made[share] = std::move(mine.pages);
    });
    for (std::vector<SitePage>& pages : made)
        context.pages.insert(context.pages.end(), std::make_move_iterator(pages.begin()),
                             std::make_move_iterator(pages.end()));
}

// Each name's page, then the index of the names.
void AddCreditPages(SitePageContext& context, const Credits& credits) {
    // A map has no access by number, so pointers to its entries are listed first, in key order.
    // They hold because byKey is not changed while the threads run.
    std::vector<const std::pair<std::string, std::vector<std::size_t>>*> names;
    for (const auto& [key, entry] : credits.byKey) names.push_back(&entry);
    AddPagesInParallel(context, names.size(), [&](SitePageContext& mine, std::size_t i) {
        AddCreditPage(mine, credits, names[i]->first, names[i]->second);
    });
    AddCreditIndex(context, credits);
}

}  // namespace

std::vector<SitePage> MakeSitePages(const SitePlan& plan, const std::vector<PictureRecord>& records,
                                    bool withViewer) {
    SitePageContext context{plan, records, withViewer, {}, {}, {}};
    // Must come before any page is made, because the threads work from copies of these credits.
    CollectCredits(context);
    AddPagesInParallel(context, plan.containers.size(), AddContainerPages);
    AddPagesInParallel(context, plan.pictures.size(), AddPicturePage);
    AddCreditPages(context, context.artists);
    AddCreditPages(context, context.groups);
    AddSearchPages(context);
    // A member of a local is not moved by a plain return; without the move all the pages would be
    // copied.
    return std::move(context.pages);
}
