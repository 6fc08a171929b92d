#include "hosts/site/site_report.h"

#include <cstdio>

void Report(const std::string& line) { std::fprintf(stderr, "tessarin-render: %s\n", line.c_str()); }
