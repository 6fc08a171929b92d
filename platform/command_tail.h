// The DOS command tail split into arguments as DOS splits it: the runs of
// bytes that end no argument (EndsAnArgument), numbered from 1, with no
// quoting. ArgumentCount and
// Argument (platform/pc.h) are defined once over it, for the model and for
// the DOS build alike; each of them supplies the tail's bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/text.h"

// The command line's splitting rule, for every part of the system that
// splits a command line or names a file for one: a byte up to 32 (a blank
// or a control code) ends an argument.
inline bool EndsAnArgument(unsigned char byte) { return byte <= 32; }

// Makes each of the count bytes at bytes that would end an argument a "_",
// so that they are one argument.
inline void MakeCarriable(char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (EndsAnArgument(static_cast<unsigned char>(bytes[i]))) bytes[i] = '_';
}

// The walk over a command tail that looks for one argument.
struct ArgumentSearch {
    std::uint16_t wanted;  // the argument's number, from 1
    Text* out;             // receives its bytes, when not null
    std::uint16_t number = 0;
    bool inRun = false;
};

// Feeds one piece of the tail to the search; a piece's end ends a run, as the
// space between two host arguments does.
void SearchTailPiece(ArgumentSearch& search, const unsigned char* bytes, int length);

// Defined by each side: feeds the whole command tail to the search, piece by
// piece.
void SearchCommandTail(ArgumentSearch& search);
