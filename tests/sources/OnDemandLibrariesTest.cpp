// The libraries loaded on demand: a load is all or nothing, and the first use may come from
// several threads at once.
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/macros.h>
}

#include <string>
#include <thread>
#include <vector>

#include "sources/OnDemandLibraries.h"

namespace corvinel {
namespace {

constexpr const char* kUtilLibrary = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);

// A library that is not there, or lacks one of the functions asked for, sets no address at all
// (not even those it has) and says what was missing.
TEST(OnDemandLibraries, ALoadSetsEveryAddressOrNone) {
    struct Case {
        const char* soname;
        const char* second;  // asked for after avutil_version
        bool loads;
        const char* said;
    };
    for (const Case& c :
         {Case{"libcorvinel-absent.so.1", "av_version_info", false, "libcorvinel-absent.so.1"},
          Case{kUtilLibrary, "corvinel_absent_function", false, "corvinel_absent_function"},
          Case{kUtilLibrary, "av_version_info", true, ""}}) {
        SCOPED_TRACE(std::string(c.soname) + " " + c.second);
        void* version = nullptr;
        void* second = nullptr;
        std::string why;
        EXPECT_EQ(loadLibrary(c.soname, {{"avutil_version", &version}, {c.second, &second}}, &why),
                  c.loads);
        if (c.loads) {
            ASSERT_NE(version, nullptr);
            ASSERT_NE(second, nullptr);
            EXPECT_EQ(reinterpret_cast<decltype(&avutil_version)>(version)(), avutil_version());
        } else {
            EXPECT_EQ(version, nullptr);
            EXPECT_EQ(second, nullptr);
            EXPECT_NE(why.find(c.said), std::string::npos) << why;
        }
    }
}

// Threads that all ask at once get one load: the same functions, and the capture inputs
// registered with libavformat for each of them.
TEST(OnDemandLibraries, TheFirstUseFromManyThreadsLoadsOnce) {
    std::vector<const FilterFunctions*> filters(8, nullptr);
    std::vector<int> inputs(filters.size(), 0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < filters.size(); ++i) {
        threads.emplace_back([&, i] {
            filters[i] = filterFunctions();
            inputs[i] = captureInputsRegistered() && av_find_input_format("lavfi") != nullptr;
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    ASSERT_NE(filters[0], nullptr);
    for (size_t i = 0; i < filters.size(); ++i) {
        EXPECT_EQ(filters[i], filters[0]);
        EXPECT_EQ(inputs[i], 1) << "thread " << i << " found no lavfi input";
    }
    EXPECT_NE(filters[0]->getByName("atempo"), nullptr);
}

}  // namespace
}  // namespace corvinel
