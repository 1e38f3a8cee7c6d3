#include <gtest/gtest.h>

#include <memory>

#include "core/game.h"

namespace {

// The menus' input and their drawing both go by these rows: Continue is offered only with
// a saved game, the confirmations have Yes and No, play and the shop have none.
TEST(MenuRows, EachScreenOffersItsRows) {
    struct Case {
        int32_t screen;
        bool has_save;
        MenuRows rows;
    };
    const Case cases[] = {
        {kMenuMain, true, {kRowContinue, 4}}, {kMenuMain, false, {kRowNewGame, 4}},
        {kMenuSettings, false, {kRowMusic, 4}}, {kMenuExitConfirm, true, {kRowYes, 2}},
        {kMenuEraseConfirm, true, {kRowYes, 2}}, {kMenuNone, true, {0, 0}},
    };
    for (const Case& c : cases) {
        GameFlow flow{};
        flow.menu_screen = c.screen;
        flow.has_save = c.has_save;
        const MenuRows rows = menu_rows(flow);
        EXPECT_EQ(rows.first, c.rows.first) << c.screen << " " << c.has_save;
        EXPECT_EQ(rows.count, c.rows.count) << c.screen << " " << c.has_save;
    }
}

TEST(InPlay, OnlyWithoutMenuShopOrEscape) {
    auto game = std::make_unique<Game>();
    EXPECT_TRUE(in_play(*game));
    game->flow.shop_open = true;
    EXPECT_FALSE(in_play(*game));
    game->flow.shop_open = false;
    game->flow.menu_screen = kMenuSettings;
    EXPECT_FALSE(in_play(*game));
    game->flow.menu_screen = kMenuNone;
    game->run.escaped = 1;
    EXPECT_FALSE(in_play(*game));
}

}  // namespace
