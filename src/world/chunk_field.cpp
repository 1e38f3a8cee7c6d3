// The smooth field of a chunk: warped signed distance to the maze walls plus noise, the
// interpolated ceiling, the open outside beyond radius 998 and the three ring walls.
#include <algorithm>

#include "core/scalar_math.h"
#include "world/chunk_cache.h"
#include "world/random.h"

namespace {

// A chunk's cells with a border of five cells from its eight neighbours.
constexpr int kBorder = 5;
constexpr int kGridSide = kChunkCells + 2 * kBorder + 1;  // 27
constexpr int kSearchReach = 4;
constexpr float kMaxDistanceSq = 16.0f;

// Temporary of one field computation. Besides the cells, for each cell and each kind
// (0 wall, 1 open) the offset 1..4 of the nearest cell of that kind to its left and to its
// right in the same row, 0 when there is none within reach.
struct Neighbourhood {
    uint8_t cells[kGridSide][kGridSide];  // [z][x]
    uint8_t nearest_left[2][kGridSide][kGridSide];
    uint8_t nearest_right[2][kGridSide][kGridSide];
};

float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }
float absolute(float v) { return v < 0.0f ? -v : v; }

// Neighbour coordinate with two's-complement wrap-around, defined for every chunk.
int32_t offset_coordinate(int32_t c, int d) {
    return static_cast<int32_t>(static_cast<uint32_t>(c) + static_cast<uint32_t>(d));
}

void build_neighbourhood(const ChunkCache& cache, const Chunk& chunk, Neighbourhood& grid) {
    const Chunk* around[3][3];
    for (int dz = -1; dz <= 1; ++dz) {
        for (int dx = -1; dx <= 1; ++dx) {
            around[dz + 1][dx + 1] =
                find_chunk(cache, offset_coordinate(chunk.x, dx), offset_coordinate(chunk.z, dz));
        }
    }
    for (int j = 0; j < kGridSide; ++j) {
        int offset_z = j - kBorder;
        int chunk_dz = offset_z >> 4;
        int local_z = offset_z & 15;
        for (int k = 0; k < kGridSide; ++k) {
            int offset_x = k - kBorder;
            const Chunk* source = around[chunk_dz + 1][(offset_x >> 4) + 1];
            grid.cells[j][k] = source ? source->cells[local_z * kChunkCells + (offset_x & 15)] : 0;
        }
    }
}

uint8_t nearest_of_kind(const uint8_t* row, int k, int step, bool open) {
    for (int d = 1; d <= kSearchReach; ++d) {
        int at = k + step * d;
        if (at < 0 || at >= kGridSide) return 0;
        if ((row[at] != 0) == open) return static_cast<uint8_t>(d);
    }
    return 0;
}

void find_nearest_in_rows(Neighbourhood& grid) {
    for (int kind = 0; kind < 2; ++kind) {
        for (int j = 0; j < kGridSide; ++j) {
            for (int k = 0; k < kGridSide; ++k) {
                grid.nearest_left[kind][j][k] = nearest_of_kind(grid.cells[j], k, -1, kind == 1);
                grid.nearest_right[kind][j][k] = nearest_of_kind(grid.cells[j], k, 1, kind == 1);
            }
        }
    }
}

uint8_t grid_cell(const Neighbourhood& grid, int x, int z) { return grid.cells[z + kBorder][x + kBorder]; }

// Search offsets nearest first, so the distance found early lets later rows and columns be
// skipped. The minimum does not depend on the order, so the result is that of a plain scan.
constexpr int kSearchOrder[2 * kSearchReach + 1] = {0, -1, 1, -2, 2, -3, 3, -4, 4};

// Gap along one axis between coordinate w (inside cell c) and the cell at offset d.
float axis_gap(float w, int c, int d) {
    if (d > 0) return static_cast<float>(c + d) - w;
    if (d < 0) return w - static_cast<float>(c + d + 1);
    return 0.0f;
}

// Squared distance from (xw, zw) to the nearest cell within four cells whose openness
// differs from the centre cell's, capped at 16. Within a row the gap grows with the offset
// on either side, so only the centre column and the nearest differing cell on each side
// can hold the row's minimum; the result equals that of a scan over all 81 cells.
float boundary_distance_sq(const Neighbourhood& grid, float xw, float zw, int xi, int zi, bool open) {
    const int wanted = open ? 0 : 1;
    const int k = xi + kBorder;
    float g = kMaxDistanceSq;
    for (int dz : kSearchOrder) {
        float gap_z = axis_gap(zw, zi, dz);
        float gap_z_sq = gap_z * gap_z;
        if (gap_z_sq >= g) continue;  // no cell of this row can come closer
        int j = zi + dz + kBorder;
        if ((grid.cells[j][k] != 0) != open) g = std::min(g, gap_z_sq);
        if (int left = grid.nearest_left[wanted][j][k]) {
            float gap_x = axis_gap(xw, xi, -left);
            g = std::min(g, gap_x * gap_x + gap_z_sq);
        }
        if (int right = grid.nearest_right[wanted][j][k]) {
            float gap_x = axis_gap(xw, xi, right);
            g = std::min(g, gap_x * gap_x + gap_z_sq);
        }
        if (g <= 0.0f) break;
    }
    return g;
}

