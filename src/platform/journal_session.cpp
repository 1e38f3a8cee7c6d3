/*
 * Puts the journal between the game and the backend, either writing down the backend's answers or
 * giving recorded ones back in their place. Both directions offer an InputSystem table, with
 * separate functions for values outside it such as elapsed time, window size and clicks. Recording
 * asks the real backend first and then appends an event; replaying takes the next event and
 * requires its tag to match what the game asks for, so both runs must make the same calls in the
 * same order. The state lives in one static session. A mismatch marks the replay diverged and
 * requests a quit.
 */
#include "platform/journal_session.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/quit.h"

namespace {

constexpr uint32_t kMaxWindowIds = 15;
constexpr uint8_t kOtherWindowId = 255;  // a sixteenth window and beyond
constexpr uint32_t kTextCapacity = 2048;  // a path and a reason
constexpr uint32_t kPathCapacity = 1024;

// A full scan of the key poll (codes 0..255 in order) gathered before it is written as one
// event; a scan cut short is written as single polls.
struct PendingScan {
    bool active;
    // The next code expected; the entries of down below it are filled.
    uint32_t next_code;
    uint8_t down[kJournalKeyCodes];
};

// The recording's state. Process lifetime, main thread only.
struct Recorder {
    JournalWriter writer;
    // The backend that the recording functions forward to, set before their table is handed out.
    const InputSystem* real;
    // A handle's id is its position here plus 1.
    WindowHandle windows[kMaxWindowIds];
    uint32_t window_count;
    PendingScan scan;
    uint32_t pause_depth;
    std::thread::id thread;  // the main thread: calls from other threads are not written
    bool open;
    bool quit_written;
    char path[kPathCapacity];
    char failure[kTextCapacity];  // empty while the recording is sound
};

// The replay's state. Process lifetime, main thread only.
struct Replayer {
    JournalView view;
    JournalCursor cursor;
    uint32_t scan_next_code;  // inside a key-scan event: the next code the game polls
    // Points into the session's bytes, and is non-null exactly while a key scan is being played
    // back.
    const uint8_t* scan_codes;
    uint32_t scan_count;
    // Elapsed events taken so far, so the first frame counts as 1.
    uint64_t frame;
    bool diverged;
    char divergence[kTextCapacity];
};

struct JournalSession {
    JournalMode mode;
    Recorder recorder;
    Replayer replayer;
    // At 64 MiB this needs static storage rather than a stack. The view, the cursor and scan_codes
    // all lead into it, so its contents must stay put during a replay.
    uint8_t bytes[kJournalCapacity];  // the replayed journal, read whole
};
JournalSession session;

// When this is false the recording functions still return the backend's answer and just write
// nothing. The thread test keeps a capture release from the console control handler out of the
// journal, where its place would depend on timing.
bool recording_live() {
    return session.mode == kJournalRecording && session.recorder.open && !session.recorder.writer.failed &&
           session.recorder.pause_depth == 0 && std::this_thread::get_id() == session.recorder.thread;
}

// --- recording ---------------------------------------------------------------------

void note_write_failure() {
    Recorder& recorder = session.recorder;
    // The first reason is kept, since later failures may only follow from it.
    if (recorder.failure[0] != '\0') return;
    std::snprintf(recorder.failure, kTextCapacity, "Glimmerholt: the journal %s stopped recording: %s", recorder.path,
                  journal_error_text());
}

bool write_to_journal_file(const uint8_t* bytes, uint32_t count) {
    if (append_journal_file(bytes, count)) return true;
    note_write_failure();
    return false;
}

// Handles mean nothing in another run, so windows are numbered in the order they are first seen:
// null is 0, the first window 1, the next 2.
uint8_t window_id(WindowHandle window) {
    if (window == nullptr) return 0;
    Recorder& recorder = session.recorder;
    for (uint32_t i = 0; i < recorder.window_count; ++i) {
        if (recorder.windows[i] == window) return static_cast<uint8_t>(i + 1);
    }
    // With fifteen handles known, further ones share a single id and cannot be told apart in a
    // replay.
    if (recorder.window_count == kMaxWindowIds) return kOtherWindowId;
    recorder.windows[recorder.window_count] = window;
    return static_cast<uint8_t>(++recorder.window_count);
}

void flush_pending_scan();

// A partly gathered scan has to go out first, or its polls would land behind an event that came
// after them.
void append_event(uint8_t tag, const uint8_t* payload, uint32_t size) {
    flush_pending_scan();
    append_journal_event(&session.recorder.writer, tag, payload, size);
}

// Turns an unfinished scan into single polls for the codes gathered so far. It appends to the
// writer directly, because append_event calls back into this function.
void flush_pending_scan() {
    PendingScan& scan = session.recorder.scan;
    if (!scan.active) return;
    scan.active = false;
    for (uint32_t code = 0; code < scan.next_code; ++code) {
        // The high byte of the code is 0, as a scan stays below 256.
        uint8_t poll[3] = {static_cast<uint8_t>(code), 0, scan.down[code]};
        append_journal_event(&session.recorder.writer, kTagKeyPoll, poll, sizeof(poll));
    }
}

// Stores just the codes that were down. With 27 and 65 held, the payload is 2, 0, 27, 65, and the
// event takes 5 bytes where 256 single polls would take 1024.
void write_full_scan() {
    PendingScan& scan = session.recorder.scan;
    uint8_t payload[kKeyScanFixedPayload + kJournalKeyCodes];
    uint32_t count = 0;
    for (uint32_t code = 0; code < kJournalKeyCodes; ++code) {
        if (scan.down[code]) payload[kKeyScanFixedPayload + count++] = static_cast<uint8_t>(code);
    }
    payload[0] = static_cast<uint8_t>(count);
    // Needed for a count of 256, which does not fit in one byte.
    payload[1] = static_cast<uint8_t>(count >> 8);
    scan.active = false;
    append_journal_event(&session.recorder.writer, kTagKeyScan, payload, kKeyScanFixedPayload + count);
}

// A quit found set after a call is written right after that call's answer.
void note_quit() {
    // The quit is written at most once per recording.
    if (session.recorder.quit_written || quit_requested.load() == 0) return;
    session.recorder.quit_written = true;
    append_event(kTagQuit, nullptr, 0);
}

void record_byte(uint8_t tag, uint8_t value) {
    append_event(tag, &value, 1);
    note_quit();
}

const InputSystem& real() { return *session.recorder.real; }

// The backend is asked before the live test, here and in the functions below, so the game gets its
// real answer during a pause or after a failed write.
bool recorded_count(uint32_t* count) {
    bool ok = real().count_input_records(count);
    if (!recording_live()) return ok;
    uint8_t payload[5] = {static_cast<uint8_t>(ok ? 1 : 0)};
    put_journal_u32(payload + 1, *count);
    append_event(kTagRecordCount, payload, sizeof(payload));
    note_quit();
    return ok;
}

bool recorded_read(InputRecord* records, uint32_t capacity, uint32_t* count) {
    bool ok = real().read_input_records(records, capacity, count);
    if (!recording_live()) return ok;
    // The clamped count goes both into the journal and back to the caller, so the recorded game
    // acts on no record that the replay would lack.
    uint32_t kept = *count < capacity ? *count : capacity;
    if (kept > kJournalMaxRecords) kept = kJournalMaxRecords;  // the update reads 128 at a time
    uint8_t payload[kRecordsFixedPayload + kJournalMaxRecords * sizeof(InputRecord)];
    payload[0] = ok ? 1 : 0;
    payload[1] = static_cast<uint8_t>(kept);
    payload[2] = static_cast<uint8_t>(kept >> 8);
    std::memcpy(payload + kRecordsFixedPayload, records, kept * sizeof(InputRecord));
    append_event(kTagRecords, payload, kRecordsFixedPayload + kept * static_cast<uint32_t>(sizeof(InputRecord)));
    note_quit();
    *count = kept;
    return ok;
}

WindowHandle recorded_foreground() {
    WindowHandle window = real().foreground_window();
    if (recording_live()) record_byte(kTagForeground, window_id(window));
    return window;
}

WindowHandle recorded_find_window() {
    WindowHandle window = real().find_game_window();
    if (recording_live()) record_byte(kTagFindWindow, window_id(window));
    return window;
}

// Code 0 opens a scan, which continues as long as the codes arrive in order and becomes one event
// after 255. The polls 0, 1, 2, 65 break it at 65 and end up as four single-poll events. No quit
// is noted here; it waits for the next call that checks, and the replay's key functions look for
// none either.
bool recorded_key_down(uint32_t code) {
    bool down = real().key_down(code);
    if (!recording_live()) return down;
    PendingScan& scan = session.recorder.scan;
    // After this flush a poll of 0 opens a new scan below, while other codes are written singly.
    if (scan.active && code != scan.next_code) flush_pending_scan();
    if (!scan.active && code == 0) {
        scan.active = true;
        scan.next_code = 0;
    }
    if (scan.active) {
        scan.down[code] = down ? 1 : 0;
        scan.next_code = code + 1;
        if (scan.next_code == kJournalKeyCodes) write_full_scan();
    } else {
        uint8_t poll[3] = {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(down)};
        // No scan can be pending in this branch, so the event goes straight to the writer.
        append_journal_event(&session.recorder.writer, kTagKeyPoll, poll, sizeof(poll));
    }
    return down;
}

bool recorded_engage(WindowHandle window) {
    bool engaged = real().engage_capture(window);
    if (!recording_live()) return engaged;
    uint8_t payload[2] = {window_id(window), static_cast<uint8_t>(engaged ? 1 : 0)};
    append_event(kTagEngage, payload, sizeof(payload));
    note_quit();
    return engaged;
}

void recorded_release() {
    real().release_capture();
    if (!recording_live()) return;
    append_event(kTagRelease, nullptr, 0);
    note_quit();
}

bool recorded_track(int32_t* dx, int32_t* dy) {
    bool ok = real().track_capture(dx, dy);
    if (!recording_live()) return ok;
    uint8_t payload[kTrackPayload] = {static_cast<uint8_t>(ok ? 1 : 0)};
    // The cast keeps the bit pattern, so -5 is stored as 0xFFFFFFFB and cast back to -5 in the
    // replay.
    put_journal_u32(payload + 1, static_cast<uint32_t>(*dx));
    put_journal_u32(payload + 5, static_cast<uint32_t>(*dy));
    append_event(kTagTrack, payload, sizeof(payload));
    note_quit();
    return ok;
}

WindowHandle recorded_captured() {
    WindowHandle window = real().captured_window();
    if (recording_live()) record_byte(kTagCaptured, window_id(window));
    return window;
}

constexpr InputSystem kRecordingInput = {
    .count_input_records = recorded_count,
    .read_input_records = recorded_read,
    .foreground_window = recorded_foreground,
    .find_game_window = recorded_find_window,
    .key_down = recorded_key_down,
    .engage_capture = recorded_engage,
    .release_capture = recorded_release,
    .track_capture = recorded_track,
    .captured_window = recorded_captured,
};

// --- replaying ---------------------------------------------------------------------

Replayer& replayer() { return session.replayer; }

// Indexed by tag, so the names must keep JournalTag's order; entry 0 serves the end of the
// journal.
const char* tag_name(uint8_t tag) {
    static constexpr const char* kNames[kTagCount] = {
        "the end",       "the start",      "a frame",         "the window size", "a record count", "input records",
        "the foreground window", "the game window", "a key scan", "a key poll", "a capture", "a capture release",
        "a mouse movement", "the captured window", "clicks", "the held click", "the window's cover", "a quit"};
    return tag < kTagCount ? kNames[tag] : "an unknown event";
}

// Keeps the text of the first mismatch, because later ones tend to follow from it. The quit
// request asks the game to stop rather than play on with empty answers.
void diverge(uint8_t wanted, uint8_t found) {
    Replayer& replay = replayer();
    if (!replay.diverged) {
        std::snprintf(replay.divergence, kTextCapacity, "the game asked for %s at frame %llu, the journal holds %s",
                      tag_name(wanted), static_cast<unsigned long long>(replay.frame), tag_name(found));
    }
    replay.diverged = true;
    quit_requested.store(1);
}

// Sets quit_requested where the recorded game found it set.
void take_quit() {
    // Peeks instead of using take, which would treat the absence of a quit as a divergence.
    if (peek_journal_event(&replayer().cursor) != kTagQuit) return;
    uint32_t size = 0;
    take_journal_event(&replayer().cursor, &size);
    quit_requested.store(1);
}

// The next event's payload when it has the tag, else null (the replay has diverged, or
// the journal ended there).
const uint8_t* take(uint8_t tag) {
    Replayer& replay = replayer();
    // Once diverged, the cursor's place no longer matches the game's calls, so nothing more is
    // handed out.
    if (replay.diverged) return nullptr;
    uint8_t found = peek_journal_event(&replay.cursor);
    if (found != tag) {
        if (found == 0) {
            quit_requested.store(1);  // the recording ended inside this frame
        } else {
            diverge(tag, found);
        }
        return nullptr;
    }
    uint32_t size = 0;
    return take_journal_event(&replay.cursor, &size);
}

// Turns the recorded id into a stand-alone handle value. It can be compared and tested for null, 0
// being null, but it names no real window.
WindowHandle window_of(uint8_t id) { return reinterpret_cast<WindowHandle>(static_cast<uintptr_t>(id)); }

bool replayed_count(uint32_t* count) {
    *count = 0;
    const uint8_t* payload = take(kTagRecordCount);
    if (payload == nullptr) return false;
    *count = get_journal_u32(payload + 1);
    // The payload lies in the session's bytes, so it stays readable after the cursor moves past a
    // quit.
    take_quit();
    return payload[0] != 0;
}

bool replayed_read(InputRecord* records, uint32_t capacity, uint32_t* count) {
    *count = 0;
    const uint8_t* payload = take(kTagRecords);
    if (payload == nullptr) return false;
    uint32_t stored = static_cast<uint32_t>(payload[1] | payload[2] << 8);
    // Handing over part of the records would lose input, so this counts as a divergence. Both tags
    // are the same because the kind of event matched and its content did not.
    if (stored > capacity) {
        diverge(kTagRecords, kTagRecords);
        return false;
    }
    std::memcpy(records, payload + kRecordsFixedPayload, stored * sizeof(InputRecord));
    *count = stored;
    take_quit();
    return payload[0] != 0;
}

// The quit is taken after the window, matching record_byte, which notes it after the answer.
WindowHandle replayed_window(uint8_t tag) {
    const uint8_t* payload = take(tag);
    if (payload == nullptr) return nullptr;
    take_quit();
    return window_of(payload[0]);
}
WindowHandle replayed_foreground() { return replayed_window(kTagForeground); }
WindowHandle replayed_find_window() { return replayed_window(kTagFindWindow); }
WindowHandle replayed_captured() { return replayed_window(kTagCaptured); }

bool replayed_key_poll(uint32_t code) {
    const uint8_t* payload = take(kTagKeyPoll);
    if (payload == nullptr) return false;
    // The right kind of event for the wrong key is a divergence too; this one call still returns
    // the stored state, and later takes yield nothing.
    if (static_cast<uint32_t>(payload[0] | payload[1] << 8) != code) diverge(kTagKeyPoll, kTagKeyPoll);
    return payload[2] != 0;
}

// Undoes what recorded_key_down gathered: one key-scan event answers 256 polls in a row, and
// scan_codes stays set between those calls.
bool replayed_key_down(uint32_t code) {
    Replayer& replay = replayer();
    if (replay.scan_codes == nullptr) {
        // A poll of 0 with no key scan next is answered from a single-poll event, the form a scan
        // that was cut short takes.
        if (code != 0 || peek_journal_event(&replay.cursor) != kTagKeyScan) return replayed_key_poll(code);
        uint32_t size = 0;
        const uint8_t* payload = take_journal_event(&replay.cursor, &size);
        replay.scan_count = static_cast<uint32_t>(payload[0] | payload[1] << 8);
        replay.scan_codes = payload + kKeyScanFixedPayload;
        replay.scan_next_code = 0;
    }
    // A key-scan event stands for all codes polled in order, so a skipped or repeated code means
    // the game behaves differently from the recorded run.
    if (code != replay.scan_next_code) {
        diverge(kTagKeyPoll, kTagKeyScan);
        replay.scan_codes = nullptr;
        return false;
    }
    bool down = false;
    // Codes missing from the list were up: with 27 and 65 listed, 26 gives false and 27 gives
    // true.
    for (uint32_t i = 0; i < replay.scan_count; ++i) down = down || replay.scan_codes[i] == code;
    // After code 255 the counter reaches 256 and the scan ends, so the next poll looks at the
    // journal again.
    if (++replay.scan_next_code == kJournalKeyCodes) replay.scan_codes = nullptr;
    return down;
}

// The result comes from the journal and no capture is engaged; the window passed in is not
// compared with the recorded id.
bool replayed_engage(WindowHandle) {
    const uint8_t* payload = take(kTagEngage);
    if (payload == nullptr) return false;
    take_quit();
    return payload[1] != 0;
}

void replayed_release() {
    if (take(kTagRelease) != nullptr) take_quit();
}

bool replayed_track(int32_t* dx, int32_t* dy) {
    *dx = 0;
    *dy = 0;
    const uint8_t* payload = take(kTagTrack);
    if (payload == nullptr) return false;
    *dx = static_cast<int32_t>(get_journal_u32(payload + 1));
    *dy = static_cast<int32_t>(get_journal_u32(payload + 5));
    take_quit();
    return payload[0] != 0;
}

constexpr InputSystem kReplayInput = {
    .count_input_records = replayed_count,
    .read_input_records = replayed_read,
    .foreground_window = replayed_foreground,
    .find_game_window = replayed_find_window,
    .key_down = replayed_key_down,
    .engage_capture = replayed_engage,
    .release_capture = replayed_release,
    .track_capture = replayed_track,
    .captured_window = replayed_captured,
};

// Replaying ignores the live value and returns the recorded one, or 0 when none can be taken. In
// the other modes the live value passes through unchanged.
uint32_t recorded_or_replayed_word(uint8_t tag, uint32_t live) {
    if (session.mode == kJournalReplaying) {
        const uint8_t* payload = take(tag);
        if (payload == nullptr) return 0;
        take_quit();
        return get_journal_u32(payload);
    }
    if (recording_live()) {
        uint8_t payload[4];
        put_journal_u32(payload, live);
        append_event(tag, payload, sizeof(payload));
        note_quit();
    }
    return live;
}

}  // namespace

