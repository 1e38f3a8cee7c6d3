// Replays arbitrary bytes as a journal through the real game update: a journal whose
// checksums are right but whose events are not what the game recorded (impossible input
// records, key codes, mouse movements, window sizes, elapsed times, a save that is
// anything) must end in a clean divergence or the end of the journal, never a crash or a
// hang. Each input replays at most a few dozen frames. The checksums are put right
// first, so that the mutations reach the events instead of the checksum test.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/game.h"
#include "core/quit.h"
#include "game/game_hooks.h"
#include "game/game_update.h"
#include "game/run_setup.h"
#include "platform/input_focus.h"
#include "platform/journal_session.h"
#include "shell/console_session.h"
#include "shell/frame_loop.h"

namespace {
constexpr int kMaxFrames = 48;
constexpr uint32_t kMaxInput = 1u << 20;
uint8_t sealed[kMaxInput];
Game game;  // the one game of this program (too large for a stack)

// The header's checksum and every whole block's checksum made to match their bytes.
void seal(uint32_t size) {
    if (size < sizeof(JournalHeader)) return;
    put_journal_u32(sealed + offsetof(JournalHeader, checksum), journal_checksum(sealed, offsetof(JournalHeader, checksum)));
    for (uint32_t offset = sizeof(JournalHeader); size - offset >= sizeof(JournalBlockHead);) {
        uint32_t payload = get_journal_u32(sealed + offset + offsetof(JournalBlockHead, payload_size));
        if (payload > size - offset - sizeof(JournalBlockHead)) return;
        put_journal_u32(sealed + offset + offsetof(JournalBlockHead, checksum),
                        journal_checksum(sealed + offset + sizeof(JournalBlockHead), payload));
        offset += static_cast<uint32_t>(sizeof(JournalBlockHead)) + payload;
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    if (size > 0) std::memcpy(sealed, data, size);
    seal(static_cast<uint32_t>(size));
    JournalProblem problem = kJournalFine;
    if (!open_replay_bytes(sealed, static_cast<uint32_t>(size), &problem)) return 0;
    quit_requested.store(0);
    game.flow = {};
    game.settings = kDefaultSettings;
    new_game(game.run, game.player);
    game_hooks.write_save = nullptr;
    open_start_menu(game);
    const InputSystem* table = nullptr;
    WindowHandle game_window = nullptr;
    WindowHandle focused = nullptr;
    const bool started = start_replay_input(&game.settings, &game_window, &focused, &table);
    set_focus_windows(game_window, focused);
    if (!started) return 0;
    input_system = table;
    float elapsed = 0.0f;
    for (int frame = 0; frame < kMaxFrames && quit_requested.load() == 0 && replay_elapsed(&elapsed); ++frame) {
        game_update(game, elapsed);
        bool read = false;
        ConsoleWindow window{};
        if (!replay_window(&read, &window) || !read) break;
        frame_size_for_window(window);
    }
    input_system = &no_input_system();
    return 0;
}
