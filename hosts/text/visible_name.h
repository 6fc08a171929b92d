// A name from a folder, a pack or a command line, made safe to print on a
// terminal or in a log: its control characters are shown as escapes instead
// of being sent, so that a name cannot move the cursor, recolour the text,
// retitle the window or clear the screen.
#pragma once

#include <string>

// The name's bytes with every control character written as a visible escape:
// C0 (0x00-0x1F), DEL and a lone byte 0x80-0x9F as "\xHH", and the C1 code
// points U+0080-U+009F given in UTF-8 as "\u00HH". The rest passes as it is,
// so an escape or control sequence loses its lead and shows as text.
std::string VisibleName(const std::string& name);

// The name's bytes as UTF-8 text to show: UTF-8 where it decodes (but for a
// C1 control), any other byte as its code page 437 character, so that a
// control code shows as its glyph.
std::string HostNameAsUtf8(const std::string& name);
