// The window's title: the program's name, and while a file is shown its
// name and, when the file carries a SAUCE record, the title and author that
// record gives.
#pragma once

#include <string>

#include "platform/machine.h"

// "TESSARIN" without a view; else "TESSARIN — NAME", then " — TITLE by
// AUTHOR" (or only the one of them the file's SAUCE record has). NAME is the
// last part of the file's name as the record keeps it; its bytes pass where
// they are UTF-8, others are read as code page 437.
std::string WindowTitle(const ViewRecord* view, const SauceRecord& sauce);
