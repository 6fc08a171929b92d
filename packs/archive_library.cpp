/*
 * Fills one table of libarchive's functions, by address where it is linked in and through dlopen
 * elsewhere.
 */
#include "packs/archive_library.h"

#ifndef __EMSCRIPTEN__
#include <dlfcn.h>
#endif

namespace {

#ifdef __EMSCRIPTEN__
// The web page links libarchive into its one module: nothing to load.
ArchiveLibrary LoadArchiveLibrary() {
    ArchiveLibrary library;
#define ARCHIVE_LINKED(name) library.name = &::name;
    ARCHIVE_FUNCTIONS(ARCHIVE_LINKED)
#undef ARCHIVE_LINKED
    library.loaded = true;
    return library;
}
#else
ArchiveLibrary LoadArchiveLibrary() {
    ArchiveLibrary library;
    void* handle = dlopen("libarchive.so.13", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return library;
// A single missing symbol gives back an empty table, so loaded means that every pointer is set.
#define ARCHIVE_SYMBOL(name)                                                  \
    library.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
    if (library.name == nullptr) return ArchiveLibrary{};
    ARCHIVE_FUNCTIONS(ARCHIVE_SYMBOL)
#undef ARCHIVE_SYMBOL
    library.loaded = true;
    return library;
}
#endif

}  // namespace

const ArchiveLibrary& Archive() {
    // Initialised once even when threads race here; a failed load is kept and not tried again.
    static const ArchiveLibrary library = LoadArchiveLibrary();
    return library;
}
