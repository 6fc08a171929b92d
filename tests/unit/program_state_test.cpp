// A run of the program in a process that has run it before starts as in a
// fresh process: every global the program library defines is found in the
// library's symbol table, so a new one cannot slip past ResetProgramState.
#include "program/shell/program_state.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "program/shell/program.h"
#include "tests/support/port_log.h"
#include "tests/support/program_piece.h"
#include "viewer_support.h"

namespace {

using viewer_test::WriteFile;

std::string CommandOutput(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
    pclose(pipe);
    return output;
}

struct LibraryGlobal {
    std::string name;
    bool local;  // in an anonymous namespace or a static local
    std::size_t size;
};

// The writable objects of the library's object files, from objdump's table:
// VALUE FLAGS(7) SECTION<TAB>SIZE NAME.
std::vector<LibraryGlobal> WritableLibraryObjects() {
    std::vector<LibraryGlobal> objects;
    std::istringstream table(CommandOutput("objdump -t '" TESSARIN_PROGRAM_LIBRARY "'"));
    const std::regex row(R"(^[0-9a-f]+ (.{7}) (\S+)\t([0-9a-f]+) +(\S+)$)");
    const std::regex writable(R"(^(\.bss|\.data|\.tbss|\.tdata|\*COM\*)(\..*)?$)");
    for (std::string line; std::getline(table, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, row)) continue;
        std::string flags = m[1], section = m[2];
        if (flags[6] != 'O' || section.rfind(".data.rel.ro", 0) == 0 || !std::regex_match(section, writable))
            continue;
        std::string name = m[4];
        if (name.rfind("__", 0) == 0) continue;  // the compiler's own, such as the sanitizer's
        objects.push_back({name, flags[0] == 'l', std::stoul(m[3], nullptr, 16)});
    }
    return objects;
}

std::string ThisProgram() {
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

// Where the program's global objects lie in this process: their addresses
// in this program's symbol table, moved by where ProgramMain was loaded.
std::map<std::string, unsigned char*> GlobalAddresses() {
    std::map<std::string, std::uintptr_t> linked;
    std::istringstream table(CommandOutput("nm --defined-only '" + ThisProgram() + "'"));
    for (std::string address, type, name; table >> address >> type >> name;)
        linked[name] = std::stoull(address, nullptr, 16);
    std::map<std::string, unsigned char*> addresses;
    auto anchor = linked.find("_Z11ProgramMainv");
    if (anchor == linked.end()) return addresses;
    std::uintptr_t loadedAt = reinterpret_cast<std::uintptr_t>(&ProgramMain) - anchor->second;
    for (const auto& [name, address] : linked)
        addresses[name] = reinterpret_cast<unsigned char*>(address + loadedAt);
    return addresses;
}

struct StateObject {
    std::string name;
    unsigned char* bytes;
    std::size_t size;
};

// Every global the library defines, found in this process; a failure for
// each that the reset cannot reach or that this program does not hold.
std::vector<StateObject> ProgramStateObjects() {
    std::vector<StateObject> state;
    std::vector<LibraryGlobal> objects = WritableLibraryObjects();
    std::map<std::string, unsigned char*> addresses = GlobalAddresses();
    EXPECT_FALSE(addresses.empty()) << "no symbol table of " << ThisProgram();
    for (const LibraryGlobal& object : objects) {
        if (object.local) {
            ADD_FAILURE() << object.name
                          << " is state the reset cannot reach: make it a global and list it in "
                          << "program/shell/program_state.cpp";
            continue;
        }
        auto found = addresses.find(object.name);
        if (found == addresses.end()) {
            ADD_FAILURE() << object.name << " is not in this program's symbol table";
            continue;
        }
        state.push_back({object.name, found->second, object.size});
    }
    return state;
}

void FillWithLeftovers(const std::vector<StateObject>& state) {
    for (const StateObject& object : state) std::memset(object.bytes, 0xA5, object.size);
}

TEST(ProgramStateTest, TheResetGivesEveryGlobalOfTheProgramItsFreshValue) {
    std::vector<StateObject> state = ProgramStateObjects();
    // The table was read: the viewer's walk and the selector's names are in it.
    std::vector<std::string> names;
    for (const StateObject& object : state) names.push_back(object.name);
    for (const char* known : {"AnsiWalk", "NameTable", "GlyphInkCache"})
        ASSERT_NE(std::find(names.begin(), names.end(), known), names.end()) << known;

    FillWithLeftovers(state);
    ResetProgramState();
    for (const StateObject& object : state) {
        std::size_t left = 0;
        for (std::size_t i = 0; i < object.size; ++i) left += object.bytes[i] != 0;
        EXPECT_EQ(left, 0u) << object.name << ": " << left << " of " << object.size
                            << " bytes not reset; list it in program/shell/program_state.cpp";
    }
}

// What one run shows: the port writes, the view's planes once faded in, the
// console and the exit screen.
struct RunRecord {
    int exitCode = -1;
    std::vector<std::pair<std::uint16_t, std::uint8_t>> portWrites;
    std::vector<std::uint8_t> view;
    std::string console;
    std::string exitScreen;

    bool operator==(const RunRecord&) const = default;
};

// The selector over the current folder: Space views the first file, Esc
// comes back, Down moves the highlight, Esc ends.
RunRecord RunSelectorAndView() {
    HeadlessHost host;
    PortLog log;
    RunRecord record;
    host.PressAt(1500, "Space");
    host.CaptureAt(4500, [&record](const Machine& m) {
        record.view.assign(&m.vga.planes[0][0], &m.vga.planes[0][0] + sizeof m.vga.planes);
    });
    host.PressAt(5000, "Esc");
    host.PressAt(6500, "Down");
    host.PressAt(7500, "Esc");
    record.exitCode = RunPiece(host, [&log] {
        log.Attach(CurrentMachine());
        ProgramMain();
    });
    log.Detach(host.machine());
    record.portWrites = log.writes;
    record.console = host.console();
    record.exitScreen = host.exitScreen();
    return record;
}

TEST(ProgramStateTest, ARunAfterAnyLeftoversIsTheRunOfAFreshProcess) {
    ScratchFolder folder;
    WriteFile("ART.ANS", "\x1b[1;33;44mHELLO \xb0\xb1\xb2\xdb\r\n\x1b[5;20Hthere\x1b[s");
    WriteFile("ZED.ANS", "plain");
    RunRecord fresh = RunSelectorAndView();
    ASSERT_EQ(fresh.exitCode, 0);
    ASSERT_FALSE(fresh.view.empty());
    FillWithLeftovers(ProgramStateObjects());
    RunRecord again = RunSelectorAndView();
    EXPECT_EQ(again.exitCode, fresh.exitCode);
    EXPECT_TRUE(again.view == fresh.view) << "the view's planes differ";
    EXPECT_TRUE(again.portWrites == fresh.portWrites) << "the port writes differ";
    EXPECT_EQ(again.console, fresh.console);
    EXPECT_EQ(again.exitScreen, fresh.exitScreen);
}

}  // namespace
