// The SAUCE record that art files carry at their end: the last 128 bytes,
// starting "SAUCE00", with the title in bytes 7-41, the author in 42-61, the
// group in 62-81 and the date (CCYYMMDD) in 82-89, each in code page 437
// padded with spaces or NULs.
#pragma once

#include <cstdint>

#include "platform/text.h"

inline constexpr int SauceRecordSize = 128;

struct SauceRecord {
    bool present = false;
    // Code page 437 bytes with the padding (trailing spaces and NULs)
    // dropped; a NUL inside a field is a space.
    Text title;
    Text author;
    Text group;
    Text date;
};

// The record held by a file's last 128 bytes; not present unless they start
// "SAUCE00".
SauceRecord ParseSauce(const std::uint8_t (&tail)[SauceRecordSize]);
