// The sound output's wait for room, against the tests' sound server: the movie's decoder waits
// there while a second of sound is queued, and a seek, a rate change or a close must end that
// wait at once rather than once the server has played its way down to room.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/SoundOutput.h"
#include "support/Deadline.h"

namespace corvinel {
namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;

TEST(SoundOutputWrite, WhatEndsAWriteThatWaitsForRoom) {
    const struct {
        const char* name;
        std::function<void(SoundOutput&)> then;
        bool want;  // what the waiting write returns
    } cases[] = {
        {"a seek coming", [](SoundOutput& o) { o.interruptWrite(); }, true},
        {"a skip that drops the queue", [](SoundOutput& o) { o.skipTo(INFINITY); }, true},
        {"a rate that is not heard", [](SoundOutput& o) { o.setRate(2); }, true},
        {"a close", [](SoundOutput& o) { o.close(); }, false},
    };
    // Four seconds written at once: far more than the second a write waits behind, and more
    // than the server takes into its buffer while paused.
    const std::vector<float> plenty(static_cast<size_t>(4 * kRate * kChannels), 0.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto output = SoundOutput::open(kRate, kChannels, 1.0, true, &error);
        ASSERT_TRUE(output) << error;
        output->setRate(0);  // paused: nothing plays the queue down
        ASSERT_TRUE(output->write(plenty.data(), 4 * kRate, 0.0));
        bool result = !c.want;
        std::thread writer([&] { result = output->write(plenty.data(), kRate / 10, 4.0); });
        const bool waited = deadline::waitUntil([&] { return output->waitingWrites() == 1; });
        c.then(*output);
        deadline::finishWithin(c.name, [&] { writer.join(); });
        ASSERT_TRUE(waited) << "the second write did not wait for room";
        EXPECT_EQ(result, c.want);
        EXPECT_EQ(output->waitingWrites(), 0);
    }
}

// The stutter count that the sound tests look at to tell a busy machine from a fault: a
// stream that plays its sound out and then gets nothing more has run dry.
TEST(SoundOutputWrite, CountsTheTimesTheServerRanOutOfSound) {
    std::string error;
    auto output = SoundOutput::open(kRate, kChannels, 1.0, true, &error);
    ASSERT_TRUE(output) << error;
    const std::vector<float> tenth(static_cast<size_t>(kRate / 10 * kChannels), 0.0f);
    ASSERT_TRUE(output->write(tenth.data(), kRate / 10, 0.0));
    EXPECT_TRUE(deadline::waitUntil([&] { return output->underflows() > 0; }))
        << "the tenth of a second played out without the server running dry";
    output->close();
}

}  // namespace
}  // namespace corvinel
