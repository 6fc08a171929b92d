/*
 * Opens a shared library and fills the caller's pointers from it, all or none.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

std::string LoadSharedFunctions(const char* soname, std::span<const SharedFunction> functions) {
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call.
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        return why != nullptr ? why : std::string(soname) + ": cannot be opened";
    }
    for (const SharedFunction& function : functions) {
        *function.address = dlsym(handle, function.name);
        if (*function.address == nullptr) {
            // Clears pointers already found too, since closing the library may unmap their code.
            for (const SharedFunction& each : functions) *each.address = nullptr;
            dlclose(handle);
            return std::string(soname) + " has no function " + function.name;
        }
    }
    return "";
}
