// Probe commands over a new game's world: the generated chunks and the field at a point.
#include <cstdio>
#include <cstdlib>

#include "game/run_setup.h"
#include "probe_commands.h"
#include "world/world_queries.h"

namespace {

// Starts a new game in the probe's shared Game object and prints its world as text: either the
// cached chunks cell by cell, or the field values at one point. Both commands call new_game before
// reading anything, since the world they query is part of that game's run.
Game& game = probe_game();

void print_chunk(int slot, const Chunk& chunk) {
    std::printf("chunk %d %d %d\n", slot, static_cast<int>(chunk.x), static_cast<int>(chunk.z));
    for (int z = 0; z < kChunkCells; ++z) {
        char row[kChunkCells + 2];
        // Turns each cell value into one digit character, which is readable as long as the values
        // stay within 0 to 9. The cells are stored row by row, with x running fastest.
        for (int x = 0; x < kChunkCells; ++x) row[x] = static_cast<char>('0' + chunk.cells[z * kChunkCells + x]);
        row[kChunkCells] = '\n';
        // fputs needs the terminator; it and the newline are the two extra places in the row.
        row[kChunkCells + 1] = '\0';
        std::fputs(row, stdout);
    }
}

int run_world_command(int argc, char**) {
    if (argc != 0) {
        std::fputs("usage: glimmerholt-probe world\n", stderr);
        return 2;
    }
    new_game(game.run, game.player);
    const ChunkCache& cache = game.run.world;
    std::printf("world_rng %u world_seed %u generated %u window %d %d %d %d\n", static_cast<unsigned>(cache.world_rng),
                static_cast<unsigned>(cache.world_seed), static_cast<unsigned>(cache.generated_count),
                static_cast<int>(cache.window_x0), static_cast<int>(cache.window_x1),
                static_cast<int>(cache.window_z0), static_cast<int>(cache.window_z1));
    for (int slot = 0; slot < kCacheSlots; ++slot) {
        // Slots not holding a chunk are skipped, so the printed slot numbers can have gaps.
        if (cache.chunks[slot].valid) print_chunk(slot, cache.chunks[slot]);
    }
    return 0;
}

// A whole-string finite float: no trailing characters, no NaN or infinity.
bool parse_float(const char* text, float& value) {
    char* end = nullptr;
    value = std::strtof(text, &end);
    // The subtraction gives 0 for finite values only; for infinity and NaN it gives NaN, and the
    // comparison fails.
    return end != text && *end == '\0' && value - value == 0.0f;
}

int run_field_command(int argc, char** argv) {
    float x = 0.0f;
    float z = 0.0f;
    if (argc != 2 || !parse_float(argv[0], x) || !parse_float(argv[1], z)) {
        std::fputs("usage: glimmerholt-probe field X Z\n", stderr);
        return 2;
    }
    new_game(game.run, game.player);
    WorldView world = world_view(game.run);
    float openness = 0.0f;
    float ceiling = 0.0f;
    sample_field(game.run.world, x, z, &openness, &ceiling);
    // Nine significant digits keep distinct floats distinct in the output, so two builds can be
    // compared exactly.
    std::printf("openness %.9g ceiling %.9g headroom %.9g clearance %.9g walkable %d\n", static_cast<double>(openness),
                static_cast<double>(ceiling), static_cast<double>(headroom(game.run.world, x, z)),
                static_cast<double>(clearance(world, x, z)), walkable(world, x, z) ? 1 : 0);
    return 0;
}

const ProbeCommand kWorldCommand{"world", "world", run_world_command};
const ProbeCommand kFieldCommand{"field", "field X Z", run_field_command};

}  // namespace
