// Unit tests of the crowd's state: the bounce step and ResetCrowd.
#include <cmath>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "app/crowd.h"
#include "formats/bit_cast.h"
#include "platform/headless_host.h"
#include "platform/random.h"

namespace {

// Checks how a figure falls and bounces, and how the crowd's random starting state is filled in.
// StepBounce changes a height and a velocity in place, so its tests feed the results of one step
// into the next. ResetCrowd writes to the global crowdState from a generator seeded by the clock,
// so the headless clock must be set before it is called. Bits compares floats by their bit
// patterns, which shows a difference of a single rounding step and tells 0 from -0.
std::uint32_t Bits(float value) {
    return BitCast<std::uint32_t>(value);
}

TEST(StepBounceTest, ExactSteps) {
    // Expected bits worked out separately from the rounding rules.
    struct Case {
        const char* name;
        float height, velocity;
        std::uint32_t heightAfter, velocityAfter;
    };
    // Gravity takes 0.0006 from the velocity, the fall is capped at -0.02, and the new velocity is
    // then added to the height. In the bounce, 0.01 - 0.0156 is below 0, so the velocity becomes
    // 0.0156 * 0.97 = 0.015132. The rising case gives raw bits because the rounded sum need not be
    // the float nearest to its decimal value.
    const Case cases[] = {
        // -0.0195 - 0.0006 = -0.0201 is capped to (the float nearest) -0.02.
        {"capped fall", 1.0f, -0.0195f, Bits(0.98f), Bits(-0.02f)},
        // -0.0156 after gravity takes it below the ground: back to 0, reversed, 97 %.
        {"bounce", 0.01f, -0.015f, Bits(0.0f), Bits(0.015132f)},
        // Landing on exactly 0 is not a bounce: still falling.
        {"exactly on the ground", 0.0006f, 0.0f, Bits(0.0f), Bits(-0.0006f)},
        {"rising", 1.0f, 0.02f, 0x3f827bb3u, 0x3c9eecbfu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float height = c.height;
        float velocity = c.velocity;
        StepBounce(height, velocity);
        EXPECT_EQ(Bits(height), c.heightAfter) << height;
        EXPECT_EQ(Bits(velocity), c.velocityAfter) << velocity;
    }
}

TEST(StepBounceTest, AfterLandingOnZeroTheNextStepBounces) {
    float height = 0.0f;
    float velocity = -0.0006f;
    // The velocity falls to -0.0012 and takes the height below 0, so it comes back as 0.0012 *
    // 0.97 = 0.001164, just under the limit checked below.
    StepBounce(height, velocity);
    EXPECT_EQ(height, 0.0f);
    EXPECT_GT(velocity, 0.0f);
    EXPECT_LT(velocity, 0.0012f);
}

TEST(StepBounceTest, HopsDieAwayAndTheFigureSettles) {
    // The corners of the start range: lowest and slowest up to highest and fastest.
    struct Start {
        float height, velocity;
    };
    // The upper ends of the start ranges are exclusive, so nextafter gives the largest float still
    // inside them.
    const Start starts[] = {{1.0f, 0.01f},
                            {1.0f, std::nextafter(0.03f, 0.0f)},
                            {std::nextafter(3.0f, 0.0f), 0.01f},
                            {std::nextafter(3.0f, 0.0f), std::nextafter(0.03f, 0.0f)}};
    for (const Start& start : starts) {
        SCOPED_TRACE(::testing::Message() << start.height << " " << start.velocity);
        float height = start.height;
        float velocity = start.velocity;
        int lastAboveGround = 0;
        int bounces = 0;
        float firstHop = 0.0f;
        for (int step = 1; step <= 2000; ++step) {
            const float before = velocity;
            StepBounce(height, velocity);
            ASSERT_GE(height, 0.0f);
            ASSERT_GE(velocity, -0.02f);
            // Gravity only lowers the velocity, so a change from negative to positive can come
            // only from a bounce.
            if (before < 0.0f && velocity > 0.0f) {
                ++bounces;
                if (bounces == 1) {
                    // Every figure meets the ground at the capped speed.
                    EXPECT_EQ(before, -0.02f);
                }
            }
            // Tracks the highest point between the first and the second bounce only.
            if (bounces == 1 && height > firstHop) {
                firstHop = height;
            }
            if (height > 0.0f) {
                lastAboveGround = step;
            }
            if (step > 1200) {
                // Settled: every step ends back on the ground with a tiny upward velocity.
                ASSERT_EQ(height, 0.0f) << step;
                ASSERT_GT(velocity, 0.0f) << step;
                // Near rest a step turns v into 0.97 * (0.0006 - v), which stays between 0 and
                // 0.000582 and closes in on about 0.0003.
                ASSERT_LT(velocity, 0.0006f) << step;
            }
        }
        // The first hop starts at 0.02 * 0.97 = 0.0194 and loses 0.0006 a step, so it rises for 32
        // steps to about 0.304.
        EXPECT_NEAR(firstHop, 0.30, 0.01);
        EXPECT_GT(lastAboveGround, 1000);
        EXPECT_LE(lastAboveGround, 1200);
    }
}

class ResetCrowdTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // crowdState is global and outlives a test, so it is cleared to keep values from one test
        // out of the next.
        std::memset(&crowdState, 0, sizeof(crowdState));
    }
};

