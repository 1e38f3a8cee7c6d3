/*
 * Builds the 2D text shown over the rendered scene by reading the game state and writing glyphs
 * and colours into the cell grid, keeping no state between calls. A text is usually assembled in a
 * stack buffer first, because centred and right-aligned positions need its length, and then handed
 * to draw_text. Panels work in two stages: a block of cells is overwritten with a blank template,
 * then rows and heading are written at offsets from the rectangle that the fill returns. The order
 * of the draw calls is the only layering, so moving one changes what covers what.
 */
#include "render/hud.h"

#include "console/cell_frame.h"
#include "core/game.h"
#include "core/text_out.h"
#include "creatures/upgrades.h"
#include "world/world_queries.h"

namespace {

// These numbers are passed to draw_text as its style. Style 3 has no name here but is still used:
// the keys line reaches it by adding the stage to kStyleGreen.
constexpr int kStyleNormal = 0;
constexpr int kStyleBold = 1;
constexpr int kStyleGreen = 2;
constexpr int kStyleRed = 4;
constexpr int kStyleBrown = 5;
// Carried in the top bit of a hit number to mark a critical hit: 0x8000000C is drawn as "-12" in
// red, 0x0000000C as "-12" in brown. The bit has to be masked off before the number is printed.
constexpr uint32_t kCriticalBit = 0x80000000u;
constexpr int kNarrowWidth = 40;  // below it the health and coins lines move apart
constexpr int kPanelRows = 6;
constexpr int kMaxPanelWidth = 56;
constexpr float kDistanceGoal = 1000.0f;

constexpr Cell kShopTemplate = {' ', {180, 160, 90}, {9, 9, 18}, 0};
constexpr Cell kMenuTemplate = {' ', {0, 0, 0}, {0, 0, 10}, 0};
constexpr uint8_t kCrosshairIdle[3] = {170, 155, 100};
constexpr uint8_t kCrosshairSwing[3] = {255, 90, 70};
constexpr uint8_t kCrosshairHurt[3] = {255, 40, 40};

// Indexed by upgrade row. Each label is padded to 13 characters so that the values after them
// start in the same column.
constexpr const char* kShopLabels[kUpgradeCount] = {"Damage       ", "Attack speed ", "Crit chance  ",
                                                     "Crit damage  "};
constexpr const char* kMainMenuLabels[4] = {"Continue", "New Game", "Settings", "Exit"};
constexpr const char* kSettingsLabels[4] = {"Music", "Sound", "Display", "Back"};
constexpr const char* kConfirmLabels[2] = {"Yes", "No"};

struct Position {
    int row;
    int column;
};

// One HUD or panel text while it is built, on the stack of the function drawing it.
// draw_text clips at the frame's width, so no text can show more than kMaxFrameWidth of
// its bytes; the texts centred by their length (distance, keys) are far shorter.
struct HudText {
    // The extra byte leaves room for the terminator after a text of full frame width.
    uint8_t storage[kMaxFrameWidth + 1];
    TextOut out = text_over(storage);
    HudText() = default;
    // Copying is disabled because out writes into this object's own storage; a copied out would
    // still refer to the buffer of the original.
    HudText(const HudText&) = delete;
    HudText& operator=(const HudText&) = delete;
    int length() const { return static_cast<int>(out.length); }
    const char* finished() { return terminated_text(out); }
};

// Checks against the grid's own frame size, which is also the row stride, and returns null outside
// it. In a 0 x 0 frame every position gives null, so callers must test the result or pass it to
// set_foreground, which accepts null.
Cell* cell_at(CellGrid& grid, int row, int column) {
    if (row < 0 || row >= grid.frame_height || column < 0 || column >= grid.frame_width) return nullptr;
    return &grid.frame_cells[row * grid.frame_width + column];
}

void set_foreground(Cell* cell, const uint8_t colour[3]) {
    if (cell == nullptr) return;
    for (int i = 0; i < 3; ++i) cell->fg[i] = colour[i];
}

void append_hud_text(TextOut& text, HudNumberKind kind, uint32_t value) {
    switch (kind) {
        case kHudDistance: append_number(text, value); append_text(text, " m"); break;
        case kHudHealth: append_text(text, "HP: "); append_number(text, value); append_text(text, "/100"); break;
        case kHudHitNumber: append_text(text, "-"); append_number(text, value & ~kCriticalBit); break;
        case kHudDamageTaken: append_text(text, "-"); append_number(text, value); break;
        case kHudBoss: append_text(text, "BOSS: "); append_number(text, value); break;
        case kHudCoins: append_text(text, "$ "); append_number(text, value); break;
    }
}

// Takes the finished text's length because two kinds depend on it. At width 80 a distance of "950
// m" starts at (80 - 5) / 2 = 37, and coins of "$ 120" start at 80 - 5 - 2 = 73, leaving two free
// cells at the right edge. In narrow frames health drops to row 2 and coins rise to row 0, so
// neither shares row 1 with the distance.
Position hud_position(HudNumberKind kind, int width, int height, int length) {
    switch (kind) {
        case kHudDistance: return {1, (width - length) / 2};
        case kHudHealth: return {width < kNarrowWidth ? 2 : 1, 2};
        case kHudHitNumber: return {height / 2 + 2, width / 2 + 5};
        case kHudDamageTaken: return {height / 2 + 2, width / 2 - 8};
        case kHudBoss: return {4, 2};
        case kHudCoins: return {width < kNarrowWidth ? 0 : 1, width - length - 2};
    }
    // A kind outside the enum gets a row above the frame; append_hud_text adds nothing for it
    // either.
    return {-1, 0};
}

int hud_style(HudNumberKind kind, uint32_t value) {
    if (kind == kHudHitNumber) return (value & kCriticalBit) != 0 ? kStyleRed : kStyleBrown;
    return kStyleBold;
}

// The asterisk needs both a last attack result of 2 and a running cooldown, while the swing colour
// depends on the result alone. The cell's background is left as the scene drew it.
void draw_crosshair(CellGrid& grid, const Game& game, int width, int height) {
    const RunState& run = game.run;
    Cell* centre = cell_at(grid, height / 2, width / 2);
    if (centre == nullptr) return;
    const bool critical_swing = run.last_attack_result == 2 && run.attack_cooldown > 0.0f;
    centre->glyph = critical_swing ? '*' : '+';
    set_foreground(centre, run.last_attack_result != 0 ? kCrosshairSwing : kCrosshairIdle);
}

void draw_distance(CellGrid& grid, const Game& game) {
    const float distance = distance_from_start(game.player.pos.x, game.player.pos.z);
    // Written as a negated comparison so that a NaN distance also leaves the line out, before the
    // conversion to an unsigned number below.
    if (!(distance < kDistanceGoal)) return;
    // Metres left to the goal, rounded up.
    draw_hud_number(grid, kHudDistance, static_cast<uint32_t>(kDistanceGoal - distance + 0.999f));
}

// The slot's level decides whether the line appears; hp is not tested, so 0 is shown as long as
// the level stays kBossLevel.
void draw_boss_health(CellGrid& grid, const Game& game) {
    const Creature& boss = game.run.creatures[kBossSlot];
    if (boss.level == kBossLevel) draw_hud_number(grid, kHudBoss, boss.hp);
}

// Shows stage + 1 boxes, filled from the left. Stage 1 with one key found gives "Keys [o][ ]", 11
// characters, which starts at column 34 in a frame 80 wide and uses style 1 + 2 = 3. The early
// return for stage 3 and above keeps the style sum at 4 or less.
void draw_keys_line(CellGrid& grid, const Game& game, int width) {
    const RunState& run = game.run;
    if (run.keys_active == 0 || run.stage >= 3) return;
    HudText built;
    TextOut& text = built.out;
    append_text(text, "Keys ");
    for (int box = 0; box <= run.stage; ++box) append_text(text, box < run.keys_found ? "[o]" : "[ ]");
    const int length = built.length();
    draw_text(grid, 3, (width - length) / 2, built.finished(), run.stage + kStyleGreen);
}

// Must run after draw_crosshair, whose colour it replaces while keeping the glyph. Damage of 0
// suppresses the number but not the red crosshair.
void draw_hurt_indication(CellGrid& grid, const Game& game, int width, int height) {
    if (!(game.run.hurt_timer > 0.0f)) return;
    const uint32_t damage = game.flow.last_damage_taken;
    if (damage != 0) draw_hud_number(grid, kHudDamageTaken, damage);
    set_foreground(cell_at(grid, height / 2, width / 2), kCrosshairHurt);
}

// Text wider than the frame starts at column 0, so its beginning stays visible and its end is cut.
// For width 15 and length 20 the plain formula would give -2.
int centred_column(int width, int length) { return width <= length ? 0 : (width - length) / 2; }

// Escaping takes precedence over zero health. The two escape lines share one start column, 31 at
// width 80, so they are aligned with each other on the left.
void draw_end_of_run_texts(CellGrid& grid, const Game& game, int width, int height) {
    if (game.run.escaped != 0) {
        draw_text(grid, height / 2, (width - 17) / 2, "DUNGEON ESCAPED!", kStyleBold);
        draw_text(grid, height / 2 + 1, (width - 17) / 2, "Game complete", kStyleBold);
    } else if (game.run.health == 0) {
        draw_text(grid, height / 2, centred_column(width, 8), "YOU DIED", kStyleBold);
        draw_text(grid, height / 2 + 1, centred_column(width, 20), "R restart / Esc menu", kStyleBold);
    }
}

// ---- panels ----

struct PanelFrame {
    int top;
    int left;
    int width;
};

// Keeps two columns free on each side until the width limit applies: width 30 gives a panel of 26
// at column 2, width 80 gives 56 at column 12. In a frame of six rows or fewer the panel starts at
// row 0 and rows below the frame are skipped. A width of 4 or less fills nothing.
PanelFrame fill_panel(CellGrid& grid, int width, int height, const Cell& fill) {
    const int panel_width = width - 4 < kMaxPanelWidth ? width - 4 : kMaxPanelWidth;
    const PanelFrame frame = {height > kPanelRows ? (height - kPanelRows) / 2 : 0, (width - panel_width) / 2,
                              panel_width};
    for (int row = frame.top; row < frame.top + kPanelRows; ++row) {
        for (int column = frame.left; column < frame.left + frame.width; ++column) {
            if (row >= height || column >= width) continue;
            // The whole cell is replaced, glyph included, which erases HUD text underneath; panel
            // text therefore has to be drawn after the fill.
            if (Cell* cell = cell_at(grid, row, column)) *cell = fill;
        }
    }
    return frame;
}

void append_percent_unless_damage(TextOut& text, int row) {
    if (row != 0) append_text(text, "%");
}

// A price of 0 means that the upgrade has no further step, so the row ends in "MAX" instead of the
// next value and its cost.
void append_shop_row(TextOut& text, const Game& game, int row) {
    const uint32_t value = upgrade_value(game.run, row);
    const uint32_t price = upgrade_price(game.run, row);
    append_text(text, kShopLabels[row]);
    append_number(text, value);
    append_percent_unless_damage(text, row);
    if (price == 0) {
        append_text(text, "  MAX");
        return;
    }
    append_text(text, " -> ");
    append_number(text, value + kUpgradeValueStep[row]);
    append_percent_unless_damage(text, row);
    append_text(text, "  $ ");
    append_number(text, price);
}

// Volume is on a scale of ten: 3 gives "[===-------]", and values above 10 look like 10. On or Off
// comes from the flag alone, so a muted channel still shows its level.
void append_volume_bar(TextOut& text, const Game& game, uint8_t volume, uint8_t flag) {
    append_text(text, " [");
    for (int step = 0; step < 10; ++step) append_text(text, step < volume ? "=" : "-");
    append_text(text, (game.settings.audio_flags & flag) != 0 ? "] On" : "] Off");
}

// The kRow constants must follow the order of kSettingsLabels, since row serves both as label
// index and as selector. The last row, "Back", has no value to append.
void append_settings_row(TextOut& text, const Game& game, int row) {
    append_text(text, kSettingsLabels[row]);
    if (row == kRowMusic) append_volume_bar(text, game, game.settings.music_volume, kAudioMusicOn);
    if (row == kRowSound) append_volume_bar(text, game, game.settings.sound_volume, kAudioSoundOn);
    if (row == kRowDisplay) append_text(text, game.settings.fullscreen != 0 ? " Fullscreen" : " Windowed");
}

// The default case serves the yes/no screens, whose label table has just two entries, so the row
// range supplied for them must stay below 2.
void append_menu_row(TextOut& text, const Game& game, int row) {
    switch (game.flow.menu_screen) {
        case kMenuMain: append_text(text, kMainMenuLabels[row]); break;
        case kMenuSettings: append_settings_row(text, game, row); break;
        default: append_text(text, kConfirmLabels[row]); break;
    }
}

// The rows a panel offers: the shop's upgrades, or the menu screen's rows.
MenuRows offered_rows(const Game& game, OverlayPanel panel) {
    if (panel == kPanelShop) return {0, kUpgradeCount};
    return menu_rows(game.flow);
}

void draw_panel_rows(CellGrid& grid, const Game& game, const PanelFrame& frame, OverlayPanel panel) {
    const MenuRows rows = offered_rows(game, panel);
    const int cursor = panel == kPanelShop ? game.flow.shop_cursor : game.flow.menu_cursor;
    // rows.count acts as the end index, not as a number counted from first: first 1 and count 4
    // draw rows 1 to 3. A skipped row leaves its line blank, because positions use the row number
    // itself.
    for (int row = rows.first; row < rows.count; ++row) {
        HudText built;
        TextOut& text = built.out;
        append_text(text, row == cursor ? "> " : "  ");
        if (panel == kPanelShop) {
            append_shop_row(text, game, row);
        } else {
            append_menu_row(text, game, row);
        }
        draw_text(grid, frame.top + 1 + row, frame.left + 2, built.finished(), row == cursor ? kStyleBold : kStyleNormal);
    }
}

void draw_panel_heading(CellGrid& grid, const Game& game, const PanelFrame& frame, OverlayPanel panel) {
    const int column = frame.left + 2;
    if (panel == kPanelShop) {
        HudText built;
        TextOut& text = built.out;
        append_text(text, "$ ");
        append_number(text, game.run.coins);
        draw_text(grid, frame.top, column, built.finished(), kStyleBold);
        return;
    }
    if (game.flow.menu_screen == kMenuExitConfirm) draw_text(grid, frame.top, column, "Exit game?", kStyleBold);
    if (game.flow.menu_screen == kMenuEraseConfirm) draw_text(grid, frame.top, column, "Erase old save?", kStyleBold);
    if (game.flow.menu_screen == kMenuMain && game.flow.kept_save_notice != kKeptSaveNoticeNone) {
        HudText built;
        TextOut& text = built.out;
        const bool upcoming = game.flow.kept_save_notice == kKeptSaveNoticeUpcoming;
        append_text(text, upcoming ? "Unreadable save to be kept as " : "Old save kept: ");
        append_text(text, game.flow.kept_save_name);
        draw_text(grid, frame.top, column, built.finished(), kStyleBold);
    }
    // Independent of which menu screen is open. Offset 5 is the panel's last line, below the
    // heading at 0 and up to four rows at 1 to 4.
    if (game.flow.save_failed) draw_text(grid, frame.top + 5, column, "Save failed", kStyleBold);
}

}  // namespace