JournalMode journal_mode() { return session.mode; }

void begin_recording(const char* path) {
    Recorder& recorder = session.recorder;
    // Set even if the file cannot be created, since append_recording_failure reports the reason
    // only in this mode; the open flag then keeps events from being written.
    session.mode = kJournalRecording;
    // The calling thread becomes the one whose calls are recorded, so this must run on the main
    // thread.
    recorder.thread = std::this_thread::get_id();
    std::snprintf(recorder.path, kPathCapacity, "%s", path);
    start_journal_writer(&recorder.writer, write_to_journal_file);
    recorder.open = create_journal_file(path);
    if (!recorder.open) {
        std::snprintf(recorder.failure, kTextCapacity, "Glimmerholt: the journal %s was not recorded: %s", path,
                      journal_error_text());
    }
}

// Must come before record_save_file, and both before the first event: the reader expects the
// header at byte 0 and the save block at byte 32.
void record_journal_header(int32_t window_width, int32_t window_height) {
    if (!session.recorder.open) return;
#ifdef _WIN32
    const char* build = "win32";
#else
    const char* build = "posix";
#endif
    write_journal_header(&session.recorder.writer, build, window_width, window_height);
}

void record_save_file(uint32_t result, const uint8_t* bytes, uint32_t count) {
    if (session.recorder.open) write_journal_save_block(&session.recorder.writer, result, bytes, count);
}

