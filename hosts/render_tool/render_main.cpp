// tessarin-render: ANSI files to PNG pictures of the viewer's screen.
//
//   tessarin-render INPUT OUTPUT.png [MODE] [--crop] [--scale N] [--aspect]
//   tessarin-render INPUT OUTPUT.png --piece
//   tessarin-render -o OUTDIR [--jobs N] [MODE] [--crop] [--scale N] [--aspect] INPUT...
//   tessarin-render --site OUTDIR [--jobs N] [--viewer DIR] INPUT...
//
// The single form runs the program itself on the headless machine with INPUT
// and MODE as its command line (so the start-up checks, the not-found line,
// the view-mode rule and the run-time error reports are the program's own)
// and writes the picture described in picture_renderer.h. INPUT and MODE
// reach the program as its command tail, so a name with blanks in it splits
// there just as it would for tessarin. Its exit codes: the program's own (0;
// 1 for a missing file; the DOS error number of a failed read), 2 for a bad
// command line (an output name the rule below refuses included), 3 when the
// picture cannot be written. With --piece it writes the whole piece at
// text-mode size instead (hosts/piece/piece_renderer.h): 1 when INPUT
// cannot be read.
//
// The batch form renders every INPUT (files, and folders walked) into OUTDIR
// with N workers, a pack (an archive, by content) entry by entry into
// OUTDIR/PACK/ENTRY-PATH.png, each file and entry by its kind; see batch.h
// and batch_plan.h for the rules and its exit codes.
//
// The site form makes a browsable gallery of the inputs (hosts/site/site_build.h).
//
// The output is never a file that is not a picture: the single form's
// output name must end in .png, and a file already where a picture goes must
// be a PNG (its 8-byte signature) and not the input itself.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hosts/piece/piece_renderer.h"
#include "hosts/render/batch.h"
#include "hosts/render/output_file.h"
#include "hosts/render/picture_renderer.h"
#include "hosts/site/site_build.h"
#include "hosts/text/visible_name.h"

