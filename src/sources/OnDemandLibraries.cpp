/*
 * Opens FFmpeg libraries with dlopen when they are first asked for and hands out what was resolved
 * from them. loadLibrary opens a library and resolves its symbols. captureInputsRegistered and
 * filterFunctions each wrap it in a call_once and keep the outcome in function statics, so a
 * failed load is remembered like a good one and not tried again. The sentence for a failure is
 * built and printed in that first call, then copied to callers that pass `why`.
 */
#include "sources/OnDemandLibraries.h"

#include <dlfcn.h>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavdevice/version.h>
#include <libavfilter/version.h>
#include <libavutil/macros.h>
}

#include <cstdio>
#include <mutex>
#include <vector>

#include "core/Translate.h"

namespace corvinel {

namespace {

// The sonames of the libraries these headers describe: "libavdevice.so.59" for FFmpeg 5.
constexpr const char* kDeviceLibrary = "libavdevice.so." AV_STRINGIFY(LIBAVDEVICE_VERSION_MAJOR);
// AV_STRINGIFY expands the version macro before quoting it, so the soname ends in the number the
// headers define.
constexpr const char* kFilterLibrary = "libavfilter.so." AV_STRINGIFY(LIBAVFILTER_VERSION_MAJOR);

// Why a library could not be loaded, in a sentence, told once on standard error too: the
// feature that needs it then goes without, and this line says why.
std::string cannotLoad(const std::string& without, const std::string& reason) {
    std::string why = fill(without, {reason});
    std::fprintf(stderr, "corvinel: %s\n", why.c_str());
    return why;
}

}  // namespace

bool loadLibrary(const char* soname, std::initializer_list<LibrarySymbol> symbols,
                 std::string* why) {
    // RTLD_LOCAL: its symbols serve only what is resolved here, and nothing else binds to them.
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Reading dlerror also clears it, so its text is taken once and kept.
        const char* e = dlerror();
        if (why) {
            *why = e ? e : soname;
        }
        return false;
    }
    // Addresses gather here first, so that a failure at the last symbol leaves the caller's
    // pointers untouched.
    std::vector<void*> found;
    found.reserve(symbols.size());
    for (const LibrarySymbol& s : symbols) {
        // Clears any older error, so that the text read after a null address belongs to this
        // lookup.
        dlerror();
        void* address = dlsym(handle, s.name);
        if (!address) {
            if (why) {
                // Read before dlclose, which could replace the message. A symbol whose address
                // really is null leaves no error, and the soname and symbol name stand in.
                const char* e = dlerror();
                *why = e ? e : std::string(soname) + ": " + s.name;
            }
            dlclose(handle);
            return false;
        }
        found.push_back(address);
    }
    size_t i = 0;
    for (const LibrarySymbol& s : symbols) {
        *s.address = found[i++];
    }
    // The handle is let go without dlclose: closing it could unmap the library and leave the
    // addresses just written dangling.
    return true;
}

bool captureInputsRegistered(std::string* why) {
    static std::once_flag once;
    static bool loaded = false;
    static std::string reason;
    // Callers that arrive during the first load wait here for it to end, so `loaded` and `reason`
    // can be read below without a lock.
    std::call_once(once, [] {
        void (*registerAll)() = nullptr;
        std::string e;
        loaded =
            loadLibrary(kDeviceLibrary,
                        {{"avdevice_register_all", reinterpret_cast<void**>(&registerAll)}}, &e);
        if (loaded) {
            // Run inside the call_once, so no caller sees true before the inputs are registered.
            registerAll();
        } else {
            reason = cannotLoad(translate("Libraries", "No live video: %1"), e);
        }
    });
    if (!loaded && why) {
        *why = reason;
    }
    return loaded;
}

const FilterFunctions* filterFunctions(std::string* why) {
    static std::once_flag once;
    static FilterFunctions functions{};
    static bool loaded = false;
    static std::string reason;
    std::call_once(once, [] {
        FilterFunctions& f = functions;
        // Presents a typed function pointer as the void* slot loadLibrary writes to, which relies
        // on both kinds of pointer having the same size, as dlsym itself does.
        auto at = [](auto& pointer) { return reinterpret_cast<void**>(&pointer); };
        std::string e;
        loaded = loadLibrary(kFilterLibrary,
                             {{"avfilter_get_by_name", at(f.getByName)},
                              {"avfilter_graph_alloc", at(f.graphAlloc)},
                              {"avfilter_graph_free", at(f.graphFree)},
                              {"avfilter_graph_create_filter", at(f.graphCreateFilter)},
                              {"avfilter_graph_alloc_filter", at(f.graphAllocFilter)},
                              {"avfilter_init_str", at(f.initStr)},
                              {"avfilter_link", at(f.link)},
                              {"avfilter_graph_config", at(f.graphConfig)},
                              {"av_buffersrc_add_frame_flags", at(f.sourceAddFrameFlags)},
                              {"av_buffersink_get_frame", at(f.sinkGetFrame)}},
                             &e);
        if (!loaded) {
            reason =
                cannotLoad(translate("Libraries", "No sound at speeds other than 1\u00d7: %1"), e);
        }
    });
    if (!loaded && why) {
        *why = reason;
    }
    // The table is static, so callers share one address. After a failure its pointers are all
    // still null, hence null rather than the table.
    return loaded ? &functions : nullptr;
}

}  // namespace corvinel
