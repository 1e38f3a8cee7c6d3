#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/sound_events.h"
#include "game/game_update.h"
#include "scripted_platform.h"
#include "scripted_windows.h"

namespace {

using namespace scripted;

constexpr uint16_t kW = 87, kS = 83, kA = 65, kD = 68, kM = 77, kR = 82;
constexpr uint16_t kSpace = 32, kEsc = 27, kTab = 9, kAlt = 18, kLWin = 91, kShift = 16;

class GameUpdate : public ::testing::Test {
protected:
    void SetUp() override { reset_world_and_platform(); }
    void TearDown() override {
        input_system = &no_input_system();
        game_hooks = {};
    }
    static void step() { game_update(0.0f); }
    static void press(uint16_t code) {
        tap(code);
        step();
    }
    static void enter_play() {
        game_flow.menu_screen = kMenuNone;
        game_flow.has_save = true;
    }
};

// --- sub-steps ---------------------------------------------------------------------

TEST_F(GameUpdate, SubStepsSplitTheClampedTime) {
    enter_play();
    struct Case {
        float elapsed;
        std::vector<float> steps;
    };
    const Case cases[] = {
        {1.0f, {0.04f, 0.04f, 0.04f, 0.04f, 0.04f, 0.04f, 0.01f}},
        {0.25f, {0.04f, 0.04f, 0.04f, 0.04f, 0.04f, 0.04f, 0.01f}},
        {0.03f, {0.03f}},
        {0.08f, {0.04f, 0.04f}},
        {0.0f, {0.0f}},
        {-1.0f, {0.0f}},  // a clock that stepped back moves nothing
    };
    for (const Case& c : cases) {
        hook_log.creature_steps.clear();
        game_update(c.elapsed);
        ASSERT_EQ(hook_log.creature_steps.size(), c.steps.size()) << "elapsed " << c.elapsed;
        for (size_t i = 0; i < c.steps.size(); ++i) EXPECT_NEAR(hook_log.creature_steps[i], c.steps[i], 1e-5f);
    }
}

TEST_F(GameUpdate, ZeroTimeReadsInputButMovesNothing) {
    enter_play();
    platform.keys[kW] = true;
    Vec3 before = current_player.pos;
    tap(kEsc);
    platform.keys[kW] = true;
    game_update(0.0f);
    EXPECT_EQ(game_flow.menu_screen, kMenuMain);  // the menu reacted
    EXPECT_EQ(current_player.pos.z, before.z);
}

TEST_F(GameUpdate, AQuitEndsTheSubStepsEarly) {
    game_flow.menu_screen = kMenuExitConfirm;
    game_flow.menu_cursor = 0;
    tap(kSpace);
    game_update(1.0f);
    EXPECT_EQ(quit_requested.load(), 1u);
    EXPECT_TRUE(hook_log.creature_steps.empty());  // one sub-step only, in a menu
}

// --- the menu table ----------------------------------------------------------------

struct MenuCase {
    const char* name;
    int32_t screen;
    int32_t cursor;
    bool has_save;
    std::vector<uint16_t> keys;  // each pressed in a sub-step of its own
    int32_t want_screen;
    int32_t want_cursor;
    int want_saves;
    bool want_quit;
};

class MenuTable : public GameUpdate, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuTable, KeysMoveAndActAsTheTableSays) {
    const MenuCase& c = GetParam();
    game_flow.menu_screen = c.screen;
    game_flow.menu_cursor = c.cursor;
    game_flow.has_save = c.has_save;
    for (uint16_t key : c.keys) press(key);
    EXPECT_EQ(game_flow.menu_screen, c.want_screen);
    EXPECT_EQ(game_flow.menu_cursor, c.want_cursor);
    EXPECT_EQ(hook_log.saves, c.want_saves);
    EXPECT_EQ(quit_requested.load() != 0, c.want_quit);
}

