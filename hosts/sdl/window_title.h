// The titles of a view: the window's (the program's name, and while a file
// is shown its name and, when the file carries a SAUCE record, the title and
// author that record gives) and the piece's own, for a page that shows it.
#pragma once

#include <string>

#include "platform/machine.h"

// "TESSARIN" without a view; else "TESSARIN — NAME", then " — TITLE by
// AUTHOR" (or only the one of them the file's SAUCE record has). NAME is the
// last part of the file's name as the record keeps it; its bytes pass where
// they are UTF-8, others are read as code page 437.
std::string WindowTitle(const ViewRecord* view, const SauceRecord& sauce);

// The piece the view shows, by what its SAUCE record says: "TITLE by
// AUTHOR", "TITLE" alone, "NAME by AUTHOR" for an author alone, and NAME (as
// in WindowTitle) when the record names neither.
std::string PieceName(const ViewRecord& view, const SauceRecord& sauce);
