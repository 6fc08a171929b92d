// Included first in every file of the program's code (by the build): the
// program is built without exceptions and RTTI, as a DOS program is, and a
// build that turns either on, for the library or for one file, stops here.
#pragma once

#if defined(__cpp_exceptions) || defined(__GXX_RTTI) || defined(__cpp_rtti)
#error "the program's code is compiled without exceptions and RTTI"
#endif