INSTANTIATE_TEST_SUITE_P(
    EveryRow, MenuTable,
    ::testing::Values(
        MenuCase{"ContinueEntersPlay", kMenuMain, 0, true, {kSpace}, kMenuNone, 0, 0, false},
        MenuCase{"NewGameWithSaveAsksToErase", kMenuMain, 1, true, {kSpace}, kMenuEraseConfirm, 1, 0, false},
        MenuCase{"NewGameWithoutSaveStartsAndSaves", kMenuMain, 1, false, {kSpace}, kMenuNone, 1, 1, false},
        MenuCase{"SettingsOpensOnMusic", kMenuMain, 2, true, {kSpace}, kMenuSettings, 0, 0, false},
        MenuCase{"ExitOpensOnNo", kMenuMain, 3, true, {kSpace}, kMenuExitConfirm, 1, 0, false},
        MenuCase{"ExitYesQuits", kMenuExitConfirm, 1, true, {kW, kSpace}, kMenuExitConfirm, 0, 0, true},
        MenuCase{"ExitNoBackOnExit", kMenuExitConfirm, 1, true, {kSpace}, kMenuMain, 3, 0, false},
        MenuCase{"EraseYesNewGame", kMenuEraseConfirm, 0, true, {kSpace}, kMenuNone, 0, 1, false},
        MenuCase{"EraseNoBackOnNewGame", kMenuEraseConfirm, 1, true, {kSpace}, kMenuMain, 1, 0, false},
        MenuCase{"SettingsBackSaves", kMenuSettings, 3, true, {kSpace}, kMenuMain, 2, 1, false},
        MenuCase{"SettingsEscSaves", kMenuSettings, 2, false, {kEsc}, kMenuMain, 1, 1, false},
        MenuCase{"ConfirmEscNoSave", kMenuExitConfirm, 1, true, {kEsc}, kMenuMain, 0, 0, false},
        MenuCase{"EraseEscNoSave", kMenuEraseConfirm, 1, false, {kEsc}, kMenuMain, 1, 0, false},
        MenuCase{"MainEscWithSaveResumes", kMenuMain, 2, true, {kEsc}, kMenuNone, 2, 0, false},
        MenuCase{"MainEscWithoutSaveStays", kMenuMain, 3, false, {kEsc}, kMenuMain, 1, 0, false},
        MenuCase{"WrapWithoutContinueUp", kMenuMain, 1, false, {kW}, kMenuMain, 3, 0, false},
        MenuCase{"WrapWithoutContinueDown", kMenuMain, 3, false, {kS}, kMenuMain, 1, 0, false},
        MenuCase{"WrapWithContinueUp", kMenuMain, 0, true, {kW}, kMenuMain, 3, 0, false},
        MenuCase{"WrapWithContinueDown", kMenuMain, 3, true, {kS}, kMenuMain, 0, 0, false},
        MenuCase{"ConfirmWrap", kMenuExitConfirm, 1, true, {kS}, kMenuExitConfirm, 0, 0, false},
        MenuCase{"SettingsDisplayStays", kMenuSettings, 2, true, {kSpace}, kMenuSettings, 2, 0, false},
        MenuCase{"PlayEscSavesOntoContinue", kMenuNone, 0, true, {kEsc}, kMenuMain, 0, 1, false}),
    [](const ::testing::TestParamInfo<MenuCase>& param_info) { return std::string(param_info.param.name); });

TEST_F(GameUpdate, EscFromPlayAndBackReleasesAndReengagesTheCapture) {
    enter_play();
    platform.captured = game_window();
    press(kEsc);
    EXPECT_EQ(game_flow.menu_screen, kMenuMain);
    EXPECT_EQ(game_flow.menu_cursor, 0);
    EXPECT_EQ(platform.captured, nullptr);
    EXPECT_EQ(hook_log.saves, 1);
    press(kEsc);
    EXPECT_EQ(game_flow.menu_screen, kMenuNone);
    EXPECT_EQ(platform.captured, game_window());
    EXPECT_TRUE(game_flow.attack_block || !platform.keys[1]);
}

TEST_F(GameUpdate, SettingsVolumesStopAtTheirLimitsAndSpaceFlipsOnlyTheBit) {
    game_flow.menu_screen = kMenuSettings;
    game_flow.menu_cursor = 0;
    current_settings = {10, 0, 3, 1};
    press(kD);
    EXPECT_EQ(current_settings.music_volume, 10);
    press(kA);
    EXPECT_EQ(current_settings.music_volume, 9);
    EXPECT_EQ(volume_levels.load(), 10u * 16 + 1);  // the word follows every change
    press(kSpace);
    EXPECT_EQ(current_settings.audio_flags, 2);  // music off
    EXPECT_EQ(current_settings.music_volume, 9);
    press(kS);  // onto Sound
    press(kA);
    EXPECT_EQ(current_settings.sound_volume, 0);
    press(kSpace);
    EXPECT_EQ(current_settings.audio_flags, 0);
    EXPECT_EQ(volume_levels.load(), 10u * 16 + 10);  // both switched off
    EXPECT_EQ(game_flow.menu_screen, kMenuSettings);
}

