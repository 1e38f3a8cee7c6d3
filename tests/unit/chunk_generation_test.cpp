/*
 * Checks how a chunk's 16 x 16 cell grid is generated from the cache's two words: the world seed
 * and the running generator state. Small tests pin the helpers for coordinates, filling and room
 * joining. The larger ones run generate_chunk over many seeds and positions and check properties
 * rather than stored grids: matching openings, a closed outer ring, connected rooms, the fixed
 * start pocket and the number of random draws. They all take their cache from scratch_cache, which
 * has to be called again whenever a known generator state is wanted, because generation moves that
 * state on.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "world/chunk_cache.h"
#include "world/chunk_generation.h"
#include "world/random.h"

namespace {

// Generation needs only the cache's generator words; the slots are not touched.
ChunkCache& scratch_cache(uint32_t seed, uint32_t rng) {
    // One cache serves every caller, so a second call resets the state seen through a reference
    // obtained earlier. Finish with one setup before asking for the next.
    static ChunkCache cache;
    cache.world_seed = seed;
    cache.world_rng = rng;
    cache.generated_count = 0;
    return cache;
}

uint8_t cell(const Chunk& chunk, int x, int z) { return chunk.cells[z * kChunkCells + x]; }
bool open_at(const Chunk& chunk, int x, int z) { return cell(chunk, x, z) != 0; }

// Rows (or columns) of one edge line that are open.
std::vector<int> open_along(const Chunk& chunk, bool x_edge, int line) {
    std::vector<int> open;
    for (int i = 0; i < kChunkCells; ++i) {
        // With x_edge the line is a fixed x and i runs along z; otherwise the line is a fixed z
        // and i runs along x. The indices come out ascending, which lets callers compare two edges
        // directly.
        if (x_edge ? open_at(chunk, line, i) : open_at(chunk, i, line)) open.push_back(i);
    }
    return open;
}

struct ChunkCoords {
    int32_t cx;
    int32_t cz;
};

// Besides ordinary positions this holds the chunks around the start pocket, where the opening
// rules differ, and both ends of the int32_t range, where the neighbour's coordinate wraps.
const ChunkCoords kCoordinateTable[] = {{0, 0},   {-1, 0},        {3, -7},  {-5, -5},       {-1, -1},
                                        {12, 40}, {-1000, 77},    {2, 1},   {INT32_MAX, 5}, {INT32_MIN, -3},
                                        {7, -1},  {-134217728, 0}, {0, -2}, {1, 1}};
const uint32_t kSeeds[] = {104729u, 1u, 0xdeadbeefu, 2442805857u};

}  // namespace

TEST(ChunkCoordinates, WorldCellsMapToChunkAndLocalCell) {
    // (-0.5, 3.5) lies in world cell (-1, 3): chunk (-1, 0), local (15, 3), index 63.
    EXPECT_EQ(chunk_of_cell(-1), -1);
    EXPECT_EQ(local_of_cell(-1), 15);
    EXPECT_EQ(chunk_of_cell(3), 0);
    EXPECT_EQ(local_of_cell(3) * kChunkCells + local_of_cell(-1), 63);
    // (16, -0.01) lies in world cell (16, -1): chunk (1, -1), local (0, 15).
    EXPECT_EQ(chunk_of_cell(16), 1);
    EXPECT_EQ(local_of_cell(16), 0);
    EXPECT_EQ(chunk_of_cell(-1), -1);
    EXPECT_EQ(chunk_of_cell(-16), -1);
    // Division has to round down, not toward zero: -16 is the first cell of chunk -1, and -17
    // already belongs to chunk -2, although -17 / 16 gives -1 in C++.
    EXPECT_EQ(chunk_of_cell(-17), -2);
}

TEST(FillCellsMax, ClipsToTheChunkAndOnlyRaises) {
    static Chunk chunk;
    for (uint8_t& c : chunk.cells) c = 0;
    // The arguments are x0, z0, x1, z1 and the value, with the ends exclusive. Clipped to the
    // chunk, this leaves x 0..1 and z 14..15 at 6.
    fill_cells_max(chunk, -3, 14, 2, 40, 6);  // partly outside
    fill_cells_max(chunk, 0, 0, 16, 16, 4);   // lower value never lowers the 6s
    fill_cells_max(chunk, 20, 20, 30, 30, 5); // wholly outside: nothing
    for (int z = 0; z < 16; ++z) {
        for (int x = 0; x < 16; ++x) {
            uint8_t expected = (x < 2 && z >= 14) ? 6 : 4;
            ASSERT_EQ(cell(chunk, x, z), expected) << x << "," << z;
        }
    }
}

TEST(ConnectRooms, OpensTheRectangleBetweenTwoInteriors) {
    static Chunk chunk;
    for (uint8_t& c : chunk.cells) c = 0;
    // Room 5 is column 1, row 1, with its interior at x 5..6, z 5..6; room 1 has z 1..2. The
    // rectangle also opens the two wall rows between them, z 3..4. The higher room number comes
    // first here, so the corners must be sorted by the callee.
    connect_rooms(chunk, 5, 1);  // room 1 lies above room 5: x 5..6, z 1..6
    for (int z = 0; z < 16; ++z) {
        for (int x = 0; x < 16; ++x) {
            bool inside = x >= 5 && x <= 6 && z >= 1 && z <= 6;
            ASSERT_EQ(cell(chunk, x, z), inside ? 3 : 0) << x << "," << z;
        }
    }
}

TEST(GenerateChunk, OpeningsOfNeighboursMeet) {
    static Chunk a;
    static Chunk b;
    for (uint32_t seed : kSeeds) {
        for (const ChunkCoords& c : kCoordinateTable) {
            ChunkCache& cache = scratch_cache(seed, 12345);
            // The addition is done unsigned because INT32_MAX + 1 would be undefined as a signed
            // sum; here it wraps to INT32_MIN.
            int32_t east_x = static_cast<int32_t>(static_cast<uint32_t>(c.cx) + 1u);
            int32_t south_z = static_cast<int32_t>(static_cast<uint32_t>(c.cz) + 1u);
            generate_chunk(cache, a, c.cx, c.cz);
            // The generator has moved on since chunk a was made, so the two edges can agree only
            // if openings do not depend on its state.
            generate_chunk(cache, b, east_x, c.cz);
            std::vector<int> east = open_along(a, true, 15);
            // A pair is left out when either chunk is a start chunk, (-1, 0) or (0, 0), since the
            // pocket alters their cells. East pairs touching them begin at cx -2, -1 and 0.
            if (!(c.cz == 0 && (c.cx == -1 || c.cx == 0 || c.cx == -2))) {
                EXPECT_EQ(east, open_along(b, true, 0)) << c.cx << "," << c.cz << " seed " << seed;
                // The size must be settled before east[0] and east[1] are read; ASSERT leaves the
                // test on failure.
                ASSERT_EQ(east.size(), 2u);
                EXPECT_EQ(east[1], east[0] + 1);
                // Openings line up with room interiors, which start at 1, 5, 9 or 13.
                EXPECT_EQ(east[0] % 4, 1);
            }
            generate_chunk(cache, b, c.cx, south_z);
            std::vector<int> south = open_along(a, false, 15);
            // The same exemption for southward pairs: with cx 0 or -1, the pair starting at cz -1
            // or 0 contains a start chunk.
            if (!(c.cx == 0 || c.cx == -1) || (c.cz != 0 && c.cz != -1)) {
                EXPECT_EQ(south, open_along(b, false, 0)) << c.cx << "," << c.cz << " seed " << seed;
                ASSERT_EQ(south.size(), 2u);
                EXPECT_EQ(south[1], south[0] + 1);
                EXPECT_EQ(south[0] % 4, 1);
            }
        }
    }
}

TEST(GenerateChunk, OuterRingIsClosedExceptTheFourOpenings) {
    static Chunk chunk;
    for (uint32_t seed : kSeeds) {
        ChunkCache& cache = scratch_cache(seed, 777);
        for (int32_t cz = -3; cz <= 3; ++cz) {
            for (int32_t cx = -3; cx <= 3; ++cx) {
                if (cz == 0 && (cx == 0 || cx == -1)) continue;  // the start pocket reaches the edge
                generate_chunk(cache, chunk, cx, cz);
                int open_cells = 0;
                for (int i = 0; i < 16; ++i) {
                    for (int line : {0, 15}) {
                        // A corner lies on two edges and would be counted twice, so a total of 8
                        // leaves no room for an open one beside the four openings.
                        open_cells += open_at(chunk, line, i) + open_at(chunk, i, line);
                        EXPECT_LE(cell(chunk, line, i), 3) << "halls never reach the outer ring";
                        EXPECT_LE(cell(chunk, i, line), 3);
                    }
                }
                EXPECT_EQ(open_cells, 8) << cx << "," << cz;  // four edges, two cells each
                for (bool x_edge : {true, false}) {
                    // The total alone would also accept three cells on one edge and one on
                    // another.
                    for (int line : {0, 15}) EXPECT_EQ(open_along(chunk, x_edge, line).size(), 2u);
                }
            }
        }
    }
}

TEST(GenerateChunk, EveryRoomInteriorIsOpenAndConnected) {
    static Chunk chunk;
    Rng varied = 99;
    for (int trial = 0; trial < 300; ++trial) {
        ChunkCache& cache = scratch_cache(next_random(varied), next_random(varied));
        int32_t cx = static_cast<int32_t>(next_random(varied) % 64u) - 32;
        int32_t cz = static_cast<int32_t>(next_random(varied) % 64u) - 32;
        generate_chunk(cache, chunk, cx, cz);
        // Flood fill from room 0's interior over open cells of the chunk.
        bool reached[256] = {};
        // A cell is marked when it is queued, not when it is taken out, so it enters once at most
        // and 256 places are enough.
        int queue[256];
        int head = 0;
        int tail = 0;
        queue[tail++] = 1 * 16 + 1;
        reached[17] = true;
        while (head < tail) {
            int at = queue[head++];
            int x = at & 15;
            int z = at >> 4;
            const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
            for (const auto& s : steps) {
                int nx = x + s[0];
                int nz = z + s[1];
                if (nx < 0 || nx > 15 || nz < 0 || nz > 15) continue;
                int index = nz * 16 + nx;
                if (reached[index] || chunk.cells[index] == 0) continue;
                reached[index] = true;
                queue[tail++] = index;
            }
        }
        // Rooms are numbered row by row, four to a row. Room 6 is column 2, row 1, so its 2 x 2
        // interior starts at x 9, z 5.
        for (int room = 0; room < 16; ++room) {
            int x0 = 4 * (room & 3) + 1;
            int z0 = 4 * (room >> 2) + 1;
            for (int dz = 0; dz < 2; ++dz) {
                for (int dx = 0; dx < 2; ++dx) {
                    ASSERT_TRUE(open_at(chunk, x0 + dx, z0 + dz)) << "room " << room << " trial " << trial;
                    ASSERT_TRUE(reached[(z0 + dz) * 16 + x0 + dx]) << "room " << room << " trial " << trial;
                }
            }
        }
    }
}

TEST(GenerateChunk, StartPocketIsFixedWhateverTheSeed) {
    static Chunk east;
    static Chunk west;
    Rng varied = 4242;
    for (int trial = 0; trial < 200; ++trial) {
        ChunkCache& cache = scratch_cache(next_random(varied), next_random(varied));
        generate_chunk(cache, east, 0, 0);
        generate_chunk(cache, west, -1, 0);
        // Joins the two chunks into one strip with x from -16 to 15; world x -1 is local x 15 of
        // the west chunk.
        auto world = [&](int x, int z) { return x >= 0 ? cell(east, x, z) : cell(west, x + 16, z); };
        // The corridor and the cross passage.
        for (int z = 3; z < 7; ++z) {
            EXPECT_NE(world(0, z), 0);
            EXPECT_NE(world(-1, z), 0);
        }
        for (int x = -3; x < 3; ++x) {
            EXPECT_NE(world(x, 5), 0);
            EXPECT_NE(world(x, 6), 0);
        }
        // Closed behind and at the sides of the dead end.
        EXPECT_EQ(world(0, 3), 3);
        // Exactly 3, not merely open: a hall laid over the dead end would have raised it to 4 or
        // more.
        EXPECT_EQ(world(-1, 4), 3);
        for (int z : {3, 4}) {
            EXPECT_EQ(world(1, z), 0);
            EXPECT_EQ(world(-2, z), 0);
        }
        EXPECT_EQ(world(0, 2), 0);
        EXPECT_EQ(world(-1, 2), 0);
    }
}

TEST(GenerateChunk, DrawsThirtyFiveToThirtySevenValues) {
    static Chunk chunk;
    int seen[3] = {};
    Rng varied = 31337;
    for (int trial = 0; trial < 400; ++trial) {
        uint32_t start = next_random(varied);
        ChunkCache& cache = scratch_cache(104729, start);
        // The remainders by 9 and 7 visit all 63 chunks from (-4, -3) to (4, 3), start chunks
        // included, so the pocket may not change the number of draws.
        generate_chunk(cache, chunk, trial % 9 - 4, trial % 7 - 3);
        Rng follow = start;
        int draws = 0;
        // Steps a copy of the generator until it meets the final state. The limit ends the search
        // if it never does, and the range check below then fails.
        while (follow != cache.world_rng && draws < 64) {
            next_random(follow);
            ++draws;
        }
        ASSERT_GE(draws, 35);
        ASSERT_LE(draws, 37);
        // The two assertions above keep this index within 0..2.
        ++seen[draws - 35];
        // Maze 16, loops 16, then draw 33 chooses the hall count: 33 + halls in all.
        Rng replay = start;
        for (int i = 0; i < 32; ++i) next_random(replay);
        // The remainder gives 2 to 4 halls. A remainder of 1 means 3 halls and 36 draws.
        EXPECT_EQ(static_cast<int>(next_random(replay) % 3u) + 2 + 33, draws);
        EXPECT_EQ(cache.generated_count, 1u);
        cache.generated_count = 0;
    }
    for (int count : seen) EXPECT_GT(count, 0);
}

TEST(GenerateChunk, HallsKeepTheHigherValueAndRaisePassages) {
    static Chunk chunk;
    Rng varied = 5;
    bool saw_hall = false;
    for (int trial = 0; trial < 200; ++trial) {
        ChunkCache& cache = scratch_cache(next_random(varied), next_random(varied));
        generate_chunk(cache, chunk, trial, -trial);
        for (uint8_t c : chunk.cells) {
            // Passages have height 3 and halls 4 to 6; 1 and 2 must not occur.
            ASSERT_TRUE(c == 0 || (c >= 3 && c <= 6));
            saw_hall = saw_hall || c >= 4;
        }
    }
    EXPECT_TRUE(saw_hall);
}

TEST(GenerateChunk, SameStateGivesSameChunkAndEdgesIgnoreTheGenerator) {
    static Chunk first;
    static Chunk second;
    generate_chunk(scratch_cache(104729, 555), first, 3, -2);
    // The state must be set again, since making the first chunk advanced it.
    generate_chunk(scratch_cache(104729, 555), second, 3, -2);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(first.cells[i], second.cells[i]);
    generate_chunk(scratch_cache(104729, 556), second, 3, -2);
    bool interior_differs = false;
    for (int i = 0; i < 256; ++i) interior_differs = interior_differs || first.cells[i] != second.cells[i];
    EXPECT_TRUE(interior_differs);
    // The openings follow from the seed and the chunk's position alone, so they stay put while the
    // interior changes.
    for (bool x_edge : {true, false}) {
        for (int line : {0, 15}) EXPECT_EQ(open_along(first, x_edge, line), open_along(second, x_edge, line));
    }
}