TEST_F(ResetCrowdTest, FillsEntriesZeroToNinetyNineWithinTheirRanges) {
    // Entry 100 is the first one ResetCrowd must leave alone. 7 lies outside all three ranges, so
    // an overwrite would be noticed.
    crowdState.figureStretch[100] = 7.0f;
    crowdState.figureHeight[100] = 7.0f;
    crowdState.figureVelocity[100] = 7.0f;
    for (double clock : {0.0, 12.5, 98765.4321}) {
        SCOPED_TRACE(clock);
        SetHeadlessClock(clock);
        ResetCrowd();
        for (int i = 0; i < 100; ++i) {
            EXPECT_GE(crowdState.figureStretch[i], 0.9f) << i;
            EXPECT_LT(crowdState.figureStretch[i], 1.2f) << i;
            EXPECT_GE(crowdState.figureHeight[i], 1.0f) << i;
            EXPECT_LT(crowdState.figureHeight[i], 3.0f) << i;
            EXPECT_GE(crowdState.figureVelocity[i], 0.01f) << i;
            EXPECT_LT(crowdState.figureVelocity[i], 0.03f) << i;
        }
        EXPECT_EQ(crowdState.figureStretch[100], 7.0f);
        EXPECT_EQ(crowdState.figureHeight[100], 7.0f);
        EXPECT_EQ(crowdState.figureVelocity[100], 7.0f);
    }
}

TEST_F(ResetCrowdTest, DrawsInterleaveByEntryFromTheClockSeed) {
    const double clock = 4242.125;
    SetHeadlessClock(clock);
    ResetCrowd();
    // Seeding again with the same clock replays the numbers ResetCrowd drew.
    SeedRandom(clock);
    for (int i = 0; i < 100; ++i) {
        // Each figure takes three draws in a row, for stretch, height and velocity. Separate
        // statements fix their order.
        const double r1 = DrawRandom();
        const double r2 = DrawRandom();
        const double r3 = DrawRandom();
        // The arithmetic is done in double and rounded to float once; working in float could
        // change the last bit. A draw of 0.5 would give a stretch of 1.05.
        ASSERT_EQ(Bits(crowdState.figureStretch[i]), Bits(static_cast<float>(r1 * 0.3 + 0.9))) << i;
        ASSERT_EQ(Bits(crowdState.figureHeight[i]), Bits(static_cast<float>(r2 * 2.0 + 1.0))) << i;
        ASSERT_EQ(Bits(crowdState.figureVelocity[i]), Bits(static_cast<float>(r3 * 0.02 + 0.01)))
            << i;
    }
}

TEST_F(ResetCrowdTest, TheSameClockReadingGivesTheSameCrowd) {
    SetHeadlessClock(31.75);
    ResetCrowd();
    const CrowdState first = crowdState;
    // A different reading in between must change the state, so the final match cannot come from a
    // reset that did nothing.
    SetHeadlessClock(62.0);
    ResetCrowd();
    EXPECT_NE(std::memcmp(&first, &crowdState, sizeof(CrowdState)), 0);
    SetHeadlessClock(31.75);
    ResetCrowd();
    EXPECT_EQ(std::memcmp(&first, &crowdState, sizeof(CrowdState)), 0);
}

} // namespace
