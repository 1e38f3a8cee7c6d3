#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "console/cell_frame.h"
#include "render/cell_shading.h"
#include "render/model_raster.h"

namespace {

// The grid the frames here are drawn into, as the game session holds its own.
CellGrid grid;

constexpr int kWidth = 40;
constexpr int kHeight = 20;

// The scene the passes below test against, handed to each raster by world_pass.
float planted_depth[kMaxFrameCells];
SceneDepths planted_scene;

// A frame of blank cells and a scene at the given depth everywhere (10000: no scene).
void blank_frame(float scene_depth) {
    for (int i = 0; i < kMaxFrameCells; ++i) {
        grid.frame_cells[i] = {' ', {0, 0, 0}, {0, 0, 0}, 0};
        planted_depth[i] = scene_depth;
    }
    planted_scene = {planted_depth, kWidth, kHeight};
}

// A pass looking along +z from the origin: right is +x, up is +y, and with a 40 x 20
// frame and b = 2 the aspect is 1.
ModelRaster world_pass(int view_model = 0) {
    ModelRaster raster = {};
    raster.cells = grid.frame_cells;
    raster.scene = planted_scene;
    begin_model_pass(raster, kWidth, kHeight, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 2.0f, view_model);
    raster.colour[0] = 200.0f;
    raster.colour[1] = 100.0f;
    raster.colour[2] = 50.0f;
    return raster;
}

// The world point that projects onto cell position (col, row) at depth z.
Vec3 at_cell(const ModelRaster& raster, float col, float row, float z) {
    float x = ((col + 0.5f) / (static_cast<float>(raster.width) * 0.5f) - 1.0f) * z * raster.aspect * 0.64f;
    float y = (1.0f - (row + 0.5f) / (static_cast<float>(raster.height) * 0.5f)) * z * 0.64f;
    return {x, y, z};
}

int covered_cells() {
    int count = 0;
    for (int i = 0; i < kWidth * kHeight; ++i) count += model_buffers_view().coverage[i] != 0;
    return count;
}

TEST(ModelRaster, ProjectionPutsCellCentresOnIntegers) {
    ModelRaster raster = world_pass();
    for (float col : {0.0f, 7.0f, 39.0f}) {
        for (float row : {0.0f, 11.0f, 19.0f}) {
            CellPoint p = project_to_cells(raster, at_cell(raster, col, row, 3.0f));
            EXPECT_NEAR(p.col, col, 1e-4f);
            EXPECT_NEAR(p.row, row, 1e-4f);
            EXPECT_NEAR(p.depth, 3.0f, 1e-4f);
        }
    }
    // Behind the eye the depth is returned as it is, the projection held at 0.08.
    EXPECT_NEAR(project_to_cells(raster, {0.0f, 0.0f, -2.0f}).depth, -2.0f, 1e-4f);
    EXPECT_NEAR(view_depth(raster, {5.0f, -3.0f, 2.5f}), 2.5f, 1e-4f);
}

TEST(ModelRaster, NearDepthClipping) {
    ModelRaster raster = world_pass();
    Vec3 kept[4];
    // Two corners in front, one behind: a quadrilateral, two fan triangles.
    int count = clip_to_near_depth(raster, {0.0f, 0.0f, 0.01f}, {1.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 1.0f}, kept);
    ASSERT_EQ(count, 4);
    int on_plane = 0;
    for (int i = 0; i < count; ++i) {
        EXPECT_GE(view_depth(raster, kept[i]), kNearDepth - 1e-6f);
        on_plane += view_depth(raster, kept[i]) < kNearDepth + 1e-6f;
    }
    EXPECT_EQ(on_plane, 2);
    // One corner in front: a smaller triangle.
    EXPECT_EQ(clip_to_near_depth(raster, {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.05f}, kept), 3);
    // Wholly nearer than the near depth: nothing, and nothing is drawn.
    EXPECT_EQ(clip_to_near_depth(raster, {-1.0f, -1.0f, 0.08f}, {1.0f, -1.0f, 0.05f}, {0.0f, 1.0f, 0.0f}, kept), 0);
    blank_frame(kFarDepth);
    raster = world_pass();
    draw_model_triangle(&raster, {-1.0f, -1.0f, 0.08f}, {1.0f, -1.0f, 0.05f}, {0.0f, 1.0f, 0.0f}, kModeSteel);
    EXPECT_EQ(covered_cells(), 0);
    // The straddling triangle does draw.
    draw_model_triangle(&raster, {-1.0f, -1.0f, 0.01f}, {1.0f, -1.0f, 2.0f}, {0.0f, 1.0f, 2.0f}, kModeSteel);
    EXPECT_GT(covered_cells(), 0);
}

struct Coverage {
    uint16_t masks[kWidth * kHeight];
    uint8_t first_red;
};

Coverage draw_one(const Vec3& a, const Vec3& b, const Vec3& c) {
    blank_frame(kFarDepth);
    ModelRaster raster = world_pass();
    draw_model_triangle(&raster, a, b, c, kModeRasterColour);
    Coverage result = {};
    std::memcpy(result.masks, model_buffers_view().coverage, sizeof result.masks);
    for (int i = 0; i < kWidth * kHeight && result.first_red == 0; ++i) {
        for (int s = 0; s < kCellSamples; ++s) {
            if (model_buffers_view().coverage[i] & (1u << s)) {
                result.first_red = model_buffers_view().sample_colour[i * kCellSamples + s][0];
                break;
            }
        }
    }
    return result;
}

TEST(ModelRaster, BothWindingsCoverTheSameSubSamplesAndShadeByTheirNormal) {
    ModelRaster raster = world_pass();
    Vec3 a = at_cell(raster, 5.2f, 3.1f, 2.0f);
    Vec3 b = at_cell(raster, 30.7f, 6.4f, 2.0f);
    Vec3 c = at_cell(raster, 12.3f, 17.8f, 2.0f);
    Coverage one = draw_one(a, b, c);
    Coverage other = draw_one(a, c, b);
    EXPECT_GT(covered_cells(), 40);
    EXPECT_EQ(std::memcmp(one.masks, other.masks, sizeof one.masks), 0);
    // The light is (0.25, 0.6, -0.75) here; a triangle facing the viewer has the normal
    // (0, 0, -1): shade 0.28 + 0.72 * 0.75 = 0.82. Turned away it gets the ambient 0.28.
    bool one_faces_viewer = one.first_red > other.first_red;
    uint8_t lit = one_faces_viewer ? one.first_red : other.first_red;
    uint8_t dark = one_faces_viewer ? other.first_red : one.first_red;
    EXPECT_NEAR(lit, 164, 1);
    EXPECT_EQ(dark, 56);
}

TEST(ModelRaster, DegenerateTrianglesDrawNothing) {
    blank_frame(kFarDepth);
    ModelRaster raster = world_pass();
    draw_model_triangle(&raster, {0, 0, 2}, {1, 1, 2}, {2, 2, 2}, kModeSteel);  // collinear
    draw_model_triangle(&raster, {0, 0, 2}, {0, 0, 2}, {1, 0, 2}, kModeSteel);  // repeated corner
    // Edge-on to the viewer: a normal, but no area on screen.
    draw_model_triangle(&raster, {0, 0, 2}, {0, 0, 3}, {0, 1, 2.5f}, kModeSteel);
    EXPECT_EQ(covered_cells(), 0);
}

struct DepthCase {
    float behind_scene;
    bool drawn;
};

TEST(ModelRaster, WorldPassToleratesTwoHundredthsBehindTheScene) {
    const DepthCase cases[] = {{-0.5f, true}, {0.02f, true}, {0.03f, false}, {1.0f, false}};
    for (const DepthCase& c : cases) {
        blank_frame(4.0f);
        ModelRaster raster = world_pass();
        float z = 4.0f + c.behind_scene;
        draw_model_triangle(&raster, at_cell(raster, 10, 5, z), at_cell(raster, 20, 5, z), at_cell(raster, 15, 12, z),
                            kModeSteel);
        EXPECT_EQ(covered_cells() > 0, c.drawn) << c.behind_scene;
    }
}

TEST(ModelRaster, FirstPersonPassIgnoresSceneDepth) {
    blank_frame(0.1f);
    ModelRaster raster = world_pass(1);
    draw_model_triangle(&raster, at_cell(raster, 10, 5, 4.0f), at_cell(raster, 20, 5, 4.0f),
                        at_cell(raster, 15, 12, 4.0f), kModeSteel);
    EXPECT_GT(covered_cells(), 10);
}

TEST(ModelRaster, NearerTriangleWinsEachSubSample) {
    blank_frame(kFarDepth);
    ModelRaster raster = world_pass();
    Vec3 far[3] = {at_cell(raster, 0, 0, 5.0f), at_cell(raster, 39, 0, 5.0f), at_cell(raster, 0, 19, 5.0f)};
    Vec3 near[3] = {at_cell(raster, 0, 0, 3.0f), at_cell(raster, 39, 0, 3.0f), at_cell(raster, 0, 19, 3.0f)};
    draw_model_triangle(&raster, near[0], near[1], near[2], kModeHole);
    draw_model_triangle(&raster, far[0], far[1], far[2], kModeSteel);
    int i = 3 * kWidth + 3;
    ASSERT_EQ(model_buffers_view().coverage[i], 0x7FFF);
    EXPECT_EQ(model_buffers_view().sample_colour[i * kCellSamples + 7][0], 13);
    EXPECT_NEAR(model_buffers_view().sample_depth[i * kCellSamples + 7], 3.0f, 1e-4f);
}

TEST(ModelRaster, ClipsAtTheFrameEdges) {
    blank_frame(kFarDepth);
    ModelRaster raster = world_pass();
    ModelRaster below = raster;
    below.first_row = kHeight;
    below.end_row = kHeight + 2;
    clear_model_rows(below);
    // Reaches far past the right and bottom edges of the 40-wide frame.
    draw_model_triangle(&raster, at_cell(raster, 30, 10, 2.0f), at_cell(raster, 90, 10, 2.0f),
                        at_cell(raster, 30, 70, 2.0f), kModeSteel);
    EXPECT_EQ(model_buffers_view().coverage[15 * kWidth + 39], 0x7FFF) << "sub-column 119 is drawn";
    for (int row = 0; row < kHeight; ++row) {
        EXPECT_EQ(model_buffers_view().coverage[row * kWidth], 0) << "nothing wraps into the next row, row " << row;
    }
    for (int i = kWidth * kHeight; i < kWidth * (kHeight + 2); ++i) EXPECT_EQ(model_buffers_view().coverage[i], 0);
}

// Covers the sub-samples in mask of cell i with one colour, sub-sample s at depth 2 + s / 10.
void cover(ModelRaster& raster, int i, uint16_t mask, uint8_t r, uint8_t g, uint8_t b) {
    const uint8_t colour[3] = {r, g, b};
    int col = i % raster.width;
    int row = i / raster.width;
    for (int s = 0; s < kCellSamples; ++s) {
        if ((mask & (1u << s)) == 0) continue;
        int k = col * kSampleColumns + s % kSampleColumns;
        int l = row * kSampleRows + s / kSampleColumns;
        write_model_sub_sample(raster, k, l, 2.0f + 0.1f * static_cast<float>(s), colour);
    }
}

TEST(ModelRaster, ResolveMergesModelsIntoCells) {
    blank_frame(kFarDepth);
    ModelRaster raster = world_pass();
    // A space in a bright foreground: all of it reads as the black background.
    grid.frame_cells[0] = {' ', {250, 250, 250}, {0, 0, 0}, 0};
    cover(raster, 0, 0x7000, 218, 232, 246);
    // Fully covered by one flat colour: a ramp glyph.
    cover(raster, 1, 0x7FFF, 100, 100, 100);
    // A '|' read back as its lit stroke, crossed by the model's middle row: '+'.
    grid.frame_cells[2] = {'|', {240, 240, 240}, {0, 0, 0}, 0};
    cover(raster, 2, 0x01C0, 240, 240, 240);
    resolve_model_pass(raster);
    const Cell& bottom = grid.frame_cells[0];
    EXPECT_EQ(bottom.glyph, '_');
    EXPECT_EQ(bottom.fg[0], 218);
    EXPECT_EQ(bottom.fg[2], 246);
    EXPECT_EQ(bottom.bg[0], 0);
    EXPECT_EQ(bottom.style, 1);
    const Cell& full = grid.frame_cells[1];
    EXPECT_EQ(full.glyph, kModelRamp[4]);  // luminance 100 * 0.045 = 4.5
    EXPECT_EQ(full.fg[0], 160);            // 1.5 * 100 + 10
    EXPECT_EQ(full.bg[0], 27);
    EXPECT_EQ(full.style, 1);
    EXPECT_EQ(grid.frame_cells[2].glyph, '+');
    EXPECT_EQ(grid.frame_cells[3].style, 0) << "uncovered cells are left alone";
    EXPECT_FLOAT_EQ(model_buffers_view().model_depth[0], 2.0f + 0.1f * 12.0f);
    EXPECT_FLOAT_EQ(model_buffers_view().model_depth[1], 2.0f);
    EXPECT_FLOAT_EQ(model_buffers_view().model_depth[3], kFarDepth);
}

TEST(ModelRaster, HalfCoveredCellsGetOnlyModelGlyphs) {
    // Splits that the full table would show as '<', 'L', 'M' or '[' fall back to the
    // sixteen model glyphs.
    const uint16_t masks[] = {0x4454, 0x7249, 0x5BFD, 0x6496, 0x00FF};
    for (uint16_t mask : masks) {
        blank_frame(kFarDepth);
        ModelRaster raster = world_pass();
        cover(raster, 0, mask, 230, 220, 200);
        resolve_model_pass(raster);
        bool allowed = false;
        for (uint8_t index : kModelGlyphs) allowed = allowed || kGlyphShapes[index].glyph == grid.frame_cells[0].glyph;
        EXPECT_TRUE(allowed) << std::hex << mask << " gave " << grid.frame_cells[0].glyph;
    }
}

TEST(ModelRaster, GlyphLineBetweenTwoPointsOnARow) {
    blank_frame(kFarDepth);
    planted_scene = {};  // no scene: every depth passes
    ModelRaster raster = world_pass();
    Vec3 a = at_cell(raster, 10, 7, 5.0f);
    Vec3 b = at_cell(raster, 20, 7, 5.0f);
    draw_glyph_line(raster, a, b, 0.04f, kLineBone);
    const Cell* row = &grid.frame_cells[7 * kWidth];
    EXPECT_EQ(row[9].style, 0);
    EXPECT_EQ(row[21].style, 0);
    for (int col = 10; col <= 20; ++col) {
        bool end = col == 10 || col == 20;
        EXPECT_EQ(row[col].glyph, end ? 'o' : '-') << col;
        EXPECT_EQ(row[col].fg[0], 200);
        EXPECT_EQ(row[col].style, 1);
        if (end) {
            EXPECT_EQ(row[col].bg[0], 5);
        }
    }
    EXPECT_NEAR(model_buffers_view().model_depth[7 * kWidth + 10], 5.0f - 0.04f, 1e-4f);
    // A plain stroke has no end marks; a hand gets '+' at its far end.
    blank_frame(kFarDepth);
    planted_scene = {};
    raster = world_pass();
    draw_glyph_line(raster, a, b, 0.04f, kLineHand);
    EXPECT_EQ(row[10].glyph, '-');
    EXPECT_EQ(row[20].glyph, '+');
}

TEST(ModelRaster, GlyphLineDirectionsAndRejections) {
    struct LineCase {
        float col0, row0, col1, row1;
        int32_t type;
        char glyph;
    };
    const LineCase cases[] = {
        {5, 5, 5, 15, kLinePlain, '|'},  {5, 15, 11, 9, kLinePlain, '/'}, {5, 5, 11, 11, kLinePlain, '\\'},
        {5, 5, 25, 9, kLinePlain, '-'}, {5, 5, 9, 13, kLineFoot, '_'},
    };
    for (const LineCase& c : cases) {
        blank_frame(kFarDepth);
        planted_scene = {};
        ModelRaster raster = world_pass();
        draw_glyph_line(raster, at_cell(raster, c.col0, c.row0, 4.0f), at_cell(raster, c.col1, c.row1, 4.0f), 0.03f,
                        c.type);
        int mid_col = static_cast<int>((c.col0 + c.col1) / 2.0f);
        int mid_row = static_cast<int>((c.row0 + c.row1) / 2.0f);
        EXPECT_EQ(grid.frame_cells[mid_row * kWidth + mid_col].glyph, c.glyph) << c.glyph;
    }
    // An end behind the eye draws nothing; a scene nearer than the stroke hides it.
    blank_frame(2.0f);
    ModelRaster raster = world_pass();
    draw_glyph_line(raster, at_cell(raster, 5, 5, 4.0f), {0.0f, 0.0f, -1.0f}, 0.03f, kLinePlain);
    draw_glyph_line(raster, at_cell(raster, 5, 5, 4.0f), at_cell(raster, 15, 5, 4.0f), 0.03f, kLinePlain);
    for (int i = 0; i < kWidth * kHeight; ++i) ASSERT_EQ(grid.frame_cells[i].style, 0) << i;
}

TEST(ModelRaster, PlotOutsideTheFrameOrTooNearIsRejected) {
    blank_frame(kFarDepth);
    ModelRaster raster = world_pass();
    const int spots[][2] = {{-1, 0}, {0, -1}, {kWidth, 0}, {0, kHeight}};
    for (const auto& spot : spots) plot_model_glyph(raster, spot[0], spot[1], 3.0f, 'x', false);
    plot_model_glyph(raster, 3, 3, 0.07f, 'x', false);
    for (int i = 0; i < kWidth * (kHeight + 1); ++i) ASSERT_EQ(grid.frame_cells[i].glyph, ' ') << i;
    // A cell's background is darkened to a third under a stroke.
    grid.frame_cells[3 * kWidth + 3].bg[0] = 90;
    plot_model_glyph(raster, 3, 3, 3.0f, 'x', false);
    EXPECT_EQ(grid.frame_cells[3 * kWidth + 3].glyph, 'x');
    EXPECT_EQ(grid.frame_cells[3 * kWidth + 3].bg[0], 30);
    // A stroke farther than what a model already put there is hidden.
    plot_model_glyph(raster, 3, 3, 3.1f, 'y', false);
    EXPECT_EQ(grid.frame_cells[3 * kWidth + 3].glyph, 'x');
}

TEST(ModelRaster, PassOfUnusableSizeDrawsNothing) {
    blank_frame(kFarDepth);
    ModelRaster raster = {};
    raster.cells = grid.frame_cells;
    begin_model_pass(raster, 513, 20, {0, 0, 0, 0, 0}, 2.0f, 0);
    EXPECT_EQ(raster.width, 0);
    draw_model_triangle(&raster, {-1, -1, 2}, {1, -1, 2}, {0, 1, 2}, kModeSteel);
    plot_model_glyph(raster, 0, 0, 2.0f, 'x', true);
    resolve_model_pass(raster);
    EXPECT_EQ(grid.frame_cells[0].glyph, ' ');
    begin_model_pass(raster, 40, 20, {0, 0, 0, 0, 0}, 0.0f, 0);
    EXPECT_EQ(raster.width, 0);
}

}  // namespace

