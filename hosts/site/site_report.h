// The site's lines to a person, on standard error: "tessarin-render: LINE",
// the names and fields in it shown as data (hosts/text/visible_name.h).
#pragma once

#include <string>

void Report(const std::string& line);
