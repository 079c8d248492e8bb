// The FFmpeg libraries that only some features need, loaded at their first use rather than
// when the program starts: libavdevice for live video (the cameras' inputs, v4l2 and the lavfi
// stand-in) and libavfilter for the sound's stretch at speeds other than 1×. Linked, their
// trees of dependencies (some two hundred libraries) would be mapped and relocated before the
// first picture of every movie. Each is opened by its soname alone, the one these headers were
// built against, through the dynamic loader's own search, and its functions resolved all
// or none: a library that is missing or lacks one of them is as good as absent.
//
// Threads: any; each library is loaded once, by the first caller (std::call_once), and never
// unloaded, so what is returned stays valid to the end.
#pragma once

#include <initializer_list>
#include <string>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

namespace corvinel {

// One function of a library and where its address goes.
struct LibrarySymbol {
    const char* name;
    void** address;
};

// Opens the library `soname` and resolves every one of `symbols`; true when all are there.
// Otherwise no address is set, the library is closed again and `why` (if given) says what was
// missing, in the loader's words.
bool loadLibrary(const char* soname, std::initializer_list<LibrarySymbol> symbols,
                 std::string* why);

// libavdevice loaded and its inputs registered with libavformat, at the first call; false,
// with `why` (if given), when it cannot be loaded: then there is no live video.
bool captureInputsRegistered(std::string* why = nullptr);

// The functions of libavfilter that the sound's stretch uses.
struct FilterFunctions {
    decltype(&avfilter_get_by_name) getByName;
    decltype(&avfilter_graph_alloc) graphAlloc;
    decltype(&avfilter_graph_free) graphFree;
    decltype(&avfilter_graph_create_filter) graphCreateFilter;
    decltype(&avfilter_graph_alloc_filter) graphAllocFilter;
    decltype(&avfilter_init_str) initStr;
    decltype(&avfilter_link) link;
    decltype(&avfilter_graph_config) graphConfig;
    decltype(&av_buffersrc_add_frame_flags) sourceAddFrameFlags;
    decltype(&av_buffersink_get_frame) sinkGetFrame;
};

// libavfilter's functions, the library loaded at the first call; null, with `why` (if given),
// when it cannot be loaded: then there is no sound at speeds other than 1×.
const FilterFunctions* filterFunctions(std::string* why = nullptr);

}  // namespace corvinel
