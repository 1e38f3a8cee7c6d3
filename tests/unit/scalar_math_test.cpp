/*
 * Compares the fast sine, cosine, square root and rounding functions with the standard library or
 * with fixed values, and pins what they return at the edges: zero, negative, huge and NaN input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/scalar_math.h"
#include "world/chunk_cache.h"

TEST(FastSin, StatedValues) {
    EXPECT_EQ(fast_sin(0.0f), 0.0f);
    EXPECT_NEAR(fast_sin(1.5707964f), 1.0f, 1e-5);
    EXPECT_NEAR(fast_cos(0.0f), 1.0f, 1e-5);
    // The polynomial overshoots slightly at the top of the arc.
    EXPECT_GT(fast_sin(1.5707964f), 1.0f);
}

TEST(FastSin, ReducesLargeArgumentsIntoOnePeriod) {
    // 3.2 lies just past pi and 12.566371 is about two full periods, so both sides of the
    // reduction are tried.
    for (float x : {7.0f, -7.0f, 1000.0f, -1000.0f, 3.2f, -3.2f, 12.566371f, 100.5f}) {
        EXPECT_NEAR(fast_sin(x), std::sin(static_cast<double>(x)), 1e-4) << "x = " << x;
        EXPECT_NEAR(fast_cos(x), std::cos(static_cast<double>(x)), 1e-4) << "x = " << x;
    }
}

TEST(FastSin, IsOddAndFollowsTheSineAcrossAPeriod) {
    // Runs from -4 to 4, which is wider than one period of about 6.28. Oddness is checked for
    // exact equality.
    for (int i = -400; i <= 400; ++i) {
        float x = static_cast<float>(i) * 0.01f;
        EXPECT_EQ(fast_sin(-x), -fast_sin(x));
        EXPECT_NEAR(fast_sin(x), std::sin(static_cast<double>(x)), 1e-5) << "x = " << x;
    }
}

TEST(FastSqrt, NonPositiveInputsGiveZero) {
    EXPECT_EQ(fast_sqrt(0.0f), 0.0f);
    EXPECT_EQ(fast_sqrt(-4.0f), 0.0f);
    // Negative zero compares equal to zero, so the sign of the result is not tested.
    EXPECT_EQ(fast_sqrt(-0.0f), 0.0f);
    EXPECT_EQ(quick_sqrt(0.0f), 0.0f);
    EXPECT_EQ(quick_sqrt(-4.0f), 0.0f);
    EXPECT_EQ(quick_sqrt(-0.0f), 0.0f);
}

TEST(FastSqrt, StatedValues) {
    EXPECT_NEAR(fast_sqrt(4.0f), 2.0f, 1e-6);
    EXPECT_GT(fast_sqrt(1e-12f), 0.0f);
    EXPECT_NEAR(fast_sqrt(1e-12f), 1e-6f, 1e-9);
    for (float x : {0.25f, 2.0f, 9.0f, 123.456f, 1e6f}) {
        EXPECT_NEAR(fast_sqrt(x), std::sqrt(static_cast<double>(x)), std::sqrt(static_cast<double>(x)) * 1e-6);
    }
}

TEST(QuickSqrt, IsCloseToTheTrueRoot) {
    for (float x : {0.25f, 2.0f, 9.0f, 16.0f}) {
        double truth = std::sqrt(static_cast<double>(x));
        // The tolerance is relative: for 16 the result may be off by 0.0004.
        EXPECT_NEAR(quick_sqrt(x), truth, truth * 1e-4) << "x = " << x;
    }
}

TEST(FloatRounding, FloorAndTruncateStayDefined) {
    struct Case {
        float x;
        int32_t floor;
    };
    // Negative fractions tell floor from truncation: -0.5 gives -1, not 0.
    const Case cases[] = {{-0.5f, -1}, {0.5f, 0}, {-1.0f, -1}, {3.999f, 3}, {-3.001f, -4}, {0.0f, 0}};
    for (const Case& c : cases) EXPECT_EQ(floor_to_int(c.x), c.floor) << "x = " << c.x;
    // 3e9 exceeds the largest int32_t, where a plain cast would be undefined, so the result is
    // clamped.
    EXPECT_EQ(floor_to_int(3e9f), INT32_MAX);
    EXPECT_EQ(floor_to_int(-3e9f), INT32_MIN);
    EXPECT_EQ(floor_to_int(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(truncate_toward_zero(-2.75f), -2.0f);
    // No integer type of 64 bits holds 1e20, so it has to come back unchanged.
    EXPECT_EQ(truncate_toward_zero(1e20f), 1e20f);
}
