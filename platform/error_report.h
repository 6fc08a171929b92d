// The run-time error report, "Runtime error NNN at LOCATION." and a line
// break, as every platform writes it.
#pragma once

#include <cstdint>

struct ErrorReport {
    char bytes[160];
    std::uint16_t length;
};

inline ErrorReport RunTimeErrorReport(std::uint16_t errorNumber, const char* location) {
    ErrorReport report{};
    std::uint16_t& n = report.length;
    for (const char* s = "Runtime error "; *s != '\0'; ++s) report.bytes[n++] = *s;
    report.bytes[n++] = static_cast<char>('0' + errorNumber / 100 % 10);
    report.bytes[n++] = static_cast<char>('0' + errorNumber / 10 % 10);
    report.bytes[n++] = static_cast<char>('0' + errorNumber % 10);
    for (const char* s = " at "; *s != '\0'; ++s) report.bytes[n++] = *s;
    for (const char* s = location; *s != '\0' && n < 150; ++s) report.bytes[n++] = *s;
    report.bytes[n++] = '.';
    report.bytes[n++] = 13;
    report.bytes[n++] = 10;
    return report;
}
