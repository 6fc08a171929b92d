// Code page 437 text as UTF-8 strings, for the hosts (the model's and the
// tools'): apart from cp437.cpp, whose table and decoders the DOS build
// shares and which holds no string of the C++ library.
#include "platform/cp437.h"

void AppendUtf8(std::string& out, char32_t codePoint) {
    char utf8[4];
    out.append(utf8, static_cast<std::size_t>(EncodeUtf8(codePoint, utf8)));
}

std::string Cp437AsUtf8(std::string_view bytes, bool keepLineBreaks) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        if (keepLineBreaks && c == '\n')
            out += '\n';
        else if (!(keepLineBreaks && c == '\r'))
            AppendCp437Character(out, c);
    }
    return out;
}