namespace {

constexpr const char* UsageLines =
    "usage: tessarin-render INPUT OUTPUT.png [MODE] [--crop] [--scale N] [--aspect]\n"
    "       tessarin-render INPUT OUTPUT.png --piece\n"
    "       tessarin-render -o OUTDIR [--jobs N] [MODE] [--crop] [--scale N] [--aspect] INPUT...\n"
    "       tessarin-render --site OUTDIR [--jobs N] [--viewer DIR] INPUT...\n";
constexpr const char* OptionsText =
    "  MODE       as tessarin's second argument: beginning with s or S, the small view;\n"
    "             in the batch form the word small or normal before the inputs\n"
    "  --crop     only the lines the file drew (in the small view, its 80 columns)\n"
    "  --scale N  each pixel N x N (1 to 8)\n"
    "  --aspect   each pixel 1.2 times as tall, as on a 4:3 screen\n"
    "  --piece    the whole piece at text-mode size, 8 x 16 pixels a character, every\n"
    "             row, from the program's own reading of the file\n"
    "  -o OUTDIR  render every INPUT, file or folder (walked), into OUTDIR as\n"
    "             OUTDIR/RELATIVE-PATH.png; a pack (ZIP, LHA, 7-Zip, RAR, tar, ...)\n"
    "             entry by entry as OUTDIR/PACK/ENTRY-PATH.png in its place. By\n"
    "             content: text art as the program shows it; XBin, BIN, ADF, IDF,\n"
    "             TundraDraw and PCBoard as libansilove draws them (MODE, --crop,\n"
    "             --scale and --aspect do not apply to those); images, music,\n"
    "             programs, documents and the rest get no picture and are counted\n"
    "             in the summary line\n"
    "  --jobs N   N workers (default: one per core)\n"
    "  --site OUTDIR  a static website of every INPUT in OUTDIR: a page per folder,\n"
    "             pack and picture, artists, groups, search, and the viewer\n"
    "  --viewer DIR  the web page's build the site installs as its viewer (by\n"
    "             default the one beside the program or in its installation)\n"
    "A file already where a picture goes must be a PNG; the single form's output\n"
    "name must end in .png. Exit codes: 0 done; the single form: the program's\n"
    "own error code, 2 bad command line, 3 the picture cannot be written; the\n"
    "batch form: 1 some file failed, 2 bad command line, 130/143 interrupted.\n";
constexpr int MaxJobs = 1024;

int Usage(const std::string& problem) {
    std::fprintf(stderr, "tessarin-render: %s\n%s(tessarin-render --help tells more)\n",
                 VisibleName(problem).c_str(), UsageLines);
    return 2;
}

std::string LowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool EndsWithPng(const std::string& name) {
    return name.size() >= 4 && LowerCase(name.substr(name.size() - 4)) == ".png";
}

struct CommandLine {
    std::vector<std::string> positional;
    std::string outDir;
    bool batch = false;
    bool site = false;
    bool piece = false;
    int jobs = 0;  // 0: one per core
    PictureOptions picture;
    std::string viewer;  // --viewer: the web page's build to install in a site
};

enum class Parse { Run, Help, Version, Bad };

bool ParseWholeNumber(const char* text, long low, long high, long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return *text != '\0' && *end == '\0' && errno == 0 && value >= low && value <= high;
}

Parse ParseArguments(int argc, char** argv, CommandLine& line, std::string& problem) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        bool option = !optionsEnded && argument.size() > 1 && argument[0] == '-';
        bool hasValue = i + 1 < argc;
        long value = 0;
        if (!option) {
            line.positional.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            return Parse::Help;
        } else if (argument == "--version") {
            return Parse::Version;
        } else if (argument == "--crop") {
            line.picture.crop = true;
        } else if (argument == "--aspect") {
            line.picture.aspect = true;
        } else if (argument == "--piece") {
            line.piece = true;
        } else if (argument == "--scale") {
            if (!hasValue || !ParseWholeNumber(argv[i + 1], 1, MaxScale, value)) {
                problem = "--scale needs a whole number from 1 to 8";
                return Parse::Bad;
            }
            line.picture.scale = static_cast<int>(value);
            ++i;
        } else if (argument == "-o" || argument == "--site") {
            bool site = argument == "--site";
            if (!hasValue || argv[i + 1][0] == '\0') {
                problem = site ? "--site needs the site's folder" : "-o needs the output folder";
                return Parse::Bad;
            }
            line.outDir = argv[++i];
            (site ? line.site : line.batch) = true;
        } else if (argument == "--viewer") {
            if (!hasValue || argv[i + 1][0] == '\0') {
                problem = "--viewer needs the folder of the web page's build";
                return Parse::Bad;
            }
            line.viewer = argv[++i];
        } else if (argument == "--jobs") {
            if (!hasValue || !ParseWholeNumber(argv[i + 1], 1, MaxJobs, value)) {
                problem = "--jobs needs a whole number from 1 to 1024";
                return Parse::Bad;
            }
            line.jobs = static_cast<int>(value);
            ++i;
        } else if (argument.rfind("--", 0) == 0) {
            problem = "unknown option " + argument;
            return Parse::Bad;
        } else {
            // Other words beginning with one dash stay file names, as before
            // there were any short options.
            line.positional.push_back(argument);
        }
    }
    return Parse::Run;
}