// The Display row switches the window and then shows what the window really does, as
// the settings screen also does when it opens.
TEST_F(GameUpdate, SettingsDisplayRowShowsTheWindowsRealState) {
    reset_windows();
    window.display_mode_reaction = Reaction::kSwitch;
    current_settings.fullscreen = 1;  // as saved, though the window is windowed
    game_flow.menu_screen = kMenuMain;
    game_flow.menu_cursor = 2;
    press(kSpace);
    ASSERT_EQ(game_flow.menu_screen, kMenuSettings);
    EXPECT_EQ(current_settings.fullscreen, 0);
    game_flow.menu_cursor = 2;
    press(kSpace);
    EXPECT_TRUE(window.host_fullscreen);
    EXPECT_EQ(current_settings.fullscreen, 1);
    window.display_mode_accepted = false;  // the host now refuses, and no key gets through
    window.keys_inserted_cap = 1;
    press(kSpace);
    EXPECT_TRUE(window.host_fullscreen);
    EXPECT_EQ(current_settings.fullscreen, 1);
    window.display_mode_accepted = true;
    press(kSpace);
    EXPECT_FALSE(window.host_fullscreen);
    EXPECT_EQ(current_settings.fullscreen, 0);
}

// --- presses and the key snapshot --------------------------------------------------

TEST_F(GameUpdate, APressBetweenTwoPollsCountsOnceAndAHeldKeyOnce) {
    game_flow.menu_screen = kMenuMain;
    game_flow.has_save = true;
    game_flow.menu_cursor = 0;
    press(kS);  // records only
    EXPECT_EQ(game_flow.menu_cursor, 1);
    // Record and snapshot of the same press still count once.
    platform.records.push_back(key_record(kS, true));
    platform.keys[kS] = true;
    step();
    EXPECT_EQ(game_flow.menu_cursor, 2);
    for (int i = 0; i < 10; ++i) step();  // held: no further moves
    EXPECT_EQ(game_flow.menu_cursor, 2);
}

// A key state that lags the console's record of the same press (Wine caches an up key
// for up to 50 ms): the record arrives a sub-step before the state shows the key down.
struct LaggingPressCase {
    const char* name;
    int32_t screen;
    int32_t cursor;
    uint16_t key;
    int32_t want_screen;
    int32_t want_cursor;
};

class LaggingKeyState : public GameUpdate, public ::testing::WithParamInterface<LaggingPressCase> {};

TEST_P(LaggingKeyState, OneHeldPressActsOnce) {
    const LaggingPressCase& c = GetParam();
    game_flow.menu_screen = c.screen;
    game_flow.menu_cursor = c.cursor;
    game_flow.has_save = true;
    platform.records.push_back(key_record(c.key, true));
    step();  // the record is here, the key state still reads up
    platform.keys[c.key] = true;
    for (int i = 0; i < 5; ++i) step();  // the state catches up; the key is held
    platform.keys[c.key] = false;
    platform.records.push_back(key_record(c.key, false));
    step();
    EXPECT_EQ(game_flow.menu_screen, c.want_screen);
    EXPECT_EQ(game_flow.menu_cursor, c.want_cursor);
}

INSTANTIATE_TEST_SUITE_P(
    MenusAndPlay, LaggingKeyState,
    ::testing::Values(LaggingPressCase{"EscFromPlayOpensTheMenu", kMenuNone, 0, kEsc, kMenuMain, 0},
                      LaggingPressCase{"EscOnTheMenuResumes", kMenuMain, 2, kEsc, kMenuNone, 2},
                      LaggingPressCase{"SMovesOneRow", kMenuMain, 0, kS, kMenuMain, 1},
                      LaggingPressCase{"SpaceOnExitAsks", kMenuMain, 3, kSpace, kMenuExitConfirm, 1},
                      LaggingPressCase{"WInTheConfirmation", kMenuExitConfirm, 1, kW, kMenuExitConfirm, 0}),
    [](const ::testing::TestParamInfo<LaggingPressCase>& param_info) { return std::string(param_info.param.name); });

