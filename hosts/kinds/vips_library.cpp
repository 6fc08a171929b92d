#include "hosts/kinds/vips_library.h"

#include <unistd.h>

#include <cstdlib>

namespace {

// The loaders of the formats shown; every other loader is blocked, so that
// the bytes of an entry never reach PDF, SVG, TIFF, HEIF or the others.
constexpr const char* AllowedLoaders[] = {"VipsForeignLoadJpegBuffer", "VipsForeignLoadPngBuffer",
                                          "VipsForeignLoadNsgifBuffer", "VipsForeignLoadWebpBuffer",
                                          "VipsForeignLoadMagickBuffer"};

struct VipsStart {
    VipsFunctions functions;
    std::string failure;
    pid_t process = 0;
};

void IgnoreMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void Configure(const VipsFunctions& vips) {
    vips.vips_concurrency_set(1);
    vips.vips_cache_set_max(0);
    vips.vips_cache_set_max_mem(0);
    vips.vips_cache_set_max_files(0);
    vips.vips_operation_block_set("VipsForeignLoad", TRUE);
    for (const char* loader : AllowedLoaders) vips.vips_operation_block_set(loader, FALSE);
    vips.g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING, IgnoreMessage, nullptr);
}

const VipsStart& Start();

// At the process's end libvips's threads are stopped before anything else
// of it ends (leak checkers walk every thread then). Not in a forked child,
// whose copy of libvips has no threads to stop.
void ShutDownVips() {
    if (Start().process == getpid()) Start().functions.vips_shutdown();
}

VipsStart StartVips() {
    VipsStart start;
    start.process = getpid();
    VipsFunctions& functions = start.functions;
    const SharedFunction table[] = {VIPS_FUNCTIONS(SHARED_FUNCTION_ENTRY)};
    start.failure = LoadSharedFunctions("libvips.so.42", table);
    if (!start.failure.empty()) {
        start.failure = "libvips cannot be loaded: " + start.failure;
        return start;
    }
    if (functions.vips_init("tessarin") != 0) {
        start.failure = "libvips does not start: " + TakeVipsError(functions);
        return start;
    }
    Configure(functions);
    std::atexit(ShutDownVips);
    return start;
}

const VipsStart& Start() {
    static const VipsStart start = StartVips();
    return start;
}

}  // namespace

const VipsFunctions* StartedVips(std::string& reason) {
    const VipsStart& start = Start();
    if (!start.failure.empty()) {
        reason = start.failure;
        return nullptr;
    }
    if (start.process != getpid()) {
        reason = "libvips was started before this process was forked";
        return nullptr;
    }
    return &start.functions;
}

std::string TakeVipsError(const VipsFunctions& vips) {
    std::string text = vips.vips_error_buffer();
    vips.vips_error_clear();
    text = text.substr(0, text.find('\n'));
    return text.empty() ? "libvips gives no reason" : text;
}

VipsHoldings CurrentVipsHoldings(const VipsFunctions& vips) {
    VipsHoldings holdings;
    holdings.cachedOperations = vips.vips_cache_get_size();
    holdings.trackedBytes = vips.vips_tracked_get_mem();
    holdings.trackedAllocations = vips.vips_tracked_get_allocs();
    holdings.openFiles = vips.vips_tracked_get_files();
    return holdings;
}
