// A looping movie's clock: what a picture's stamp becomes across steady stretches, missing
// and backward stamps, jumps in time, loops and seeks; the clock only ever goes forward.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core/PassTiming.h"

namespace corvinel {
namespace {

constexpr double kFrame = 0.04;  // 25 pictures a second
constexpr double kClose = 1e-9;

struct Step {
    enum Kind { Place, Loop, Restart, LoopAt } kind = Place;
    std::optional<double> stamp;  // stream seconds; none for a picture without one
    double duration = 0;          // as the file says; 0 when it does not
    double pts = 0;               // what the picture must get on the clock
    double raw = 0;               // and what stream seconds it counts as
};

Step at(std::optional<double> stamp, double duration, double pts, double raw) {
    return {Step::Place, stamp, duration, pts, raw};
}
Step at(double stamp, double pts) {
    return at(stamp, kFrame, pts, stamp);
}
const Step kLoop{Step::Loop, std::nullopt, 0, 0, 0};
const Step kRestart{Step::Restart, std::nullopt, 0, 0, 0};
// A loop whose next pass starts at `start` on the clock.
Step loopAt(double start) {
    return {Step::LoopAt, std::nullopt, 0, start, 0};
}

struct Case {
    const char* what;
    double frame;
    std::vector<Step> steps;
};

TEST(PassTiming, PicturesGetTimesThatFollowTheMovieAndOnlyGoForward) {
    const Case cases[] = {
        {"steady stamps from ten seconds in",
         kFrame,
         {at(10, 0), at(10.04, 0.04), at(10.08, 0.08)}},
        {"missing stamps follow the last picture's end",
         kFrame,
         {at(0, 0), at(std::nullopt, kFrame, 0.04, 0.04), at(std::nullopt, 0, 0.08, 0.08)}},
        {"a stamp that goes back is spaced a frame on",
         kFrame,
         {at(0, 0), at(0.04, 0.04), at(0.02, kFrame, 0.08, 0.08), at(0.12, 0.12)}},
        {"an hour's jump keeps the pace and shifts what follows",
         kFrame,
         {at(0, 0), at(0.04, 0.04), at(3600.08, kFrame, 0.08, 0.08),
          at(3600.12, kFrame, 0.12, 0.12), at(3600.24, kFrame, 0.24, 0.24)}},
        {"a jump far back too",
         kFrame,
         {at(100, 0), at(100.04, 0.04), at(0, kFrame, 0.08, 100.08),
          at(0.04, kFrame, 0.12, 100.12)}},
        {"a slow movie's long steps are its pace, not jumps",
         4.0,
         {at(0, 4, 0, 0), at(4, 4, 4, 4), at(14, 4, 14, 14)}},
        {"a stretch without durations takes the stamps' spacing, the first the frame rate's",
         kFrame,
         {at(0, 0, 0, 0), at(0.1, 0, 0.1, 0.1), at(std::nullopt, 0, 0.2, 0.2)}},
        {"each pass follows on from the end of the last picture",
         kFrame,
         {at(10, 0), at(10.04, 0.04), at(10.08, 0.08), kLoop, at(10, 0.12), at(10.04, 0.16)}},
        {"a duration beyond any pace spaces a repeated stamp by a frame",
         kFrame,
         {at(0, 100, 0, 0), at(0, kFrame, 0.04, 0.04)}},
        {"a pass of one picture lasts a frame", kFrame, {at(0, 0, 0, 0), kLoop, at(0, 0.04)}},
        {"a pass that gave nothing still moves the clock on",
         kFrame,
         {at(10, 0), at(10.04, 0.04), kLoop, at(2, 0.08), at(2.04, 0.12), kLoop, kLoop,
          at(2, 0.20)}},
        {"a pass begins without the last pass's shift",
         kFrame,
         {at(0, 0), at(3600, kFrame, 0.04, 0.04), kLoop, at(0, 0.08),
          at(3600, kFrame, 0.12, 0.04)}},
        {"a section's pass begins at its start and follows the last picture",
         kFrame,
         {at(10, 0), at(10.04, 0.04), at(10.08, 0.08), kLoop, at(10.04, 0.12), at(10.08, 0.16)}},
        {"a section's start takes the place of pictures placed past its end, never shown",
         kFrame,
         {at(10, 0), at(10.04, 0.04), at(10.08, 0.08), at(10.12, 0.12), loopAt(0.08), at(10, 0.08),
          at(10.04, 0.12)}},
        {"a seek's trail follows everything given out before it",
         kFrame,
         {at(0, 0), at(0.04, 0.04), kRestart, at(5, 0.08), at(5.04, 0.12)}},
        {"a seek back to an earlier place still goes forward",
         kFrame,
         {at(0, 0), at(0.04, 0.04), at(0.08, 0.08), kRestart, at(0.04, 0.12), kRestart,
          at(0, 0.16)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PassTiming timing(c.frame);
        double last = -1;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "step " << i);
            const Step& s = c.steps[i];
            if (s.kind == Step::Loop) {
                timing.loop();
                continue;
            }
            if (s.kind == Step::Restart) {
                timing.restart();
                continue;
            }
            if (s.kind == Step::LoopAt) {
                timing.loopAt(s.pts);
                last = s.pts - 1e-6;  // what came after it was never shown
                continue;
            }
            const PassTiming::Placed placed = timing.place(s.stamp, s.duration);
            timing.shown();
            EXPECT_NEAR(placed.pts, s.pts, kClose);
            EXPECT_NEAR(placed.raw, s.raw, kClose);
            EXPECT_GT(placed.pts, last);
            last = placed.pts;
            // The sound of this pass is placed by the same offset.
            EXPECT_NEAR(placed.raw + timing.offset(), placed.pts, kClose);
        }
    }
}

// Positions count from the movie's first picture, whatever the pass or the seek; and the sound
// read between a loop and the next pass's first picture is placed from the movie's start.
TEST(PassTiming, PositionsAndTheSoundCountFromTheMoviesFirstPicture) {
    PassTiming timing(kFrame);
    EXPECT_EQ(timing.position(3), 3);  // nothing placed yet: the origin is 0
    timing.place(10, kFrame);
    timing.place(10.04, kFrame);
    timing.loop();
    EXPECT_NEAR(timing.passStart(), 0.08, kClose);
    EXPECT_NEAR(timing.offset(), 0.08 - 10, kClose);
    timing.place(10, kFrame);
    timing.restart();
    timing.place(12.5, kFrame);
    EXPECT_EQ(timing.origin(), 10);
    EXPECT_NEAR(timing.position(12.5), 2.5, kClose);
    EXPECT_EQ(timing.position(9), 0);  // before the first picture
}

// Far along the clock, stamps a hair apart would round to the same time; two pictures due
// at once would be one too many for the display.
TEST(PassTiming, APictureNeverSharesItsTimeWithTheOneBefore) {
    PassTiming timing(kFrame);
    timing.place(0, 1e9);  // a picture that says it lasts for ages
    timing.shown();
    timing.restart();  // the trail made again goes on a billion seconds along
    const double first = timing.place(0, 1e-9).pts;
    timing.shown();
    const double second = timing.place(1e-9, 1e-9).pts;
    EXPECT_EQ(first, 1e9);
    EXPECT_GT(second, first);
}

}  // namespace
}  // namespace corvinel
