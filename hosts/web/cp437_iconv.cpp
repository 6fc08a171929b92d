// The page's iconv: the one conversion libarchive asks of it, the names of
// ZIP and LHA packs from code page 437 to UTF-8, over the model's CP437
// table. It stands in for the C library's iconv, whose tables of every other
// character set would cost the page's first load about 130 KB compressed.
// Any other pair of character sets is refused, as an iconv without it does.
#include <errno.h>
#include <iconv.h>
#include <strings.h>

#include <cstdint>

#include "platform/cp437.h"

namespace {

int cp437ToUtf8;  // the one conversion's handle points here

}  // namespace

extern "C" {

iconv_t iconv_open(const char* to, const char* from) {
    if (strcasecmp(to, "UTF-8") == 0 && (strcasecmp(from, "CP437") == 0 || strcasecmp(from, "IBM437") == 0))
        return &cp437ToUtf8;
    errno = EINVAL;
    return reinterpret_cast<iconv_t>(-1);
}

// Code page 437 as the C library's converters have it: ASCII below 80h, the
// characters of the upper half above.
size_t iconv(iconv_t cd, char** in, size_t* inLeft, char** out, size_t* outLeft) {
    if (cd != &cp437ToUtf8) {
        errno = EBADF;
        return static_cast<size_t>(-1);
    }
    if (in == nullptr || *in == nullptr) return 0;  // a reset: this conversion keeps no state
    while (*inLeft > 0) {
        std::uint8_t code = static_cast<std::uint8_t>(**in);
        char encoded[4];
        int length = code < 0x80 ? (encoded[0] = static_cast<char>(code), 1)
                                 : EncodeUtf8(Cp437ToUnicode[code], encoded);
        if (*outLeft < static_cast<size_t>(length)) {
            errno = E2BIG;
            return static_cast<size_t>(-1);
        }
        for (int i = 0; i < length; ++i) (*out)[i] = encoded[i];
        *out += length;
        *outLeft -= static_cast<size_t>(length);
        ++*in;
        --*inLeft;
    }
    return 0;
}

int iconv_close(iconv_t cd) {
    if (cd == &cp437ToUtf8) return 0;
    errno = EBADF;
    return -1;
}
}