namespace {

TEST(ModelRaster, BrokenCoordinatesDrawNothingOutsideTheFrame) {
    blank_frame(kFarDepth);
    for (int i = kWidth * kHeight; i < kWidth * kHeight + 64; ++i) grid.frame_cells[i].glyph = 'Z';
    ModelRaster raster = world_pass();
    const float kNan = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();
    const Vec3 odd[] = {{kNan, 0, 2}, {0, kInf, 2}, {1e30f, -1e30f, 2}, {0, 0, -kInf}, {3e38f, 3e38f, 3e38f}, {0, 0, 1e-30f}};
    const Vec3 fine[] = {{-1, -1, 2}, {1, 0.5f, 3}};
    for (const Vec3& a : odd) {
        for (const Vec3& b : fine) {
            draw_model_triangle(&raster, a, b, fine[0], kModeSteel);
            draw_model_triangle(&raster, b, a, odd[2], kModeRasterColour);
            draw_glyph_line(raster, a, b, 0.05f, kLineBone);
            draw_glyph_line(raster, b, a, kNan, kLineHand);
            Limb limb = {a, b, 0.05f, kLimbRib, {0, 0, 0}};
            draw_limb_glyphs(raster, limb);
        }
    }
    plot_model_glyph(raster, 2, 2, kNan, 'x', true);
    resolve_model_pass(raster);
    for (int i = kWidth * kHeight; i < kWidth * kHeight + 64; ++i) ASSERT_EQ(grid.frame_cells[i].glyph, 'Z') << i;
    EXPECT_NE(grid.frame_cells[2 * kWidth + 2].glyph, 'x') << "a NaN depth is not plotted";
}

}  // namespace

