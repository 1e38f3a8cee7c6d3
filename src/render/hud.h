#pragma once
#include <cstdint>

#include "core/game.h"

struct CellGrid;

// The text layer over the 3D view: crosshair, HUD numbers, keys line, shop panel,
// end-of-run texts and the menu panels. Stateless: drawn anew every frame from the game
// it is given.

enum HudNumberKind : int32_t {
    kHudDistance = 0,
    kHudHealth = 1,
    kHudHitNumber = 2,
    kHudDamageTaken = 3,
    kHudBoss = 4,
    kHudCoins = 5,
};

enum OverlayPanel : int32_t {
    kPanelShop = 0,
    kPanelMenu = 1,
};

// Draws everything of the text layer into the cell grid, later items over earlier ones.
// The last step of every rendered frame (width and height are the frame's size).
void draw_hud_and_overlays(CellGrid& grid, const Game& game, int width, int height);

// Builds one HUD number in a small buffer of its own and draws it at its row and column.
void draw_hud_number(CellGrid& grid, HudNumberKind kind, uint32_t value);

// Draws the shop or the current menu screen as a panel in the middle of the frame.
void draw_overlay_panel(CellGrid& grid, const Game& game, int width, int height, OverlayPanel panel);
