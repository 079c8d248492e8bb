// The export's encoder as a recording uses it: pictures placed by their time, a picture
// refused rather than waited for, and a failure part way (a file size limit standing for a
// full disk) that keeps what was written before as a playable file.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "sources/ExportEncoder.h"

namespace corvinel {
namespace {

constexpr int kWidth = 320, kHeight = 240;

ExportEncoder::Settings recording() {
    ExportEncoder::Settings s;
    s.width = kWidth;
    s.height = kHeight;
    s.rateNum = 30;
    s.rateDen = 1;
    s.preset = "ultrafast";
    s.recording = true;
    return s;
}

// What a reader finds in a movie file: its pictures decoded and where the last one ends.
struct Found {
    bool opened = false;
    int pictures = 0;
    double end = 0;  // seconds
};
Found read(const std::string& file) {
    Found found;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0) {
        return found;
    }
    const AVCodec* codec = nullptr;
    const int stream = avformat_find_stream_info(format, nullptr) >= 0
                           ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0)
                           : -1;
    AVCodecContext* decoder = stream >= 0 ? avcodec_alloc_context3(codec) : nullptr;
    if (decoder && avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar) >= 0 &&
        avcodec_open2(decoder, codec, nullptr) >= 0) {
        found.opened = true;
        const double base = av_q2d(format->streams[stream]->time_base);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        const auto receive = [&] {
            while (avcodec_receive_frame(decoder, frame) >= 0) {
                ++found.pictures;
                found.end = std::max(
                    found.end,
                    static_cast<double>(frame->best_effort_timestamp + frame->pkt_duration) * base);
            }
        };
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == stream && avcodec_send_packet(decoder, packet) >= 0) {
                receive();
            }
            av_packet_unref(packet);
        }
        avcodec_send_packet(decoder, nullptr);
        receive();
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return found;
}

// A picture of noise, which no encoder makes small.
std::vector<uint8_t> noise(std::mt19937& random) {
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    for (uint8_t& b : pixels) {
        b = static_cast<uint8_t>(random());
    }
    return pixels;
}

TEST(RecordingEncoder, PicturesArePlacedByTheirTimeAndAGapLastsAsLong) {
    fixtures::TempDir dir;
    const std::string target = dir.file("recording.mp4");
    std::string error;
    auto encoder = ExportEncoder::create(target, recording(), &error);
    ASSERT_TRUE(encoder) << error;
    std::mt19937 random(1);
    // One second, then nothing for a second (pictures the encoder could not take), then one
    // picture more: three seconds less a picture in all.
    std::vector<int64_t> indexes;
    for (int64_t i = 0; i < 30; ++i) {
        indexes.push_back(i);
    }
    indexes.push_back(60);
    indexes.push_back(89);
    for (const int64_t i : indexes) {
        std::vector<uint8_t> buffer = encoder->pictureBuffer();
        ASSERT_FALSE(buffer.empty());
        buffer = noise(random);
        ASSERT_TRUE(encoder->writePictureAt(std::move(buffer), false, i));
    }
    bool kept = true;
    ASSERT_TRUE(encoder->finish(&error, &kept)) << error;
    EXPECT_FALSE(kept);
    const Found found = read(target);
    ASSERT_TRUE(found.opened);
    EXPECT_EQ(found.pictures, static_cast<int>(indexes.size()));
    EXPECT_NEAR(found.end, 3.0, 0.05);
}

// While the encoder is behind, a picture is refused at once instead of waited for.
TEST(RecordingEncoder, APictureIsRefusedWhileTheEncoderIsBehind) {
    fixtures::TempDir dir;
    ExportEncoder::Settings settings = recording();
    settings.width = 1920;
    settings.height = 1080;
    settings.preset = "veryslow";
    std::string error;
    auto encoder = ExportEncoder::create(dir.file("busy.mp4"), settings, &error);
    ASSERT_TRUE(encoder) << error;
    int taken = 0;
    for (int64_t i = 0; i < 20 && encoder->roomForPicture(); ++i) {
        std::vector<uint8_t> buffer = encoder->pictureBuffer();
        ASSERT_TRUE(encoder->writePictureAt(std::move(buffer), false, i));
        ++taken;
    }
    EXPECT_LT(taken, 20) << "the encoder took every picture at once";
    encoder->cancel();
}

TEST(RecordingEncoder, AFailurePartWayKeepsWhatWasWrittenPlayable) {
    fixtures::TempDir dir;
    const std::string target = dir.file("full.mp4");
    std::string error;
    auto encoder = ExportEncoder::create(target, recording(), &error);
    ASSERT_TRUE(encoder) << error;

    // A file may grow to 4 MB here: about a second and a half of this noise.
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = before;
    limited.rlim_cur = 4 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::mt19937 random(2);
    int64_t given = 0;
    for (; given < 150; ++given) {
        std::vector<uint8_t> buffer = encoder->pictureBuffer();
        if (buffer.empty()) {
            break;  // failed
        }
        buffer = noise(random);
        if (!encoder->writePictureAt(std::move(buffer), false, given)) {
            break;
        }
    }
    bool kept = false;
    const bool finished = encoder->finish(&error, &kept);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(finished);
    EXPECT_LT(given, 150) << "the limit never stopped it";
    EXPECT_TRUE(kept);
    EXPECT_NE(error.find("full.mp4"), std::string::npos) << error;
    EXPECT_NE(error.find("large"), std::string::npos) << error;  // EFBIG: "File too large"
    ASSERT_TRUE(std::filesystem::exists(target));
    const Found found = read(target);
    ASSERT_TRUE(found.opened);
    EXPECT_GE(found.pictures, 30) << "the first second's fragment is complete";
    EXPECT_LT(found.pictures, given);
    // Nothing else is left in the folder: no temporary file.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++files;
    }
    EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace corvinel
