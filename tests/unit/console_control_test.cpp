// The console's control events: what each asks of the game, and the close answer that
// holds the system back until the main thread has saved and given the console back.
#include "platform/console_control.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "scripted_platform.h"
#include "test_game.h"

using namespace scripted;

namespace {

class ConsoleControl : public ::testing::Test, protected TestGame {
protected:
    void SetUp() override {
        reset_world_and_platform(game);
        reset_console_given_back();
        platform.captured = game_window();
        click_words.click_hook_target.store(game_window());
        click_words.click_count.store(2);
    }
    void TearDown() override { reset_console_given_back(); }
};

// Waits for a condition another thread brings about; only a hang makes it give up.
template <typename Condition>
bool eventually(Condition condition) {
    for (int look = 0; look < 60000; ++look) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

struct QuickAnswerCase {
    ControlEvent event;
    bool handled;
    uint32_t quit;
    bool capture_released;
};

class QuickAnswers : public ConsoleControl, public ::testing::WithParamInterface<QuickAnswerCase> {};

TEST_P(QuickAnswers, SetTheQuitWordAndReleaseAsTheEventAsks) {
    const QuickAnswerCase& expected = GetParam();
    // A close without the announcement returns once its limit has passed.
    EXPECT_EQ(answer_control_event(expected.event, 1), expected.handled);
    EXPECT_EQ(quit_requested.load(), expected.quit);
    EXPECT_EQ(platform.captured == nullptr, expected.capture_released);
    EXPECT_EQ(platform.release_calls, expected.capture_released ? 1 : 0);
    EXPECT_EQ(click_words.click_hook_target.load() == nullptr, expected.capture_released);
    EXPECT_EQ(click_words.click_count.load(), expected.capture_released ? 0u : 2u);
    EXPECT_EQ(close_answers_waiting(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Events, QuickAnswers,
                         ::testing::Values(QuickAnswerCase{kControlInterrupt, true, 1, false},
                                           QuickAnswerCase{kControlClose, false, 1, true},
                                           QuickAnswerCase{kControlOther, false, 0, false}));

TEST_F(ConsoleControl, CloseAnswersOnlyAfterTheConsoleIsGivenBack) {
    std::atomic<bool> answered{false};
    std::thread handler([&] {
        answer_control_event(kControlClose, 600000);
        answered.store(true);
    });
    ASSERT_TRUE(eventually([] { return close_answers_waiting() == 1; }));
    // Waiting: the quit word is set and the capture is free before the main thread saves.
    EXPECT_EQ(quit_requested.load(), 1u);
    EXPECT_FALSE(answered.load());
    announce_console_given_back();
    handler.join();
    EXPECT_TRUE(answered.load());
    EXPECT_EQ(close_answers_waiting(), 0u);
    EXPECT_EQ(platform.release_calls, 1);
    EXPECT_EQ(platform.captured, nullptr);
}

TEST_F(ConsoleControl, CloseAfterTheExitIsDoneAnswersAtOnce) {
    announce_console_given_back();
    // A limit that would outlast the test: only the announcement lets it return.
    EXPECT_FALSE(answer_control_event(kControlClose, 600000));
    EXPECT_EQ(quit_requested.load(), 1u);
    EXPECT_EQ(platform.captured, nullptr);
}

TEST_F(ConsoleControl, EveryWaitingCloseIsReleasedByOneAnnouncement) {
    // Log-off and shut-down may arrive while a close is still waiting.
    std::thread close([] { answer_control_event(kControlClose, 600000); });
    std::thread log_off([] { answer_control_event(kControlClose, 600000); });
    ASSERT_TRUE(eventually([] { return close_answers_waiting() == 2; }));
    announce_console_given_back();
    close.join();
    log_off.join();
    EXPECT_EQ(close_answers_waiting(), 0u);
}

}  // namespace
