#pragma once
#include <cstdint>

#include "console/cell_frame.h"
#include "core/game.h"

// Runs driven by a journal instead of a player: the replay in the console and the
// timedemo without one. Both end the process.

constexpr int kExitBadJournal = 2;
constexpr uint32_t kJournalPathCapacity = 1024;

// The frame-time percentiles: 10-microsecond buckets up to one second, the last bucket
// holding everything slower. Process lifetime, main thread only.
constexpr uint32_t kFrameTimeBuckets = 100000;
constexpr double kFrameTimeBucketSeconds = 0.00001;
struct FrameTimes {
    uint32_t buckets[kFrameTimeBuckets];
    uint64_t count;
};
void add_frame_time(FrameTimes& times, double seconds);
// The time in milliseconds below which the given share (0..1) of the frames lie.
double frame_time_percentile(const FrameTimes& times, double share);

// 64-bit FNV-1a of the top-left width x height cells of the grid: the size, then each
// cell's glyph, colours and whether it is bold. What a frame shows, not how it was sent.
uint64_t cells_digest(const CellGrid& grid, int32_t width, int32_t height);

// 64-bit FNV-1a of the save file the game would write for its present state.
uint64_t state_digest(const Game& game);

// "120x40" and the like into a width and a height of 1 to 65535 cells; false otherwise.
bool parse_frame_size(const char* text, int32_t* width, int32_t* height);

// The timedemo line: frames, seconds, frames a second, p50 and p99 frame times and the
// two digests, with its line end.
void format_timedemo_line(char* line, uint32_t capacity, uint64_t frames, double seconds, double p50_ms,
                          double p99_ms, uint64_t state, uint64_t cells);

// Replays the journal as fast as it goes, rendering every frame into grid and encoding it
// into memory, and prints the timedemo line. Exit 0, or 2 for an unusable journal.
[[noreturn]] void run_timedemo(Game& game, CellGrid& grid, const char* path);

// Replays the journal in the console in real time; Esc or Ctrl+C ends it early. The
// player's save file is never written.
[[noreturn]] void run_replay(Game& game, CellGrid& grid, const char* path);

// The option's file name (--record, --replay, --timedemo), or null when the option is
// absent; an option without a usable word after it ends the process with exit code 2.
const char* journal_option_path(const char* option, char* path, uint32_t capacity);

// The line on standard error when a recording stopped early (exit codes are unchanged).
void report_recording_failure();
