// The DOS command tail split into arguments as DOS splits it: the runs of
// bytes above the space, numbered from 1, with no quoting. ArgumentCount and
// Argument (platform/pc.h) are defined once over it, for the model and for
// the DOS build alike; each of them supplies the tail's bytes.
#pragma once

#include <cstdint>

#include "platform/text.h"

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