namespace {

// The rasterizer's contract written out plainly: every sub-sample of the box, the weights
// and the depth as the one-sample test computes them. Fills ref_coverage and ref_depth.
uint16_t ref_coverage[kWidth * kHeight];
float ref_depth[kWidth * kHeight * kCellSamples];

void plain_fill(const ModelRaster& raster, const Vec3& a, const Vec3& b, const Vec3& c) {
    auto sub = [&](const Vec3& point) {
        CellPoint p = project_to_cells(raster, point);
        return SubPoint{(p.col + 0.5f) * 3.0f, (p.row + 0.5f) * 5.0f, p.depth};
    };
    SubPoint p = sub(a);
    SubPoint q = sub(b);
    SubPoint r = sub(c);
    float area = (q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y);
    if (!(area >= 0.0001f || area <= -0.0001f)) return;
    auto index = [](float v, int limit) {
        if (!(v > 0.0f)) return 0;
        return v >= static_cast<float>(limit) ? limit : static_cast<int>(v);
    };
    int k0 = index(std::min({p.x, q.x, r.x}), kWidth * 3);
    int k1 = index(std::max({p.x, q.x, r.x}) + 1.0f, kWidth * 3 - 1);
    int l0 = index(std::min({p.y, q.y, r.y}), kHeight * 5);
    int l1 = index(std::max({p.y, q.y, r.y}) + 1.0f, kHeight * 5 - 1);
    for (int l = l0; l <= l1; ++l) {
        for (int k = k0; k <= k1; ++k) {
            float px = static_cast<float>(k) + 0.5f;
            float py = static_cast<float>(l) + 0.5f;
            float wp = ((py - q.y) * (r.x - q.x) - (px - q.x) * (r.y - q.y)) / area;
            float wq = ((py - r.y) * (p.x - r.x) - (px - r.x) * (p.y - r.y)) / area;
            float wr = 1.0f - wp - wq;
            if (wp < -0.00001f || wq < -0.00001f || wr < -0.00001f) continue;
            float depth = 1.0f / (wp / p.depth + wq / q.depth + wr / r.depth);
            int i = (l / 5) * kWidth + k / 3;
            int s = (l % 5) * 3 + k % 3;
            if (!(depth < ref_depth[i * kCellSamples + s])) continue;
            ref_depth[i * kCellSamples + s] = depth;
            ref_coverage[i] = static_cast<uint16_t>(ref_coverage[i] | (1u << s));
        }
    }
}

struct Corners {
    Vec3 a;
    Vec3 b;
    Vec3 c;
};

// Triangles of every shape: large and small, slivers along every direction, both windings,
// crossing the frame's edges and the near depth, some far off to the side.
Corners random_triangle(uint32_t& state) {
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state % 100000u) / 100000.0f;
    };
    auto point = [&] { return Vec3{next() * 6.0f - 3.0f, next() * 4.0f - 2.0f, next() * 6.0f + 0.04f}; };
    Corners t = {point(), point(), point()};
    switch (state % 5u) {
        case 0: {  // a sliver: the third corner close to the line through the first two
            float u = next();
            float lift = (next() - 0.5f) * 0.02f;
            t.c = {t.a.x + u * (t.b.x - t.a.x) + lift, t.a.y + u * (t.b.y - t.a.y) - lift, t.a.z + u * (t.b.z - t.a.z)};
            break;
        }
        case 1:  // small
            t.b = {t.a.x + (next() - 0.5f) * 0.2f, t.a.y + (next() - 0.5f) * 0.2f, t.a.z + (next() - 0.5f) * 0.2f};
            t.c = {t.a.x + (next() - 0.5f) * 0.2f, t.a.y + (next() - 0.5f) * 0.2f, t.a.z};
            break;
        case 2:  // far off to the side, just in front of the near depth
            t.a = {(next() - 0.5f) * 5000.0f, next(), 0.0811f};
            break;
        default:
            break;
    }
    return t;
}

