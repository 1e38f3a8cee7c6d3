#include "save/save_file.h"

#include <cstring>

#include "platform/journal_session.h"
#include "platform/platform.h"

namespace {

// The save's working state: written by load_save at start-up and by write_save.
struct SaveState {
    SaveImage save_image;
    bool file_holds_game;        // the file holds (or may hold) a game
    bool stored_level_outdated;  // the game came from an older version: restart its level
    // The file exists but could not be loaded: keep it aside before a save replaces it.
    bool keep_before_replace;
    SaveFailure failure;  // of the latest write_save
};
SaveState save_state;

constexpr uint32_t kFnvOffsetBasis = 0x811C9DC5u;
constexpr uint32_t kFnvPrime = 16777619u;
constexpr uint32_t kRunStateTailMissingInVersion1 = kFullSaveSize - kVersion1FullSaveSize;  // 64

uint8_t* image_bytes() { return reinterpret_cast<uint8_t*>(&save_state.save_image); }

uint32_t read_le32(const uint8_t bytes[4]) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void write_le32(uint8_t bytes[4], uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The version character '1'..'4' of a recognised magic, else 0.
uint8_t save_version() {
    const uint8_t* magic = save_state.save_image.magic;
    if (magic[0] != 'M' || magic[1] != 'Q' || magic[2] != 'Z') return 0;
    return (magic[3] >= '1' && magic[3] <= kCurrentSaveVersion) ? magic[3] : 0;
}

uint32_t full_size_of_version(uint8_t version) {
    return version == '1' ? kVersion1FullSaveSize : kFullSaveSize;
}

uint32_t image_checksum(uint32_t size) { return fnv1a(image_bytes() + kChecksumStart, size - kChecksumStart); }

// An older file's level cannot be played as stored; the caller restarts it. The oldest
// version lacks the RunState's last 64 bytes, which start out as zero.
void mark_outdated_level(uint8_t version) {
    if (version == '1') {
        std::memset(image_bytes() + kVersion1FullSaveSize, 0, kRunStateTailMissingInVersion1);
    }
    save_state.stored_level_outdated = true;
}

}  // namespace

uint32_t fnv1a(const uint8_t* bytes, uint32_t count) {
    uint32_t hash = kFnvOffsetBasis;
    for (uint32_t i = 0; i < count; ++i) {
        hash ^= bytes[i];
        hash *= kFnvPrime;
    }
    return hash;
}

bool settings_in_range(const Settings& settings) {
    return settings.music_volume <= 10 && settings.sound_volume <= 10 && settings.audio_flags <= 3 &&
           settings.fullscreen <= 1;
}

LoadResult accept_save_image(uint32_t bytes_read, Game& game) {
    const uint8_t version = save_version();
    if (version == 0) return kLoadedNothing;
    const bool full = bytes_read == full_size_of_version(version);
    if (!full && bytes_read != kSettingsSaveSize) return kLoadedNothing;
    if (!settings_in_range(save_state.save_image.settings)) return kLoadedNothing;
    if (image_checksum(bytes_read) != read_le32(save_state.save_image.checksum)) return kLoadedNothing;
    save_state.file_holds_game = full;
    save_state.stored_level_outdated = false;
    if (full && version != kCurrentSaveVersion) mark_outdated_level(version);
    if (full) {
        std::memcpy(&game.run, &save_state.save_image.run, sizeof(RunState));
        std::memcpy(&game.player, &save_state.save_image.player, sizeof(Player));
    }
    game.settings = save_state.save_image.settings;
    return full ? kLoadedGame : kLoadedSettings;
}

namespace {

// The save file as the start-up reads it: from the disk, written to the journal when one
// is recorded, or from the journal when one is replayed.
uint32_t read_start_save(uint32_t* bytes_read) {
    *bytes_read = 0;
    if (journal_mode() == kJournalReplaying) return replay_save_file(image_bytes(), kSaveImageCapacity, bytes_read);
    uint32_t result = kJournalSaveNoLocation;
    if (build_save_paths(false)) result = static_cast<uint32_t>(read_save_file(image_bytes(), kSaveImageCapacity, bytes_read));
    if (result != kSaveFileRead) *bytes_read = 0;
    record_save_file(result, image_bytes(), *bytes_read);
    return result;
}

}  // namespace

SaveImage& save_image_storage() { return save_state.save_image; }

bool save_file_holds_game() { return save_state.file_holds_game; }

bool stored_level_outdated() { return save_state.stored_level_outdated; }

void forget_save_file() {
    save_state.file_holds_game = false;
    save_state.stored_level_outdated = false;
    save_state.keep_before_replace = false;
    save_state.failure = kSaveFailureNone;
}

LoadResult load_save(Game& game) {
    save_state.file_holds_game = true;
    save_state.keep_before_replace = false;
    uint32_t bytes_read = 0;
    const uint32_t read = read_start_save(&bytes_read);
    if (read == kJournalSaveNoLocation) return kLoadedNothing;
    const SaveFileRead result = static_cast<SaveFileRead>(read);
    // An empty file holds nothing: no game to protect and nothing worth keeping.
    const bool nothing_there = result == kSaveFileAbsent || (result == kSaveFileRead && bytes_read == 0);
    if (nothing_there) save_state.file_holds_game = false;
    const LoadResult accepted = result == kSaveFileRead ? accept_save_image(bytes_read, game) : kLoadedNothing;
    // A file of a newer version, or one damaged by a disk error, is someone's game.
    save_state.keep_before_replace = !nothing_there && accepted == kLoadedNothing;
    if (save_state.keep_before_replace &&
        free_kept_save_name(game.flow.kept_save_name, sizeof(game.flow.kept_save_name))) {
        game.flow.kept_save_notice = kKeptSaveNoticeUpcoming;
    }
    return accepted;
}

namespace {

// Keeps an unloadable file before the first save over it, and tells the main menu.
bool keep_unloadable_file(GameFlow& flow) {
    if (!save_state.keep_before_replace) return true;
    if (!keep_save_file_aside(flow.kept_save_name, sizeof(flow.kept_save_name))) return false;
    save_state.keep_before_replace = false;
    flow.kept_save_notice = flow.kept_save_name[0] != '\0' ? kKeptSaveNoticeWaiting : kKeptSaveNoticeNone;
    return true;
}

// The steps of a save that can fail; anything but kSaveFailureNone leaves the file on
// disk as it was.
SaveFailure try_write_save(Game& game) {
    const bool full = game.flow.has_save;
    // A file that could not be loaded is kept aside first, so settings may then replace it;
    // a game is never replaced by settings alone.
    if (!full && save_state.file_holds_game && !save_state.keep_before_replace) {
        return build_save_paths(false) ? kSaveFailureProtectedFile : kSaveFailureNoLocation;
    }
    if (!settings_in_range(game.settings)) return kSaveFailureSettingsRange;
    if (!build_save_paths(true)) return kSaveFailureNoLocation;
    const uint32_t size = build_save_image(game, save_state.save_image);
    if (!keep_unloadable_file(game.flow) || !replace_save_file(image_bytes(), size)) return kSaveFailureSystem;
    save_state.file_holds_game = full;
    return kSaveFailureNone;
}

const char* failure_reason(SaveFailure failure) {
    switch (failure) {
        case kSaveFailureSettingsRange: return "a setting is out of range";
        case kSaveFailureProtectedFile:
            return "the file there holds a game or could not be loaded, so it is left as it is "
                   "(a new game replaces it)";
        case kSaveFailureNoLocation:
        case kSaveFailureSystem: return save_error_text();
        case kSaveFailureNone: break;
    }
    return "saved";
}

}  // namespace

uint32_t build_save_image(const Game& game, SaveImage& image) {
    const bool full = game.flow.has_save;
    image.settings = game.settings;
    std::memcpy(image.magic, "MQZ", 3);
    image.magic[3] = kCurrentSaveVersion;
    if (full) {
        std::memcpy(&image.run, &game.run, sizeof(RunState));
        std::memcpy(&image.player, &game.player, sizeof(Player));
    }
    const uint32_t size = full ? kFullSaveSize : kSettingsSaveSize;
    write_le32(image.checksum, fnv1a(reinterpret_cast<const uint8_t*>(&image) + kChecksumStart, size - kChecksumStart));
    return size;
}

void write_save(Game& game) {
    save_state.failure = try_write_save(game);
    game.flow.save_failed = save_state.failure != kSaveFailureNone;
}

void append_save_failure_report(TextOut& out, bool has_save) {
    append_text(out, has_save ? "Glimmerholt: the game was not saved" : "Glimmerholt: the settings were not saved");
    const char* path = save_path_text();
    if (save_state.failure != kSaveFailureNoLocation && path[0] != '\0') {
        append_text(out, " to ");
        append_text(out, path);
    }
    append_text(out, ": ");
    append_text(out, failure_reason(save_state.failure));
}
