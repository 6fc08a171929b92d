// The site's lines to a person, on standard error: "tessarin-render: LINE".
#pragma once

#include <string>

void Report(const std::string& line);
