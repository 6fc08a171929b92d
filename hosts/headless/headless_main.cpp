// tessarin-headless [--at MS ACTION]... [--timeout MS] [--no-vga] [--color] [--] [ARG...]
// tessarin-headless --help | --version
//
// Runs the program with ARG... on the headless machine in the current
// directory; a first ARG that names a folder or a pack is served as the
// current directory instead, as every host does (hosts/run). ACTION is "down KEY",
// "up KEY", "press KEY", "shot FILE.png" or "close", at MS milliseconds of
// virtual time.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "hosts/terminal/terminal.h"
#include "hosts/text/visible_name.h"

namespace {

constexpr const char* UsageLine =
    "usage: tessarin-headless [--at MS ACTION]... [--timeout MS] [--no-vga] [--color] [--] [ARG...]\n";

int Help() {
    std::fputs(UsageLine, stdout);
    std::fputs(
        "Runs TESSARIN with ARG... as its command line on a virtual clock, without a window;\n"
        "the console goes to standard output. A first ARG that names a folder or a pack\n"
        "(ZIP, LHA, 7-Zip, RAR, tar, ...) is its current directory, as for tessarin.\n"
        "  --at MS ACTION  at MS milliseconds of virtual time: down KEY | up KEY | press KEY |\n"
        "                  shot FILE.png | close\n"
        "                  KEY: Up Down Left Right Enter Esc Space PageUp PageDown F1,\n"
        "                  or one printable character\n"
        "  --timeout MS    stop after MS milliseconds of virtual time (more than 0; default 60000),\n"
        "                  exit status 124\n"
        "  --no-vga        run without a display\n"
        "  --color         colours on standard output even when it is not a terminal\n"
        "  --              the end of the options\n"
        "  -h, --help      this text\n"
        "  --version       the version\n"
        "Exit status: the program's, 2 for a command-line error, 124 at the timeout.\n",
        stdout);
    return 0;
}

int Usage(const char* problem) {
    std::fprintf(stderr, "tessarin-headless: %s\n", VisibleName(problem).c_str());
    std::fputs(UsageLine, stderr);
    std::fputs("Try 'tessarin-headless --help'.\n", stderr);
    return 2;
}

// Virtual times up to about 31 years, so that every one is a whole number
// of nanoseconds in 64 bits.
constexpr double MaxMs = 1e12;

bool ParseMs(const char* text, double& ms) {
    char* end = nullptr;
    ms = std::strtod(text, &end);
    return end != text && *end == '\0' && ms >= 0 && ms <= MaxMs;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);  // a closed console shows as a write error
    HeadlessHost host;
    HeadlessOptions options;
    options.echoConsole = true;
    options.colorConsole = TerminalWantsColor(STDOUT_FILENO);
    options.reporter = "tessarin-headless";
    std::vector<std::string> arguments;
    int i = 1;
    for (; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--") {
            ++i;
            break;
        }
        if (option == "--help" || option == "-h") return Help();
        if (option == "--version") {
            std::printf("tessarin-headless %s\n", TESSARIN_VERSION);
            return 0;
        }
        if (option == "--timeout") {
            // A limit under a nanosecond would be none, and a program that
            // never ends would run for ever.
            if (i + 1 >= argc || !ParseMs(argv[i + 1], options.timeLimitMs) || options.timeLimitMs * 1e6 < 1)
                return Usage("--timeout needs milliseconds, more than 0");
            ++i;
        } else if (option == "--no-vga") {
            options.displayPresent = false;
        } else if (option == "--color") {
            options.colorConsole = true;
        } else if (option == "--at") {
            double ms = 0;
            if (i + 2 >= argc || !ParseMs(argv[i + 1], ms)) return Usage("--at needs MS and an action");
            std::string action = argv[i + 2];
            i += 2;
            if (action == "close") {
                host.CloseAt(ms);
                continue;
            }
            if (i + 1 >= argc) return Usage("the action needs an operand");
            std::string operand = argv[++i];
            std::uint8_t scan = 0;
            std::uint8_t character = 0;
            if (action == "shot") {
                host.CaptureAt(ms, [operand](const Machine& m) {
                    if (!WriteScanOutPng(m, operand))
                        std::fprintf(stderr, "tessarin-headless: cannot write %s\n",
                                     VisibleName(operand).c_str());
                });
            } else if (!LookUpKey(operand, scan, character)) {
                return Usage(("unknown key " + operand).c_str());
            } else if (action == "down") {
                host.KeyDownAt(ms, scan, character);
            } else if (action == "up") {
                host.KeyUpAt(ms, scan);
            } else if (action == "press") {
                host.PressAt(ms, scan, character);
            } else {
                return Usage(("unknown action " + action).c_str());
            }
        } else if (option.rfind("--", 0) == 0) {
            return Usage(("unknown option " + option).c_str());
        } else {
            break;
        }
    }
    for (; i < argc; ++i) arguments.push_back(argv[i]);
    int code = host.Run(arguments, options);
    std::fflush(stdout);
    return code;
}
