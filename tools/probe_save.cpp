// Probe commands over the save file at the platform's save location:
//   save info          loads it and prints what it holds (result 0, 1 or 2, and the run)
//   save stress N      writes N full saves in a row (0: until killed); each has one more coin
//   save seeds DIR     writes valid images of every version and size, as fuzzing seeds
//   save copy FROM TO  loads the save under folder FROM and saves it again under TO, as
//                      the save location's base folder (APPDATA or XDG_DATA_HOME)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "game/run_setup.h"
#include "probe_commands.h"
#include "save/save_file.h"
#include "world/world_queries.h"

namespace {

Game& game = probe_game();

int run_info() {
    game.settings = kDefaultSettings;
    const int result = load_saved_run(game);
    std::printf("result %d holds_game %d\n", result, save_file_holds_game() ? 1 : 0);
    std::printf("settings %u %u %u %u\n", game.settings.music_volume, game.settings.sound_volume,
                game.settings.audio_flags, game.settings.fullscreen);
    if (result != 2) return 0;
    const float distance = distance_from_start(game.player.pos.x, game.player.pos.z);
    std::printf("player %.3f %.3f %.3f yaw %.4f pitch %.4f\n", static_cast<double>(game.player.pos.x),
                static_cast<double>(game.player.pos.y), static_cast<double>(game.player.pos.z),
                static_cast<double>(game.player.yaw), static_cast<double>(game.player.pitch));
    std::printf("distance_left %u\n", distance < 1000.0f ? static_cast<unsigned>(1000.0f - distance + 0.999f) : 0u);
    std::printf("health %u coins %u stage %u escaped %u\n", game.run.health, static_cast<unsigned>(game.run.coins),
                game.run.stage, game.run.escaped);
    return 0;
}

// Crash-safety driver: a caller kills this process at a random moment and then checks
// that the file is still a complete save.
int run_stress(const char* count_text) {
    const long count = std::strtol(count_text, nullptr, 10);
    new_game(game.run, game.player);
    game.settings = kDefaultSettings;
    game.flow.has_save = true;
    for (long i = 0; count <= 0 || i < count; ++i) {
        game.run.coins = static_cast<uint32_t>(i);
        write_save(game);
        if (game.flow.save_failed) {
            std::fputs("save failed\n", stderr);
            return 1;
        }
        if (i == 0) {
            std::puts("first save written");
            std::fflush(stdout);
        }
    }
    return 0;
}

bool write_seed(const char* folder, const char* name, uint8_t version, uint32_t size) {
    uint8_t* image = reinterpret_cast<uint8_t*>(&save_image_storage());
    image[3] = version;
    const uint32_t checksum = fnv1a(image + kChecksumStart, size - kChecksumStart);
    for (int i = 0; i < 4; ++i) image[4 + i] = static_cast<uint8_t>(checksum >> (8 * i));
    char path[1024];
    std::snprintf(path, sizeof(path), "%s/%s", folder, name);
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(image, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

int run_seeds(const char* folder) {
    SaveImage& image = save_image_storage();
    std::memcpy(image.magic, "MQZ4", 4);
    image.settings = {7, 3, 1, 0};
    new_game(image.run, image.player);
    image.run.coins = 123;
    image.run.upgrade_levels[0] = 2;
    image.player.pos.x = 12.5f;
    const bool ok = write_seed(folder, "settings_only", '4', kSettingsSaveSize) &&
                    write_seed(folder, "new_game_v4", '4', kFullSaveSize) &&
                    write_seed(folder, "new_game_v3", '3', kFullSaveSize) &&
                    write_seed(folder, "new_game_v2", '2', kFullSaveSize) &&
                    write_seed(folder, "new_game_v1", '1', kVersion1FullSaveSize);
    if (!ok) std::fputs("cannot write the seeds\n", stderr);
    return ok ? 0 : 1;
}

// Points the save location at folder, made absolute, as the build's own variable.
void use_save_folder(const char* folder) {
    const std::string absolute = std::filesystem::absolute(folder).string();
#ifdef _WIN32
    _putenv_s("APPDATA", absolute.c_str());
#else
    setenv("XDG_DATA_HOME", absolute.c_str(), 1);
#endif
}

int run_copy(const char* from, const char* to) {
    use_save_folder(from);
    game.settings = kDefaultSettings;
    const int loaded = load_saved_run(game);
    if (loaded == 0) {
        std::fputs("nothing to load\n", stderr);
        return 1;
    }
    game.flow.has_save = loaded == 2;
    forget_save_file();  // the destination is a new place
    use_save_folder(to);
    write_save(game);
    if (game.flow.save_failed) {
        std::fputs("save failed\n", stderr);
        return 1;
    }
    return 0;
}

int run_save_command(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[0], "copy") == 0) return run_copy(argv[1], argv[2]);
    if (argc == 1 && std::strcmp(argv[0], "info") == 0) return run_info();
    if (argc == 2 && std::strcmp(argv[0], "stress") == 0) return run_stress(argv[1]);
    if (argc == 2 && std::strcmp(argv[0], "seeds") == 0) return run_seeds(argv[1]);
    std::fputs("usage: glimmerholt-probe save info | stress COUNT | seeds FOLDER | copy FROM TO\n", stderr);
    return 2;
}

const ProbeCommand kSave{"save", "save info | stress COUNT | seeds FOLDER | copy FROM TO", run_save_command};

}  // namespace
