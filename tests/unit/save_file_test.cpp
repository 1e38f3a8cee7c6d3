/*
 * Checks how the game writes, loads and protects its save file, inside a private folder that the
 * location variable points at while a test runs. The fixture holds two games: saves go out from
 * one, and loads go into the other after it has been filled with marker values, so a load that
 * should change nothing can be told from one that did. Helpers build or alter files byte by byte
 * and recompute the checksum. What is known of the file on disk lives outside both games, so a
 * load into one affects a save from the other until forget_save_file drops it.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "console/cell_frame.h"
#include "core/game.h"
#include "core/records.h"
#include "core/settings.h"
#include "game/run_setup.h"
#include "save/save_file.h"
#include "shell/console_session.h"
#include "test_game.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#ifdef _WIN32
constexpr const char* kLocationVariable = "APPDATA";
void set_variable(const char* name, const std::string& value) { _putenv_s(name, value.c_str()); }
// On Windows an empty value given to _putenv_s removes the variable, which makes this the
// counterpart of unsetenv in the other branch.
void clear_variable(const char* name) { _putenv_s(name, ""); }
#else
constexpr const char* kLocationVariable = "XDG_DATA_HOME";
void set_variable(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }
void clear_variable(const char* name) { unsetenv(name); }
#endif

// What an environment variable held before a test changed it. was_set keeps an unset variable
// apart from one set to an empty string, since value is empty in both cases. The name is not
// copied, so it has to outlive the record; the callers pass literals or constants.
struct SavedVariable {
    const char* name;
    bool was_set;
    std::string value;
};

// Copies the text at once, because the pointer from getenv may stop being valid when the
// environment changes. The null check is needed because a std::string cannot be built from a null
// pointer.
SavedVariable remember_variable(const char* name) {
    const char* value = std::getenv(name);
    return {name, value != nullptr, value != nullptr ? value : ""};
}

void restore_variable(const SavedVariable& saved) {
    if (saved.was_set) {
        set_variable(saved.name, saved.value);
    } else {
        clear_variable(saved.name);
    }
}

// A file that cannot be opened gives an empty result, the same as an empty file. The test with a
// locked file uses this to find out whether the permissions really stop it from reading.
Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates the parent folders first, so a test can place a file before any save has run. Old
// content is cut off, and an empty vector leaves a file of zero bytes.
void write_file(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Reads four bytes, lowest first, so 05 00 00 00 gives 5. The top byte is widened to unsigned
// before its shift, because as a promoted int it could overflow into the sign bit. Bounds are not
// checked: offset + 4 must not exceed the size.
uint32_t le32(const Bytes& bytes, size_t offset) {
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

// The inverse of le32: byte i takes bits 8i to 8i + 7, so 0x12345 is stored as 45 23 01 00.
void store_le32(Bytes& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Stores the hash of everything from byte 8 to the end in bytes 4 to 7. The magic and the checksum
// itself lie outside the hash, so this has to come after the last change of payload or length. At
// least 8 bytes are required, as the size subtraction would wrap round with fewer.
void seal(Bytes& bytes) { store_le32(bytes, 4, fnv1a(bytes.data() + 8, static_cast<uint32_t>(bytes.size() - 8))); }

// Builds the settings-only format by hand: four bytes of magic and version, four for the checksum,
// zero until seal fills them, and one byte per setting. Apart from fnv1a it does not go through
// the save code, so comparing it with a written file checks the format itself.
Bytes settings_file(Settings settings) {
    Bytes bytes = {'M', 'Q', 'Z', '4', 0, 0, 0, 0, settings.music_volume, settings.sound_volume,
                   settings.audio_flags, settings.fullscreen};
    seal(bytes);
    return bytes;
}

// A run in the middle of a level, with a recognisable pattern in every byte that a
// save must carry, reserved bytes included.
void fill_mid_level_run(RunState& run, Player& player) {
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&run);
    // 31 is odd, so the pattern runs through all 256 byte values before it repeats: 7, 38, 69 and
    // so on. Bytes that are lost or shifted then show up in a comparison. The loop covers the
    // whole struct, so the named fields have to be set after it.
    for (size_t i = 0; i < sizeof(RunState); ++i) bytes[i] = static_cast<uint8_t>(i * 31 + 7);
    run.coins = 77;
    run.health = 40;
    const uint8_t upgrades[4] = {3, 1, 4, 2};
    std::memcpy(run.upgrade_levels, upgrades, 4);
    run.stage = 2;
    run.keys_found = 1;
    run.keys_active = 1;
    run.world.world_rng = 0x12345u;
    player = {{120.0f, 1.65f, -40.0f}, 1.0f, 0.3f};
}

// Gives a test its own save folder and a cleared save state. The inherited game is the one saved
// from and loaded_game_ the one loaded into, so a comparison between them cannot pass just because
// both are the same memory.
class SaveFileTest : public ::testing::Test, public TestGame {
public:  // the table-driven cases reach the helpers through a reference
    void SetUp() override {
        // Both values are taken before anything is changed. HOME is included because some tests
        // clear it.
        saved_location_ = remember_variable(kLocationVariable);
        saved_home_ = remember_variable("HOME");
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // A folder of this process's own: other test runs on the machine use the same names.
        static const std::string run_token = std::to_string(std::random_device{}());
        // The token stays the same for the whole process, so repeating a test within one run leads
        // to the same folder; it is removed first for that reason.
        root_ = fs::temp_directory_path() / ("glimmerholt_save_" + run_token + "_" + info->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
        set_variable(kLocationVariable, root_.string());
        forget_save_file();
        // The image buffer is shared by the whole process. Clearing it keeps the bytes of one test
        // from turning up in the next one.
        std::memset(&save_image_storage(), 0, sizeof(SaveImage));
        std::memset(&game.run, 0, sizeof(game.run));
        game.player = {};
        game.flow = {};
        game.settings = kDefaultSettings;
    }

    void TearDown() override {
        restore_variable(saved_location_);
        restore_variable(saved_home_);
        fs::remove_all(root_);
    }

    fs::path folder() const { return root_ / "Glimmerholt"; }
    fs::path save_path() const { return folder() / "save.dat"; }
    fs::path temp_path() const { return folder() / "save.tmp"; }

    // Loads into fresh destinations marked with a pattern, so that untouched ones show.
    int load_into_marked() {
        std::memset(&loaded_run_, 0xA5, sizeof(loaded_run_));
        loaded_player_ = {{-1.0f, -2.0f, -3.0f}, -4.0f, -5.0f};
        loaded_settings_ = {9, 9, 9, 9};
        // The result is 0 when nothing was loaded, 1 for settings only and 2 for settings with a
        // game. The flow of the destination is not marked here, so tests that depend on a clean
        // one reset it themselves.
        return load_saved_run(loaded_game_.game);
    }

    // Looks at every byte of the run, so that even a partial copy shows, but samples just the
    // first and the last field of the player.
    bool loaded_run_untouched() const {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&loaded_run_);
        for (size_t i = 0; i < sizeof(RunState); ++i) {
            if (bytes[i] != 0xA5) return false;
        }
        return loaded_player_.pos.x == -1.0f && loaded_player_.pitch == -5.0f;
    }

    // An accepted file cannot hold 9 for fullscreen, as 2 is already rejected, so finding 9 there
    // means that nothing was written.
    bool loaded_settings_untouched() const { return loaded_settings_.music_volume == 9 && loaded_settings_.fullscreen == 9; }

    // A valid full version-4 file of a run in mid-level.
    Bytes full_file() {
        // Callers rely on what this leaves behind: game holds the filled run and has_save stays
        // true, so their next write_save stores a full game unless they clear the flag.
        fill_mid_level_run(game.run, game.player);
        game.flow.has_save = true;
        write_save(game);
        // EXPECT is needed here, because a failing ASSERT returns without a value and does not
        // compile in a function that returns one.
        EXPECT_FALSE(game.flow.save_failed);
        return read_file(save_path());
    }

    // The save path as the game writes it in messages.
    std::string native_save_path() const {
#ifdef _WIN32
        return root_.string() + "\\Glimmerholt\\save.dat";
#else
        return save_path().string();
#endif
    }

    // The report of the latest save, built in storage of the size the game gives it.
    std::string report_after_save() {
        static uint8_t storage[kSaveFailureReportCapacity];
        TextOut report = text_over(storage);
        // has_save picks the wording: the report speaks of the game when it is true and of the
        // settings when it is false. The text is then copied out by its length, as the static
        // storage is reused by the next call.
        append_save_failure_report(report, game.flow.has_save);
        return std::string(reinterpret_cast<const char*>(report.bytes), report.length);
    }

    TestGame loaded_game_;  // where loads go, apart from the game that was saved
    // Members are initialised in the order of their declaration, so loaded_game_ has to stay above
    // the references that bind into it.
    RunState& loaded_run_ = loaded_game_.game.run;
    Player& loaded_player_ = loaded_game_.game.player;
    Settings& loaded_settings_ = loaded_game_.game.settings;
    fs::path root_;
    SavedVariable saved_location_{};
    SavedVariable saved_home_{};
};

TEST(Fnv1a, MatchesPublishedVectors) {
    // With no bytes to hash, the starting value of 32-bit FNV-1a comes back unchanged, and the
    // null pointer is not read.
    EXPECT_EQ(fnv1a(nullptr, 0), 0x811C9DC5u);
    EXPECT_EQ(fnv1a(reinterpret_cast<const uint8_t*>("a"), 1), 0xE40C292Cu);
    EXPECT_EQ(fnv1a(reinterpret_cast<const uint8_t*>("foobar"), 6), 0xBF9CF968u);
}

TEST_F(SaveFileTest, NoFileLoadsNothingAndFirstSettingsSaveCreatesFolderAndTwelveByteFile) {
    EXPECT_EQ(load_into_marked(), 0);
    EXPECT_FALSE(save_file_holds_game());
    EXPECT_TRUE(loaded_run_untouched());
    EXPECT_TRUE(loaded_settings_untouched());
    // Loading must not create the folder. If it did, the save below would prove nothing about
    // creating it, hence the ASSERT.
    ASSERT_FALSE(fs::exists(folder()));

    game.settings = {7, 3, 1, 0};
    write_save(game);
    EXPECT_FALSE(game.flow.save_failed);
    const Bytes file = read_file(save_path());
    const Bytes expected = settings_file({7, 3, 1, 0});
    EXPECT_EQ(file, expected);
    EXPECT_FALSE(fs::exists(temp_path()));
}

TEST_F(SaveFileTest, TwelveByteFileGivesSettingsOnly) {
    // The four values differ from each other, so two settings read from swapped bytes would be
    // noticed.
    write_file(save_path(), settings_file({4, 6, 2, 1}));
    EXPECT_EQ(load_into_marked(), 1);
    EXPECT_EQ(loaded_settings_.music_volume, 4);
    EXPECT_EQ(loaded_settings_.sound_volume, 6);
    EXPECT_EQ(loaded_settings_.audio_flags, 2);
    EXPECT_EQ(loaded_settings_.fullscreen, 1);
    EXPECT_TRUE(loaded_run_untouched());
    EXPECT_FALSE(save_file_holds_game());
}

TEST_F(SaveFileTest, FullSaveRoundTripsEveryByte) {
    const Bytes file = full_file();
    ASSERT_EQ(file.size(), kFullSaveSize);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "MQZ4");
    EXPECT_EQ(le32(file, 4), fnv1a(file.data() + 8, kFullSaveSize - 8));
    // The settings end at byte 12, the player fills the 20 bytes from there, and the run starts at
    // byte 32. Comparing raw memory pins these offsets as well as the content.
    EXPECT_EQ(std::memcmp(file.data() + 12, &game.player, sizeof(Player)), 0);
    EXPECT_EQ(std::memcmp(file.data() + 32, &game.run, sizeof(RunState)), 0);

    EXPECT_EQ(load_into_marked(), 2);
    EXPECT_EQ(std::memcmp(&loaded_run_, &game.run, sizeof(RunState)), 0);
    EXPECT_EQ(std::memcmp(&loaded_player_, &game.player, sizeof(Player)), 0);
    EXPECT_EQ(loaded_settings_.music_volume, kDefaultSettings.music_volume);
    EXPECT_TRUE(save_file_holds_game());
}

TEST_F(SaveFileTest, DeadAndWonStatesSurviveSaveAndLoad) {
    // Both passes save zero health and differ in escaped, so the loader may not take either ending
    // for an invalid run.
    for (const uint8_t escaped : {0, 1}) {
        fill_mid_level_run(game.run, game.player);
        game.run.health = 0;
        game.run.escaped = escaped;
        game.flow.has_save = true;
        write_save(game);
        ASSERT_EQ(load_into_marked(), 2);
        EXPECT_EQ(loaded_run_.health, 0);
        EXPECT_EQ(loaded_run_.escaped, escaped);
    }
}

// One way to spoil a valid full save. apply edits the bytes in place and reseals them itself where
// the checksum is not what is being tested.
struct Damage {
    const char* name;
    void (*apply)(Bytes&);
};

// Entries that reseal carry a correct checksum, so their rejection has to come from the check they
// aim at. Without seal, a music volume of 11 would already fail on the checksum and the range
// check would go untested. The single byte is left unsealed because seal needs at least 8.
const Damage kDamages[] = {
    {"one byte too long", [](Bytes& b) { b.push_back(0); }},
    {"one byte too short", [](Bytes& b) { b.pop_back(); }},
    {"wrong checksum", [](Bytes& b) { b[4] ^= 1; }},
    {"flipped payload byte", [](Bytes& b) { b[200000] ^= 0x40; }},
    {"unknown version", [](Bytes& b) { b[3] = '5'; seal(b); }},
    {"other magic", [](Bytes& b) { b[0] = 'X'; seal(b); }},
    {"version-1 magic on a full-size file", [](Bytes& b) { b[3] = '1'; seal(b); }},
    {"music volume 11", [](Bytes& b) { b[8] = 11; seal(b); }},
    {"sound volume 11", [](Bytes& b) { b[9] = 11; seal(b); }},
    {"audio flags 4", [](Bytes& b) { b[10] = 4; seal(b); }},
    {"fullscreen 2", [](Bytes& b) { b[11] = 2; seal(b); }},
    {"a single byte", [](Bytes& b) { b.resize(1); }},
};

// A damaged file is rejected whole; the main menu names the file it will be kept as, and
// the first save, settings only as on leaving the settings screen or at exit, keeps it
// there before the settings replace it.
TEST_F(SaveFileTest, DamagedFilesAreRejectedWholeAndKeptBeforeSettingsReplaceThem) {
    const Bytes valid = full_file();
    for (const Damage& damage : kDamages) {
        SCOPED_TRACE(damage.name);
        // An empty folder makes the number in the kept name start again at 1 for each kind of
        // damage.
        fs::remove_all(folder());
        Bytes file = valid;
        damage.apply(file);
        write_file(save_path(), file);
        forget_save_file();
        // A cleared flow has no game, so the write_save below stores settings only.
        game.flow = {};
        loaded_game_.game.flow = {};
        EXPECT_EQ(load_into_marked(), 0);
        EXPECT_TRUE(loaded_run_untouched());
        EXPECT_TRUE(loaded_settings_untouched());
        // True although nothing was loaded: a file that cannot be understood is treated as one
        // that may hold a game.
        EXPECT_TRUE(save_file_holds_game());
        EXPECT_EQ(loaded_game_.game.flow.kept_save_notice, kKeptSaveNoticeUpcoming);
        EXPECT_STREQ(loaded_game_.game.flow.kept_save_name, "save.unreadable-1.dat");
        EXPECT_FALSE(fs::exists(folder() / "save.unreadable-1.dat"));  // nothing kept on loading

        game.settings = {4, 5, 2, 0};
        write_save(game);
        EXPECT_FALSE(game.flow.save_failed) << report_after_save();
        EXPECT_EQ(read_file(folder() / "save.unreadable-1.dat"), file);
        EXPECT_EQ(read_file(save_path()), settings_file({4, 5, 2, 0}));
        // The notice goes from upcoming to waiting once the file has really been put aside. The
        // first state is seen in loaded_game_, where the load went, and the second in game, which
        // did the saving.
        EXPECT_EQ(game.flow.kept_save_notice, kKeptSaveNoticeWaiting);
        EXPECT_EQ(report_final_save(game), kExitNormal);

        write_save(game);  // the settings file is the game's own: nothing more is kept
        EXPECT_FALSE(game.flow.save_failed);
        EXPECT_FALSE(fs::exists(folder() / "save.unreadable-2.dat"));
    }
}

// An empty file is no save: nothing to keep, nothing to protect, nothing to tell.
TEST_F(SaveFileTest, EmptyFileIsNoSaveToKeep) {
    // Zero bytes is the boundary: the file of a single byte in kDamages is kept.
    write_file(save_path(), {});
    EXPECT_EQ(load_into_marked(), 0);
    EXPECT_FALSE(save_file_holds_game());
    EXPECT_EQ(loaded_game_.game.flow.kept_save_notice, kKeptSaveNoticeNone);
    write_save(game);
    EXPECT_FALSE(game.flow.save_failed) << report_after_save();
    EXPECT_EQ(read_file(save_path()), settings_file(kDefaultSettings));
    // Going through the whole folder catches a temporary file left behind as well as a kept copy.
    for (const auto& entry : fs::directory_iterator(folder())) {
        EXPECT_EQ(entry.path().filename(), "save.dat");
    }
}

TEST_F(SaveFileTest, DamagedSettingsFileIsRejected) {
    Bytes file = settings_file({1, 2, 3, 1});
    // Byte 9 is the sound volume. Sealing afterwards leaves the range as the reason to reject it.
    file[9] = 12;
    seal(file);
    write_file(save_path(), file);
    EXPECT_EQ(load_into_marked(), 0);
    EXPECT_TRUE(loaded_settings_untouched());
    EXPECT_TRUE(save_file_holds_game());
}

TEST_F(SaveFileTest, OutOfRangeSettingInMemoryFailsWithoutTouchingTheFile) {
    const Bytes before = full_file();
    // Each row raises one field by one above its value in the other rows, such as audio flags 4
    // instead of 3, so a missing check on any of the four shows.
    const Settings bad[] = {{11, 10, 3, 1}, {10, 11, 3, 1}, {10, 10, 4, 1}, {10, 10, 3, 2}};
    for (const Settings& settings : bad) {
        game.settings = settings;
        game.run.coins = 999;  // a save that went through would change the file
        write_save(game);
        EXPECT_TRUE(game.flow.save_failed);
        EXPECT_EQ(read_file(save_path()), before);
    }
    game.settings = kDefaultSettings;
    write_save(game);
    EXPECT_FALSE(game.flow.save_failed);
}

TEST_F(SaveFileTest, SettingsOnlySaveIsRefusedOverAGame) {
    const Bytes game_file = full_file();
    // has_save decides what write_save stores. With it cleared, twelve bytes of settings would
    // replace a whole game, so the save has to fail.
    game.flow.has_save = false;
    write_save(game);
    EXPECT_TRUE(game.flow.save_failed);
    EXPECT_EQ(read_file(save_path()), game_file);

    // Loading the game keeps it protected as well.
    EXPECT_EQ(load_into_marked(), 2);
    write_save(game);
    EXPECT_TRUE(game.flow.save_failed);
    EXPECT_EQ(read_file(save_path()).size(), kFullSaveSize);
}

TEST_F(SaveFileTest, SettingsOnlyFileMayBeReplacedBySettings) {
    write_file(save_path(), settings_file({1, 1, 0, 0}));
    EXPECT_EQ(load_into_marked(), 1);
    game.settings = {2, 2, 3, 1};
    write_save(game);
    EXPECT_FALSE(game.flow.save_failed);
    EXPECT_EQ(read_file(save_path()), settings_file({2, 2, 3, 1}));
}

TEST_F(SaveFileTest, OlderVersionsLoadWithTheLevelRestartedAndNextSaveIsVersion4) {
    const Bytes current = full_file();
    static RunState saved_run;  // too large for the stack
    saved_run = game.run;
    for (const char version : {'1', '2', '3'}) {
        SCOPED_TRACE(version);
        Bytes file = current;
        // Versions 2 and 3 have the size of version 4 and differ here in the digit alone, while
        // version 1 is shorter. The cut comes before seal so that the checksum covers the final
        // length.
        file[3] = static_cast<uint8_t>(version);
        if (version == '1') file.resize(kVersion1FullSaveSize);
        seal(file);
        write_file(save_path(), file);

        ASSERT_EQ(load_into_marked(), 2);
        // The place in the level comes from a fresh start and not from the file, where the player
        // stood at x 120 and z -40 with health 40 on stage 2. Coins and upgrade levels do carry
        // over.
        EXPECT_EQ(loaded_player_.pos.x, 0.0f);
        EXPECT_EQ(loaded_player_.pos.z, 3.5f);
        EXPECT_EQ(loaded_player_.pitch, -0.18f);
        EXPECT_EQ(loaded_run_.health, 100);
        EXPECT_EQ(loaded_run_.stage, 0);
        EXPECT_EQ(loaded_run_.keys_found, 0);
        EXPECT_EQ(loaded_run_.ring_radius, 150.0f);
        EXPECT_EQ(loaded_run_.coins, saved_run.coins);
        EXPECT_EQ(std::memcmp(loaded_run_.upgrade_levels, saved_run.upgrade_levels, 4), 0);

        // Hands the converted state to the game that saves. has_save is still true from full_file,
        // so a full file is written.
        game.run = loaded_run_;
        game.player = loaded_player_;
        write_save(game);
        const Bytes rewritten = read_file(save_path());
        ASSERT_EQ(rewritten.size(), kFullSaveSize);
        EXPECT_EQ(rewritten[3], '4');
        game.run = saved_run;
    }
}

TEST_F(SaveFileTest, FailedMoveLeavesTheOldEntryAndNoTemporaryFile) {
    // A folder where the save file should be: the new content cannot be moved over it.
    fs::create_directories(save_path() / "keep");
    game.settings = {5, 5, 3, 1};
    game.flow.has_save = true;
    write_save(game);
    EXPECT_TRUE(game.flow.save_failed);
    EXPECT_TRUE(fs::is_directory(save_path() / "keep"));
    // The new content is written to save.tmp before it is moved into place, so a failed move has
    // to remove that file too.
    EXPECT_FALSE(fs::exists(temp_path()));
}

#ifndef _WIN32
// Files may grow to at most limit bytes while it lives (a disk that fills up): a write
// beyond that fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // The signal is ignored before the limit drops, since SIGXFSZ ends the process by default.
        // The limit holds for the whole process, so an object of this class should live only
        // around the save it is meant to break.
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        // Lowers the soft limit and leaves the hard one alone, because a process without
        // privileges may raise its soft limit again only up to the hard one.
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        // Undone in reverse order: the old limit returns before the old signal handling, so no
        // write can meet the low limit with the signal active.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_handler_);
    }

private:
    rlimit saved_{};
    void (*previous_handler_)(int) = SIG_DFL;
};

TEST_F(SaveFileTest, FailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    const Bytes before = full_file();
    game.run.coins = 5;
    {
        // 4096 bytes are far fewer than a full save needs, so the write breaks off part of the
        // way. The block ends right after the save, so the limit is gone before the next one.
        FileSizeLimit full_disk(4096);
        write_save(game);
    }
    EXPECT_TRUE(game.flow.save_failed);
    EXPECT_EQ(read_file(save_path()), before);
    // symlink_status looks at the entry itself, so even a link that points nowhere would be found
    // here.
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp_path())));
    EXPECT_EQ(report_after_save(), "Glimmerholt: the game was not saved to " + save_path().string() +
                                 ": writing save.tmp: " + std::strerror(EFBIG));

    write_save(game);  // the next save succeeds and clears the failure
    EXPECT_FALSE(game.flow.save_failed);
    // The run starts at byte 32 of the file and coins lies 6464 bytes into it, so byte 6496 holds
    // the 5 set above.
    EXPECT_EQ(le32(read_file(save_path()), 32 + 6464), 5u);
}

TEST_F(SaveFileTest, UnreadableFileIsKeptBeforeTheFirstFullSave) {
    const Bytes game_file = full_file();
    write_file(save_path(), game_file);
    fs::permissions(save_path(), fs::perms::none);
    // Permissions do not stop a privileged user. If the full content can still be read, the file
    // is not unreadable and the test has nothing to show.
    if (read_file(save_path()).size() == game_file.size()) GTEST_SKIP() << "running with permission to read anything";
    EXPECT_EQ(load_into_marked(), 0);
    game.flow.has_save = true;
    write_save(game);
    EXPECT_FALSE(game.flow.save_failed) << report_after_save();
    // The kept file still has to be opened up before the test can read it. Its bytes must match
    // although the game could not read them itself.
    fs::permissions(folder() / "save.unreadable-1.dat", fs::perms::owner_read);
    EXPECT_EQ(read_file(folder() / "save.unreadable-1.dat"), game_file);
    EXPECT_EQ(game.flow.kept_save_notice, kKeptSaveNoticeWaiting);
}
#endif

// Whatever is found under save.tmp is never written through and never blocks a save.
TEST_F(SaveFileTest, PlantedTemporaryEntriesAreNeverFollowed) {
    // plant puts an entry at temp, the name the save wants to use. outside is a file beyond the
    // save folder that has to keep its content.
    struct Case {
        const char* name;
        void (*plant)(const fs::path& temp, const fs::path& outside);
    };
    const Case cases[] = {
#ifndef _WIN32
        {"link to a file elsewhere", [](const fs::path& t, const fs::path& o) { fs::create_symlink(o, t); }},
        {"dangling link", [](const fs::path& t, const fs::path& o) { fs::create_symlink(o.string() + ".none", t); }},
        {"FIFO", [](const fs::path& t, const fs::path&) { mkfifo(t.c_str(), 0600); }},
#endif
        {"hard link to a file elsewhere", [](const fs::path& t, const fs::path& o) { fs::create_hard_link(o, t); }},
        {"read-only file", [](const fs::path& t, const fs::path& o) {
             fs::copy_file(o, t);
             fs::permissions(t, fs::perms::owner_read);
         }},
        {"empty folder", [](const fs::path& t, const fs::path&) { fs::create_directory(t); }},
        {"folder with a file", [](const fs::path& t, const fs::path& o) {
             // This case has to stay last: each pass deletes the folder before planting, and the
             // check after the loop reads the save.tmp-1.old that this one leaves.
             fs::create_directory(t);
             fs::copy_file(o, t / "inside");
         }},
    };
    const Bytes outside_bytes = {'m', 'i', 'n', 'e'};
    const fs::path outside = root_ / "outside";
    // A read-only file moved aside must be writable again before it can be removed.
    const auto make_writable = [this] {
        // On the first pass there is no save folder yet, and iterating over a missing one would
        // throw.
        if (!fs::exists(folder())) return;
        for (const auto& entry : fs::recursive_directory_iterator(folder())) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make_writable();
        fs::remove_all(folder());
        fs::create_directories(folder());
        // Written anew for each case, so damage done in one pass cannot show up as a failure of
        // the next.
        write_file(outside, outside_bytes);
        c.plant(temp_path(), outside);
        fill_mid_level_run(game.run, game.player);
        game.flow.has_save = true;
        write_save(game);
        EXPECT_FALSE(game.flow.save_failed) << report_after_save();
        EXPECT_EQ(read_file(outside), outside_bytes);
        // Looks at save.dat itself without following it, so a planted link that was moved into
        // place would be noticed even if its target were a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(save_path())));
        EXPECT_EQ(read_file(save_path()).size(), kFullSaveSize);
        EXPECT_FALSE(fs::exists(fs::symlink_status(temp_path())));
    }
    // The folder with contents was moved aside whole, not emptied.
    EXPECT_EQ(read_file(folder() / "save.tmp-1.old" / "inside"), outside_bytes);
    // Clears the way for TearDown, which removes the whole tree.
    make_writable();
}

// Damaged files of every kind are kept whole under a numbered name before a new game
// replaces them, once; a name already taken is never replaced.
TEST_F(SaveFileTest, UnloadableFileIsKeptOnceBeforeTheFirstFullSave) {
    const Bytes valid = full_file();
    const Bytes earlier_kept = {'o', 'l', 'd'};
    for (const Damage& damage : kDamages) {
        SCOPED_TRACE(damage.name);
        fs::remove_all(folder());
        Bytes file = valid;
        damage.apply(file);
        write_file(save_path(), file);
        write_file(folder() / "save.unreadable-1.dat", earlier_kept);
        game.flow = {};
        ASSERT_EQ(load_into_marked(), 0);
        EXPECT_STREQ(loaded_game_.game.flow.kept_save_name, "save.unreadable-2.dat");  // the first free name
        EXPECT_EQ(loaded_game_.game.flow.kept_save_notice, kKeptSaveNoticeUpcoming);

        // This time a full game replaces the damaged file, where the earlier test over the same
        // table saved settings. Keeping the old file must work for both.
        game.flow.has_save = true;
        write_save(game);
        EXPECT_FALSE(game.flow.save_failed) << report_after_save();
        EXPECT_EQ(read_file(folder() / "save.unreadable-1.dat"), earlier_kept);
        EXPECT_EQ(read_file(folder() / "save.unreadable-2.dat"), file);
        EXPECT_EQ(read_file(save_path()).size(), kFullSaveSize);
        EXPECT_STREQ(game.flow.kept_save_name, "save.unreadable-2.dat");
        EXPECT_EQ(game.flow.kept_save_notice, kKeptSaveNoticeWaiting);

        write_save(game);  // the file now is the game's own: nothing more is kept
        EXPECT_FALSE(fs::exists(folder() / "save.unreadable-3.dat"));
    }
}

TEST_F(SaveFileTest, ValidOrAbsentFilesAreNeverKept) {
    full_file();  // no file before: nothing to keep
    EXPECT_EQ(load_into_marked(), 2);
    write_save(game);
    write_file(save_path(), settings_file({1, 2, 3, 0}));
    EXPECT_EQ(load_into_marked(), 1);
    // has_save is still true from full_file, so this puts a full game over a settings-only file,
    // which needs no kept copy.
    write_save(game);
    for (const auto& entry : fs::directory_iterator(folder())) {
        EXPECT_EQ(entry.path().filename(), "save.dat");
    }
    EXPECT_EQ(game.flow.kept_save_notice, kKeptSaveNoticeNone);
}

// The line for standard error after a failed save at exit, and the exit code.
TEST_F(SaveFileTest, FailureReportNamesTheFileAndTheReason) {
    // arrange sets up a failure in the fixture, and expected gives the start of the report it must
    // produce. Both take the fixture as a parameter because a lambda without captures is needed
    // for a function pointer.
    struct Case {
        const char* name;
        void (*arrange)(SaveFileTest& test);
        std::string (*expected)(const SaveFileTest& test);
    };
    const Case cases[] = {
        {"save.dat a folder",
         [](SaveFileTest& t) {
             fs::create_directories(t.save_path() / "inside");
             t.game.flow.has_save = true;
         },
         [](const SaveFileTest& t) {
             return "Glimmerholt: the game was not saved to " + t.native_save_path() + ": replacing save.dat: ";
         }},
        {"no save location",
         [](SaveFileTest& t) {
             // Both variables are cleared, because HOME is the usual fallback when XDG_DATA_HOME
             // is not set.
             clear_variable(kLocationVariable);
             clear_variable("HOME");
             t.game.flow.has_save = true;
         },
         [](const SaveFileTest&) { return std::string("Glimmerholt: the game was not saved: no save location: "); }},
        {"settings over a game",
         [](SaveFileTest& t) {
             t.full_file();
             EXPECT_EQ(t.load_into_marked(), 2);
             // full_file left the flag true; clearing it turns the next save into one of settings
             // over the loaded game.
             t.game.flow.has_save = false;
         },
         [](const SaveFileTest& t) {
             return "Glimmerholt: the settings were not saved to " + t.native_save_path() +
                    ": the file there holds a game or could not be loaded, so it is left as it is "
                    "(a new game replaces it)";
         }},
        {"settings over a folder in the file's place",
         [](SaveFileTest& t) {
             fs::create_directories(t.save_path() / "inside");
             EXPECT_EQ(t.load_into_marked(), 0);
             EXPECT_EQ(t.loaded_game_.game.flow.kept_save_notice, kKeptSaveNoticeNone);  // a folder is no save to keep
         },
         [](const SaveFileTest& t) {
             return "Glimmerholt: the settings were not saved to " + t.native_save_path() + ": replacing save.dat: ";
         }},
        {"setting out of range",
         [](SaveFileTest& t) {
             t.game.settings.audio_flags = 4;
             t.game.flow.has_save = true;
         },
         [](const SaveFileTest& t) {
             return "Glimmerholt: the game was not saved to " + t.native_save_path() + ": a setting is out of range";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restore_variable(saved_location_);
        // The case without a save location clears this variable, so each pass has to point it back
        // at the test folder.
        set_variable(kLocationVariable, root_.string());
        fs::remove_all(folder());
        game.flow = {};
        forget_save_file();
        game.settings = kDefaultSettings;
        c.arrange(*this);
        write_save(game);
        ASSERT_TRUE(game.flow.save_failed);
        EXPECT_EQ(report_final_save(game), kExitSaveFailed);
        const std::string report = report_after_save();
        const std::string expected = c.expected(*this);
        // Compared as a prefix, because some reasons end with an error text from the system that
        // differs between platforms.
        EXPECT_EQ(report.substr(0, expected.size()), expected);
        EXPECT_EQ(report.find('\n'), std::string::npos);
    }
    restore_variable(saved_location_);
    set_variable(kLocationVariable, root_.string());
    // A save that succeeds after all these failures must bring the exit code back to normal.
    game.flow = {};
    forget_save_file();
    game.settings = kDefaultSettings;
    write_save(game);
    ASSERT_FALSE(game.flow.save_failed);
    EXPECT_EQ(report_final_save(game), kExitNormal);
}

#ifndef _WIN32
TEST_F(SaveFileTest, NonRegularFileInThePlaceOfTheSaveIsUnreadableNotAbsent) {
    // A folder can be found at the path but not read as a file, so the place counts as occupied.
    fs::create_directories(save_path());
    EXPECT_EQ(load_into_marked(), 0);
    EXPECT_TRUE(save_file_holds_game());
}
#endif

TEST_F(SaveFileTest, NoSaveLocationMeansNothingLoadsAndEverySaveFails) {
    clear_variable(kLocationVariable);
    clear_variable("HOME");
    EXPECT_EQ(load_into_marked(), 0);
    // Without a location it cannot be known whether a game exists, and the answer errs on the side
    // of protecting one.
    EXPECT_TRUE(save_file_holds_game());
    game.flow.has_save = true;
    write_save(game);
    EXPECT_TRUE(game.flow.save_failed);
}

TEST_F(SaveFileTest, StartMenuOffersContinueOnlyWithASavedGame) {
    open_start_menu(game);
    EXPECT_EQ(game.flow.menu_screen, kMenuMain);
    EXPECT_FALSE(game.flow.has_save);
    // Without a saved game the cursor starts on entry 1, past the entry for continuing; with one
    // it starts on entry 0, as checked below.
    EXPECT_EQ(game.flow.menu_cursor, 1);

    write_file(save_path(), settings_file({3, 4, 1, 0}));
    open_start_menu(game);
    EXPECT_FALSE(game.flow.has_save);
    EXPECT_EQ(game.flow.menu_cursor, 1);
    EXPECT_EQ(game.settings.music_volume, 3);

    static RunState saved;  // too large for the stack
    full_file();
    saved = game.run;
    // The run is wiped after saving, so the comparison at the end can succeed only if opening the
    // menu loaded it from the file.
    std::memset(&game.run, 0, sizeof(game.run));
    game.flow = {};
    open_start_menu(game);
    EXPECT_EQ(game.flow.menu_screen, kMenuMain);
    EXPECT_TRUE(game.flow.has_save);
    EXPECT_EQ(game.flow.menu_cursor, 0);
    EXPECT_EQ(std::memcmp(&game.run, &saved, sizeof(RunState)), 0);
}

#ifdef _WIN32
TEST_F(SaveFileTest, AppDataOfMoreThan237CharactersIsRefused) {
    // The drive prefix has 3 characters and the filler 235, which makes 238, one more than the
    // limit in the test's name.
    set_variable(kLocationVariable, "C:\\" + std::string(235, 'a'));  // 238 characters
    EXPECT_EQ(load_into_marked(), 0);
    EXPECT_TRUE(save_file_holds_game());
}
#endif

}  // namespace
