// Feeds arbitrary bytes to the terminal input parser, in arbitrary cuts, and checks that
// every event it gives is well formed. Crashes, hangs and sanitizer reports are failures.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/posix/key_state_table.h"
#include "platform/posix/terminal_input.h"

namespace {

struct FuzzContext {
    KeyStateTable keys;
    int64_t now_ms;
};

void check_event(const TerminalEvent& event, void* raw_context) {
    auto* context = static_cast<FuzzContext*>(raw_context);
    if (static_cast<uint8_t>(event.kind) > static_cast<uint8_t>(TerminalEventKind::kScreenPixels)) abort();
    if (event.kind == TerminalEventKind::kKey) {
        if (event.key == 0 || event.modifiers > 15) abort();
        if (event.action == KeyAction::kRelease) {
            note_key_release(context->keys, event.key);
        } else {
            note_key_press(context->keys, event.key, context->now_ms, event.kitty);
        }
    }
    if (event.kind == TerminalEventKind::kMouse && (event.x < 0 || event.y < 0 || event.button > 3)) abort();
    bool size_report = event.kind == TerminalEventKind::kWindowPixels || event.kind == TerminalEventKind::kScreenPixels;
    if (size_report && (event.x < 0 || event.y < 0)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TerminalInputParser parser;
    static FuzzContext context;
    parser = {};
    context = {};
    // The first byte chooses the cut length, so reads that split sequences are covered.
    size_t cut = size > 0 ? (data[0] % 17) + 1 : 1;
    for (size_t offset = 0; offset < size; offset += cut) {
        size_t count = size - offset < cut ? size - offset : cut;
        feed_terminal_bytes(parser, data + offset, count, check_event, &context);
        context.now_ms += 7;
        if (data[offset] == 0) flush_terminal_input(parser, check_event, &context);
        for (int key = 0; key < 256; ++key) {
            // A key the poll reads down also reads down for a second reader in that sub-step.
            bool polled = poll_key(context.keys, static_cast<uint8_t>(key), context.now_ms);
            if (polled != key_held(context.keys, static_cast<uint8_t>(key), context.now_ms)) abort();
        }
    }
    flush_terminal_input(parser, check_event, &context);
    if (parser.length > kMaxSequenceBytes) abort();
    return 0;
}
