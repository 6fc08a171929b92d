/*
 * Turns the program's colour and text calls into edits of one attribute byte and into
 * ConsoleWriteBytes calls, so a colour set here applies to what is written afterwards.
 */
#include "platform/console_calls.h"

#include "platform/pc.h"

void ConsoleSetTextColor(std::uint8_t color) {
    std::uint8_t& attribute = ConsoleAttribute();
    // Mask 70h keeps the background but clears bit 7: colour 14 over 9Fh gives 1Eh.
    attribute = static_cast<std::uint8_t>((attribute & 0x70) | (color & 0x0F));
}

void ConsoleSetTextBackground(std::uint8_t color) {
    std::uint8_t& attribute = ConsoleAttribute();
    attribute = static_cast<std::uint8_t>((attribute & 0x0F) | ((color & 0x07) << 4));
}

void ConsoleLowVideo() { ConsoleAttribute() &= 0xF7; }

std::uint16_t ConsoleWriteText(const Text& text) {
    return ConsoleWriteBytes(reinterpret_cast<const std::uint8_t*>(text.chars), text.length);
}

std::uint16_t ConsoleWriteChar(std::uint8_t ch) { return ConsoleWriteBytes(&ch, 1); }

std::uint16_t ConsoleWriteLineBreak() {
    static const std::uint8_t crlf[2] = {13, 10};
    return ConsoleWriteBytes(crlf, 2);
}
