// A movie read from memory (the fuzz target's way in): it plays and loops as the same file
// does, and reads nothing beyond its bytes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Fixtures.h"
#include "core/HostClock.h"
#include "platform/FrameQueue.h"
#include "sources/Movie.h"

namespace corvinel {
namespace {

using fixtures::TempDir;

// Frame indexes as a display would see them, asking for every millisecond in turn, until
// `count` were taken or `seconds` passed.
std::vector<int> takeIndexes(FrameQueue& queue, size_t count, double seconds) {
    std::vector<int> indexes;
    uint64_t t = HostClock::now();
    const uint64_t end = t + HostClock::ticks(seconds);
    while (indexes.size() < count && t < end) {
        if (t > HostClock::now()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (PicturePtr p = queue.takePictureForTime(TimeStamp::at(t))) {
            indexes.push_back(fixtures::frameIndex(*p));
            queue.recycle(std::move(p));
        }
        t += HostClock::ticks(0.001);
    }
    return indexes;
}

TEST(MovieFromMemory, PlaysAndLoopsLikeTheFile) {
    TempDir dir;
    const std::string path = dir.file("clip.mkv");
    ASSERT_TRUE(fixtures::makeIndexedMovie(path, 4, 25, 64, 48));
    const std::string bytes = fixtures::readFile(path);

    FrameQueue queue(4096);  // outlives the movie
    std::string error;
    auto fromFile = Movie::open(path, &error);
    ASSERT_TRUE(fromFile) << error;
    auto movie = Movie::openMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                   "clip in memory", &error);
    ASSERT_TRUE(movie) << error;
    EXPECT_EQ(movie->naturalSize().width, fromFile->naturalSize().width);
    EXPECT_EQ(movie->naturalSize().height, fromFile->naturalSize().height);
    EXPECT_EQ(movie->displayName(), "clip in memory");

    // Through the end and back to the start: the loop seeks in the buffer. Half speed, as for
    // the file, gives a busy machine's decoder time to refill its threads after the rewind.
    movie->attach(queue, {0.5, 3});
    EXPECT_EQ(takeIndexes(queue, 6, 10), (std::vector<int>{0, 1, 2, 3, 0, 1}));
}

TEST(MovieFromMemory, NothingButItsBytesIsRead) {
    TempDir dir;
    const std::string local = dir.file("local.mkv");
    ASSERT_TRUE(fixtures::makeIndexedMovie(local, 3, 25));
    // A loopback port that records whether anything connected; the kernel completes a
    // connection without accept(), so a pending one shows at once.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));

    const std::string playlists[] = {
        "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" + local + "\n#EXT-X-ENDLIST\n",
        "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nfile:" + local + "\n#EXT-X-ENDLIST\n",
        "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" + url + "/one.ts\n#EXT-X-ENDLIST\n",
        "ffconcat version 1.0\nfile '" + local + "'\n",
        // A relative name, which the concat demuxer takes as safe, next to where we are.
        "ffconcat version 1.0\nfile 'local.mkv'\n",
    };
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    for (const std::string& list : playlists) {
        SCOPED_TRACE(list);
        std::string error;
        auto movie = Movie::openMemory(reinterpret_cast<const uint8_t*>(list.data()), list.size(),
                                       "list in memory", &error);
        EXPECT_FALSE(movie);
        EXPECT_NE(error.find("list in memory"), std::string::npos) << error;
    }
    std::filesystem::current_path(cwd);
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 200), 0) << "a playlist reached the network";
    ::close(fd);
}

}  // namespace
}  // namespace corvinel
