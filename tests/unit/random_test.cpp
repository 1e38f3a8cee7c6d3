/*
 * Checks the random draws, hashes and value noise against results worked out by hand or recomputed
 * from their formulas. next_random and random_unit advance a state that the caller holds, while
 * the hashes and the noise are tested as functions of their arguments alone. They build on each
 * other: coord_hash ends in hash_mix, and value_noise takes its lattice heights from the low byte
 * of coord_hash.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/records.h"
#include "world/random.h"
#include "test_game.h"

TEST(NextRandom, IsTheXorshiftWithShifts13_17_5) {
    Rng state = 1;
    // 1 -> (1 ^ 1<<13) = 0x2001; ^ >>17 unchanged; ^ <<5 = 0x2001 ^ 0x40020 = 0x42021
    EXPECT_EQ(next_random(state), 0x42021u);
    EXPECT_EQ(state, 0x42021u);
}

TEST(NextRandom, NeverYieldsZeroFromTheWorldSeed) {
    Rng state = 104729;
    // Zero is a fixed point of xorshift: once the state is 0, every later draw is 0 too.
    for (int i = 0; i < 1000000; ++i) ASSERT_NE(next_random(state), 0u) << "after " << i << " draws";
}

TEST(RandomUnit, CoversBothEndsExactly) {
    TestGame fresh_game;
    Game& game = fresh_game.game;
    RunState& run = game.run;
    run = {};
    // Find states whose next draw has all-ones and all-zero low halves by stepping a generator.
    Rng probe = 104729;
    bool saw_one = false;
    bool saw_zero = false;
    // About one draw in 65536 fits each pattern, so 4000000 draws should offer some 61 of each.
    for (int i = 0; i < 4000000 && !(saw_one && saw_zero); ++i) {
        Rng before = probe;
        uint32_t value = next_random(probe);
        if ((value & 0xFFFFu) == 0xFFFFu && !saw_one) {
            // Putting back the state from before the draw makes random_unit draw this same value
            // again; the state check below shows that it draws exactly once.
            run.creature_rng = before;
            EXPECT_EQ(random_unit(run), 1.0f);
            EXPECT_EQ(run.creature_rng, value);
            saw_one = true;
        }
        if ((value & 0xFFFFu) == 0 && !saw_zero) {
            run.creature_rng = before;
            EXPECT_EQ(random_unit(run), 0.0f);
            saw_zero = true;
        }
    }
    EXPECT_TRUE(saw_one);
    EXPECT_TRUE(saw_zero);
}

TEST(RandomUnit, StaysWithinTheUnitInterval) {
    TestGame fresh_game;
    Game& game = fresh_game.game;
    game.run = {};
    game.run.creature_rng = 12345;
    for (int i = 0; i < 100000; ++i) {
        float value = random_unit(game.run);
        ASSERT_GE(value, 0.0f);
        ASSERT_LE(value, 1.0f);
    }
}

TEST(HashMix, IsTheTwoStepFinaliser) {
    // 1: ^>>16 -> 1; * 0x7feb352d -> 0x7feb352d; ^>>15 -> 0x7feb352d ^ 0xffd6 = 0x7febcafb
    EXPECT_EQ(hash_mix(1u), 0x7febcafbu);
    EXPECT_EQ(hash_mix(0u), 0u);
}

TEST(CoordHash, UsesTwosComplementPatternsAndTheSeed) {
    const uint32_t seed = 104729;
    EXPECT_NE(coord_hash(-1, 0, seed), coord_hash(0, 0, seed));
    EXPECT_NE(coord_hash(-1, 0, seed), coord_hash(1, 0, seed));
    // -1 wraps to 0xFFFFFFFF, and the zero coordinate drops its term from the XOR, so each
    // multiplier is tested alone.
    EXPECT_EQ(coord_hash(-1, 0, seed), hash_mix(0xFFFFFFFFu * kHashMulX ^ seed));
    EXPECT_EQ(coord_hash(0, -1, seed), hash_mix(0xFFFFFFFFu * kHashMulZ ^ seed));
    EXPECT_EQ(coord_hash(3, 5, seed), hash_mix((3u * kHashMulX) ^ (5u * kHashMulZ) ^ seed));
    EXPECT_NE(coord_hash(3, 5, seed), coord_hash(3, 5, seed + 1));
    EXPECT_EQ(coord_hash_ns(3, 5, seed), hash_mix((3u * kHashMulX) ^ (5u * kHashMulZ) ^ seed ^ kHashSaltNs));
    EXPECT_NE(coord_hash_ns(3, 5, seed), coord_hash(3, 5, seed));
}

TEST(ValueNoise, StaysWithinItsBounds) {
    const uint32_t seed = 0xdeadbeef;
    for (int i = -300; i <= 300; ++i) {
        for (int j = -300; j <= 300; j += 7) {
            float n = value_noise(static_cast<float>(i) * 0.37f, static_cast<float>(j) * 0.53f, seed);
            // A low byte of 0 gives -127.5 * 0.0018823529 = -0.24 and 255 gives 0.24; blending
            // between corners cannot leave that range.
            ASSERT_GE(n, -0.24f);
            ASSERT_LE(n, 0.24f);
        }
    }
}

TEST(ValueNoise, HitsTheLatticeValueOnLatticePoints) {
    const uint32_t seed = 77;
    for (int i = -3; i <= 3; ++i) {
        // Lattice points lie 4 units apart, so -8 is row -2; on a point its neighbours have weight
        // 0.
        float expected = (static_cast<float>(coord_hash(i, -2, seed) & 0xFFu) - 127.5f) * 0.0018823529f;
        EXPECT_FLOAT_EQ(value_noise(static_cast<float>(i) * 4.0f, -8.0f, seed), expected);
    }
}

TEST(ValueNoise, IsContinuousAcrossLatticeLinesIncludingNegativeOnes) {
    const uint32_t seed = 104729;
    for (float line : {-8.0f, -4.0f, 0.0f, 4.0f, 8.0f}) {
        for (float other : {-5.3f, 0.7f, 2.0f}) {
            float eps = 1e-3f;
            // The two points lie in different cells, 0.002 apart. Along one axis the noise changes
            // by at most 0.48 * 1.5 / 4 = 0.18 per unit, here 0.00036, so a larger difference
            // means a jump at the line.
            EXPECT_NEAR(value_noise(line - eps, other, seed), value_noise(line + eps, other, seed), 1e-3);
            EXPECT_NEAR(value_noise(other, line - eps, seed), value_noise(other, line + eps, seed), 1e-3);
        }
    }
}

TEST(ValueNoise, NegativeCoordinatesUseTheFloor) {
    // x = -0.5 lies between lattice columns -1 and 0 (u = -0.125): 1/8 of the way back
    // from column 0, so the smoothstep weight of column 0 is s(0.875).
    const uint32_t seed = 4242;
    float h_minus = static_cast<float>(coord_hash(-1, 0, seed) & 0xFFu);
    float h_zero = static_cast<float>(coord_hash(0, 0, seed) & 0xFFu);
    float fu = -0.125f - -1.0f;
    // s(0.875) = 0.765625 * 1.25 = 0.957, so column 0 dominates; z = 0 lies on row 0, which leaves
    // just these two corners.
    float su = fu * fu * (3.0f - 2.0f * fu);
    float expected = (h_minus + (h_zero - h_minus) * su - 127.5f) * 0.0018823529f;
    EXPECT_FLOAT_EQ(value_noise(-0.5f, 0.0f, seed), expected);
}
