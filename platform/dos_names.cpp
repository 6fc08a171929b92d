/*
 * Reduces names to keys that match whatever their letter case or slash direction. Code page 437
 * bytes and characters decoded from UTF-8 go through the same folding, so both kinds of key can be
 * compared. A name of unknown encoding gets a key for each reading that applies.
 */
#include "platform/dos_names.h"

#include <algorithm>

#include "platform/cp437.h"

namespace {

// The capital letter of a Unicode character, for the blocks code page 437
// draws letters from (ASCII, Latin-1, Greek); any other character is itself.
char32_t CapitalOf(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 0x20;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;     // à-þ but ÷
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;  // α-ω but final ς
    return c;
}

struct CapitalTable {
    std::uint8_t of[256];
    CapitalTable() {
        for (int code = 0; code < 256; ++code) {
            char32_t character = Cp437ToUnicode[code];
            char32_t capital = CapitalOf(character);
            std::uint8_t capitalCode = Cp437FromCodePoint(capital);
            // A capital the code page lacks comes back as '?', which fails this comparison, so the
            // letter keeps its own code: é (82h) becomes É (90h), but à (85h) stays 85h.
            bool drawn = capital != character && Cp437ToUnicode[capitalCode] == capital;
            of[code] = drawn ? capitalCode : static_cast<std::uint8_t>(code);
        }
    }
};

char KeyOfGlyph(std::uint8_t glyph) { return glyph == '\\' ? '/' : static_cast<char>(Cp437Capital(glyph)); }

}  // namespace

std::uint8_t Cp437Capital(std::uint8_t code) {
    static const CapitalTable table;
    return table.of[code];
}

std::string DosNameKey(const char* cp437, std::size_t length) {
    std::string key(length, '\0');
    for (std::size_t i = 0; i < length; ++i) key[i] = KeyOfGlyph(static_cast<std::uint8_t>(cp437[i]));
    return key;
}

std::string DosNameKeyOfUtf8(const std::string& utf8) {
    std::string key;
    const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    int length = static_cast<int>(utf8.size());
    for (int i = 0; i < length;) {
        std::uint8_t glyph = 0;
        i += Cp437GlyphOfUtf8(bytes + i, length - i, glyph);
        key.push_back(KeyOfGlyph(glyph));
    }
    return key;
}

bool IsUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    int length = static_cast<int>(text.size());
    for (int i = 0; i < length;) {
        char32_t codePoint = 0;
        // DecodeUtf8 takes only sequences of two or more bytes, so single-byte characters are
        // stepped over here.
        int step = Utf8LeadLength(bytes[i]) == 1 ? 1 : DecodeUtf8(bytes + i, length - i, codePoint);
        if (step == 0) return false;
        i += step;
    }
    return true;
}

DosNameKeys KeysOfGivenName(const std::string& given) {
    DosNameKeys keys;
    keys.asCp437 = DosNameKey(given.data(), given.size());
    bool beyondAscii = std::any_of(given.begin(), given.end(), [](char c) { return (c & 0x80) != 0; });
    // The bytes C3 A9 keep both codes in asCp437 but give the one code 90h in asUtf8, the capital
    // of é.
    if (beyondAscii && IsUtf8(given)) keys.asUtf8 = DosNameKeyOfUtf8(given);
    return keys;
}