const InputSystem& start_recording_input(const InputSystem& real_table, const Settings& settings,
                                         WindowHandle game_window, WindowHandle focused_window) {
    // The address is kept, so the table must outlive the recording. It is set even when nothing is
    // being written, because the returned functions forward to it regardless.
    session.recorder.real = &real_table;
    if (recording_live()) {
        // Braced initialisers run left to right, so a non-null game window gets id 1, and a
        // focused window with the same handle gets 1 as well.
        uint8_t payload[kStartPayload] = {settings.music_volume, settings.sound_volume, settings.audio_flags,
                                          settings.fullscreen,   window_id(game_window), window_id(focused_window)};
        append_event(kTagStart, payload, sizeof(payload));
    }
    return kRecordingInput;
}

void record_elapsed(float seconds) {
    if (!recording_live()) return;
    uint8_t payload[4];
    uint32_t bits = 0;
    // Copies the float's bits instead of converting its value, so the replayed frame time is
    // exactly the recorded one.
    std::memcpy(&bits, &seconds, sizeof(bits));
    put_journal_u32(payload, bits);
    append_event(kTagElapsed, payload, sizeof(payload));
}

// After the ok byte the four values sit at 1, 5, 9 and 13, which fills the 17 bytes; replay_window
// reads the same places.
void record_window(bool read_ok, const ConsoleWindow& window) {
    if (!recording_live()) return;
    uint8_t payload[kWindowPayload] = {static_cast<uint8_t>(read_ok ? 1 : 0)};
    put_journal_u32(payload + 1, static_cast<uint32_t>(window.left));
    put_journal_u32(payload + 5, static_cast<uint32_t>(window.top));
    put_journal_u32(payload + 9, static_cast<uint32_t>(window.width));
    put_journal_u32(payload + 13, static_cast<uint32_t>(window.height));
    append_event(kTagWindow, payload, sizeof(payload));
}

