/*
 * Tests the step, coin and hit sounds in two ways: by handing raise_frame_sound_events made-up
 * snapshots from before and after a frame, and by running game_update and looking at what it
 * raised. Each sound is one bit of the global sound_events word, which has to be cleared between
 * checks or an old bit counts again. The distance walked since the last step lives in
 * game.flow.step_distance and carries over from call to call.
 */
#include <gtest/gtest.h>

#include "audio/sound_events.h"
#include "core/game.h"
#include "core/scalar_math.h"
#include "creatures/creature_update.h"
#include "game/frame_sounds.h"
#include "game/game_update.h"
#include "scripted_platform.h"
#include "test_game.h"

namespace {

class FrameSoundTest : public ::testing::Test, protected TestGame {
protected:
    void SetUp() override {
        game.flow = {};
        game.run.escaped = 0;
        audio_thread_running.store(true);
        sound_events.store(0);
    }
    void TearDown() override {
        audio_thread_running.store(false);
        sound_events.store(0);
    }
    // Fields are x, z, coins, keys and health.
    static FrameSnapshot at(float x, float z) { return {x, z, 5, 1, 100}; }
    // Walks along x in steps of `stride` metres; returns the walk's footstep count.
    int walk(int iterations, float stride) {
        // Every walk starts again at x = 0; only the difference between two snapshots counts, so
        // strides of separate walks still add up.
        int steps = 0;
        for (int i = 0; i < iterations; ++i) {
            sound_events.store(0);
            raise_frame_sound_events(game, at(stride * i, 3.5f), at(stride * (i + 1), 3.5f));
            if (sound_events.load() & (1u << kSoundStep)) ++steps;
        }
        return steps;
    }
};

TEST_F(FrameSoundTest, FootstepEveryOnePointFourMetresWhilePlaying) {
    EXPECT_EQ(walk(2, 0.5f), 0);
    EXPECT_EQ(walk(1, 0.5f), 1);  // 1.5 m reached on the third stride
    // The 0.1 m beyond 1.4 is dropped, not carried into the next step.
    EXPECT_EQ(game.flow.step_distance, 0.0f);
    // Walking at 3 m/s for 3 s in 33 ms frames: a step about every 0.47 s.
    game.flow.step_distance = 0.0f;
    // A frame covers 0.099 m, so 14 frames reach 1.386 m and the 15th raises the step: 91 frames
    // hold six such runs.
    EXPECT_EQ(walk(91, 3.0f * 0.033f), 6);
}

TEST_F(FrameSoundTest, JumpsOfAMetreOrMoreAreNoWalk) {
    // Each stride alone is longer than the footstep spacing, so counting even one would raise a
    // step.
    EXPECT_EQ(walk(3, 1.5f), 0);
    EXPECT_EQ(game.flow.step_distance, 0.0f);
}

TEST_F(FrameSoundTest, NoFootstepsInShopMenusOrAfterEscaping) {
    game.flow.shop_open = true;
    EXPECT_EQ(walk(10, 0.5f), 0);
    game.flow = {};
    game.flow.menu_screen = kMenuMain;
    EXPECT_EQ(walk(10, 0.5f), 0);
    game.flow = {};
    game.run.escaped = 1;
    EXPECT_EQ(walk(10, 0.5f), 0);
    game.run.escaped = 0;
    // The flow was last reset before the escaped walk, so this shows that walk added no distance.
    EXPECT_EQ(game.flow.step_distance, 0.0f);
}

TEST_F(FrameSoundTest, PickupsAndDamageRaiseTheirSoundsOnlyWhenGrowingOrFalling) {
    const FrameSnapshot base = at(0.0f, 3.5f);
    struct Case {
        FrameSnapshot after;
        uint32_t events;
        uint32_t damage;
    };
    // Rows without damage come first: last_damage_taken keeps its value when health does not fall,
    // so after the 93 row they would read 7.
    const Case cases[] = {
        {{0.0f, 3.5f, 6, 1, 100}, 1u << kSoundCoin, 0},
        {{0.0f, 3.5f, 5, 2, 100}, 1u << kSoundCoin, 0},
        {{0.0f, 3.5f, 2, 0, 100}, 0, 0},  // spending coins, keys reset
        {{0.0f, 3.5f, 5, 1, 93}, 1u << kSoundHit, 7},
        {{0.0f, 3.5f, 9, 1, 99}, (1u << kSoundCoin) | (1u << kSoundHit), 1},
    };
    for (const Case& c : cases) {
        game.flow.step_distance = 0.0f;
        sound_events.store(0);
        raise_frame_sound_events(game, base, c.after);
        EXPECT_EQ(sound_events.load(), c.events);
        EXPECT_EQ(game.flow.last_damage_taken, c.damage);
    }
}

TEST_F(FrameSoundTest, HealingKeepsTheLastDamageAndRaisesNothing) {
    raise_frame_sound_events(game, {0.0f, 3.5f, 5, 1, 100}, {0.0f, 3.5f, 5, 1, 88});
    sound_events.store(0);
    // Starts from 10 rather than 88, as each call compares just its own two snapshots.
    raise_frame_sound_events(game, {0.0f, 3.5f, 5, 1, 10}, {0.0f, 3.5f, 5, 1, 100});
    EXPECT_EQ(sound_events.load(), 0u);
    EXPECT_EQ(game.flow.last_damage_taken, 12u);
}


// The update itself raises what its frame did: the walk's footsteps and a pickup's chime.
class UpdateSounds : public ::testing::Test, protected TestGame {
protected:
    void SetUp() override {
        scripted::reset_world_and_platform(game);
        game.flow.has_save = true;
        // Keeps new creatures away for the whole test, so that none blocks the walk or adds a hit
        // sound.
        game.run.spawn_timer = 1000.0f;
        for (Creature& c : game.run.creatures) c.active = 0;
        audio_thread_running.store(true);
        sound_events.store(0);
    }
    void TearDown() override {
        audio_thread_running.store(false);
        sound_events.store(0);
        // The input system and the hooks are globals and would otherwise stay scripted for later
        // tests.
        input_system = &no_input_system();
        install_game_hooks({});
    }
    // Clears the whole word, not just the bit asked for, so only one event can be checked per
    // update.
    bool raised(SoundEvent event) { return (sound_events.exchange(0) & (1u << event)) != 0; }
};

TEST_F(UpdateSounds, AWalkOfTheUpdateRaisesAFootstepEveryOnePointFourMetres) {
    scripted::platform.keys['W'] = true;
    float walked = 0.0f;
    int steps = 0;
    for (int frame = 0; frame < 60; ++frame) {
        const FrameSnapshot before = take_frame_snapshot(game);
        game_update(game, 0.033f);
        const float dx = game.player.pos.x - before.x;
        const float dz = game.player.pos.z - before.z;
        // Sums the distance really moved, so the expected count does not assume a speed.
        walked += fast_sqrt(dx * dx + dz * dz);
        if (raised(kSoundStep)) ++steps;
    }
    ASSERT_GT(walked, 2.0f * kFootstepSpacing) << "the walk was blocked";
    // At 3 m/s the walk is 5.94 m: 5.94 / 1.4 truncates to 4, as does one step per 15 frames. Over
    // a much longer walk the dropped overshoots would make the two differ.
    EXPECT_EQ(steps, static_cast<int>(walked / kFootstepSpacing));
}

TEST_F(UpdateSounds, ACoinPickedUpInTheUpdateChimesOnce) {
    Pickup& coin = game.run.pickups[0];
    // Lies on the player with kPickupDelay already reached, so the first update collects it.
    coin = {game.player.pos.x, game.run.floor_level, game.player.pos.z, kPickupDelay, 1, 3, {0, 0}};
    const uint32_t coins = game.run.coins;
    game_update(game, 0.033f);
    EXPECT_EQ(game.run.coins, coins + 3);
    EXPECT_TRUE(raised(kSoundCoin));
    game_update(game, 0.033f);
    EXPECT_FALSE(raised(kSoundCoin));
}

TEST_F(UpdateSounds, NothingIsRaisedOnTheMenus) {
    game.flow.menu_screen = kMenuMain;
    scripted::platform.keys['W'] = true;
    for (int frame = 0; frame < 10; ++frame) game_update(game, 0.033f);
    // Nothing cleared the word since SetUp, so this one read covers all ten frames.
    EXPECT_EQ(sound_events.load(), 0u);
}

}  // namespace
