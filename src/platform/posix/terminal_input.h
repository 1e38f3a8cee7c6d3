#pragma once
// Turns the bytes a terminal sends into key, mouse and focus events in the game's terms
// (Windows virtual-key codes). Pure byte processing with fixed storage: no OS calls, so
// the same code runs under the unit tests and the fuzzer.
//
// Understood: plain characters (lower case, upper case meaning Shift, digits, Space,
// Tab, Enter, Backspace, Ctrl+C), Esc, the kitty keyboard protocol (CSI u with press,
// repeat and release, modifier keys as keys of their own), arrow keys (CSI and SS3 forms,
// with kitty event types), SGR mouse reports, focus reports and the replies to the
// capability queries. Everything else is skipped; a sequence longer than the parser
// keeps is skipped up to its final byte.
#include <cstddef>
#include <cstdint>

enum class TerminalEventKind : uint8_t {
    kKey,
    kMouse,
    kFocus,
    kKittyFlagsReply,      // CSI ? flags u: the terminal speaks the kitty protocol
    kDeviceAttributes,     // CSI ? ... c: the end of the capability queries
    kPixelMouseSupported,  // CSI ? 1016 ; 1|2 $ y
    kWindowPixels,         // CSI 4 ; height ; width t: the answer to a window size query (x width, y height)
    kScreenPixels,         // CSI 5 ; height ; width t: the answer to the screen size query
};

enum class KeyAction : uint8_t { kPress, kRepeat, kRelease };

constexpr uint8_t kModShift = 1;
constexpr uint8_t kModAlt = 2;
constexpr uint8_t kModCtrl = 4;
constexpr uint8_t kModSuper = 8;

constexpr uint8_t kMouseLeft = 0;
constexpr uint8_t kMouseNoButton = 3;

struct TerminalEvent {
    TerminalEventKind kind;
    KeyAction action;       // keys
    uint8_t key;            // keys: virtual-key code
    uint8_t modifiers;      // keys and mouse: kMod* bits
    bool kitty;             // keys: came as a kitty protocol sequence (CSI u or an event type)
    bool focus_gained;      // focus
    uint8_t button;         // mouse: 0 left, 1 middle, 2 right, 3 none
    bool button_down;       // mouse: M (press or drag) rather than m (release)
    bool motion;            // mouse: a movement report
    bool wheel;             // mouse: a wheel report
    int32_t x;              // mouse: column or pixel, 1-based as the terminal counts
    int32_t y;
};

constexpr uint32_t kMaxSequenceBytes = 48;

enum class ParserState : uint8_t { kGround, kEscape, kCsi, kSs3, kSkipSequence };

// The parser's memory between reads. Owned by whoever feeds it (the terminal input
// backend for the process, a test or the fuzzer for its own instance).
struct TerminalInputParser {
    ParserState state;
    uint32_t length;                   // bytes of the CSI sequence collected so far
    uint8_t bytes[kMaxSequenceBytes];  // parameters and intermediates, without ESC [
};

using TerminalEventSink = void (*)(const TerminalEvent& event, void* context);

// Feeds bytes in order; every complete event goes to the sink at once.
void feed_terminal_bytes(TerminalInputParser& parser, const uint8_t* bytes, size_t count,
                         TerminalEventSink sink, void* context);

// The input went quiet: an Esc still waiting for a sequence to follow was the Esc key.
void flush_terminal_input(TerminalInputParser& parser, TerminalEventSink sink, void* context);
