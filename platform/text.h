// Short texts: up to 255 characters with an explicit length, as the program's
// own code uses them everywhere. A character appended to a full text is
// dropped. Comparisons are exact and case-sensitive.
#pragma once

#include <cstdint>

struct Text {
    std::uint8_t length = 0;
    char chars[255] = {};
};

inline void AppendChar(Text& text, char ch) {
    if (text.length < 255) text.chars[text.length++] = ch;
}

inline void AppendText(Text& text, const Text& tail) {
    for (int i = 0; i < tail.length; ++i) AppendChar(text, tail.chars[i]);
}

inline void AppendCString(Text& text, const char* tail) {
    while (*tail != '\0') AppendChar(text, *tail++);
}

inline Text TextOf(const char* chars) {
    Text text;
    AppendCString(text, chars);
    return text;
}

inline bool TextsEqual(const Text& a, const Text& b) {
    if (a.length != b.length) return false;
    for (int i = 0; i < a.length; ++i)
        if (a.chars[i] != b.chars[i]) return false;
    return true;
}

// The same as TextsEqual(a, TextOf(b)), without making the text: b's first
// 255 characters against a.
inline bool TextEquals(const Text& a, const char* b) {
    int n = 0;
    for (; b[n] != '\0' && n < 255; ++n)
        if (n >= a.length || a.chars[n] != b[n]) return false;
    return n == a.length;
}

// The text's bytes as a zero-terminated string, for handing names to DOS.
struct CString {
    char chars[256];
};

inline CString ToCString(const Text& text) {
    CString out{};
    for (int i = 0; i < text.length; ++i) out.chars[i] = text.chars[i];
    out.chars[text.length] = '\0';
    return out;
}