// The text is built before its position is asked for, because the position may depend on its
// length.
void draw_hud_number(CellGrid& grid, HudNumberKind kind, uint32_t value) {
    HudText built;
    TextOut& text = built.out;
    append_hud_text(text, kind, value);
    const Position at = hud_position(kind, grid.frame_width, grid.frame_height, built.length());
    draw_text(grid, at.row, at.column, built.finished(), hud_style(kind, value));
}

void draw_overlay_panel(CellGrid& grid, const Game& game, int width, int height, OverlayPanel panel) {
    const PanelFrame frame = fill_panel(grid, width, height, panel == kPanelShop ? kShopTemplate : kMenuTemplate);
    draw_panel_rows(grid, game, frame, panel);
    draw_panel_heading(grid, game, frame, panel);
}

// The hurt colouring follows the crosshair it recolours, the end-of-run texts stay readable over
// an open shop, and the menu comes last so that its panel covers everything beneath it.
void draw_hud_and_overlays(CellGrid& grid, const Game& game, int width, int height) {
    const RunState& run = game.run;
    draw_crosshair(grid, game, width, height);
    draw_hud_number(grid, kHudHealth, run.health);
    draw_hud_number(grid, kHudCoins, run.coins);
    draw_distance(grid, game);
    if (run.hit_number_timer > 0.0f) draw_hud_number(grid, kHudHitNumber, run.last_hit);
    draw_boss_health(grid, game);
    draw_keys_line(grid, game, width);
    draw_hurt_indication(grid, game, width, height);
    if (game.flow.shop_open) draw_overlay_panel(grid, game, width, height, kPanelShop);
    draw_end_of_run_texts(grid, game, width, height);
    if (game.flow.menu_screen != kMenuNone) draw_overlay_panel(grid, game, width, height, kPanelMenu);
}
