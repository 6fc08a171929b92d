/*
 * Prints one prefixed line, passed through VisibleName, to standard error.
 */
#include "hosts/site/site_report.h"

#include <cstdio>

#include "hosts/text/visible_name.h"

void Report(const std::string& line) {
    std::fprintf(stderr, "tessarin-render: %s\n", VisibleName(line).c_str());
}