bool CheckSingleForm(CommandLine& line, std::string& problem) {
    // Several files given as the single form would take the second as the
    // output and overwrite it: they are refused before anything is read.
    const std::string batchHint = "several files are rendered with: tessarin-render -o DIR INPUT...";
    const std::vector<std::string>& p = line.positional;
    if (line.jobs != 0) {
        problem = "--jobs belongs to the batch form: tessarin-render -o DIR --jobs N INPUT...";
        return false;
    }
    if (p.size() > 3) {
        problem = "one INPUT and one OUTPUT.png at a time; " + batchHint;
        return false;
    }
    if (p.size() >= 2 && !EndsWithPng(p[1])) {
        problem = "the output name " + p[1] + " does not end in .png (" + batchHint + ")";
        return false;
    }
    if (p.size() < 2) {
        problem = "needs INPUT, OUTPUT.png and at most a MODE";
        return false;
    }
    if (p.size() == 3) {
        line.picture.mode = p[2];
        line.picture.hasMode = true;
    }
    return true;
}

// The batch form's MODE is the word small or normal before the inputs (a
// file of that name is given as ./small).
bool CheckBatchForm(CommandLine& line, BatchOptions& batch, std::string& problem) {
    std::vector<std::string>& p = line.positional;
    if (!p.empty() && (LowerCase(p[0]) == "small" || LowerCase(p[0]) == "normal")) {
        line.picture.mode = LowerCase(p[0]);
        line.picture.hasMode = true;
        p.erase(p.begin());
    }
    if (p.empty()) {
        problem = "-o OUTDIR needs at least one INPUT file or folder";
        return false;
    }
    batch.outDir = line.outDir;
    batch.jobs = line.jobs;
    batch.picture = line.picture;
    batch.inputs = p;
    return true;
}

// The folder part of path ("." when there is none) and the name in it.
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
    std::string::size_type slash = path.rfind('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

int RenderOneFile(const std::string& input, const std::string& output, const PictureOptions& options) {
    std::string folder;
    std::string name;
    SplitPath(output, folder, name);
    // A folder that cannot be opened holds nothing to protect; the program
    // still runs first, so that its own reports come as they always did.
    int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int folderError = folderFd < 0 ? errno : 0;
    if (folderFd >= 0) {
        struct stat source {};
        bool sourceKnown = stat(input.c_str(), &source) == 0;
        std::string refusal = RefusalToReplace(folderFd, name, sourceKnown ? &source : nullptr);
        if (!refusal.empty()) {
            std::fprintf(stderr, "tessarin-render: will not write %s: %s\n", VisibleName(output).c_str(),
                         refusal.c_str());
            close(folderFd);
            return 2;
        }
    }

    PictureRenderer renderer;
    renderer.echo = true;
    renderer.colorEcho = isatty(STDOUT_FILENO) != 0;
    const RenderedFile& picture = renderer.Render(input, options);
    std::fflush(stdout);
    int code = picture.exitCode;
    if (code == 0 && !picture.shown) {
        std::fprintf(stderr, "tessarin-render: the view ended before its picture was shown\n");
        code = 3;
    } else if (code == 0 && picture.png.empty()) {
        std::fprintf(stderr, "tessarin-render: the picture could not be encoded\n");
        code = 3;
    } else if (code == 0) {
        int error = folderFd >= 0 ? WriteWholeFile(folderFd, name, picture.png) : folderError;
        if (error != 0) {
            std::fprintf(stderr, "tessarin-render: cannot write %s: %s\n", VisibleName(output).c_str(),
                         std::strerror(error));
            code = 3;
        }
    }
    if (folderFd >= 0) close(folderFd);
    return code;
}

// The whole file at path; false with errno set when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char chunk[65536];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<std::size_t>(n));
    int error = errno;
    close(fd);
    errno = error;
    return n == 0;
}

