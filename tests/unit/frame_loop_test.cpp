#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "audio/sound_events.h"
#include "console/cell_frame.h"
#include "core/game_flow.h"
#include "core/records.h"
#include "shell/frame_loop.h"

namespace {

TEST(FrameSizeForWindow, ClampsToTheLargestFrameAndIdlesBelowTheSmallest) {
    struct Case {
        ConsoleWindow window;
        FrameSize expected;
    };
    const Case cases[] = {
        {{0, 0, 80, 24}, {80, 24, true}},    {{0, 0, 20, 6}, {20, 6, true}},
        {{0, 0, 19, 40}, {19, 40, false}},   {{0, 0, 80, 5}, {80, 5, false}},
        {{3, 7, 600, 200}, {512, 160, true}}, {{0, 0, 512, 160}, {512, 160, true}},
        {{0, 0, 0, 0}, {0, 0, false}},
    };
    for (const Case& c : cases) {
        FrameSize size = frame_size_for_window(c.window);
        EXPECT_EQ(size.width, c.expected.width) << c.window.width << "x" << c.window.height;
        EXPECT_EQ(size.height, c.expected.height) << c.window.width << "x" << c.window.height;
        EXPECT_EQ(size.drawable, c.expected.drawable) << c.window.width << "x" << c.window.height;
    }
}

TEST(TooSmallNote, BlanksTheWindowAndCentresTheLongestNoteThatFits) {
    struct Case {
        int32_t width;
        int32_t height;
        const char* note;  // null: none fits
    };
    const Case cases[] = {{19, 40, "Window too small"}, {80, 5, "Window too small"}, {16, 1, "Window too small"},
                          {12, 3, "Too small"}, {9, 2, "Too small"}, {8, 6, nullptr}};
    for (const Case& c : cases) {
        for (Cell& cell : cell_grid.frame_cells) cell.glyph = '#';  // a stale frame
        draw_too_small_note(c.width, c.height);
        EXPECT_EQ(cell_grid.frame_width, c.width);
        EXPECT_EQ(cell_grid.frame_height, c.height);
        std::string expected_row(static_cast<size_t>(c.width), ' ');
        if (c.note != nullptr) expected_row.replace(static_cast<size_t>((c.width - int32_t(std::strlen(c.note))) / 2), std::strlen(c.note), c.note);
        for (int32_t row = 0; row < c.height; ++row) {
            std::string text;
            for (int32_t column = 0; column < c.width; ++column) {
                text += static_cast<char>(cell_grid.frame_cells[row * c.width + column].glyph);
            }
            EXPECT_EQ(text, row == c.height / 2 ? expected_row : std::string(static_cast<size_t>(c.width), ' '))
                << c.width << "x" << c.height << " row " << row;
        }
    }
}

TEST(PacingSleep, SleepsTheRestOfThirtyThreeMillisecondsTruncated) {
    const struct {
        float elapsed;
        uint32_t sleep;
    } cases[] = {{0.0f, 33}, {10.5f, 22}, {32.5f, 0}, {33.0f, 0}, {40.0f, 0}, {1.9f, 31}};
    for (const auto& c : cases) EXPECT_EQ(pacing_sleep_milliseconds(c.elapsed), c.sleep) << c.elapsed;
}

class FrameSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame_loop_state = {};
        game_flow = {};
        current_run.escaped = 0;
        audio_thread_running.store(true);
        sound_events.store(0);
    }
    void TearDown() override {
        audio_thread_running.store(false);
        sound_events.store(0);
    }
    static FrameSnapshot at(float x, float z) { return {x, z, 5, 1, 100}; }
    // Walks along x in steps of `stride` metres; returns the walk's footstep count.
    static int walk(int iterations, float stride) {
        int steps = 0;
        for (int i = 0; i < iterations; ++i) {
            sound_events.store(0);
            raise_frame_sound_events(at(stride * i, 3.5f), at(stride * (i + 1), 3.5f));
            if (sound_events.load() & (1u << kSoundStep)) ++steps;
        }
        return steps;
    }
};

TEST_F(FrameSoundTest, FootstepEveryOnePointFourMetresWhilePlaying) {
    EXPECT_EQ(walk(2, 0.5f), 0);
    EXPECT_EQ(walk(1, 0.5f), 1);  // 1.5 m reached on the third stride
    EXPECT_EQ(frame_loop_state.step_distance, 0.0f);
    // Walking at 3 m/s for 3 s in 33 ms frames: a step about every 0.47 s.
    frame_loop_state = {};
    EXPECT_EQ(walk(91, 3.0f * 0.033f), 6);
}

TEST_F(FrameSoundTest, JumpsOfAMetreOrMoreAreNoWalk) {
    EXPECT_EQ(walk(3, 1.5f), 0);
    EXPECT_EQ(frame_loop_state.step_distance, 0.0f);
}

TEST_F(FrameSoundTest, NoFootstepsInShopMenusOrAfterEscaping) {
    game_flow.shop_open = true;
    EXPECT_EQ(walk(10, 0.5f), 0);
    game_flow = {};
    game_flow.menu_screen = kMenuMain;
    EXPECT_EQ(walk(10, 0.5f), 0);
    game_flow = {};
    current_run.escaped = 1;
    EXPECT_EQ(walk(10, 0.5f), 0);
    current_run.escaped = 0;
    EXPECT_EQ(frame_loop_state.step_distance, 0.0f);
}

TEST_F(FrameSoundTest, PickupsAndDamageRaiseTheirSoundsOnlyWhenGrowingOrFalling) {
    const FrameSnapshot base = at(0.0f, 3.5f);
    struct Case {
        FrameSnapshot after;
        uint32_t events;
        uint32_t damage;
    };
    const Case cases[] = {
        {{0.0f, 3.5f, 6, 1, 100}, 1u << kSoundCoin, 0},
        {{0.0f, 3.5f, 5, 2, 100}, 1u << kSoundCoin, 0},
        {{0.0f, 3.5f, 2, 0, 100}, 0, 0},  // spending coins, keys reset
        {{0.0f, 3.5f, 5, 1, 93}, 1u << kSoundHit, 7},
        {{0.0f, 3.5f, 9, 1, 99}, (1u << kSoundCoin) | (1u << kSoundHit), 1},
    };
    for (const Case& c : cases) {
        frame_loop_state = {};
        sound_events.store(0);
        raise_frame_sound_events(base, c.after);
        EXPECT_EQ(sound_events.load(), c.events);
        EXPECT_EQ(game_flow.last_damage_taken, c.damage);
    }
}

TEST_F(FrameSoundTest, HealingKeepsTheLastDamageAndRaisesNothing) {
    raise_frame_sound_events({0.0f, 3.5f, 5, 1, 100}, {0.0f, 3.5f, 5, 1, 88});
    sound_events.store(0);
    raise_frame_sound_events({0.0f, 3.5f, 5, 1, 10}, {0.0f, 3.5f, 5, 1, 100});
    EXPECT_EQ(sound_events.load(), 0u);
    EXPECT_EQ(game_flow.last_damage_taken, 12u);
}

}  // namespace