float cell_ceiling(const Neighbourhood& grid, int x, int z) {
    uint8_t value = grid_cell(grid, x, z);
    return value == 0 ? 3.0f : static_cast<float>(value);
}

// Bilinear ceiling between the four cell centres around the warped point.
float interpolated_ceiling(const Neighbourhood& grid, float xw, float zw) {
    int ix = floor_to_int(xw - 0.5f);
    int iz = floor_to_int(zw - 0.5f);
    float tx = xw - 0.5f - static_cast<float>(ix);
    float tz = zw - 0.5f - static_cast<float>(iz);
    float c00 = cell_ceiling(grid, ix, iz);
    float c10 = cell_ceiling(grid, ix + 1, iz);
    float c01 = cell_ceiling(grid, ix, iz + 1);
    float c11 = cell_ceiling(grid, ix + 1, iz + 1);
    float top = c00 + (c10 - c00) * tx;
    float bottom = c01 + (c11 - c01) * tx;
    return top + (bottom - top) * tz;
}

// Beyond radius 998 everything opens up under a ceiling of 18.
void open_the_outside(float d2, FieldSample& sample) {
    float p = (d2 - 996004.0f) / 1996.0f;
    float floor_openness = std::min(4.0f, p);
    if (floor_openness > sample.openness) sample.openness = floor_openness;
    float q = (p - 2.0f) * 0.5f;
    if (q > 0.0f) sample.ceiling = sample.ceiling + (18.0f - sample.ceiling) * std::min(1.0f, q);
}

// The ring wall near the point: a wall band with bulges, a corridor on each side and a
// doorway at every mark along the ring.
void add_ring_features(float wx, float wz, float d2, FieldSample& sample) {
    float radius = d2 < 105625.0f ? 150.0f : (d2 < 562500.0f ? 500.0f : 1000.0f);
    float o = (d2 - radius * radius) / (2.0f * radius);
    float abs_o = absolute(o);
    if (!(abs_o < 10.0f)) return;
    float n = truncate_toward_zero(radius * 0.0220970865f + 0.5f);
    float spacing = radius * 0.70710677f / n;
    float s = (1.0f - o / radius) * std::min(absolute(wx), absolute(wz - kStartZ));
    float e = absolute(s - truncate_toward_zero(s / spacing + 0.5f) * spacing);
    float a = std::max(0.0f, 3.5f - absolute(e - spacing / 4.0f));
    sample.openness = std::min(sample.openness, abs_o - 2.0f - a);
    sample.openness = std::max(sample.openness, 1.5f - absolute(abs_o - 3.5f - a));
    sample.openness = std::max(sample.openness, std::min(1.25f - e, 5.0f - abs_o));
    sample.ceiling = std::min(sample.ceiling, 3.0f * (abs_o - a) + 3.0f);
}

FieldSample compute_sample(const Neighbourhood& grid, uint32_t seed, int gx, int gz, float wx, float wz) {
    float m = start_mask(wx, wz);
    float xw = 0.5f * static_cast<float>(gx) + 1.25f * m * value_noise(wx / 2.0f + 74.0f, wz / 2.0f + 31.0f, seed);
    float zw = 0.5f * static_cast<float>(gz) + 1.25f * m * value_noise(wx / 2.0f - 19.0f, wz / 2.0f + 53.0f, seed);
    int xi = floor_to_int(xw);
    int zi = floor_to_int(zw);
    bool open = grid_cell(grid, xi, zi) != 0;
    float distance = quick_sqrt(boundary_distance_sq(grid, xw, zw, xi, zi, open));
    FieldSample sample;
    sample.openness = m * value_noise(wx, wz, seed) + (open ? distance : -distance);
    sample.ceiling = interpolated_ceiling(grid, xw, zw) +
                     value_noise(wx / 2.0f, wz / 2.0f, seed) * start_mask(wx / 2.0f, wz / 2.0f) * 1.4583334f;
    float d2 = wx * wx + (wz - kStartZ) * (wz - kStartZ);
    open_the_outside(d2, sample);
    add_ring_features(wx, wz, d2, sample);
    return sample;
}

}  // namespace

float start_mask(float x, float z) {
    float s = clamp01(std::max(absolute(x) - 2.5f, absolute(z - 4.5f) - 2.0f) * 0.25f);
    return s * s * (3.0f - 2.0f * s);
}

void compute_chunk_field(const ChunkCache& cache, Chunk& chunk) {
    Neighbourhood grid;
    build_neighbourhood(cache, chunk, grid);
    find_nearest_in_rows(grid);
    float origin_x = 16.0f * static_cast<float>(chunk.x);
    float origin_z = 16.0f * static_cast<float>(chunk.z);
    for (int gz = 0; gz < kSampleSide; ++gz) {
        float wz = origin_z + 0.5f * static_cast<float>(gz);
        for (int gx = 0; gx < kSampleSide; ++gx) {
            float wx = origin_x + 0.5f * static_cast<float>(gx);
            chunk.samples[gz * kSampleSide + gx] = compute_sample(grid, cache.world_seed, gx, gz, wx, wz);
        }
    }
}
