// Probe command "icon": the program's icon, a skeleton's skull as the game models and
// lights it, drawn on a dark stone tile. Written as a PAM picture (RGB with alpha) on
// standard output; the Windows build turns it into the .ico of the .exe.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/creature.h"
#include "core/limb.h"
#include "core/scalar_math.h"
#include "probe_commands.h"
#include "render/model_passes.h"
#include "render/model_primitives.h"
#include "render/model_raster.h"

namespace {

// Renders one model with a small software rasteriser of its own and writes the result as pixels.
// The command handler checks the size, collects the model's triangles, fits their projected
// outline to the tile, paints the tile, draws the triangles over it with a depth test and averages
// the samples. The triangle list and the sample buffer are shared globals, so the order counts:
// the fit needs the collected triangles, and the tile must be painted before them because that
// also resets every depth in use.
constexpr int kMinSize = 16;
constexpr int kMaxSize = 256;
constexpr int kSamplesPerSide = 4;  // 4 x 4 samples a pixel smooth the edges
// 256 * 4 = 1024 samples a side at most. Smaller icons use the front of the same arrays, with rows
// of `side` samples, not of this length.
constexpr int kMaxSamplesSide = kMaxSize * kSamplesPerSide;
constexpr int kMaxTriangles = 512;
// The game's model shading: ambient light plus the part facing the light; holes unlit.
constexpr float kAmbient = 0.28f;
// Adds up to 1 with the ambient part, so a surface squarely facing the light shows its full base
// colour.
constexpr float kDiffuse = 0.72f;
constexpr uint8_t kHoleColour[3] = {13, 10, 8};
constexpr uint8_t kTileColour[3] = {34, 30, 38};
constexpr uint8_t kTileEdgeColour[3] = {92, 84, 104};

struct Triangle {
    Vec3 p[3];
    int32_t mode;
};

// The skull's triangles as draw_limb hands them over. Probe lifetime.
struct SkullModel {
    Triangle triangles[kMaxTriangles];
    int count;
};
SkullModel skull;

// The supersampled picture. Probe lifetime: too large for the stack.
struct IconSamples {
    // Distance along the view direction of the nearest surface so far; kFarDepth is bare tile, and
    // a negative value marks a sample outside the tile.
    float depth[kMaxSamplesSide * kMaxSamplesSide];
    uint8_t colour[kMaxSamplesSide * kMaxSamplesSide][3];
};
IconSamples samples;

// The sink's context pointer is unused because the triangles go to the global list. Once the list
// is full, further triangles are dropped instead of written past its end.
void keep_triangle(void*, const Vec3& a, const Vec3& b, const Vec3& c, int32_t mode) {
    if (skull.count < kMaxTriangles) skull.triangles[skull.count++] = {{a, b, c}, mode};
}

Vec3 minus(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Swapping the arguments flips the result, so a triangle's corner order decides which of its sides
// shade() treats as lit.
Vec3 cross(const Vec3& a, const Vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// A skeleton's skull (kind 1) facing +z, the view from in front, a little to its left
// and above, as a player meets one in a passage.
void model_skull(ModelRaster& view) {
    Limb limb = {};
    limb.p0 = {0.0f, 1.57f, 0.0f};
    limb.p1 = {0.0f, 1.74f, 0.0f};
    limb.radius = 0.14f;
    limb.kind = kLimbSkull;
    // Empties the list first, since draw_limb only appends to it through keep_triangle.
    skull.count = 0;
    draw_limb(limb, {1.0f, 0.0f, 0.0f}, {keep_triangle, nullptr});
    const ModelPose pose = {-0.42f, 1.86f, 0.95f, 2.72f, -0.12f};
    // The drawing below takes just the position, axes and light from this view. The icon's scale
    // comes from fit_skull, so the 64 x 64 given here does not limit its size.
    set_up_model_pass(view, 64, 64, pose, 1.0f, 0);
}

// Holds view-plane ratios when project() returns it; draw_triangle then rewrites x and y as sample
// positions and leaves depth alone.
struct Projected {
    float x;
    float y;
    float depth;
};

Projected project(const ModelRaster& view, const Vec3& point) {
    Vec3 d = minus(point, {view.x, view.y, view.z});
    float depth = dot(d, view.forward);
    // Perspective divide: a point 0.1 to the right at depth 2 lands at x = 0.05. The sign of y is
    // turned because picture rows count downwards.
    return {dot(d, view.right) / depth, -dot(d, view.up) / depth, depth};
}

// Scale and offset that put the skull's outline in the middle of the tile.
struct Fit {
    float scale;
    float x;
    float y;
};

Fit fit_skull(const ModelRaster& view, int side) {
    // Starts with the bounds inside out so that the first point replaces all four.
    float low_x = 1e9f, low_y = 1e9f, high_x = -1e9f, high_y = -1e9f;
    for (int t = 0; t < skull.count; ++t) {
        for (const Vec3& point : skull.triangles[t].p) {
            Projected p = project(view, point);
            low_x = p.x < low_x ? p.x : low_x;
            low_y = p.y < low_y ? p.y : low_y;
            high_x = p.x > high_x ? p.x : high_x;
            high_y = p.y > high_y ? p.y : high_y;
        }
    }
    // The larger of width and height sets one scale for both axes, which keeps the proportions and
    // lets both fit.
    float extent = high_x - low_x > high_y - low_y ? high_x - low_x : high_y - low_y;
    float scale = 0.8f * static_cast<float>(side) / extent;
    // Maps the middle of the outline to the middle of the tile. With side 64 and x from -0.1 to
    // 0.3 as the larger extent, scale is 128 and the offset 19.2, so the outline runs from 6.4 to
    // 57.6.
    return {scale, 0.5f * static_cast<float>(side) - scale * 0.5f * (low_x + high_x),
            0.5f * static_cast<float>(side) - scale * 0.5f * (low_y + high_y)};
}

void shade(const ModelRaster& view, const Triangle& triangle, uint8_t colour[3]) {
    if (triangle.mode == kModeHole) {
        for (int c = 0; c < 3; ++c) colour[c] = kHoleColour[c];
        return;
    }
    Vec3 normal = cross(minus(triangle.p[1], triangle.p[0]), minus(triangle.p[2], triangle.p[0]));
    float length = fast_sqrt(dot(normal, normal));
    // A triangle without area has a normal of length 0; it gets ambient light only, and the
    // division is avoided.
    float facing = length > 0.0f ? dot(normal, view.light) / length : 0.0f;
    float light = kAmbient + kDiffuse * (facing > 0.0f ? facing : 0.0f);
    Creature skeleton = {};
    skeleton.level = 1;
    float base[3];
    creature_colour(skeleton, base);
    for (int c = 0; c < 3; ++c) {
        float value = base[c] * light;
        // Capped before the cast, because converting a float beyond the range of uint8_t is
        // undefined.
        colour[c] = static_cast<uint8_t>(value >= 255.0f ? 255.0f : value);
    }
}

// Twice the signed area of the triangle a, b, (x, y): the sign tells the side of the line a-b, and
// 0 means on it.
float edge(const Projected& a, const Projected& b, float x, float y) {
    return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
}

int clamp_sample(float value, int side) {
    // Written as a negated test so that NaN also ends up at 0 and never reaches the integer cast.
    if (!(value > 0.0f)) return 0;
    return value >= static_cast<float>(side) ? side : static_cast<int>(value);
}

// The samples [low, high) that the triangle's bounding box touches.
void sample_bounds(const Projected p[3], int side, int& low_x, int& low_y, int& high_x, int& high_y) {
    float min_x = p[0].x, min_y = p[0].y, max_x = p[0].x, max_y = p[0].y;
    for (int i = 1; i < 3; ++i) {
        min_x = p[i].x < min_x ? p[i].x : min_x;
        min_y = p[i].y < min_y ? p[i].y : min_y;
        max_x = p[i].x > max_x ? p[i].x : max_x;
        max_y = p[i].y > max_y ? p[i].y : max_y;
    }
    low_x = clamp_sample(min_x, side);
    low_y = clamp_sample(min_y, side);
    // The extra 1 makes the bound exclusive: a largest x of 10.2 gives 11, so sample 10 is still
    // tested.
    high_x = clamp_sample(max_x + 1.0f, side);
    high_y = clamp_sample(max_y + 1.0f, side);
}

void draw_triangle(const ModelRaster& view, const Triangle& triangle, const Fit& fit, int side) {
    Projected p[3];
    for (int i = 0; i < 3; ++i) {
        p[i] = project(view, triangle.p[i]);
        // One corner too close drops the whole triangle; nothing is clipped at the near plane.
        if (p[i].depth <= kNearDepth) return;
        p[i].x = fit.x + fit.scale * p[i].x;
        p[i].y = fit.y + fit.scale * p[i].y;
    }
    float area = edge(p[0], p[1], p[2].x, p[2].y);
    // Seen edge-on it covers nothing, and the weights below divide by this area.
    if (area == 0.0f) return;
    uint8_t colour[3];
    shade(view, triangle, colour);
    int low_x = 0, low_y = 0, high_x = 0, high_y = 0;
    sample_bounds(p, side, low_x, low_y, high_x, high_y);
    for (int y = low_y; y < high_y; ++y) {
        for (int x = low_x; x < high_x; ++x) {
            float cx = static_cast<float>(x) + 0.5f, cy = static_cast<float>(y) + 0.5f;
            // Dividing by the signed area makes the weights positive inside for either corner
            // order, so triangles facing away are drawn too and only depth hides them. The three
            // weights add up to 1.
            float w0 = edge(p[1], p[2], cx, cy) / area;
            float w1 = edge(p[2], p[0], cx, cy) / area;
            float w2 = edge(p[0], p[1], cx, cy) / area;
            if (w0 < 0.0f || w1 < 0.0f || w2 < 0.0f) continue;
            float depth = w0 * p[0].depth + w1 * p[1].depth + w2 * p[2].depth;
            int i = y * side + x;
            // Also cuts the skull off at the tile's outline, since no positive depth is below the
            // -1 stored there. At equal depth the earlier triangle stays.
            if (depth >= samples.depth[i]) continue;
            samples.depth[i] = depth;
            for (int c = 0; c < 3; ++c) samples.colour[i][c] = colour[c];
        }
    }
}

// Inside the tile: a square with rounded corners; the outer ring of it is the edge colour.
int tile_part(int x, int y, int side) {
    float radius = 0.18f * static_cast<float>(side);
    float half = 0.5f * static_cast<float>(side);
    // How far the sample centre lies beyond the inner square whose corners are the centres of the
    // rounding. With side 100, radius is 18 and x = 99 gives 49.5 - 32 = 17.5. Halfway down that
    // edge the result is -0.5, in the ring; at y = 99 it is about 6.7, outside.
    float dx = std::abs(static_cast<float>(x) + 0.5f - half) - (half - radius);
    float dy = std::abs(static_cast<float>(y) + 0.5f - half) - (half - radius);
    dx = dx > 0.0f ? dx : 0.0f;
    dy = dy > 0.0f ? dy : 0.0f;
    float outside = fast_sqrt(dx * dx + dy * dy) - radius;
    if (outside > 0.0f) return 0;
    return outside > -0.035f * static_cast<float>(side) ? 1 : 2;
}

void draw_tile(int side) {
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            int i = y * side + x;
            int part = tile_part(x, y, side);
            samples.depth[i] = part == 0 ? -1.0f : kFarDepth;  // -1: outside, transparent
            const uint8_t* colour = part == 1 ? kTileEdgeColour : kTileColour;
            for (int c = 0; c < 3; ++c) samples.colour[i][c] = colour[c];
        }
    }
}

// Averages each pixel's samples into RGBA; samples outside the tile are transparent.
void write_pixels(int size) {
    int side = size * kSamplesPerSide;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            int sum[3] = {0, 0, 0};
            int covered = 0;
            for (int sy = 0; sy < kSamplesPerSide; ++sy) {
                for (int sx = 0; sx < kSamplesPerSide; ++sx) {
                    int i = (y * kSamplesPerSide + sy) * side + x * kSamplesPerSide + sx;
                    if (samples.depth[i] < 0.0f) continue;
                    for (int c = 0; c < 3; ++c) sum[c] += samples.colour[i][c];
                    ++covered;
                }
            }
            unsigned char pixel[4] = {0, 0, 0, 0};
            // Divides by the covered samples only, so the colour at the tile's rim is not
            // darkened; the coverage goes into alpha instead.
            for (int c = 0; c < 3 && covered > 0; ++c) pixel[c] = static_cast<unsigned char>(sum[c] / covered);
            // 8 covered samples of 16 give 8 * 255 / 16 = 127, and all 16 give 255.
            pixel[3] = static_cast<unsigned char>(covered * 255 / (kSamplesPerSide * kSamplesPerSide));
            std::fwrite(pixel, 1, 4, stdout);
        }
    }
}

int run_icon_command(int argc, char** argv) {
    char* end = nullptr;
    long size = argc == 1 ? std::strtol(argv[0], &end, 10) : 0;
    // The argument count is tested first, so `end` is not read while it is still null.
    if (argc != 1 || end == argv[0] || *end != '\0' || size < kMinSize || size > kMaxSize) {
        std::fprintf(stderr, "usage: glimmerholt-probe icon SIZE (%d..%d pixels a side, PAM on standard output)\n",
                     kMinSize, kMaxSize);
        return 2;
    }
    int side = static_cast<int>(size) * kSamplesPerSide;
    ModelRaster view = {};
    model_skull(view);
    Fit fit = fit_skull(view, side);
    draw_tile(side);
    for (int t = 0; t < skull.count; ++t) draw_triangle(view, skull.triangles[t], fit, side);
    std::printf("P7\nWIDTH %ld\nHEIGHT %ld\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", size, size);
    write_pixels(static_cast<int>(size));
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// The constructor enters the command in the probe's table before main runs; nothing else refers to
// this object.
const ProbeCommand kIconCommand{"icon", "icon SIZE", run_icon_command};

}  // namespace
