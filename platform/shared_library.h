// Functions of a shared library looked up at run time, for the libraries
// that most runs never call: opening them with the program would make every
// start pay the dynamic loader for them and for all they load in turn.
//
// A user lists the functions once as an X-macro and declares a struct of
// pointers typed from the library's own header:
//
//   #define FROB_FUNCTIONS(X) X(frob_open) X(frob_close)
//   struct FrobFunctions { FROB_FUNCTIONS(SHARED_FUNCTION_POINTER) };
//   FrobFunctions functions;
//   const SharedFunction table[] = {FROB_FUNCTIONS(SHARED_FUNCTION_ENTRY)};
//   std::string why = LoadSharedFunctions("libfrob.so.1", table);
#pragma once

#include <span>
#include <string>

// One function to find: its name, and the pointer that receives it.
struct SharedFunction {
    const char* name;
    void** address;
};

#define SHARED_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;
// An entry of the table for the pointer of that name in a struct named
// functions.
#define SHARED_FUNCTION_ENTRY(name) SharedFunction{#name, reinterpret_cast<void**>(&functions.name)},

// Opens the library (it stays loaded for the life of the process, as its
// functions may be called at any time) and fills every pointer. Returns why
// it failed, the dynamic loader's own words, with every pointer left null;
// empty when the library and all the functions were found.
std::string LoadSharedFunctions(const char* soname, std::span<const SharedFunction> functions);
