// The window's title: the program's name, and while a file is shown its
// name and, when the file carries a SAUCE record, the title and author that
// record gives.
#pragma once

#include <string>

struct SauceRecord {
    bool present = false;
    std::string title;   // UTF-8, trailing blanks dropped
    std::string author;  // UTF-8, trailing blanks dropped
};

// The SAUCE record of the file name in the folder (a descriptor, or
// AT_FDCWD): the last 128 bytes, starting
// "SAUCE00", with the title in bytes 7-41 and the author in bytes 42-61, in
// code page 437 padded with spaces. Not present for a file too short to hold
// one, one that cannot be read, or anything but a regular file.
SauceRecord ReadSauce(int folder, const std::string& name);

// "TESSARIN" without a file; else "TESSARIN — NAME", then " — TITLE by
// AUTHOR" (or only the one of them the record has). NAME is the last part of
// the name as the program opened it; its bytes pass where they are UTF-8,
// others are read as code page 437.
std::string WindowTitle(const std::string* fileName, const SauceRecord& sauce);
