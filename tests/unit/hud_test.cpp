/*
 * Checks what the HUD, the shop and the menus write into a character grid, then the console
 * colours that text ends up with, the packed volume word, and upgrade values and prices. A HUD
 * test sets fields of the game state, fills the grid with one known scene cell, draws, and reads
 * glyphs, styles and colours back by row and column. The grid is shared by the tests in this file
 * and drawing does not clear it, so a fresh fill belongs before a new draw whose result is
 * searched. The palette test goes one step further and converts the rendered grid to legacy
 * console attributes before comparing colours.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "audio/audio_volume.h"
#include "audio/sound_events.h"
#include "console/cell_frame.h"
#include "core/game.h"
#include "core/records.h"
#include "core/settings.h"
#include "creatures/upgrades.h"
#include "game/run_setup.h"
#include "render/frame_render.h"
#include "render/hud.h"
#include "save/save_file.h"
#include "shell/frame_loop.h"
#include "test_game.h"
#include "console_palettes.h"

namespace {

// The grid the frames here are drawn into, as the game session holds its own.
CellGrid grid;

// Holds the console form of the grid, one glyph and attribute set per cell. It is refilled for
// each palette, so its contents match only the latest fill.
LegacyCells legacy;

// A cell the HUD has not touched is recognisable by these values: '#' occurs in none of the texts
// searched for, and the background 4, 5, 6 differs from the panel backgrounds checked below.
constexpr Cell kSceneCell = {'#', {1, 2, 3}, {4, 5, 6}, 0};

// Fixture that pairs a game state with a frame of known size. Tests change the state, call draw()
// and look at the grid through cell(), row_text() and find_on_row(), which all depend on the size
// last given to use_frame().
class HudTest : public ::testing::Test, protected TestGame {
protected:
    void SetUp() override {
        // Zeroing the run clears its timers, coins, upgrade levels and creatures, so a test sets
        // only what it is about. Health must then be raised again, because zero health brings up
        // the death texts.
        std::memset(&game.run, 0, sizeof(game.run));
        game.run.health = 100;
        // The x position of 0 is the start of the 1000 metre distance, so an unchanged player
        // shows "1000 m".
        game.player = {{0.0f, 1.65f, 3.5f}, 0.0f, -0.18f};
        game.flow = {};
        game.settings = kDefaultSettings;
        game.flow.save_failed = false;
        game.flow.last_damage_taken = 0;
        use_frame(80, 25);
    }

    // Sets the size in the fixture and in the grid together, since cell() computes indices from
    // width_ while the renderer gets the grid. Refilling the cells also removes text of an earlier
    // draw, which could otherwise satisfy or spoil a later search.
    void use_frame(int width, int height) {
        width_ = width;
        height_ = height;
        grid.frame_width = width;
        grid.frame_height = height;
        for (int i = 0; i < width * height; ++i) grid.frame_cells[i] = kSceneCell;
    }

    void draw() { draw_hud_and_overlays(grid, game, width_, height_); }

    // Cells lie row by row without gaps, so at width 80 row 14, column 45 is index 14 * 80 + 45 =
    // 1165. Neither coordinate is checked against the frame.
    const Cell& cell(int row, int column) const { return grid.frame_cells[row * width_ + column]; }

    // Adds exactly one char per cell, spaces included, so an offset in the string is also the
    // column on screen.
    std::string row_text(int row) const {
        std::string text;
        for (int column = 0; column < width_; ++column) text += static_cast<char>(cell(row, column).glyph);
        return text;
    }

    // The column at which text starts on the row, or -1.
    int find_on_row(int row, const std::string& text) const {
        // Finds the leftmost match only. A text that appears twice on a row is reported at its
        // first place.
        const size_t at = row_text(row).find(text);
        return at == std::string::npos ? -1 : static_cast<int>(at);
    }

    // Must match the width of the frame being read. Tests that call render_frame directly with
    // width 80 rely on the 80 columns SetUp chose.
    int width_ = 0;
    int height_ = 0;
};

bool has_colour(const uint8_t actual[3], uint8_t r, uint8_t g, uint8_t b) {
    return actual[0] == r && actual[1] == g && actual[2] == b;
}

TEST_F(HudTest, HealthAndCoinsRowsAndColumnsDependOnWidth) {
    game.run.coins = 1234;
    struct Case {
        int width;
        int health_row;
        int coins_row;
    };
    // Widths 39 and 40 sit on either side of the switch: below 40 columns the coins move up to row
    // 0 and the health down to row 2, while from 40 on both share row 1.
    for (const Case& c : {Case{39, 2, 0}, Case{40, 1, 1}, Case{120, 1, 1}}) {
        SCOPED_TRACE(c.width);
        use_frame(c.width, 20);
        draw();
        EXPECT_EQ(find_on_row(c.health_row, "HP: 100/100"), 2);
        // "$ 1234" is 6 long and ends two cells before the right edge.
        EXPECT_EQ(find_on_row(c.coins_row, "$ 1234"), c.width - 6 - 2);
        EXPECT_EQ(cell(c.health_row, 2).style, kTextStyles[1].style);
    }
}

TEST_F(HudTest, DistanceIsMetresLeftToAThousandRoundedUp) {
    struct Case {
        float x;
        const char* shown;
    };
    // The distance is 1000 minus x, rounded up: 999.5 leaves 0.5 and shows "1 m", and 500.25
    // leaves 499.75 and shows "500 m". Anything short of the end therefore still shows at least
    // one metre.
    for (const Case& c : {Case{0.0f, "1000 m"}, Case{999.5f, "1 m"}, Case{500.25f, "500 m"}}) {
        SCOPED_TRACE(c.x);
        use_frame(80, 25);
        game.player.pos.x = c.x;
        draw();
        const int length = static_cast<int>(std::strlen(c.shown));
        // The text is centred with integer division, so "500 m" with 5 characters starts at (80 -
        // 5) / 2 = 37.
        EXPECT_EQ(find_on_row(1, c.shown), (80 - length) / 2);
        // The first " m" on the row must be the one that ends this text, so no second distance
        // stands to its left.
        EXPECT_EQ(row_text(1).find(" m"), static_cast<size_t>((80 - length) / 2 + length - 2));
    }
    // At exactly 1000 and beyond there is nothing left to show, and the text disappears instead of
    // reading "0 m" or a negative number.
    for (const float x : {1000.0f, 1500.0f}) {
        use_frame(80, 25);
        game.player.pos.x = x;
        draw();
        EXPECT_EQ(row_text(1).find(" m"), std::string::npos) << x;
    }
}

TEST_F(HudTest, CriticalAndNormalHitNumbersAndCrosshair) {
    // Both timers must run: the number beside the crosshair needs hit_number_timer, and the
    // swing's crosshair colour and '*' need attack_cooldown.
    game.run.hit_number_timer = 0.3f;
    game.run.attack_cooldown = 0.2f;
    struct Case {
        uint32_t last_hit;
        uint8_t result;
        int style;
        char crosshair;
    };
    // A critical hit carries the top bit of last_hit along with the damage. Both cases print
    // "-12", so that bit must be masked off before the number is written.
    for (const Case& c : {Case{0x80000000u | 12u, 2, 4, '*'}, Case{12u, 1, 5, '+'}}) {
        SCOPED_TRACE(c.style);
        use_frame(80, 25);
        game.run.last_hit = c.last_hit;
        game.run.last_attack_result = c.result;
        draw();
        // The hit number stands two rows below and five columns right of the centre: row 12 + 2 =
        // 14, column 40 + 5 = 45. The cells read below use these results directly.
        EXPECT_EQ(find_on_row(25 / 2 + 2, "-12"), 80 / 2 + 5);
        EXPECT_EQ(cell(14, 45).style, kTextStyles[c.style].style);
        EXPECT_TRUE(has_colour(cell(14, 45).fg, kTextStyles[c.style].fg[0], kTextStyles[c.style].fg[1],
                               kTextStyles[c.style].fg[2]));
        const Cell& centre = cell(12, 40);
        EXPECT_EQ(centre.glyph, c.crosshair);
        EXPECT_TRUE(has_colour(centre.fg, 255, 90, 70));
        EXPECT_TRUE(has_colour(centre.bg, 4, 5, 6));  // the scene's background stays
    }
}

TEST_F(HudTest, CrosshairAfterTheSwingAndWhenHurt) {
    // The result still says critical, but with no cooldown left the crosshair must fall back to
    // '+'.
    game.run.last_attack_result = 2;
    game.run.attack_cooldown = 0.0f;
    draw();
    EXPECT_EQ(cell(12, 40).glyph, '+');
    EXPECT_EQ(row_text(14).find('-'), std::string::npos);  // no hit number without its timer

    use_frame(80, 25);
    game.run.last_attack_result = 0;
    draw();
    // The idle colour, seen with no swing in progress and no recent damage.
    EXPECT_TRUE(has_colour(cell(12, 40).fg, 170, 155, 100));

    use_frame(80, 25);
    game.run.hurt_timer = 0.5f;
    game.flow.last_damage_taken = 7;
    draw();
    EXPECT_TRUE(has_colour(cell(12, 40).fg, 255, 40, 40));
    // Damage taken is written on the left, eight columns before the centre at column 32, so it
    // cannot be mistaken for the damage dealt at column 45.
    EXPECT_EQ(find_on_row(14, "-7"), 40 - 8);
}

TEST_F(HudTest, KeysLineShowsBoxesInTheRingColour) {
    game.run.keys_active = 1;
    struct Case {
        uint8_t stage;
        uint8_t found;
        const char* text;
        int style;
    };
    // A stage has one box more than its index, and each key found fills a box from the left: stage
    // 2 with two found gives "[o][o][ ]". The style is the stage plus 2, and the line is centred
    // anew for its length, so 14 characters start at column 33.
    for (const Case& c : {Case{0, 0, "Keys [ ]", 2}, Case{1, 1, "Keys [o][ ]", 3}, Case{2, 2, "Keys [o][o][ ]", 4}}) {
        SCOPED_TRACE(c.text);
        use_frame(80, 25);
        game.run.stage = c.stage;
        game.run.keys_found = c.found;
        draw();
        const int length = static_cast<int>(std::strlen(c.text));
        EXPECT_EQ(find_on_row(3, c.text), (80 - length) / 2);
        EXPECT_TRUE(has_colour(cell(3, (80 - length) / 2).fg, kTextStyles[c.style].fg[0], kTextStyles[c.style].fg[1],
                               kTextStyles[c.style].fg[2]));
    }
    use_frame(80, 25);
    // Stage 3 has no keys line even though keys_active is still 1. The next check covers the other
    // condition, an ordinary stage with keys_active off.
    game.run.stage = 3;
    draw();
    EXPECT_EQ(find_on_row(3, "Keys"), -1);
    use_frame(80, 25);
    game.run.stage = 1;
    game.run.keys_active = 0;
    draw();
    EXPECT_EQ(find_on_row(3, "Keys"), -1);
}

TEST_F(HudTest, BossHealthShowsWhileTheBossSlotHoldsTheBoss) {
    game.run.creatures[kBossSlot].level = kBossLevel;
    game.run.creatures[kBossSlot].hp = 1234;
    draw();
    EXPECT_EQ(find_on_row(4, "BOSS: 1234"), 2);
    use_frame(80, 25);
    // Only the level changes while the hp stays at 1234, so it is the level that tells the boss
    // from another creature in the same slot.
    game.run.creatures[kBossSlot].level = 101;
    draw();
    EXPECT_EQ(find_on_row(4, "BOSS"), -1);
}

TEST_F(HudTest, EndOfRunTexts) {
    game.run.health = 0;
    draw();
    EXPECT_EQ(find_on_row(12, "YOU DIED"), (80 - 8) / 2);
    EXPECT_EQ(find_on_row(13, "R restart / Esc menu"), (80 - 20) / 2);
    use_frame(80, 25);
    game.run.escaped = 1;
    draw();
    // Both lines start at column (80 - 17) / 2 = 31 although their lengths differ, so they share a
    // left edge instead of being centred one by one.
    EXPECT_EQ(find_on_row(12, "DUNGEON ESCAPED!"), (80 - 17) / 2);
    EXPECT_EQ(find_on_row(13, "Game complete"), (80 - 17) / 2);
    // Health is still 0 here, so this shows that escaping takes precedence over the death text.
    EXPECT_EQ(find_on_row(12, "YOU DIED"), -1);
}

TEST_F(HudTest, PanelSizeAndPlace) {
    game.flow.shop_open = true;
    struct Case {
        int width;
        int height;
        int panel_width;
        int left;
        int top;
    };
    // The panel is 56 wide where the frame allows it, otherwise the frame width less 4, and always
    // 6 rows high in these cases. Its corner is half the spare room: 100 by 30 gives (100 - 56) /
    // 2 = 22 and (30 - 6) / 2 = 12, while 61 by 7 rounds down to 2 and 0.
    for (const Case& c : {Case{20, 6, 16, 2, 0}, Case{100, 30, 56, 22, 12}, Case{61, 7, 56, 2, 0}}) {
        SCOPED_TRACE(c.width);
        use_frame(c.width, c.height);
        draw_overlay_panel(grid, game, c.width, c.height, kPanelShop);
        // This is the panel's last row and last column. Together with the scene cells just outside
        // on the right, left and below, it pins the panel's edges to the cell.
        const Cell& inside = cell(c.top + 5, c.left + c.panel_width - 1);
        EXPECT_TRUE(has_colour(inside.bg, 9, 9, 18));
        EXPECT_TRUE(has_colour(cell(c.top, c.left + c.panel_width).bg, 4, 5, 6));
        EXPECT_TRUE(has_colour(cell(c.top, c.left - 1).bg, 4, 5, 6));
        // In the frame of 6 rows the panel reaches the bottom, so there is no row below it to
        // read.
        if (c.top + 6 < c.height) {
            EXPECT_TRUE(has_colour(cell(c.top + 6, c.left).bg, 4, 5, 6));
        }
    }
}

TEST_F(HudTest, ShopRowsAtLevelZeroAndAtTheTop) {
    game.flow.shop_open = true;
    game.flow.shop_cursor = 0;
    game.run.coins = 42;
    use_frame(100, 30);
    draw();
    // Panel from column 22, rows 12 to 17.
    EXPECT_EQ(find_on_row(12, "$ 42"), 24);
    // Text starts two columns inside the panel, 22 + 2 = 24. Labels are padded to one width so
    // that the values line up, and the cursor's row gets '>' and its own style.
    EXPECT_EQ(find_on_row(13, "> Damage       2 -> 3  $ 4"), 24);
    EXPECT_EQ(find_on_row(14, "  Attack speed 100% -> 110%  $ 6"), 24);
    EXPECT_EQ(find_on_row(15, "  Crit chance  5% -> 8%  $ 6"), 24);
    EXPECT_EQ(find_on_row(16, "  Crit damage  200% -> 250%  $ 6"), 24);
    EXPECT_EQ(cell(13, 24).style, kTextStyles[1].style);
    EXPECT_EQ(cell(14, 24).style, kTextStyles[0].style);

    use_frame(100, 30);
    // Level 20 is the top, where the next value and the price give way to MAX. Damage is 2 + 20 =
    // 22 and crit damage is 200 + 20 * 50 = 1200.
    game.run.upgrade_levels[0] = 20;
    game.run.upgrade_levels[3] = 20;
    game.flow.shop_cursor = 3;
    draw();
    EXPECT_EQ(find_on_row(13, "  Damage       22  MAX"), 24);
    EXPECT_EQ(find_on_row(16, "> Crit damage  1200%  MAX"), 24);
}

TEST_F(HudTest, MainMenuWithAndWithoutSavedGame) {
    game.flow.menu_screen = kMenuMain;
    game.flow.menu_cursor = 1;
    use_frame(100, 30);
    draw();
    // Without a save the Continue row is left blank but still painted as panel, and the other
    // entries keep their rows. Cursor values therefore mean the same entry either way: 0 is
    // Continue and 1 is New Game.
    EXPECT_EQ(find_on_row(13, "Continue"), -1);
    EXPECT_EQ(find_on_row(14, "> New Game"), 24);
    EXPECT_EQ(find_on_row(15, "  Settings"), 24);
    EXPECT_EQ(find_on_row(16, "  Exit"), 24);
    EXPECT_TRUE(has_colour(cell(13, 24).bg, 0, 0, 10));

    game.flow.has_save = true;
    game.flow.menu_cursor = 0;
    use_frame(100, 30);
    draw();
    EXPECT_EQ(find_on_row(13, "> Continue"), 24);
    EXPECT_EQ(find_on_row(14, "  New Game"), 24);
}

TEST_F(HudTest, SettingsRowsShowBarsAndDisplayWord) {
    game.flow.menu_screen = kMenuSettings;
    // The values are music level, sound level, the on flags and the display mode. Each level from
    // 0 to 10 fills that many of the bar's ten places, so 7 gives seven '=' and three '-'.
    game.settings = {7, 0, kAudioMusicOn, 0};
    use_frame(100, 30);
    draw();
    EXPECT_EQ(find_on_row(13, "> Music [=======---] On"), 24);
    EXPECT_EQ(find_on_row(14, "  Sound [----------] Off"), 24);
    EXPECT_EQ(find_on_row(15, "  Display Windowed"), 24);
    EXPECT_EQ(find_on_row(16, "  Back"), 24);
    game.settings = {10, 10, 3, 1};
    use_frame(100, 30);
    draw();
    EXPECT_EQ(find_on_row(14, "  Sound [==========] On"), 24);
    EXPECT_EQ(find_on_row(15, "  Display Fullscreen"), 24);
}

TEST_F(HudTest, ConfirmationTitlesAndSaveFailed) {
    struct Case {
        int screen;
        const char* title;
    };
    // Both questions share one layout, with the title on the panel's first row and cursor value 1
    // standing on No.
    for (const Case& c : {Case{kMenuExitConfirm, "Exit game?"}, Case{kMenuEraseConfirm, "Erase old save?"}}) {
        game.flow.menu_screen = c.screen;
        game.flow.menu_cursor = 1;
        use_frame(100, 30);
        draw();
        EXPECT_EQ(find_on_row(12, c.title), 24);
        EXPECT_EQ(find_on_row(13, "  Yes"), 24);
        EXPECT_EQ(find_on_row(14, "> No"), 24);
        EXPECT_EQ(find_on_row(17, "Save failed"), -1);
    }
    game.flow.save_failed = true;
    game.flow.menu_screen = kMenuMain;
    use_frame(100, 30);
    draw();
    // Row 17 is the panel's last row, below the menu entries, so the message does not displace any
    // of them.
    EXPECT_EQ(find_on_row(17, "Save failed"), 24);
}

TEST_F(HudTest, KeptSaveNoticeOnlyOnTheMainMenuWhileRaised) {
    std::strcpy(game.flow.kept_save_name, "save.unreadable-2.dat");
    struct Case {
        int screen;
        uint8_t notice;
        const char* shown;  // null: no notice
    };
    constexpr const char* kKept = "Old save kept: save.unreadable-2.dat";
    constexpr const char* kUpcoming = "Unreadable save to be kept as save.unreadable-2.dat";
    // Waiting and shown notices give the same text, an upcoming one is worded as not yet done, and
    // other screens show none of them. The cases store the two pointers above, because the checks
    // below compare addresses and not characters.
    const Case cases[] = {{kMenuMain, kKeptSaveNoticeWaiting, kKept},   {kMenuMain, kKeptSaveNoticeShown, kKept},
                          {kMenuMain, kKeptSaveNoticeNone, nullptr},    {kMenuSettings, kKeptSaveNoticeShown, nullptr},
                          {kMenuExitConfirm, kKeptSaveNoticeShown, nullptr}, {kMenuMain, kKeptSaveNoticeUpcoming, kUpcoming},
                          {kMenuSettings, kKeptSaveNoticeUpcoming, nullptr}};
    for (const Case& c : cases) {
        game.flow.menu_screen = c.screen;
        game.flow.kept_save_notice = c.notice;
        use_frame(100, 30);
        draw();
        // Both wordings are searched for in each case, so a notice of the wrong kind fails as well
        // as an absent one.
        EXPECT_EQ(find_on_row(12, kKept), c.shown == kKept ? 24 : -1) << "screen " << c.screen << " notice " << int(c.notice);
        EXPECT_EQ(find_on_row(12, kUpcoming), c.shown == kUpcoming ? 24 : -1)
            << "screen " << c.screen << " notice " << int(c.notice);
    }
}

TEST_F(HudTest, MenuCoversTheShopAndTheDeathTexts) {
    game.flow.shop_open = true;
    game.flow.menu_screen = kMenuMain;
    game.run.health = 0;
    // In 10 rows the death text would stand on row 5, inside the panel's rows 2 to 7, so the menu
    // has to cover it.
    use_frame(40, 10);
    draw();
    EXPECT_EQ(find_on_row(5, "YOU DIED"), -1);
    // Panel rows 2 to 7 from column 2; the cursor's row 0 is not offered without a save.
    EXPECT_EQ(find_on_row(3, "Continue"), -1);
    EXPECT_EQ(find_on_row(4, "  New Game"), 4);
    EXPECT_EQ(cell(2, 4).glyph, ' ');  // the shop's coin line lies under the menu
}

TEST_F(HudTest, SmallestFramesDrawWithoutLeavingTheGrid) {
    game.run.health = 0;
    game.run.hurt_timer = 1.0f;
    game.run.hit_number_timer = 1.0f;
    // Both numbers have ten digits, which makes their texts long against a frame of 20 columns.
    // The shop, the death text and a menu are all switched on too, so their layouts are computed
    // at every size below.
    game.flow.last_damage_taken = 4000000000u;
    game.run.coins = 4294967295u;
    game.flow.shop_open = true;
    game.flow.menu_screen = kMenuSettings;
    for (const int width : {20, 21, 512}) {
        for (const int height : {6, 7, 160}) {
            use_frame(width, height);
            draw();
            EXPECT_EQ(row_text(0).size(), static_cast<size_t>(width));
        }
    }
}

TEST_F(HudTest, RenderFrameDrawsTheTextLayerLast) {
    new_game(game.run, game.player);
    game.flow.menu_screen = kMenuMain;
    game.flow.menu_cursor = 1;
    // At 80 by 24 the panel's corner is (80 - 56) / 2 = 12 and (24 - 6) / 2 = 9. The centre cell
    // at row 12, column 40 lies inside it, which is why the crosshair must be gone.
    render_frame(game, grid, 80, 24);
    EXPECT_EQ(find_on_row(1, "HP: 100/100"), 2);
    EXPECT_EQ(find_on_row(1, "1000 m"), 37);
    EXPECT_EQ(find_on_row(11, "> New Game"), 14);  // panel rows 9 to 14 from column 12
    EXPECT_EQ(cell(12, 40).glyph, ' ');             // it covers the crosshair
}

// In the filled legacy cells of a frame: each glyph of the text at (row, column) shows a
// console colour other than its background, of its own colour's hue family where that has
// one, and other than the scene's glyphs just before and after it.
void expect_text_stands_apart(const ConsolePalette& palette, int width, int row, int column, int length,
                              const std::string& what) {
    // The column must be a real one on this row, since the loop reads cells from it unchecked.
    // Callers look the text up first.
    const Cell* frame = grid.frame_cells + row * width;
    const LegacyCell* shown = legacy.cells + row * width;
    for (int at = column; at < column + length; ++at) {
        // A space shows no foreground, so its colour cannot blend with anything.
        if (frame[at].glyph == ' ') continue;
        // The low four bits of the attributes are the foreground's palette index and the bits
        // above them are the background's.
        const unsigned foreground = shown[at].attributes & 0xFu;
        EXPECT_NE(foreground, shown[at].attributes >> 4u) << what << " column " << at << " on its background";
        // The family comes from the colour the HUD asked for and is compared with that of the
        // palette entry chosen for it. The same index can have another colour in another palette,
        // so the palette used for the fill must be passed in.
        const int family = hue_family(frame[at].fg[0], frame[at].fg[1], frame[at].fg[2]);
        if (family != kNoHueFamily) {
            const uint8_t* rgb = palette.rgb[foreground];
            EXPECT_EQ(hue_family(rgb[0], rgb[1], rgb[2]), family) << what << " column " << at << " lost its hue";
        }
        // Only the two cells bordering the whole text matter here, not neighbouring letters, which
        // may share a colour. Cells off the row or without a glyph are skipped.
        for (int beside : {column - 1, column + length}) {
            if (beside < 0 || beside >= width || frame[beside].glyph == ' ') continue;
            EXPECT_NE(foreground, shown[beside].attributes & 0xFu) << what << " column " << at << " beside the scene";
        }
    }
}

TEST_F(HudTest, CrosshairAndHudTextStandOutInEveryConsolePalette) {
    new_game(game.run, game.player);
    const ConsolePalette vga = palette_from_colour_table(kVgaTable);
    const ConsolePalette campbell = palette_from_colour_table(kCampbellTable);
    const char* names[3] = {"fixed", "VGA", "Campbell"};
    const ConsolePalette* palettes[3] = {&kFixedConsolePalette, &vga, &campbell};
    struct Hit {
        const char* name;
        uint32_t last_hit;
        uint8_t result;
    };
    // A normal hit's brown and a critical's red beside the crosshair; the damage taken on the
    // left; the idle crosshair with neither.
    const Hit hits[] = {{"idle", 0, 0}, {"normal hit", 37, 1}, {"critical hit", 0x80000000u | 84u, 2}};
    // Turning the player puts different scene glyphs and colours behind the same text. Eight
    // directions, three hit states and three palettes give 72 converted frames.
    for (float yaw : {0.0f, 0.8f, 1.6f, 2.4f, 3.1f, -0.8f, -1.6f, -2.4f}) {
        for (const Hit& hit : hits) {
            game.player.yaw = yaw;
            game.run.last_hit = hit.last_hit;
            game.run.last_attack_result = hit.result;
            game.run.attack_cooldown = hit.result != 0 ? 0.2f : 0.0f;
            game.run.hit_number_timer = hit.result != 0 ? 0.3f : 0.0f;
            game.run.hurt_timer = hit.result != 0 ? 0.3f : 0.0f;
            game.flow.last_damage_taken = 9;
            render_frame(game, grid, 80, 24);
            // The colour checks below read fixed cells, so these positions are asserted first. If
            // the layout moved, the test stops here instead of judging scene cells as text.
            ASSERT_EQ(find_on_row(1, "HP: 100/100"), 2);
            ASSERT_EQ(cell(12, 40).glyph, hit.result == 2 ? '*' : '+');
            if (hit.result != 0) {
                ASSERT_EQ(find_on_row(14, hit.result == 2 ? "-84" : "-37"), 45);
                ASSERT_EQ(find_on_row(14, "-9"), 32);
            }
            for (int p = 0; p < 3; ++p) {
                const std::string where = std::string(names[p]) + ", " + hit.name + ", yaw " + std::to_string(yaw);
                fill_legacy_cells(legacy, grid, 80, 24, *palettes[p]);
                // Has to follow the fill, because it adjusts the legacy cells just written, and
                // the next fill overwrites them.
                keep_crosshair_apart(legacy, 80, 24);
                const LegacyCell& centre = legacy.cells[12 * 80 + 40];
                EXPECT_NE(centre.attributes & 0xFu, centre.attributes >> 4u) << where << " crosshair";
                for (int beside : {39, 41}) {
                    if (cell(12, beside).glyph == ' ') continue;
                    EXPECT_NE(centre.attributes & 0xFu, legacy.cells[12 * 80 + beside].attributes & 0xFu)
                        << where << " crosshair among the scene's glyphs";
                }
                expect_text_stands_apart(*palettes[p], 80, 1, 2, 11, where + " HP text");
                expect_text_stands_apart(*palettes[p], 80, 1, find_on_row(1, "1000 m"), 6, where + " distance");
                if (hit.result == 0) continue;
                expect_text_stands_apart(*palettes[p], 80, 14, 45, 3, where + " hit number");
                expect_text_stands_apart(*palettes[p], 80, 14, 32, 2, where + " damage taken");
            }
        }
    }
}

TEST(AudioVolume, WordCarriesAttenuationOfSoundAndMusic) {
    TestGame fresh_game;
    Game& game = fresh_game.game;
    struct Case {
        Settings settings;
        uint32_t word;
    };
    // The word holds sound attenuation times 16 plus music attenuation, each being 10 minus the
    // level. Music 7 and sound 2 give 8 * 16 + 3 = 131. A channel switched off counts as 10
    // whatever its level, as the second and third cases show.
    const Case cases[] = {
        {{10, 10, 3, 1}, 0x00},
        {{10, 10, kAudioSoundOn, 1}, 10},  // music off: low four bits 10
        {{10, 10, kAudioMusicOn, 1}, 10 * 16},
        {{7, 2, 3, 0}, 8 * 16 + 3},
        {{0, 0, 0, 0}, 10 * 16 + 10},
    };
    for (const Case& c : cases) {
        game.settings = c.settings;
        apply_audio_volume(game.settings);
        EXPECT_EQ(volume_levels.load(), c.word);
    }
    game.settings = kDefaultSettings;
}

TEST(Upgrades, ValuesFollowTheTable) {
    static RunState run;
    // Each value is a base plus level times step: 2 + 3 * 1 = 5, 100 + 2 * 10 = 120, 5 + 5 * 3 =
    // 20 and 200 + 1 * 50 = 250. An index outside 0 to 3 gives 0.
    const uint8_t levels[4] = {3, 2, 5, 1};
    std::memcpy(run.upgrade_levels, levels, 4);
    EXPECT_EQ(upgrade_value(run, 0), 5u);
    EXPECT_EQ(upgrade_value(run, 1), 120u);
    EXPECT_EQ(upgrade_value(run, 2), 20u);
    EXPECT_EQ(upgrade_value(run, 3), 250u);
    EXPECT_EQ(upgrade_value(run, 4), 0u);
    EXPECT_EQ(upgrade_value(run, -1), 0u);
}

TEST(Upgrades, PricesForEveryLevel) {
    // Each price is the one before it times 1.5, with halves rounded up: 9 gives 13.5 and so 14,
    // then 14 gives 21. Rounding builds on the already rounded price, so computing from 4 directly
    // could give other numbers.
    const uint32_t damage_prices[20] = {4,   6,   9,   14,   21,   32,   48,   72,   108,  162,
                                        243, 365, 548, 822, 1233, 1850, 2775, 4163, 6245, 9368};
    static RunState run;
    // Runs one past the top level of 20 to show that a level beyond it also costs 0, like the top
    // itself.
    for (int level = 0; level <= 21; ++level) {
        SCOPED_TRACE(level);
        std::memset(run.upgrade_levels, level, 4);
        const uint32_t damage = level < 20 ? damage_prices[level] : 0u;
        // The other three upgrades start one step further along the same series, at 6. At level 19
        // they need the entry after the table's last, 9368 * 1.5 = 14052.
        const uint32_t other = level < 19 ? damage_prices[level + 1] : (level == 19 ? 14052u : 0u);
        EXPECT_EQ(upgrade_price(run, 0), damage);
        for (int index = 1; index < 4; ++index) EXPECT_EQ(upgrade_price(run, index), other);
        EXPECT_EQ(upgrade_price(run, 4), 0u);
    }
}

}  // namespace
