#pragma once
#include <cstddef>
#include <cstdint>

#include "core/game.h"
#include "core/text_out.h"
#include "platform/platform.h"

// Save file sizes: settings only, everything, and everything in the oldest version, whose
// RunState ended before the last 64 bytes (ring, gate and key values).
constexpr uint32_t kSettingsSaveSize = 12;
constexpr uint32_t kFullSaveSize = 581352;
constexpr uint32_t kVersion1FullSaveSize = 581288;
// Four bytes more than the longest valid file, so a longer one shows up as too long.
constexpr uint32_t kSaveImageCapacity = 581356;
constexpr uint32_t kChecksumStart = 8;
constexpr uint8_t kCurrentSaveVersion = '4';

// The save file byte for byte, little-endian, as both reading and writing build it.
struct SaveImage {
    uint8_t magic[4];     // "MQZ" and the version character
    uint8_t checksum[4];  // FNV-1a of the bytes from offset 8 to the end of the file
    Settings settings;
    Player player;
    RunState run;
    uint8_t slack[4];
};
static_assert(sizeof(SaveImage) == kSaveImageCapacity);
static_assert(offsetof(SaveImage, checksum) == 4 && offsetof(SaveImage, settings) == 8);
static_assert(offsetof(SaveImage, player) == 12 && offsetof(SaveImage, run) == 32);
static_assert(offsetof(SaveImage, slack) == kFullSaveSize);

// Why the latest save did not replace the file.
enum SaveFailure : uint8_t {
    kSaveFailureNone = 0,
    kSaveFailureNoLocation,       // APPDATA (or XDG_DATA_HOME and HOME) unusable
    kSaveFailureSettingsRange,    // a setting in memory is out of range
    kSaveFailureProtectedFile,    // settings only, over a file that holds or may hold a game
    kSaveFailureSystem,           // the system refused a step; save_error_text() says which and why
};

// The storage a save file is read into before accept_save_image checks it, also the
// scratch in which the save builds its images. Process lifetime, main thread only.
SaveImage& save_image_storage();

// Whether the save file holds (or may hold) a game: no settings-only save goes over it.
bool save_file_holds_game();

// Whether the game last accepted came from an older version: its level must be restarted.
bool stored_level_outdated();

// Forgets what the latest load learned of the save file, so the next save treats its place
// as new: nothing there to protect or to keep aside.
void forget_save_file();

// 32-bit FNV-1a (offset basis 0x811C9DC5, prime 16777619).
uint32_t fnv1a(const uint8_t* bytes, uint32_t count);

bool settings_in_range(const Settings& settings);

// What a load found usable.
enum LoadResult : int32_t {
    kLoadedNothing = 0,   // the game is left untouched
    kLoadedSettings = 1,  // the settings were replaced
    kLoadedGame = 2,      // the settings, the player and the run were replaced
};

// Checks the first bytes_read bytes of save_image_storage() as a save file and, when
// valid, copies what it holds into the game. A game of an older version sets
// stored_level_outdated(): its level must be restarted (load_saved_run does that) before it
// is played.
LoadResult accept_save_image(uint32_t bytes_read, Game& game);

// Reads the save file at start-up; results as accept_save_image. A file that exists but
// cannot be loaded (an empty one counts as absent) gets the name it will be kept under
// and the flow's notice kKeptSaveNoticeUpcoming, which the main menu shows.
LoadResult load_save(Game& game);

// The save image of a game: the settings, and the player and the run when the game is
// saved in full (flow.has_save). Returns the image's file size.
uint32_t build_save_image(const Game& game, SaveImage& image);

// Saves the game's settings, and its player and run when flow.has_save is set; sets
// flow.save_failed when the file was not replaced. The first save over a file that could
// not be loaded (full or settings only) keeps that file as "save.unreadable-N.dat" first
// and raises the flow's kept-save notice.
void write_save(Game& game);

// Room for the failure report whatever the path and the reason: the report's own words,
// the path and the platform's error text.
constexpr uint32_t kSaveFailureReportCapacity = 2 * kSaveTextCapacity + 256;

// Appends one line (without line end) to out that says what the failed latest save was
// (of a game when has_save, else of the settings), the file's path and why: for standard
// error after the console is given back.
void append_save_failure_report(TextOut& out, bool has_save);