TEST_F(GameUpdate, ARecordedPressIsForgottenOnItsReleaseOrAFocusLoss) {
    game_flow.menu_screen = kMenuMain;
    game_flow.has_save = true;
    game_flow.menu_cursor = 0;
    tap(kS);  // records only: the key state never shows this press
    step();
    ASSERT_EQ(game_flow.menu_cursor, 1);
    // The next press reaches the key state before its record: it must still count.
    platform.keys[kS] = true;
    step();
    platform.records.push_back(key_record(kS, true));
    step();
    EXPECT_EQ(game_flow.menu_cursor, 2);
    platform.keys[kS] = false;
    platform.records.push_back(key_record(kS, false));
    step();
    // A press whose release went to another window after a focus loss.
    platform.records.push_back(key_record(kW, true));
    step();
    ASSERT_EQ(game_flow.menu_cursor, 1);
    platform.records.push_back(focus_record(false));
    step();
    platform.records.push_back(key_record(kA, true));  // a key record confirms the focus again
    step();
    platform.keys[kW] = true;
    step();
    EXPECT_EQ(game_flow.menu_cursor, 0);
}

TEST_F(GameUpdate, KeysCountOnlyWhileTheGameWindowHasTheFocus) {
    game_flow.menu_screen = kMenuMain;
    game_flow.has_save = true;
    platform.foreground = other_window();
    tap(kS);
    platform.keys[kS] = true;
    step();
    EXPECT_EQ(game_flow.menu_cursor, 0);
    EXPECT_EQ(game_flow.previous_keys[kS], 0);
}

TEST_F(GameUpdate, AltAndWindowsKeysBlockMenusAndAttacksButNotWalking) {
    for (uint16_t system_key : {kAlt, kLWin}) {
        reset_world_and_platform();
        enter_play();
        platform.captured = game_window();
        platform.keys[system_key] = true;
        platform.keys[kW] = true;
        click_words.click_count.store(1);
        platform.records.push_back(mouse_record(true));
        tap(kEsc);
        float z = current_player.pos.z;
        game_update(0.04f);
        EXPECT_EQ(game_flow.menu_screen, kMenuNone) << system_key;
        EXPECT_EQ(hook_log.attacks, 0) << system_key;
        EXPECT_EQ(platform.captured, nullptr) << system_key;
        EXPECT_GT(current_player.pos.z, z + 0.1f) << system_key;
    }
}

TEST_F(GameUpdate, ClicksAttackAndTheButtonMustBeReleasedAfterAMenu) {
    enter_play();
    platform.keys[1] = true;  // held through the menu
    press(kEsc);
    press(kEsc);  // back to play: attack_block set
    platform.records.push_back(mouse_record(true));
    game_update(0.04f);
    EXPECT_EQ(hook_log.attacks, 0);
    platform.keys[1] = false;
    platform.records.push_back(mouse_record(false));
    game_update(0.04f);
    platform.records.push_back(mouse_record(true));
    game_update(0.04f);
    EXPECT_EQ(hook_log.attacks, 1);
}

TEST_F(GameUpdate, HookClicksAndAHeldButtonKeepSwingingOnlyWhileCaptured) {
    enter_play();
    click_words.click_count.store(2);
    game_update(0.04f);
    EXPECT_EQ(hook_log.attacks, 1);  // two swallowed presses are one attack request
    EXPECT_EQ(click_words.click_count.load(), 0u);
    click_words.click_hook_active.store(1);
    click_words.click_held.store(1);
    game_update(0.04f);
    EXPECT_EQ(hook_log.attacks, 1);  // not captured: a held button is no request
    platform.captured = game_window();
    game_update(0.04f);
    EXPECT_EQ(hook_log.attacks, 2);
}

TEST_F(GameUpdate, ConsoleClickAndMRequestTheCapture) {
    enter_play();
    platform.records.push_back(mouse_record(true));
    step();
    EXPECT_EQ(platform.captured, game_window());
    platform.captured = nullptr;
    platform.records.push_back(mouse_record(true, kMouseMoved));  // a drag is no click
    step();
    EXPECT_EQ(platform.captured, nullptr);
    press(kM);
    EXPECT_EQ(platform.captured, game_window());
}