// The order matters: a pending scan goes into the writer, the writer's block into the file, and
// then the file is closed. Clearing open makes a second call do nothing.
void finish_recording() {
    Recorder& recorder = session.recorder;
    if (session.mode != kJournalRecording || !recorder.open) return;
    flush_pending_scan();
    flush_journal_writer(&recorder.writer);
    if (!close_journal_file()) note_write_failure();
    recorder.open = false;
}

bool append_recording_failure(char* line, uint32_t capacity) {
    if (session.mode != kJournalRecording || session.recorder.failure[0] == '\0') return false;
    std::snprintf(line, capacity, "%s", session.recorder.failure);
    return true;
}

// Pauses nest, so after two of them recording goes on at the second resume.
void pause_journal() { session.recorder.pause_depth += 1; }
void resume_journal() {
    // A resume without a pause is ignored; the unsigned depth would otherwise wrap and keep the
    // recording silent.
    if (session.recorder.pause_depth > 0) session.recorder.pause_depth -= 1;
}

namespace {
// Expects the journal in the session's bytes already. The old replay state is cleared first, while
// the mode changes only after the check passes, so a refused journal does not switch the session
// to replaying.
bool check_replay(uint32_t size, JournalProblem* problem) {
    session.replayer = Replayer{};
    *problem = check_journal(session.bytes, size, &session.replayer.view);
    if (*problem != kJournalFine) return false;
    session.mode = kJournalReplaying;
    start_journal_cursor(&session.replayer.cursor, &session.replayer.view);
    return true;
}
}  // namespace