TEST(ModelRaster, EveryTriangleCoversExactlyTheSubSamplesOfThePlainTest) {
    uint32_t state = 0x2545F491u;
    int drawn = 0;
    for (int n = 0; n < 4000; ++n) {
        Corners t = random_triangle(state);
        blank_frame(kFarDepth);
        ModelRaster raster = world_pass();
        draw_model_triangle(&raster, t.a, t.b, t.c, kModeRasterColour);
        for (int i = 0; i < kWidth * kHeight; ++i) ref_coverage[i] = 0;
        for (float& depth : ref_depth) depth = kFarDepth;
        Vec3 kept[4];
        int count = clip_to_near_depth(raster, t.a, t.b, t.c, kept);
        for (int k = 1; k + 1 < count; ++k) plain_fill(raster, kept[0], kept[k], kept[k + 1]);
        for (int i = 0; i < kWidth * kHeight; ++i) {
            ASSERT_EQ(model_buffers_view().coverage[i], ref_coverage[i]) << "triangle " << n << " cell " << i;
            drawn += ref_coverage[i] != 0;
            for (int s = 0; s < kCellSamples; ++s) {
                if (!(ref_coverage[i] & (1u << s))) continue;
                ASSERT_EQ(std::memcmp(&model_buffers_view().sample_depth[i * kCellSamples + s], &ref_depth[i * kCellSamples + s],
                                      sizeof(float)),
                          0)
                    << "triangle " << n << " cell " << i << " sample " << s;
            }
        }
    }
    EXPECT_GT(drawn, 20000);  // the triangles covered a good part of the frame, often
}

}  // namespace
