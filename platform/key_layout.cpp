/*
 * Answers lookups by scan code, name or character from one constant table, and works out the byte
 * a key gives under its modifiers. The finders scan the table in order and return a pointer into
 * it, which stays good for the whole run; BiosCharacter takes such an entry. Nothing here changes
 * at run time, so calls may come in any order.
 */
#include "platform/key_layout.h"

#include <cstring>

namespace {

// Letters must keep their lower case in the plain field, since IsLetter and the Ctrl arithmetic
// rest on it. Tab has a plain character but 0 with Shift.
constexpr PcKey Keys[] = {
    {"Esc", 0x01, 27, 27},   {"1", 0x02, '1', '!'},     {"2", 0x03, '2', '@'},  {"3", 0x04, '3', '#'},
    {"4", 0x05, '4', '$'},   {"5", 0x06, '5', '%'},     {"6", 0x07, '6', '^'},  {"7", 0x08, '7', '&'},
    {"8", 0x09, '8', '*'},   {"9", 0x0A, '9', '('},     {"0", 0x0B, '0', ')'},  {"-", 0x0C, '-', '_'},
    {"=", 0x0D, '=', '+'},   {"Backspace", 0x0E, 8, 8}, {"Tab", 0x0F, 9, 0},    {"q", 0x10, 'q', 'Q'},
    {"w", 0x11, 'w', 'W'},   {"e", 0x12, 'e', 'E'},     {"r", 0x13, 'r', 'R'},  {"t", 0x14, 't', 'T'},
    {"y", 0x15, 'y', 'Y'},   {"u", 0x16, 'u', 'U'},     {"i", 0x17, 'i', 'I'},  {"o", 0x18, 'o', 'O'},
    {"p", 0x19, 'p', 'P'},   {"[", 0x1A, '[', '{'},     {"]", 0x1B, ']', '}'},  {"Enter", 0x1C, 13, 13},
    {"a", 0x1E, 'a', 'A'},   {"s", 0x1F, 's', 'S'},     {"d", 0x20, 'd', 'D'},  {"f", 0x21, 'f', 'F'},
    {"g", 0x22, 'g', 'G'},   {"h", 0x23, 'h', 'H'},     {"j", 0x24, 'j', 'J'},  {"k", 0x25, 'k', 'K'},
    {"l", 0x26, 'l', 'L'},   {";", 0x27, ';', ':'},     {"'", 0x28, '\'', '"'}, {"`", 0x29, '`', '~'},
    {"\\", 0x2B, '\\', '|'}, {"z", 0x2C, 'z', 'Z'},     {"x", 0x2D, 'x', 'X'},  {"c", 0x2E, 'c', 'C'},
    {"v", 0x2F, 'v', 'V'},   {"b", 0x30, 'b', 'B'},     {"n", 0x31, 'n', 'N'},  {"m", 0x32, 'm', 'M'},
    {",", 0x33, ',', '<'},   {".", 0x34, '.', '>'},     {"/", 0x35, '/', '?'},  {"Space", 0x39, ' ', ' '},
    {"F1", 0x3B, 0, 0},      {"F2", 0x3C, 0, 0},        {"F3", 0x3D, 0, 0},     {"F4", 0x3E, 0, 0},
    {"F5", 0x3F, 0, 0},      {"F6", 0x40, 0, 0},        {"F7", 0x41, 0, 0},     {"F8", 0x42, 0, 0},
    {"F9", 0x43, 0, 0},      {"F10", 0x44, 0, 0},       {"Home", 0x47, 0, 0},   {"Up", 0x48, 0, 0},
    {"PageUp", 0x49, 0, 0},  {"Left", 0x4B, 0, 0},      {"Right", 0x4D, 0, 0},  {"End", 0x4F, 0, 0},
    {"Down", 0x50, 0, 0},    {"PageDown", 0x51, 0, 0},  {"Insert", 0x52, 0, 0}, {"Delete", 0x53, 0, 0},
};

bool IsLetter(char ch) { return ch >= 'a' && ch <= 'z'; }

}  // namespace

const PcKey* FindPcKeyByScanCode(std::uint8_t scanCode) {
    for (const PcKey& key : Keys)
        if (key.scanCode == scanCode) return &key;
    return nullptr;
}

const PcKey* FindPcKeyByName(const char* name) {
    for (const PcKey& key : Keys)
        if (std::strcmp(key.name, name) == 0) return &key;
    return nullptr;
}

const PcKey* FindPcKeyByCharacter(char ch, bool& shifted) {
    // 0 marks a missing character; without this test it would match Tab's shifted field.
    if (ch == 0) return nullptr;
    for (const PcKey& key : Keys) {
        // The plain character wins when both are equal, so Space reports no Shift. With no match,
        // shifted keeps the caller's value.
        if (key.plain == ch || key.shifted == ch) {
            shifted = key.plain != ch;
            return &key;
        }
    }
    return nullptr;
}

std::uint8_t BiosCharacter(const PcKey& key, bool shift, bool capsLock, bool ctrl) {
    bool letter = IsLetter(key.plain);
    // Caps Lock inverts Shift, so both together give "a" again; digits and signs ignore it.
    if (letter && capsLock) shift = !shift;
    // Ctrl overrides Shift and Caps Lock: "c" gives 99 - 97 + 1 = 3. Ctrl with other keys changes
    // nothing.
    if (ctrl && letter) return static_cast<std::uint8_t>(key.plain - 'a' + 1);
    return static_cast<std::uint8_t>(shift ? key.shifted : key.plain);
}