// The whole piece of INPUT into OUTPUT (hosts/piece): 0, 1 when INPUT cannot
// be read, 2 when OUTPUT may not be replaced, 3 when it cannot be written.
int RenderWholePiece(const std::string& input, const std::string& output) {
    std::string folder;
    std::string name;
    SplitPath(output, folder, name);
    std::string bytes;
    if (!ReadWholeFile(input, bytes)) {
        std::fprintf(stderr, "tessarin-render: cannot read %s: %s\n", VisibleName(input).c_str(),
                     std::strerror(errno));
        return 1;
    }
    int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        std::fprintf(stderr, "tessarin-render: cannot write %s: %s\n", VisibleName(output).c_str(),
                     std::strerror(errno));
        return 3;
    }
    struct stat source {};
    bool sourceKnown = stat(input.c_str(), &source) == 0;
    std::string refusal = RefusalToReplace(folderFd, name, sourceKnown ? &source : nullptr);
    int code = 0;
    if (!refusal.empty()) {
        std::fprintf(stderr, "tessarin-render: will not write %s: %s\n", VisibleName(output).c_str(),
                     refusal.c_str());
        code = 2;
    } else {
        PieceRenderer renderer;
        WholePicture whole = PictureOfPiece(renderer.Render(bytes));
        int error = whole.picture.png.empty() ? EIO : WriteWholeFile(folderFd, name, whole.picture.png);
        if (error != 0) {
            std::fprintf(stderr, "tessarin-render: cannot write %s: %s\n", VisibleName(output).c_str(),
                         std::strerror(error));
            code = 3;
        }
    }
    close(folderFd);
    return code;
}

int RunSiteForm(const CommandLine& line, const char* program) {
    if (line.batch) return Usage("-o and --site are two forms: give one of them");
    if (line.picture.crop || line.picture.aspect || line.picture.scale != 1)
        return Usage("--site makes its own pictures: no --crop, --scale or --aspect");
    if (line.positional.empty()) return Usage("--site OUTDIR needs at least one INPUT file or folder");
    SiteOptions site;
    site.outDir = line.outDir;
    site.jobs = line.jobs;
    site.inputs = line.positional;
    site.assetsDir = FindSiteAssets(program);
    if (site.assetsDir.empty()) {
        std::fprintf(stderr, "tessarin-render: the site's stylesheet and script are not installed\n");
        return 1;
    }
    if (!line.viewer.empty()) {
        struct stat info {};
        std::string page = line.viewer + "/index.html";
        if (stat(page.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return Usage("--viewer " + line.viewer + " holds no web page (index.html) to install");
        site.viewerDir = line.viewer;
        return RunSite(site);
    }
    site.viewerDir = FindSiteViewer(program);
    if (site.viewerDir.empty()) {
        std::string places;
        for (const std::string& place : SiteViewerPlaces(program))
            places += (places.empty() ? "" : " or ") + place;
        std::fprintf(
            stderr,
            "tessarin-render: no web page found in %s (build it with cmake --preset web && cmake "
            "--build --preset web, or name one with --viewer DIR): the pictures' pages have no View\n",
            VisibleName(places).c_str());
    }
    return RunSite(site);
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine line;
    std::string problem;
    switch (ParseArguments(argc, argv, line, problem)) {
        case Parse::Help:
            std::fputs(UsageLines, stdout);
            std::fputs(OptionsText, stdout);
            return std::fflush(stdout) == 0 ? 0 : 3;
        case Parse::Version:
            std::puts("tessarin-render " TESSARIN_VERSION);
            return std::fflush(stdout) == 0 ? 0 : 3;
        case Parse::Bad:
            return Usage(problem);
        case Parse::Run:
            break;
    }
    if (line.site) return RunSiteForm(line, argv[0]);
    if (!line.viewer.empty())
        return Usage("--viewer belongs to the site form: tessarin-render --site DIR --viewer DIR INPUT...");
    if (line.batch) {
        BatchOptions batch;
        if (!CheckBatchForm(line, batch, problem)) return Usage(problem);
        return RunBatch(batch);
    }
    if (!CheckSingleForm(line, problem)) return Usage(problem);
    if (line.piece) {
        if (line.picture.hasMode || line.picture.crop || line.picture.aspect || line.picture.scale != 1)
            return Usage("--piece makes the text-mode picture: no MODE, --crop, --scale or --aspect");
        return RenderWholePiece(line.positional[0], line.positional[1]);
    }
    return RenderOneFile(line.positional[0], line.positional[1], line.picture);
}