bool open_replay(const char* path, JournalProblem* problem) {
    uint32_t size = 0;
    JournalFileRead read = read_journal_file(path, session.bytes, kJournalCapacity, &size);
    if (read != kJournalFileRead) {
        *problem = read == kJournalFileTooLong ? kJournalTooLarge : kJournalUnreadable;
        return false;
    }
    return check_replay(size, problem);
}

bool open_replay_bytes(const uint8_t* bytes, uint32_t size, JournalProblem* problem) {
    if (size > kJournalCapacity) {
        *problem = kJournalTooLarge;
        return false;
    }
    // The journal is copied because the view keeps pointers into it, which frees the caller's
    // buffer afterwards. An empty one skips the copy and is reported as truncated.
    if (size > 0) std::memcpy(session.bytes, bytes, size);
    return check_replay(size, problem);
}

const JournalView& replay_view() { return session.replayer.view; }

bool start_replay_input(Settings* settings, WindowHandle* game_window, WindowHandle* focused_window,
                        const InputSystem** table) {
    *table = &kReplayInput;
    // With no events at all, the game gets default settings and no windows, and replay_elapsed
    // then ends the run at its first call.
    if (peek_journal_event(&replayer().cursor) == 0) {
        *settings = kDefaultSettings;
        *game_window = nullptr;
        *focused_window = nullptr;
        return true;  // a run that ended before its first frame
    }
    const uint8_t* payload = take(kTagStart);
    if (payload == nullptr) return false;
    *settings = Settings{payload[0], payload[1], payload[2], payload[3]};
    *game_window = window_of(payload[4]);
    *focused_window = window_of(payload[5]);
    return true;
}

