// The save loader's checks in front of the records: magic and version, the file's size,
// the settings bytes and the checksum. An input is one control byte and then the file's
// first bytes; the control byte picks the file's length (the input's own, or one of the
// lengths the loader tells apart, give or take a few bytes: a settings file, a full file
// of version 1 or 2 to 4, the image's capacity) and whether the checksum is made right.
// The rest of a long file is zero, so inputs stay small and fast; what a full file loads
// into is the business of save_world_fuzz.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/game.h"
#include "save/save_file.h"

namespace {

constexpr uint32_t kLengthsTold[] = {0, kChecksumStart, kSettingsSaveSize, kVersion1FullSaveSize, kFullSaveSize,
                                     kSaveImageCapacity};
constexpr int kLengthSpread = 3;  // each told length is also tried this many bytes either side
constexpr uint32_t kLengthChoices = sizeof(kLengthsTold) / sizeof(kLengthsTold[0]) * (2 * kLengthSpread + 1);

uint8_t* image_bytes() { return reinterpret_cast<uint8_t*>(&save_image_storage()); }

// Control bits 1 to 7: 0 keeps the input's length, else a told length with its offset.
uint32_t chosen_length(uint8_t control, uint32_t content_length) {
    const uint32_t choice = control >> 1;
    if (choice == 0) return content_length;
    const uint32_t index = (choice - 1) % kLengthChoices;
    const int64_t length = static_cast<int64_t>(kLengthsTold[index / (2 * kLengthSpread + 1)]) +
                           static_cast<int64_t>(index % (2 * kLengthSpread + 1)) - kLengthSpread;
    if (length < 0) return 0;
    return length > kSaveImageCapacity ? kSaveImageCapacity : static_cast<uint32_t>(length);
}

void seal(uint32_t length) {
    if (length < kChecksumStart) return;
    const uint32_t checksum = fnv1a(image_bytes() + kChecksumStart, length - kChecksumStart);
    for (int i = 0; i < 4; ++i) image_bytes()[4 + i] = static_cast<uint8_t>(checksum >> (8 * i));
}

bool is_full_length(uint32_t length) { return length == kFullSaveSize || length == kVersion1FullSaveSize; }

// How much of the image the previous input wrote (loading itself writes only zeros there).
uint32_t dirty_length;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint32_t content_length = size - 1 < kSaveImageCapacity ? static_cast<uint32_t>(size - 1) : kSaveImageCapacity;
    const uint32_t length = chosen_length(data[0], content_length);
    std::memset(image_bytes(), 0, dirty_length);
    const uint32_t copied = content_length < length ? content_length : length;
    std::memcpy(image_bytes(), data + 1, copied);
    if (data[0] & 1) seal(length);
    dirty_length = copied > kChecksumStart ? copied : kChecksumStart;

    static Game game;  // too large for the stack
    game.settings = kDefaultSettings;
    const Settings before = game.settings;
    const uint8_t version = save_image_storage().magic[3];
    const LoadResult result = accept_save_image(length, game);
    const Settings& settings = game.settings;
    // Nothing is taken from a file that is refused; what is taken is in range; the kind
    // follows the length, and a full file has the length of its version.
    if (result == kLoadedNothing && std::memcmp(&before, &settings, sizeof(Settings)) != 0) __builtin_trap();
    if (result != kLoadedNothing && !settings_in_range(settings)) __builtin_trap();
    if (result == kLoadedSettings && length != kSettingsSaveSize) __builtin_trap();
    if (result == kLoadedGame && !is_full_length(length)) __builtin_trap();
    if (result == kLoadedGame && (length == kVersion1FullSaveSize) != (version == '1')) __builtin_trap();
    if (result == kLoadedGame && stored_level_outdated() != (version != kCurrentSaveVersion)) __builtin_trap();
    return 0;
}
