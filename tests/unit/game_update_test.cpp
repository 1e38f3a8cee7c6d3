#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/sound_events.h"
#include "creatures/creature_table.h"
#include "creatures/creature_update.h"
#include "game/game_update.h"
#include "scripted_platform.h"
#include "scripted_windows.h"
#include "test_game.h"

namespace {

using namespace scripted;

constexpr uint16_t kW = kVkW, kS = kVkS, kA = kVkA, kD = kVkD, kM = kVkM, kR = kVkR;
constexpr uint16_t kSpace = 32, kEsc = 27, kTab = 9, kAlt = 18, kLWin = 91, kShift = 16;
constexpr uint16_t kEnter = 13, kLeft = 37, kUp = 38, kRight = 39, kDown = 40;

class GameUpdate : public ::testing::Test, protected TestGame {
protected:
    void SetUp() override { reset_world_and_platform(game); }
    void TearDown() override {
        input_system = &no_input_system();
        game_hooks = {};
    }
    void step() { game_update(game, 0.0f); }
    void press(uint16_t code) {
        tap(code);
        step();
    }
    // Did a swing happen since the last call? A swing leaves the sword cooling down; the
    // sword is made ready again for the next one.
    bool swung() {
        bool cooling = game.run.attack_cooldown > 0.0f;
        game.run.attack_cooldown = 0.0f;
        return cooling;
    }
    void enter_play() {
        game.flow.menu_screen = kMenuNone;
        game.flow.has_save = true;
    }
};

// --- sub-steps ---------------------------------------------------------------------

TEST_F(GameUpdate, SubStepsSplitTheClampedTime) {
    enter_play();
    struct Case {
        float elapsed;
        int sub_steps;
        float creature_time;  // what the creature update ran down (the sword at 100 % per second)
    };
    const Case cases[] = {
        {1.0f, 7, 0.25f}, {0.25f, 7, 0.25f}, {0.03f, 1, 0.03f}, {0.08f, 2, 0.08f},
        {0.0f, 1, 0.0f},  {-1.0f, 1, 0.0f},  // a clock that stepped back moves nothing
    };
    for (const Case& c : cases) {
        platform.record_polls = 0;
        game.run.attack_cooldown = 5.0f;
        game_update(game, c.elapsed);
        EXPECT_EQ(platform.record_polls, c.sub_steps) << "elapsed " << c.elapsed;
        EXPECT_NEAR(5.0f - game.run.attack_cooldown, c.creature_time, 1e-5f) << "elapsed " << c.elapsed;
    }
}

TEST_F(GameUpdate, ZeroTimeReadsInputButMovesNothing) {
    enter_play();
    platform.keys[kW] = true;
    Vec3 before = game.player.pos;
    tap(kEsc);
    platform.keys[kW] = true;
    game_update(game, 0.0f);
    EXPECT_EQ(game.flow.menu_screen, kMenuMain);  // the menu reacted
    EXPECT_EQ(game.player.pos.z, before.z);
}

TEST_F(GameUpdate, AQuitEndsTheSubStepsEarly) {
    game.flow.menu_screen = kMenuExitConfirm;
    game.flow.menu_cursor = 0;
    tap(kSpace);
    game.run.attack_cooldown = 5.0f;
    game_update(game, 1.0f);
    EXPECT_EQ(quit_requested.load(), 1u);
    EXPECT_EQ(platform.record_polls, 2);           // one sub-step only: the tap's records, then none
    EXPECT_EQ(game.run.attack_cooldown, 5.0f);  // and in a menu the creatures wait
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
    game.flow.menu_screen = c.screen;
    game.flow.menu_cursor = c.cursor;
    game.flow.has_save = c.has_save;
    for (uint16_t key : c.keys) press(key);
    EXPECT_EQ(game.flow.menu_screen, c.want_screen);
    EXPECT_EQ(game.flow.menu_cursor, c.want_cursor);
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

// Up and Down stand in for W and S, Enter for Space, wherever the menus take them.
INSTANTIATE_TEST_SUITE_P(
    ArrowsAndEnter, MenuTable,
    ::testing::Values(
        MenuCase{"DownMovesLikeS", kMenuMain, 0, true, {kDown}, kMenuMain, 1, 0, false},
        MenuCase{"UpWrapsLikeW", kMenuMain, 1, false, {kUp}, kMenuMain, 3, 0, false},
        MenuCase{"EnterOnExitAsks", kMenuMain, 3, true, {kEnter}, kMenuExitConfirm, 1, 0, false},
        MenuCase{"UpAndEnterConfirmTheExit", kMenuExitConfirm, 1, true, {kUp, kEnter}, kMenuExitConfirm, 0, 0, true},
        MenuCase{"EnterOnNewGameStartsAndSaves", kMenuMain, 1, false, {kEnter}, kMenuNone, 1, 1, false},
        MenuCase{"DownAndEnterOnEraseKeepsTheSave", kMenuEraseConfirm, 0, true, {kDown, kEnter}, kMenuMain, 1, 0,
                 false},
        MenuCase{"EnterOnBackSaves", kMenuSettings, 3, true, {kEnter}, kMenuMain, 2, 1, false}),
    [](const ::testing::TestParamInfo<MenuCase>& param_info) { return std::string(param_info.param.name); });

TEST_F(GameUpdate, ArrowsSetTheVolumeAndWorkTheShopButDoNothingOfTheMenusInPlay) {
    game.flow.menu_screen = kMenuSettings;
    game.flow.menu_cursor = 1;
    game.settings = {10, 5, 3, 1};
    press(kRight);
    EXPECT_EQ(game.settings.sound_volume, 6);
    press(kLeft);
    press(kLeft);
    EXPECT_EQ(game.settings.sound_volume, 4);
    press(kEnter);
    EXPECT_EQ(game.settings.audio_flags, 1);  // sound off

    enter_play();
    game.flow.shop_open = true;
    game.run.coins = 6;
    press(kDown);
    EXPECT_EQ(game.flow.shop_cursor, 1);
    press(kEnter);
    EXPECT_EQ(game.run.upgrade_levels[1], 1);
    press(kUp);
    EXPECT_EQ(game.flow.shop_cursor, 0);

    game.flow.shop_open = false;
    for (uint16_t key : {kUp, kDown, kLeft, kRight, kEnter}) press(key);
    EXPECT_EQ(game.flow.menu_screen, kMenuNone);
    EXPECT_FALSE(game.flow.shop_open);
    EXPECT_EQ(hook_log.saves, 0);
}

// Collecting the prize wins the run, and the won run is saved in that very sub-step, once.
TEST_F(GameUpdate, CollectingThePrizeWinsTheRunAndSavesItOnce) {
    enter_play();
    Pickup& prize = game.run.pickups[kPrizeSlot];
    prize = {game.player.pos.x, game.run.floor_level, game.player.pos.z + 0.3f, 1.0f, 1, 0, {0, 0}};
    const uint32_t coins = game.run.coins;
    game_update(game, 0.04f);
    EXPECT_EQ(game.run.escaped, 1);
    EXPECT_EQ(prize.present, 0);
    EXPECT_EQ(game.run.coins, coins + kPrizeWorth);
    EXPECT_EQ(hook_log.saves, 1);
    game_update(game, 0.04f);  // the won run stands still: nothing more to save
    EXPECT_EQ(hook_log.saves, 1);
}

TEST_F(GameUpdate, KeptSaveNoticeLastsFromTheMainMenuShownUntilItIsLeft) {
    game.flow.has_save = true;
    game.flow.menu_screen = kMenuNone;
    game.flow.kept_save_notice = kKeptSaveNoticeWaiting;  // raised while starting a new game
    step();
    EXPECT_EQ(game.flow.kept_save_notice, kKeptSaveNoticeWaiting);  // play does not count as told
    press(kEsc);
    EXPECT_EQ(game.flow.menu_screen, kMenuMain);
    step();
    EXPECT_EQ(game.flow.kept_save_notice, kKeptSaveNoticeShown);
    press(kS);  // moving on the main menu keeps it
    EXPECT_EQ(game.flow.kept_save_notice, kKeptSaveNoticeShown);
    press(kSpace);  // New Game asks to erase: the main menu is left
    EXPECT_EQ(game.flow.menu_screen, kMenuEraseConfirm);
    EXPECT_EQ(game.flow.kept_save_notice, kKeptSaveNoticeNone);
}

TEST_F(GameUpdate, EscFromPlayAndBackReleasesAndReengagesTheCapture) {
    enter_play();
    platform.captured = game_window();
    press(kEsc);
    EXPECT_EQ(game.flow.menu_screen, kMenuMain);
    EXPECT_EQ(game.flow.menu_cursor, 0);
    EXPECT_EQ(platform.captured, nullptr);
    EXPECT_EQ(hook_log.saves, 1);
    press(kEsc);
    EXPECT_EQ(game.flow.menu_screen, kMenuNone);
    EXPECT_EQ(platform.captured, game_window());
    EXPECT_TRUE(game.flow.attack_block || !platform.keys[1]);
}

TEST_F(GameUpdate, SettingsVolumesStopAtTheirLimitsAndSpaceFlipsOnlyTheBit) {
    game.flow.menu_screen = kMenuSettings;
    game.flow.menu_cursor = 0;
    game.settings = {10, 0, 3, 1};
    press(kD);
    EXPECT_EQ(game.settings.music_volume, 10);
    press(kA);
    EXPECT_EQ(game.settings.music_volume, 9);
    EXPECT_EQ(volume_levels.load(), 10u * 16 + 1);  // the word follows every change
    press(kSpace);
    EXPECT_EQ(game.settings.audio_flags, 2);  // music off
    EXPECT_EQ(game.settings.music_volume, 9);
    press(kS);  // onto Sound
    press(kA);
    EXPECT_EQ(game.settings.sound_volume, 0);
    press(kSpace);
    EXPECT_EQ(game.settings.audio_flags, 0);
    EXPECT_EQ(volume_levels.load(), 10u * 16 + 10);  // both switched off
    EXPECT_EQ(game.flow.menu_screen, kMenuSettings);
}

// The Display row switches the window and then shows what the window really does, as
// the settings screen also does when it opens.
TEST_F(GameUpdate, SettingsDisplayRowShowsTheWindowsRealState) {
    reset_windows();
    window.display_mode_reaction = Reaction::kSwitch;
    game.settings.fullscreen = 1;  // as saved, though the window is windowed
    game.flow.menu_screen = kMenuMain;
    game.flow.menu_cursor = 2;
    press(kSpace);
    ASSERT_EQ(game.flow.menu_screen, kMenuSettings);
    EXPECT_EQ(game.settings.fullscreen, 0);
    game.flow.menu_cursor = 2;
    press(kSpace);
    EXPECT_TRUE(window.host_fullscreen);
    EXPECT_EQ(game.settings.fullscreen, 1);
    window.display_mode_accepted = false;  // the host now refuses, and no key gets through
    window.keys_inserted_cap = 1;
    press(kSpace);
    EXPECT_TRUE(window.host_fullscreen);
    EXPECT_EQ(game.settings.fullscreen, 1);
    window.display_mode_accepted = true;
    press(kSpace);
    EXPECT_FALSE(window.host_fullscreen);
    EXPECT_EQ(game.settings.fullscreen, 0);
}

// --- presses and the key snapshot --------------------------------------------------

TEST_F(GameUpdate, APressBetweenTwoPollsCountsOnceAndAHeldKeyOnce) {
    game.flow.menu_screen = kMenuMain;
    game.flow.has_save = true;
    game.flow.menu_cursor = 0;
    press(kS);  // records only
    EXPECT_EQ(game.flow.menu_cursor, 1);
    // Record and snapshot of the same press still count once.
    platform.records.push_back(key_record(kS, true));
    platform.keys[kS] = true;
    step();
    EXPECT_EQ(game.flow.menu_cursor, 2);
    for (int i = 0; i < 10; ++i) step();  // held: no further moves
    EXPECT_EQ(game.flow.menu_cursor, 2);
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
    game.flow.menu_screen = c.screen;
    game.flow.menu_cursor = c.cursor;
    game.flow.has_save = true;
    platform.records.push_back(key_record(c.key, true));
    step();  // the record is here, the key state still reads up
    platform.keys[c.key] = true;
    for (int i = 0; i < 5; ++i) step();  // the state catches up; the key is held
    platform.keys[c.key] = false;
    platform.records.push_back(key_record(c.key, false));
    step();
    EXPECT_EQ(game.flow.menu_screen, c.want_screen);
    EXPECT_EQ(game.flow.menu_cursor, c.want_cursor);
}

INSTANTIATE_TEST_SUITE_P(
    MenusAndPlay, LaggingKeyState,
    ::testing::Values(LaggingPressCase{"EscFromPlayOpensTheMenu", kMenuNone, 0, kEsc, kMenuMain, 0},
                      LaggingPressCase{"EscOnTheMenuResumes", kMenuMain, 2, kEsc, kMenuNone, 2},
                      LaggingPressCase{"SMovesOneRow", kMenuMain, 0, kS, kMenuMain, 1},
                      LaggingPressCase{"SpaceOnExitAsks", kMenuMain, 3, kSpace, kMenuExitConfirm, 1},
                      LaggingPressCase{"WInTheConfirmation", kMenuExitConfirm, 1, kW, kMenuExitConfirm, 0},
                      LaggingPressCase{"DownMovesOneRow", kMenuMain, 0, kDown, kMenuMain, 1},
                      LaggingPressCase{"EnterOnExitAsks", kMenuMain, 3, kEnter, kMenuExitConfirm, 1}),
    [](const ::testing::TestParamInfo<LaggingPressCase>& param_info) { return std::string(param_info.param.name); });

// A terminal without key releases still reads a tapped key held when it is tapped again;
// its record then says that it is a keystroke of its own, and that alone makes it a
// press. The same record without that mark is a held key's auto-repeat and does nothing.
struct HeldKeystrokeCase {
    const char* name;
    void (*set_up)(Game& game);
    uint16_t key;
    bool (*acted)(const Game& game);
};

class HeldKeystroke : public GameUpdate, public ::testing::WithParamInterface<HeldKeystrokeCase> {};

TEST_P(HeldKeystroke, CountsOnlyWhenMarkedAsAKeystroke) {
    const HeldKeystrokeCase& c = GetParam();
    for (bool marked : {false, true}) {
        reset_world_and_platform(game);
        c.set_up(game);
        platform.keys[c.key] = true;  // still held from the previous tap
        game.flow.previous_keys[c.key] = 1;
        step();
        ASSERT_FALSE(c.acted(game)) << c.name << ": the held key alone acted";
        InputRecord record = key_record(c.key, true);
        record.counts_as_press = marked ? 1 : 0;
        platform.records.push_back(record);
        step();
        EXPECT_EQ(c.acted(game), marked) << c.name << (marked ? ": a keystroke was ignored" : ": a repeat counted");
    }
}

INSTANTIATE_TEST_SUITE_P(
    PressDrivenKeys, HeldKeystroke,
    ::testing::Values(
        HeldKeystrokeCase{"MenuCursor",
                          [](Game& game) {
                              game.flow.menu_screen = kMenuMain;
                              game.flow.has_save = true;
                              game.flow.menu_cursor = 0;
                          },
                          kS, [](const Game& game) { return game.flow.menu_cursor == 1; }},
        HeldKeystrokeCase{"ShopCursor",
                          [](Game& game) {
                              game.flow.has_save = true;
                              game.flow.shop_open = true;
                          },
                          kS, [](const Game& game) { return game.flow.shop_cursor == 1; }},
        HeldKeystrokeCase{"EscFromPlay", [](Game& game) { game.flow.has_save = true; }, kEsc,
                          [](const Game& game) { return game.flow.menu_screen == kMenuMain; }},
        HeldKeystrokeCase{"RestartWhenDead",
                          [](Game& game) {
                              game.flow.has_save = true;
                              game.run.health = 0;
                          },
                          kR, [](const Game& game) { return game.run.health == 100; }},
        HeldKeystrokeCase{"MCapturesTheMouse", [](Game& game) { game.flow.has_save = true; }, kM,
                          [](const Game&) { return platform.captured == game_window(); }}),
    [](const ::testing::TestParamInfo<HeldKeystrokeCase>& param_info) { return std::string(param_info.param.name); });

TEST_F(GameUpdate, ARecordedPressIsForgottenOnItsReleaseOrAFocusLoss) {
    game.flow.menu_screen = kMenuMain;
    game.flow.has_save = true;
    game.flow.menu_cursor = 0;
    tap(kS);  // records only: the key state never shows this press
    step();
    ASSERT_EQ(game.flow.menu_cursor, 1);
    // The next press reaches the key state before its record: it must still count.
    platform.keys[kS] = true;
    step();
    platform.records.push_back(key_record(kS, true));
    step();
    EXPECT_EQ(game.flow.menu_cursor, 2);
    platform.keys[kS] = false;
    platform.records.push_back(key_record(kS, false));
    step();
    // A press whose release went to another window after a focus loss.
    platform.records.push_back(key_record(kW, true));
    step();
    ASSERT_EQ(game.flow.menu_cursor, 1);
    platform.records.push_back(focus_record(false));
    step();
    platform.records.push_back(key_record(kA, true));  // a key record confirms the focus again
    step();
    platform.keys[kW] = true;
    step();
    EXPECT_EQ(game.flow.menu_cursor, 0);
}

TEST_F(GameUpdate, KeysCountOnlyWhileTheGameWindowHasTheFocus) {
    game.flow.menu_screen = kMenuMain;
    game.flow.has_save = true;
    platform.foreground = other_window();
    tap(kS);
    platform.keys[kS] = true;
    step();
    EXPECT_EQ(game.flow.menu_cursor, 0);
    EXPECT_EQ(game.flow.previous_keys[kS], 0);
}

TEST_F(GameUpdate, AltAndWindowsKeysBlockMenusAndAttacksButNotWalking) {
    for (uint16_t system_key : {kAlt, kLWin}) {
        reset_world_and_platform(game);
        enter_play();
        platform.captured = game_window();
        platform.keys[system_key] = true;
        platform.keys[kW] = true;
        click_words.click_count.store(1);
        platform.records.push_back(mouse_record(true));
        tap(kEsc);
        float z = game.player.pos.z;
        game_update(game, 0.04f);
        EXPECT_EQ(game.flow.menu_screen, kMenuNone) << system_key;
        EXPECT_FALSE(swung()) << system_key;
        EXPECT_EQ(platform.captured, nullptr) << system_key;
        EXPECT_GT(game.player.pos.z, z + 0.1f) << system_key;
    }
}

TEST_F(GameUpdate, ClicksAttackAndTheButtonMustBeReleasedAfterAMenu) {
    enter_play();
    platform.keys[1] = true;  // held through the menu
    press(kEsc);
    press(kEsc);  // back to play: attack_block set
    platform.records.push_back(mouse_record(true));
    game_update(game, 0.04f);
    EXPECT_FALSE(swung());
    platform.keys[1] = false;
    platform.records.push_back(mouse_record(false));
    game_update(game, 0.04f);
    EXPECT_FALSE(swung());
    platform.records.push_back(mouse_record(true));
    game_update(game, 0.04f);
    EXPECT_TRUE(swung());
}

TEST_F(GameUpdate, HookClicksAndAHeldButtonKeepSwingingOnlyWhileCaptured) {
    enter_play();
    click_words.click_count.store(2);
    game_update(game, 0.04f);
    EXPECT_TRUE(swung());  // two swallowed presses are taken at once
    EXPECT_EQ(click_words.click_count.load(), 0u);
    click_words.click_hook_active.store(1);
    click_words.click_held.store(1);
    game_update(game, 0.04f);
    EXPECT_FALSE(swung());  // not captured: a held button is no request
    platform.captured = game_window();
    game_update(game, 0.04f);
    EXPECT_TRUE(swung());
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
    game.flow.tab_latch = true;
    platform.records.push_back(focus_record(false));
    step();
    EXPECT_EQ(focused_window(), nullptr);
    EXPECT_EQ(platform.captured, nullptr);
    EXPECT_FALSE(game.flow.tab_latch);
    // Keys do not count until a key record or click confirms the focus again.
    platform.keys[kW] = true;
    float z = game.player.pos.z;
    game_update(game, 0.04f);
    EXPECT_EQ(game.player.pos.z, z);
    platform.records.push_back(key_record(kW, true));
    game_update(game, 0.04f);
    EXPECT_GT(game.player.pos.z, z);
}

TEST_F(GameUpdate, FailingRecordReadsLeaveTheKeySnapshotWorking) {
    enter_play();
    platform.records_fail = true;
    platform.keys[kW] = true;
    float z = game.player.pos.z;
    game_update(game, 0.04f);
    EXPECT_GT(game.player.pos.z, z);
}

// --- Tab and the shop --------------------------------------------------------------

TEST_F(GameUpdate, TabLatchTogglesOnceAndTheShopPausesTheLevel) {
    enter_play();
    platform.captured = game_window();
    platform.records.push_back(key_record(kTab, true));
    platform.keys[kTab] = true;
    game.run.attack_cooldown = 1.0f;
    game_update(game, 0.04f);
    EXPECT_TRUE(game.flow.shop_open);
    EXPECT_EQ(platform.captured, nullptr);
    EXPECT_EQ(game.run.attack_cooldown, 1.0f);  // the creatures wait
    platform.records.push_back(key_record(kTab, true));  // auto-repeat while held
    game_update(game, 0.04f);
    EXPECT_TRUE(game.flow.shop_open);
    platform.keys[kTab] = false;
    platform.records.push_back(key_record(kTab, false));
    platform.records.push_back(key_record(kTab, true));
    game_update(game, 0.04f);
    EXPECT_FALSE(game.flow.shop_open);
    EXPECT_NEAR(game.run.attack_cooldown, 0.96f, 1e-6f);  // one step of the creatures
}

TEST_F(GameUpdate, TabDoesNothingWhileDeadEscapedOrInAMenu) {
    struct Case {
        uint8_t health;
        uint8_t escaped;
        int32_t screen;
    };
    for (Case c : {Case{0, 0, kMenuNone}, Case{100, 1, kMenuNone}, Case{100, 0, kMenuMain}}) {
        reset_world_and_platform(game);
        game.flow.has_save = true;
        game.run.health = c.health;
        game.run.escaped = c.escaped;
        game.flow.menu_screen = c.screen;
        press(kTab);
        EXPECT_FALSE(game.flow.shop_open);
    }
}

TEST_F(GameUpdate, ShopBuysWithExactCoinsAndRefusesWhatCannotBePaid) {
    enter_play();
    game.flow.shop_open = true;
    game.run.coins = 6;  // the price of the first attack-speed level
    press(kS);
    EXPECT_EQ(game.flow.shop_cursor, 1);
    press(kSpace);
    EXPECT_EQ(game.run.coins, 0u);
    EXPECT_EQ(game.run.upgrade_levels[1], 1);
    press(kSpace);  // no coins left
    EXPECT_EQ(game.run.upgrade_levels[1], 1);
    game.run.coins = 100;
    game.run.upgrade_levels[1] = 20;  // highest level
    press(kSpace);
    EXPECT_EQ(game.run.coins, 100u);
    press(kW);
    press(kW);
    EXPECT_EQ(game.flow.shop_cursor, 3);  // wraps
}

// --- the sword and the creatures ---------------------------------------------------

// A level-1 skeleton just in front of the player at the start point, nobody else.
Creature& skeleton_in_front(Game& game) {
    for (Creature& c : game.run.creatures) c.active = 0;
    game.run.spawn_timer = 100.0f;
    game.player.pitch = 0.0f;
    Creature& c = game.run.creatures[0];
    c = {};
    c.pos = {0.0f, 0.0f, 4.3f};
    c.yaw = 3.14159265f;
    c.wander_timer = 5.0f;
    c.limb_mask = kWholeLimbMask;
    c.hp = 10;
    c.active = 1;
    c.level = 1;
    return c;
}

TEST_F(GameUpdate, AClickHitsTheSkeletonInFrontUntilItDropsACoinThatIsCollected) {
    enter_play();
    Creature& skeleton = skeleton_in_front(game);
    click_words.click_count.store(1);
    game_update(game, 0.04f);
    EXPECT_LT(skeleton.hp, 10);
    EXPECT_GT(game.run.hit_number_timer, 0.0f);
    EXPECT_NE(game.run.last_hit & 0x7FFFFFFFu, 0u);
    for (int swing = 0; swing < 10 && skeleton.active; ++swing) {
        game.run.attack_cooldown = 0.0f;
        click_words.click_count.store(1);
        game_update(game, 0.04f);
    }
    ASSERT_EQ(skeleton.active, 0);
    EXPECT_EQ(game.run.kills, 1u);
    game_update(game, 0.25f);
    game_update(game, 0.1f);
    EXPECT_EQ(game.run.coins, 2u);  // picked up where it fell, 0.8 in front
}

TEST_F(GameUpdate, ABlowThatKillsShowsTheDeathScreenUntilR) {
    enter_play();
    platform.captured = game_window();
    skeleton_in_front(game).attack_timer = 0.82f;
    game.run.health = 4;
    game_update(game, 0.04f);
    EXPECT_EQ(game.run.health, 0);
    EXPECT_EQ(platform.captured, nullptr);  // the dead give the mouse back
    click_words.click_count.store(1);
    game_update(game, 0.04f);
    EXPECT_EQ(game.run.attack_cooldown, 0.0f);  // no swing while dead
    press(kR);
    EXPECT_EQ(game.run.health, 100);
    EXPECT_EQ(game.run.creatures[0].hp, creature_max_hp(game.run.creatures[0].level));  // a new level
}

// --- death -------------------------------------------------------------------------

TEST_F(GameUpdate, RRestartsFromTheDeathScreen) {
    enter_play();
    game.run.health = 0;
    game.player.pos.z = 5.0f;
    press(kR);
    EXPECT_EQ(game.run.health, 100);
    EXPECT_FLOAT_EQ(game.player.pos.z, 3.5f);
    EXPECT_EQ(platform.captured, game_window());
}

TEST_F(GameUpdate, TheDeadDoNotMove) {
    enter_play();
    game.run.health = 0;
    platform.keys[kW] = true;
    platform.keys[kShift] = true;
    game.run.attack_cooldown = 0.3f;
    game.run.last_attack_result = 1;
    float z = game.player.pos.z;
    game_update(game, 0.2f);
    EXPECT_EQ(game.player.pos.z, z);
    EXPECT_EQ(game.run.attack_cooldown, 0.0f);  // the creature update puts the sword away
    EXPECT_EQ(game.run.last_attack_result, 0);
}

}  // namespace