bool replay_elapsed(float* seconds) {
    Replayer& replay = replayer();
    // An end between two frames is the ordinary finish, so it is caught here, before take would
    // request a quit.
    if (replay.diverged || peek_journal_event(&replay.cursor) == 0) return false;
    const uint8_t* payload = take(kTagElapsed);
    if (payload == nullptr) return false;
    uint32_t bits = get_journal_u32(payload);
    std::memcpy(seconds, &bits, sizeof(bits));
    replay.frame += 1;
    return true;
}

// No quit is looked for, because record_window and record_elapsed write none after their events.
bool replay_window(bool* read_ok, ConsoleWindow* window) {
    const uint8_t* payload = take(kTagWindow);
    if (payload == nullptr) return false;
    *read_ok = payload[0] != 0;
    window->left = static_cast<int32_t>(get_journal_u32(payload + 1));
    window->top = static_cast<int32_t>(get_journal_u32(payload + 5));
    window->width = static_cast<int32_t>(get_journal_u32(payload + 9));
    window->height = static_cast<int32_t>(get_journal_u32(payload + 13));
    return true;
}

// Reads from the view and leaves the cursor alone, so it can be called before or after the events
// begin. A save larger than capacity is cut to fit, and bytes_read gives the length copied.
uint32_t replay_save_file(uint8_t* destination, uint32_t capacity, uint32_t* bytes_read) {
    const JournalView& view = replayer().view;
    *bytes_read = view.save_size < capacity ? view.save_size : capacity;
    if (*bytes_read > 0) std::memcpy(destination, view.save_bytes, *bytes_read);
    return view.save_result;
}

bool replay_diverged() { return replayer().diverged; }
const char* replay_divergence_text() { return replayer().divergence; }
uint64_t replay_frame_number() { return replayer().frame; }

uint32_t journal_take_clicks(uint32_t live_count) { return recorded_or_replayed_word(kTagClicks, live_count); }
uint32_t journal_click_held(uint32_t live_held) { return recorded_or_replayed_word(kTagClickHeld, live_held); }

// The live result is ignored in a replay; false is returned once the journal has ended or
// diverged.
bool journal_covers_monitor(bool live_result) {
    if (session.mode == kJournalReplaying) {
        const uint8_t* payload = take(kTagCoversMonitor);
        if (payload != nullptr) take_quit();
        return payload != nullptr && payload[0] != 0;
    }
    if (recording_live()) record_byte(kTagCoversMonitor, live_result ? 1 : 0);
    return live_result;
}
