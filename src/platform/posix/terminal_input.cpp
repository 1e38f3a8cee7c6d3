#include "platform/posix/terminal_input.h"

#include "core/virtual_keys.h"

namespace {

constexpr uint8_t kEsc = 0x1B;

constexpr int kMaxParams = 8;
constexpr int kMaxSubParams = 4;
constexpr uint32_t kParamLimit = 1000000;  // saturate: no overflow on endless digits

// A CSI sequence split into its parts: private marker, numbers, intermediate, final.
struct CsiSequence {
    uint8_t marker;        // '<', '=', '>', '?' or 0
    uint8_t intermediate;  // last byte 0x20..0x2F, or 0
    uint8_t final_byte;
    int param_count;
    uint32_t params[kMaxParams][kMaxSubParams];
    bool present[kMaxParams][kMaxSubParams];  // the number was written, not defaulted
};

void emit_key(uint8_t key, KeyAction action, uint8_t modifiers, bool kitty, TerminalEventSink sink,
              void* context) {
    TerminalEvent event{};
    event.kind = TerminalEventKind::kKey;
    event.key = key;
    event.action = action;
    event.modifiers = modifiers;
    event.kitty = kitty;
    sink(event, context);
}

void emit_simple(TerminalEventKind kind, TerminalEventSink sink, void* context) {
    TerminalEvent event{};
    event.kind = kind;
    sink(event, context);
}

// A plain byte outside any sequence: a typed character or a control key.
void handle_ground_byte(uint8_t byte, TerminalEventSink sink, void* context) {
    uint8_t key = 0;
    uint8_t modifiers = 0;
    if (byte >= 'a' && byte <= 'z') {
        key = static_cast<uint8_t>(byte - 'a' + 'A');
    } else if (byte >= 'A' && byte <= 'Z') {
        key = byte;
        modifiers = kModShift;  // without release events an upper-case letter is the only sign of Shift
    } else if ((byte >= '0' && byte <= '9') || byte == ' ') {
        key = byte;
    } else if (byte == 0x03) {
        key = 'C';
        modifiers = kModCtrl;
    } else if (byte == '\t') {
        key = kVkTab;
    } else if (byte == '\r' || byte == '\n') {
        key = kVkReturn;
    } else if (byte == 0x7F || byte == 0x08) {
        key = kVkBack;
    }
    if (key != 0) emit_key(key, KeyAction::kPress, modifiers, false, sink, context);
}

// The kitty protocol's key numbers: Unicode code points for text keys, private-use
// numbers for the modifier keys.
uint8_t kitty_key_to_virtual_key(uint32_t code) {
    if (code >= 'a' && code <= 'z') return static_cast<uint8_t>(code - 'a' + 'A');
    if (code >= 'A' && code <= 'Z') return static_cast<uint8_t>(code);
    if ((code >= '0' && code <= '9') || code == ' ') return static_cast<uint8_t>(code);
    switch (code) {
        case 9: return kVkTab;
        case 13: return kVkReturn;
        case 27: return kVkEscape;
        case 127: return kVkBack;
        case 57441: case 57447: return kVkShift;
        case 57442: case 57448: return kVkControl;
        case 57443: case 57449: return kVkMenu;
        case 57444: return kVkLWin;
        case 57450: return kVkRWin;
        default: return 0;
    }
}

KeyAction kitty_event_type(const CsiSequence& csi) {
    if (csi.param_count < 2 || !csi.present[1][1]) return KeyAction::kPress;
    if (csi.params[1][1] == 2) return KeyAction::kRepeat;
    if (csi.params[1][1] == 3) return KeyAction::kRelease;
    return KeyAction::kPress;
}

// The modifier field counts from 1: 1 + shift 1, alt 2, ctrl 4, super 8.
uint8_t kitty_modifiers(const CsiSequence& csi) {
    if (csi.param_count < 2 || !csi.present[1][0] || csi.params[1][0] == 0) return 0;
    return static_cast<uint8_t>((csi.params[1][0] - 1) & 0x0F);
}

void dispatch_kitty_key(const CsiSequence& csi, TerminalEventSink sink, void* context) {
    if (csi.marker == '?') {
        emit_simple(TerminalEventKind::kKittyFlagsReply, sink, context);
        return;
    }
    if (csi.marker != 0 || !csi.present[0][0]) return;
    uint8_t key = kitty_key_to_virtual_key(csi.params[0][0]);
    if (key != 0) emit_key(key, kitty_event_type(csi), kitty_modifiers(csi), true, sink, context);
}

void dispatch_arrow(const CsiSequence& csi, uint8_t key, TerminalEventSink sink, void* context) {
    if (csi.marker != 0) return;
    bool has_event_type = csi.param_count >= 2 && csi.present[1][1];
    emit_key(key, kitty_event_type(csi), kitty_modifiers(csi), has_event_type, sink, context);
}

// SGR mouse: CSI < b ; x ; y M (press, drag, motion) or m (release). Button bits 3 name
// no button: such a report can only be motion, with or without the motion bit (urxvt
// sends buttonless motion as 31 until the first press).
void dispatch_sgr_mouse(const CsiSequence& csi, TerminalEventSink sink, void* context) {
    if (csi.marker != '<' || csi.param_count < 3) return;
    uint32_t code = csi.params[0][0];
    TerminalEvent event{};
    event.kind = TerminalEventKind::kMouse;
    event.button = static_cast<uint8_t>(code & 3);
    event.wheel = (code & 64) != 0;
    event.motion = (code & 32) != 0 || (event.button == 3 && !event.wheel);
    event.modifiers = static_cast<uint8_t>(((code & 4) ? kModShift : 0) | ((code & 8) ? kModAlt : 0) |
                                           ((code & 16) ? kModCtrl : 0));
    event.button_down = csi.final_byte == 'M';
    event.x = static_cast<int32_t>(csi.params[1][0]);
    event.y = static_cast<int32_t>(csi.params[2][0]);
    sink(event, context);
}

void dispatch_focus(const CsiSequence& csi, TerminalEventSink sink, void* context) {
    if (csi.marker != 0 || csi.param_count != 0) return;
    TerminalEvent event{};
    event.kind = TerminalEventKind::kFocus;
    event.focus_gained = csi.final_byte == 'I';
    sink(event, context);
}

// DECRPM for mode 1016: 1 (set) or 2 (reset) means the terminal knows pixel reports.
void dispatch_mode_report(const CsiSequence& csi, TerminalEventSink sink, void* context) {
    if (csi.marker != '?' || csi.intermediate != '$' || csi.param_count < 2) return;
    if (csi.params[0][0] == 1016 && (csi.params[1][0] == 1 || csi.params[1][0] == 2))
        emit_simple(TerminalEventKind::kPixelMouseSupported, sink, context);
}

// Window manipulation answers: CSI 4 ; height ; width t (a window or text area in
// pixels) and CSI 5 ; height ; width t (the screen in pixels).
void dispatch_window_report(const CsiSequence& csi, TerminalEventSink sink, void* context) {
    if (csi.marker != 0 || csi.intermediate != 0 || csi.param_count != 3) return;
    if (csi.params[0][0] != 4 && csi.params[0][0] != 5) return;
    TerminalEvent event{};
    event.kind = csi.params[0][0] == 4 ? TerminalEventKind::kWindowPixels : TerminalEventKind::kScreenPixels;
    event.y = static_cast<int32_t>(csi.params[1][0]);
    event.x = static_cast<int32_t>(csi.params[2][0]);
    sink(event, context);
}

void dispatch_csi(const CsiSequence& csi, TerminalEventSink sink, void* context) {
    switch (csi.final_byte) {
        case 'u': dispatch_kitty_key(csi, sink, context); break;
        case 'A': dispatch_arrow(csi, kVkUp, sink, context); break;
        case 'B': dispatch_arrow(csi, kVkDown, sink, context); break;
        case 'C': dispatch_arrow(csi, kVkRight, sink, context); break;
        case 'D': dispatch_arrow(csi, kVkLeft, sink, context); break;
        case 'M': case 'm': dispatch_sgr_mouse(csi, sink, context); break;
        case 'I': case 'O': dispatch_focus(csi, sink, context); break;
        case 'c':
            if (csi.marker == '?') emit_simple(TerminalEventKind::kDeviceAttributes, sink, context);
            break;
        case 'y': dispatch_mode_report(csi, sink, context); break;
        case 't': dispatch_window_report(csi, sink, context); break;
        default: break;  // function keys, cursor reports and the like are of no use here
    }
}

void add_digit(uint32_t& value, uint8_t digit) {
    value = value * 10 + digit;
    if (value > kParamLimit) value = kParamLimit;
}

// Splits the collected bytes "<marker>params<intermediates>" into a CsiSequence.
void split_csi(const TerminalInputParser& parser, uint8_t final_byte, CsiSequence& csi) {
    csi = {};
    csi.final_byte = final_byte;
    uint32_t index = 0;
    if (parser.length > 0 && parser.bytes[0] >= '<' && parser.bytes[0] <= '?') csi.marker = parser.bytes[index++];
    int param = 0;
    int sub = 0;
    bool any_param_byte = false;
    for (; index < parser.length; ++index) {
        uint8_t byte = parser.bytes[index];
        if (byte >= '0' && byte <= '9') {
            any_param_byte = true;
            if (param < kMaxParams && sub < kMaxSubParams) {
                add_digit(csi.params[param][sub], static_cast<uint8_t>(byte - '0'));
                csi.present[param][sub] = true;
            }
        } else if (byte == ';') {
            any_param_byte = true;
            ++param;
            sub = 0;
        } else if (byte == ':') {
            any_param_byte = true;
            ++sub;
        } else if (byte >= 0x20 && byte <= 0x2F) {
            csi.intermediate = byte;
        }
    }
    csi.param_count = any_param_byte ? (param < kMaxParams ? param + 1 : kMaxParams) : 0;
}

void finish_csi(TerminalInputParser& parser, uint8_t final_byte, TerminalEventSink sink, void* context) {
    CsiSequence csi;
    split_csi(parser, final_byte, csi);
    parser.state = ParserState::kGround;
    parser.length = 0;
    dispatch_csi(csi, sink, context);
}

void handle_ss3_byte(TerminalInputParser& parser, uint8_t byte, TerminalEventSink sink, void* context) {
    parser.state = ParserState::kGround;
    switch (byte) {
        case 'A': emit_key(kVkUp, KeyAction::kPress, 0, false, sink, context); break;
        case 'B': emit_key(kVkDown, KeyAction::kPress, 0, false, sink, context); break;
        case 'C': emit_key(kVkRight, KeyAction::kPress, 0, false, sink, context); break;
        case 'D': emit_key(kVkLeft, KeyAction::kPress, 0, false, sink, context); break;
        default: break;
    }
}

void handle_escape_byte(TerminalInputParser& parser, uint8_t byte, TerminalEventSink sink, void* context) {
    if (byte == '[') {
        parser.state = ParserState::kCsi;
        parser.length = 0;
    } else if (byte == 'O') {
        parser.state = ParserState::kSs3;
    } else if (byte == kEsc) {
        emit_key(kVkEscape, KeyAction::kPress, 0, false, sink, context);  // Esc pressed twice
    } else {
        // Esc followed by a character is that character typed with Alt (xterm's meta
        // sends Esc); the game takes it as the key, as Alt is only read as a key of its own.
        parser.state = ParserState::kGround;
        if (byte < 0x20) emit_key(kVkEscape, KeyAction::kPress, 0, false, sink, context);
        handle_ground_byte(byte, sink, context);
    }
}

void handle_csi_byte(TerminalInputParser& parser, uint8_t byte, TerminalEventSink sink, void* context) {
    if (byte >= 0x40 && byte <= 0x7E) {
        finish_csi(parser, byte, sink, context);
    } else if (byte >= 0x20 && byte <= 0x3F) {
        if (parser.length < kMaxSequenceBytes) {
            parser.bytes[parser.length++] = byte;
        } else {
            parser.state = ParserState::kSkipSequence;
        }
    } else if (byte == kEsc) {
        parser.state = ParserState::kEscape;  // the sequence was cut off; a new one starts
        parser.length = 0;
    } else {
        parser.state = ParserState::kGround;  // a control byte cannot be part of it
        parser.length = 0;
        handle_ground_byte(byte, sink, context);
    }
}

void handle_skip_byte(TerminalInputParser& parser, uint8_t byte) {
    if (byte == kEsc) {
        parser.state = ParserState::kEscape;
    } else if (byte < 0x20 || byte > 0x3F) {
        parser.state = ParserState::kGround;  // the final byte (or a stray one) ends it
    }
    parser.length = 0;
}

void handle_byte(TerminalInputParser& parser, uint8_t byte, TerminalEventSink sink, void* context) {
    switch (parser.state) {
        case ParserState::kGround:
            if (byte == kEsc) {
                parser.state = ParserState::kEscape;
            } else {
                handle_ground_byte(byte, sink, context);
            }
            break;
        case ParserState::kEscape: handle_escape_byte(parser, byte, sink, context); break;
        case ParserState::kCsi: handle_csi_byte(parser, byte, sink, context); break;
        case ParserState::kSs3: handle_ss3_byte(parser, byte, sink, context); break;
        case ParserState::kSkipSequence: handle_skip_byte(parser, byte); break;
    }
}

}  // namespace

void feed_terminal_bytes(TerminalInputParser& parser, const uint8_t* bytes, size_t count,
                         TerminalEventSink sink, void* context) {
    for (size_t i = 0; i < count; ++i) handle_byte(parser, bytes[i], sink, context);
}

void flush_terminal_input(TerminalInputParser& parser, TerminalEventSink sink, void* context) {
    if (parser.state == ParserState::kEscape) {
        parser.state = ParserState::kGround;
        emit_key(kVkEscape, KeyAction::kPress, 0, false, sink, context);
    } else if (parser.state == ParserState::kSs3) {
        parser.state = ParserState::kGround;  // Esc O with nothing after it was Alt+Shift+O
        emit_key('O', KeyAction::kPress, kModShift | kModAlt, false, sink, context);
    }
}
