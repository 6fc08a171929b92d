// The translation of host error numbers into DOS error numbers (the table is
// at the top of dos.cpp).
#pragma once

#include <cstdint>

enum class DosErrorContext { Open, Read, Write, Close };

std::uint16_t DosErrorFromHost(int hostError, DosErrorContext context);