TEST_F(GameUpdate, FocusLossReleasesAndForgetsTheFocusedWindow) {
    enter_play();
    platform.captured = game_window();
    game_flow.tab_latch = true;
    platform.records.push_back(focus_record(false));
    step();
    EXPECT_EQ(focus_state.focused_window, nullptr);
    EXPECT_EQ(platform.captured, nullptr);
    EXPECT_FALSE(game_flow.tab_latch);
    // Keys do not count until a key record or click confirms the focus again.
    platform.keys[kW] = true;
    float z = current_player.pos.z;
    game_update(0.04f);
    EXPECT_EQ(current_player.pos.z, z);
    platform.records.push_back(key_record(kW, true));
    game_update(0.04f);
    EXPECT_GT(current_player.pos.z, z);
}

TEST_F(GameUpdate, FailingRecordReadsLeaveTheKeySnapshotWorking) {
    enter_play();
    platform.records_fail = true;
    platform.keys[kW] = true;
    float z = current_player.pos.z;
    game_update(0.04f);
    EXPECT_GT(current_player.pos.z, z);
}

// --- Tab and the shop --------------------------------------------------------------

TEST_F(GameUpdate, TabLatchTogglesOnceAndTheShopPausesTheLevel) {
    enter_play();
    platform.captured = game_window();
    platform.records.push_back(key_record(kTab, true));
    platform.keys[kTab] = true;
    game_update(0.04f);
    EXPECT_TRUE(game_flow.shop_open);
    EXPECT_EQ(platform.captured, nullptr);
    EXPECT_TRUE(hook_log.creature_steps.empty());
    platform.records.push_back(key_record(kTab, true));  // auto-repeat while held
    game_update(0.04f);
    EXPECT_TRUE(game_flow.shop_open);
    platform.keys[kTab] = false;
    platform.records.push_back(key_record(kTab, false));
    platform.records.push_back(key_record(kTab, true));
    game_update(0.04f);
    EXPECT_FALSE(game_flow.shop_open);
    EXPECT_EQ(hook_log.creature_steps.size(), 1u);
}

TEST_F(GameUpdate, TabDoesNothingWhileDeadEscapedOrInAMenu) {
    struct Case {
        uint8_t health;
        uint8_t escaped;
        int32_t screen;
    };
    for (Case c : {Case{0, 0, kMenuNone}, Case{100, 1, kMenuNone}, Case{100, 0, kMenuMain}}) {
        reset_world_and_platform();
        game_flow.has_save = true;
        current_run.health = c.health;
        current_run.escaped = c.escaped;
        game_flow.menu_screen = c.screen;
        press(kTab);
        EXPECT_FALSE(game_flow.shop_open);
    }
}

TEST_F(GameUpdate, ShopBuysWithExactCoinsAndRefusesWhatCannotBePaid) {
    enter_play();
    game_flow.shop_open = true;
    current_run.coins = 6;  // the price of the first attack-speed level
    press(kS);
    EXPECT_EQ(game_flow.shop_cursor, 1);
    press(kSpace);
    EXPECT_EQ(current_run.coins, 0u);
    EXPECT_EQ(current_run.upgrade_levels[1], 1);
    press(kSpace);  // no coins left
    EXPECT_EQ(current_run.upgrade_levels[1], 1);
    current_run.coins = 100;
    current_run.upgrade_levels[1] = 20;  // highest level
    press(kSpace);
    EXPECT_EQ(current_run.coins, 100u);
    press(kW);
    press(kW);
    EXPECT_EQ(game_flow.shop_cursor, 3);  // wraps
}

// --- death -------------------------------------------------------------------------

TEST_F(GameUpdate, RRestartsFromTheDeathScreen) {
    enter_play();
    current_run.health = 0;
    current_player.pos.z = 5.0f;
    press(kR);
    EXPECT_EQ(current_run.health, 100);
    EXPECT_FLOAT_EQ(current_player.pos.z, 3.5f);
    EXPECT_EQ(platform.captured, game_window());
}

TEST_F(GameUpdate, TheDeadDoNotMove) {
    enter_play();
    current_run.health = 0;
    platform.keys[kW] = true;
    platform.keys[kShift] = true;
    float z = current_player.pos.z;
    game_update(0.2f);
    EXPECT_EQ(current_player.pos.z, z);
    EXPECT_EQ(hook_log.creature_steps.size(), 5u);  // the level goes on around the body
}

}  // namespace
