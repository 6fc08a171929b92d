// libvips for the pictures that this process makes: loaded on first use and
// started once, by the process that uses it. In the batch that is a worker,
// after its fork: libvips keeps threads and locks, which a fork does not
// copy, so a process forked from one that started it is refused. It runs
// one thread (the batch already runs a worker per core), keeps no operation
// cache (each file is met once, so a cache would only keep its buffers
// alive: what libvips holds stays flat however many files pass), and loads
// only the formats shown: JPEG, PNG, GIF, WebP, and BMP and PCX through
// ImageMagick. Its warnings about damaged files are not printed; what fails
// is reported by the caller.
#pragma once

#include <vips/vips.h>

#include <cstddef>
#include <string>

#include "platform/shared_library.h"

#define VIPS_FUNCTIONS(X)            \
    X(vips_init)                     \
    X(vips_shutdown)                 \
    X(vips_concurrency_set)          \
    X(vips_cache_set_max)            \
    X(vips_cache_set_max_mem)        \
    X(vips_cache_set_max_files)      \
    X(vips_cache_get_size)           \
    X(vips_tracked_get_mem)          \
    X(vips_tracked_get_allocs)       \
    X(vips_tracked_get_files)        \
    X(vips_operation_block_set)      \
    X(vips_error_buffer)             \
    X(vips_error_clear)              \
    X(vips_foreign_find_load_buffer) \
    X(vips_image_new_from_buffer)    \
    X(vips_image_get_width)          \
    X(vips_image_get_height)         \
    X(vips_image_get_format)         \
    X(vips_image_get_interpretation) \
    X(vips_thumbnail_buffer)         \
    X(vips_colourspace)              \
    X(vips_cast)                     \
    X(vips_pngsave_buffer)           \
    X(g_object_unref)                \
    X(g_free)                        \
    X(g_log_set_handler)

struct VipsFunctions {
    VIPS_FUNCTIONS(SHARED_FUNCTION_POINTER)
};

// libvips ready in this process, starting it at the first call; null when
// it cannot be loaded or started, or was started by a process this one was
// forked from, with why in reason.
const VipsFunctions* StartedVips(std::string& reason);

// The text of libvips's errors since the last call (its first line, which
// names the cause), and the errors cleared: left alone they would pile up
// file after file.
std::string TakeVipsError(const VipsFunctions& vips);

// What libvips holds between two pictures.
struct VipsHoldings {
    int cachedOperations = 0;
    std::size_t trackedBytes = 0;  // pixel buffers and other memory it counts
    int trackedAllocations = 0;
    int openFiles = 0;
};
VipsHoldings CurrentVipsHoldings(const VipsFunctions& vips);
