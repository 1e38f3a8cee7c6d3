#include "render/model_raster.h"

#include <emmintrin.h>

#include "core/scalar_math.h"
#include "render/camera.h"

namespace {

// Large fixed storage: static so that no pass ever puts it on the stack or the heap.
ModelBuffers model_buffers;

// Projections at a depth below this are held at it, so nothing divides by a depth near 0.
constexpr float kMinProjectDepth = 0.08f;
// A triangle may sit this far behind the scene's (coarser, per-cell) depth and still show,
// so that a model standing on the floor or against a wall is not cut.
constexpr float kSceneTolerance = 0.025f;
constexpr float kModelTolerance = 0.035f;
// Strokes are pulled at most this much towards the viewer by their radius.
constexpr float kStrokeLift = 0.065f;
constexpr float kAmbient = 0.28f;
constexpr float kInsideEpsilon = -0.00001f;

struct Rgb8 {
    uint8_t r;
    uint8_t g;
    uint8_t b;
};

// Colours of modes 2 to 8; mode 1 is the unlit hole colour.
constexpr float kModelPalette[7][3] = {
    {218.0f, 232.0f, 246.0f}, {202.0f, 155.0f, 66.0f}, {90.0f, 50.0f, 29.0f},  {255.0f, 221.0f, 45.0f},
    {70.0f, 255.0f, 105.0f},  {75.0f, 150.0f, 255.0f}, {255.0f, 75.0f, 65.0f},
};
constexpr Rgb8 kHoleColour = {13, 10, 8};

Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A channel truncated to an integer and held to a byte (NaN gives 0).
uint8_t channel_byte(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 255.0f) return 255;
    return static_cast<uint8_t>(value);
}

Rgb8 triangle_colour(const ModelRaster& raster, const Vec3& normal, float normal_length, int32_t mode) {
    if (mode == kModeHole) return kHoleColour;
    const float* base = raster.colour;
    if (mode >= kModeSteel && mode <= kModeRed) base = kModelPalette[mode - kModeSteel];
    float facing = dot(normal, raster.light) / normal_length;
    float shade = kAmbient + 0.72f * (facing > 0.0f ? facing : 0.0f);
    return {channel_byte(base[0] * shade), channel_byte(base[1] * shade), channel_byte(base[2] * shade)};
}

// The scene's depth at a cell, or the far depth where no scene of that size was rendered.
float scene_depth(const SceneDepths& scene, int col, int row) {
    if (col >= scene.width || row >= scene.height) return kFarDepth;
    return scene.cell_depth[row * scene.width + col];
}

// A float held to [0, limit] and truncated, safe for any value.
int clamp_to_index(float value, int limit) {
    if (!(value > 0.0f)) return 0;
    if (value >= static_cast<float>(limit)) return limit;
    return static_cast<int>(value);
}

SubPoint to_sub_samples(const ModelRaster& raster, const Vec3& point) {
    CellPoint p = project_to_cells(raster, point);
    return {(p.col + 0.5f) * static_cast<float>(kSampleColumns), (p.row + 0.5f) * static_cast<float>(kSampleRows),
            p.depth};
}

float min3(float a, float b, float c) {
    float m = a < b ? a : b;
    return m < c ? m : c;
}
float max3(float a, float b, float c) {
    float m = a > b ? a : b;
    return m > c ? m : c;
}

// Stores one covered sub-sample if it passes the pass's depth rules.
void write_sub_sample(ModelRaster& raster, int k, int l, float depth, const uint8_t colour[3]) {
    int column = k / kSampleColumns;
    int row = l / kSampleRows;
    int i = row * raster.width + column;
    int s = (l - kSampleRows * row) * kSampleColumns + (k - kSampleColumns * column);
    float* sub_depths = &model_buffers.sample_depth[i * kCellSamples];
    if (raster.view_model != 0) {
        // The first-person pass does not clear the sub-depths up front: a cell's are reset
        // the first time a triangle touches it.
        if (model_buffers.coverage[i] == 0) {
            for (int t = 0; t < kCellSamples; ++t) sub_depths[t] = kFarDepth;
        }
    } else {
        if (depth > scene_depth(raster.scene, column, row) + kSceneTolerance) return;
        if (depth > model_buffers.model_depth[i] + kModelTolerance) return;
    }
    if (!(depth < sub_depths[s])) return;
    sub_depths[s] = depth;
    model_buffers.coverage[i] = static_cast<uint16_t>(model_buffers.coverage[i] | (1u << s));
    uint8_t* stored = model_buffers.sample_colour[i * kCellSamples + s];
    stored[0] = colour[0];
    stored[1] = colour[1];
    stored[2] = colour[2];
}

// Projects a triangle already in front of the near depth and finds its sub-sample box in
// the frame. False when it covers nothing: no area, or a box that holds no sub-sample.
bool set_up_triangle(const ModelRaster& raster, const Vec3& a, const Vec3& b, const Vec3& c, Rgb8 colour,
                     RecordedTriangle& triangle) {
    SubPoint p = to_sub_samples(raster, a);
    SubPoint q = to_sub_samples(raster, b);
    SubPoint r = to_sub_samples(raster, c);
    float area = (q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y);
    if (!(area >= 0.0001f || area <= -0.0001f)) return false;
    int last_k = raster.width * kSampleColumns - 1;
    int last_l = raster.height * kSampleRows - 1;
    int k0 = clamp_to_index(min3(p.x, q.x, r.x), last_k + 1);
    int k1 = clamp_to_index(max3(p.x, q.x, r.x) + 1.0f, last_k);
    int l0 = clamp_to_index(min3(p.y, q.y, r.y), last_l + 1);
    int l1 = clamp_to_index(max3(p.y, q.y, r.y) + 1.0f, last_l);
    if (k0 > k1 || l0 > l1) return false;
    triangle.corners[0] = p;
    triangle.corners[1] = q;
    triangle.corners[2] = r;
    triangle.area = area;
    triangle.first_column = static_cast<int16_t>(k0);
    triangle.last_column = static_cast<int16_t>(k1);
    triangle.first_sub_row = static_cast<int16_t>(l0);
    triangle.last_sub_row = static_cast<int16_t>(l1);
    triangle.colour[0] = colour.r;
    triangle.colour[1] = colour.g;
    triangle.colour[2] = colour.b;
    return true;
}

// Four neighbouring sub-samples of one sub-row tested against a triangle at once. Each lane
// performs exactly the single-precision operations of the one-sample test, in the same
// order, so its weights and depth are bit for bit the same; four lanes only share the long
// divisions.
struct FourSamples {
    __m128 depth;
    int outside;  // bit i: lane i fails the inside test (a weight that is not a number passes it)
};

FourSamples test_four_samples(const RecordedTriangle& triangle, int k, float py) {
    const SubPoint& p = triangle.corners[0];
    const SubPoint& q = triangle.corners[1];
    const SubPoint& r = triangle.corners[2];
    __m128 area = _mm_set1_ps(triangle.area);
    __m128 px = _mm_add_ps(_mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(k), _mm_setr_epi32(0, 1, 2, 3))),
                           _mm_set1_ps(0.5f));
    __m128 wp_row = _mm_set1_ps((py - q.y) * (r.x - q.x));
    __m128 wq_row = _mm_set1_ps((py - r.y) * (p.x - r.x));
    __m128 wp = _mm_div_ps(_mm_sub_ps(wp_row, _mm_mul_ps(_mm_sub_ps(px, _mm_set1_ps(q.x)), _mm_set1_ps(r.y - q.y))),
                           area);
    __m128 wq = _mm_div_ps(_mm_sub_ps(wq_row, _mm_mul_ps(_mm_sub_ps(px, _mm_set1_ps(r.x)), _mm_set1_ps(p.y - r.y))),
                           area);
    __m128 wr = _mm_sub_ps(_mm_sub_ps(_mm_set1_ps(1.0f), wp), wq);
    __m128 epsilon = _mm_set1_ps(kInsideEpsilon);
    __m128 out = _mm_or_ps(_mm_or_ps(_mm_cmplt_ps(wp, epsilon), _mm_cmplt_ps(wq, epsilon)), _mm_cmplt_ps(wr, epsilon));
    FourSamples result = {_mm_setzero_ps(), _mm_movemask_ps(out)};
    if (result.outside == 0xF) return result;
    __m128 sum = _mm_add_ps(_mm_add_ps(_mm_div_ps(wp, _mm_set1_ps(p.depth)), _mm_div_ps(wq, _mm_set1_ps(q.depth))),
                            _mm_div_ps(wr, _mm_set1_ps(r.depth)));
    result.depth = _mm_div_ps(_mm_set1_ps(1.0f), sum);
    return result;
}

// One of the two weights the inside test computes directly, along one sub-row:
// weight(k) = (row_term - (k + 0.5 - origin) * slope) / area, each operation rounded as the
// test rounds it. Every rounded operation is monotone in its operand, so weight(k) is
// monotone in k, and the sub-samples it does not reject form one run at one end of the row.
struct RowWeight {
    float row_term;
    float origin;
    float slope;
    float area;

    bool passes(int k) const {
        float px = static_cast<float>(k) + 0.5f;
        return !((row_term - (px - origin) * slope) / area < kInsideEpsilon);
    }
    // Narrows [first, last] to the sub-samples this weight does not reject; false when none.
    bool narrow(int& first, int& last) const {
        if (slope == 0.0f) return passes(first);
        bool rising = (slope < 0.0f) == (area > 0.0f);
        // Where the weight crosses the threshold, roughly; the exact tests below settle it.
        double edge = static_cast<double>(origin) - 0.5 +
                      (static_cast<double>(row_term) - static_cast<double>(kInsideEpsilon) * area) / slope;
        int guess = !(edge > first) ? first : !(edge < last) ? last : static_cast<int>(edge);
        if (rising) {
            // The passing run is a suffix: find its first sub-sample.
            while (guess < last && !passes(guess)) ++guess;
            while (guess > first && passes(guess - 1)) --guess;
            if (!passes(guess)) return false;
            first = guess;
        } else {
            while (guess > first && !passes(guess)) --guess;
            while (guess < last && passes(guess + 1)) ++guess;
            if (!passes(guess)) return false;
            last = guess;
        }
        return true;
    }
};

constexpr int kNarrowFromColumns = 16;

// Narrowing needs finite values well inside the float range, where rounding stays monotone
// and nothing overflows.
bool narrowable(const RecordedTriangle& triangle) {
    for (const SubPoint& corner : triangle.corners) {
        if (!(corner.x > -1.0e6f && corner.x < 1.0e6f && corner.y > -1.0e6f && corner.y < 1.0e6f)) return false;
    }
    return true;
}

// The sub-samples [first, last] of sub-row py that the weights of P and Q do not reject:
// the only ones that can be inside. False when there are none.
bool inside_run(const RecordedTriangle& triangle, float py, int& first, int& last) {
    const SubPoint& p = triangle.corners[0];
    const SubPoint& q = triangle.corners[1];
    const SubPoint& r = triangle.corners[2];
    RowWeight wp = {(py - q.y) * (r.x - q.x), q.x, r.y - q.y, triangle.area};
    RowWeight wq = {(py - r.y) * (p.x - r.x), r.x, p.y - r.y, triangle.area};
    return wp.narrow(first, last) && wq.narrow(first, last);
}

// Every sub-sample centre of the raster's rows inside the triangle (either winding) is
// depth-tested and written, left to right along each sub-row.
void fill_triangle(ModelRaster& raster, const RecordedTriangle& triangle) {
    int k0 = triangle.first_column;
    int k1 = triangle.last_column;
    int l0 = triangle.first_sub_row;
    int l1 = triangle.last_sub_row;
    // Only the sub-rows of the raster's own cell rows.
    int band_l0 = raster.first_row * kSampleRows;
    int band_l1 = raster.end_row * kSampleRows - 1;
    if (l0 < band_l0) l0 = band_l0;
    if (l1 > band_l1) l1 = band_l1;
    // Narrowing costs a few single tests a sub-row: worth it only where the box is wide.
    bool narrow = triangle.last_column - triangle.first_column >= kNarrowFromColumns && narrowable(triangle);
    for (int l = l0; l <= l1; ++l) {
        float py = static_cast<float>(l) + 0.5f;
        int first = k0;
        int last = k1;
        if (narrow && !inside_run(triangle, py, first, last)) continue;
        for (int k = first; k <= last; k += 4) {
            FourSamples four = test_four_samples(triangle, k, py);
            if (four.outside == 0xF) continue;
            float depths[4];
            _mm_storeu_ps(depths, four.depth);
            int lanes = last - k + 1 < 4 ? last - k + 1 : 4;  // lanes past the run are not tested here
            for (int i = 0; i < lanes; ++i) {
                if ((four.outside >> i) & 1) continue;
                write_sub_sample(raster, k + i, l, depths[i], triangle.colour);
            }
        }
    }
}

// The next free command of the raster's recording, or null (counted) when it is full.
ModelCommand* next_command(ModelRaster& raster, ModelCommandKind kind, int first_row, int end_row) {
    ModelCommandList& list = *raster.recording;
    if (list.count >= list.capacity) {
        ++list.dropped;
        return nullptr;
    }
    ModelCommand& command = list.commands[list.count++];
    for (int c = 0; c < 3; ++c) command.colour[c] = raster.colour[c];
    command.first_row = first_row;
    command.end_row = end_row;
    command.kind = kind;
    return &command;
}

void record_triangle(ModelRaster& raster, const RecordedTriangle& triangle) {
    ModelCommand* command = next_command(raster, kCommandTriangle, triangle.first_sub_row / kSampleRows,
                                         triangle.last_sub_row / kSampleRows + 1);
    if (command != nullptr) command->triangle = triangle;
}

// The rows a stroke between two projected ends can touch: its plots round each row to the
// nearest cell, so one row more on either side covers every rounding. Ends that are not
// finite numbers (a crafted save's creature) may touch any row.
void line_rows(const ModelRaster& raster, const CellPoint& a, const CellPoint& b, int& first, int& end) {
    float low = a.row < b.row ? a.row : b.row;
    float high = a.row < b.row ? b.row : a.row;
    first = 0;
    end = raster.height;
    if (!(low > -1.0e6f && high < 1.0e6f)) return;
    int low_row = floor_to_int(low) - 1;
    int high_row = floor_to_int(high) + 3;
    if (low_row > first) first = low_row;
    if (high_row < end) end = high_row;
}

void record_line(ModelRaster& raster, const CellPoint& a, const CellPoint& b, float radius, int32_t type) {
    int first = 0;
    int end = 0;
    line_rows(raster, a, b, first, end);
    if (first >= end) return;
    ModelCommand* command = next_command(raster, kCommandLine, first, end);
    if (command == nullptr) return;
    command->line.ends[0] = a;
    command->line.ends[1] = b;
    command->line.radius = radius;
    command->line.type = type;
}

// The stroke of draw_glyph_line between ends already projected.
void plot_line(ModelRaster& raster, const CellPoint& a, const CellPoint& b, float radius, int32_t type);

}  // namespace

const ModelBuffers& model_buffers_view() { return model_buffers; }

void write_model_sub_sample(ModelRaster& raster, int k, int l, float depth, const uint8_t colour[3]) {
    write_sub_sample(raster, k, l, depth, colour);
}

void set_up_model_pass(ModelRaster& raster, int width, int height, const ModelPose& pose, float b, int view_model) {
    bool usable = width >= 1 && width <= kMaxFrameWidth && height >= 1 && height <= kMaxFrameHeight && b > 0.0f;
    float sy = fast_sin(pose.yaw);
    float cy = fast_cos(pose.yaw);
    float sp = fast_sin(pose.pitch);
    float cp = fast_cos(pose.pitch);
    raster.x = pose.x;
    raster.y = pose.y;
    raster.z = pose.z;
    raster.yaw = pose.yaw;
    raster.pitch = pose.pitch;
    raster.forward = {cp * sy, sp, cp * cy};
    raster.right = {cy, 0.0f, -sy};
    raster.up = {-sy * sp, cp, -cy * sp};
    raster.light = {0.6f * raster.up.x - 0.75f * raster.forward.x + 0.25f * raster.right.x,
                    0.6f * raster.up.y - 0.75f * raster.forward.y + 0.25f * raster.right.y,
                    0.6f * raster.up.z - 0.75f * raster.forward.z + 0.25f * raster.right.z};
    raster.width = usable ? width : 0;
    raster.height = usable ? height : 0;
    raster.view_model = view_model;
    raster.aspect = usable ? static_cast<float>(width) / (static_cast<float>(height) * b) : 1.0f;
    raster.first_row = 0;
    raster.end_row = raster.height;
    raster.recording = nullptr;
}

void clear_model_rows(const ModelRaster& raster) {
    int first = raster.first_row * raster.width;
    int end = raster.end_row * raster.width;
    for (int i = first; i < end; ++i) model_buffers.coverage[i] = 0;
    if (raster.view_model == 0) {
        for (int i = first; i < end; ++i) model_buffers.model_depth[i] = kFarDepth;
        for (int i = first * kCellSamples; i < end * kCellSamples; ++i) model_buffers.sample_depth[i] = kFarDepth;
    }
}

void begin_model_pass(ModelRaster& raster, int width, int height, const ModelPose& pose, float b, int view_model) {
    set_up_model_pass(raster, width, height, pose, b, view_model);
    clear_model_rows(raster);
}

float view_depth(const ModelRaster& raster, const Vec3& point) {
    return dot(sub(point, {raster.x, raster.y, raster.z}), raster.forward);
}

CellPoint project_to_cells(const ModelRaster& raster, const Vec3& point) {
    Vec3 d = sub(point, {raster.x, raster.y, raster.z});
    float depth = dot(d, raster.forward);
    float held = depth > kMinProjectDepth ? depth : kMinProjectDepth;
    float col = (dot(d, raster.right) / (held * raster.aspect * kViewSlope) + 1.0f) * static_cast<float>(raster.width) *
                    0.5f -
                0.5f;
    float row = (1.0f - dot(d, raster.up) / (held * kViewSlope)) * static_cast<float>(raster.height) * 0.5f - 0.5f;
    return {col, row, depth};
}

int clip_to_near_depth(const ModelRaster& raster, const Vec3& p0, const Vec3& p1, const Vec3& p2, Vec3 kept[4]) {
    const Vec3* corners[3] = {&p0, &p1, &p2};
    float depths[3] = {view_depth(raster, p0), view_depth(raster, p1), view_depth(raster, p2)};
    int count = 0;
    for (int e = 0; e < 3; ++e) {
        int f = (e + 1) % 3;
        const Vec3& a = *corners[e];
        const Vec3& b = *corners[f];
        bool a_front = depths[e] >= kNearDepth;
        bool b_front = depths[f] >= kNearDepth;
        if (a_front != b_front) {
            float t = (kNearDepth - depths[e]) / (depths[f] - depths[e]);
            kept[count++] = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
        }
        if (b_front) kept[count++] = b;
    }
    return count < 3 ? 0 : count;
}

void draw_model_triangle(void* user, const Vec3& p0, const Vec3& p1, const Vec3& p2, int32_t mode) {
    ModelRaster& raster = *static_cast<ModelRaster*>(user);
    if (raster.width <= 0 || raster.height <= 0) return;
    Vec3 normal = cross(sub(p1, p0), sub(p2, p0));
    float normal_length = fast_sqrt(dot(normal, normal));
    if (!(normal_length >= 0.000001f)) return;
    Rgb8 colour = triangle_colour(raster, normal, normal_length, mode);
    Vec3 kept[4];
    int count = clip_to_near_depth(raster, p0, p1, p2, kept);
    for (int k = 1; k + 1 < count; ++k) {
        RecordedTriangle triangle;
        if (!set_up_triangle(raster, kept[0], kept[k], kept[k + 1], colour, triangle)) continue;
        if (raster.recording != nullptr) {
            record_triangle(raster, triangle);
        } else {
            fill_triangle(raster, triangle);
        }
    }
}

void resolve_model_pass(ModelRaster& raster) {
    int end = raster.end_row * raster.width;
    for (int i = raster.first_row * raster.width; i < end; ++i) {
        uint16_t covered = model_buffers.coverage[i];
        if (covered == 0) continue;
        Cell& cell = raster.cells[i];
        uint16_t lit = 0;
        for (const GlyphShape& shape : kGlyphShapes) {
            if (static_cast<uint8_t>(shape.glyph) == cell.glyph) {
                lit = shape.mask;
                break;
            }
        }
        // The glyph already in the cell is read back as the light and dark pattern it
        // stands for; covered sub-samples take the model's colour.
        CellSample samples[kCellSamples];
        float nearest = model_buffers.model_depth[i];
        for (int s = 0; s < kCellSamples; ++s) {
            if (covered & (1u << s)) {
                const uint8_t* c = model_buffers.sample_colour[i * kCellSamples + s];
                samples[s] = {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]), 1};
                float depth = model_buffers.sample_depth[i * kCellSamples + s];
                if (depth < nearest) nearest = depth;
            } else {
                const uint8_t* c = (lit & (1u << s)) ? cell.fg : cell.bg;
                samples[s] = {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]), 2};
            }
        }
        shade_cell(cell, samples, true);
        cell.style = 1;
        model_buffers.model_depth[i] = nearest;
    }
}

void plot_model_glyph(ModelRaster& raster, int col, int row, float depth, uint8_t glyph, bool dark_background) {
    if (raster.recording != nullptr) {
        if (col < 0 || row < 0 || col >= raster.width || row >= raster.height) return;
        if (!(depth >= kMinProjectDepth)) return;
        ModelCommand* command = next_command(raster, kCommandGlyph, row, row + 1);
        if (command != nullptr) command->glyph = {col, row, depth, glyph, static_cast<uint8_t>(dark_background)};
        return;
    }
    if (col < 0 || row < raster.first_row || col >= raster.width || row >= raster.end_row) return;
    if (!(depth >= kMinProjectDepth)) return;
    int i = row * raster.width + col;
    if (depth > scene_depth(raster.scene, col, row) + kSceneTolerance) return;
    if (depth > model_buffers.model_depth[i] + kModelTolerance) return;
    model_buffers.model_depth[i] = depth;
    Cell& cell = raster.cells[i];
    cell.glyph = glyph;
    cell.fg[0] = channel_byte(raster.colour[0]);
    cell.fg[1] = channel_byte(raster.colour[1]);
    cell.fg[2] = channel_byte(raster.colour[2]);
    cell.style = 1;
    for (int c = 0; c < 3; ++c) cell.bg[c] = dark_background ? 5 : static_cast<uint8_t>(cell.bg[c] / 3);
}

namespace {

// The cell a projected coordinate falls in (cell centres are integral). Rounded down, so
// points just beyond the left or top edge stay off the frame.
int nearest_cell(float coordinate) { return floor_to_int(coordinate + 0.5f); }

void plot_end(ModelRaster& raster, const CellPoint& end, float radius, uint8_t glyph) {
    plot_model_glyph(raster, nearest_cell(end.col), nearest_cell(end.row), end.depth - radius, glyph, true);
}

uint8_t stroke_glyph(float dx, float dy, int32_t type) {
    if (type == kLineFoot) return '_';
    float ax = dx < 0.0f ? -dx : dx;
    float ay = dy < 0.0f ? -dy : dy;
    if (ax > 1.8f * ay) return '-';
    if (ay > 1.8f * ax) return '|';
    return dx * dy < 0.0f ? '/' : '\\';
}

}  // namespace

void draw_glyph_line(ModelRaster& raster, const Vec3& p0, const Vec3& p1, float radius, int32_t type) {
    CellPoint a = project_to_cells(raster, p0);
    CellPoint b = project_to_cells(raster, p1);
    if (raster.recording != nullptr) {
        record_line(raster, a, b, radius, type);
    } else {
        plot_line(raster, a, b, radius, type);
    }
}

namespace {

void plot_line(ModelRaster& raster, const CellPoint& a, const CellPoint& b, float radius, int32_t type) {
    if (!(a.depth >= kMinProjectDepth) || !(b.depth >= kMinProjectDepth)) return;
    float dx = b.col - a.col;
    float dy = b.row - a.row;
    float n = dx < 0.0f ? -dx : dx;
    float ady = dy < 0.0f ? -dy : dy;
    if (ady > n) n = ady;
    if (!(n == n)) return;  // an end that is not a number (a crafted save's creature): nothing to draw
    int most = raster.width + raster.height;
    int steps = n >= static_cast<float>(most) ? most : static_cast<int>(n) + 1;
    if (steps > most) steps = most;
    uint8_t glyph = stroke_glyph(dx, dy, type);
    float lift = radius < kStrokeLift ? radius : kStrokeLift;
    for (int i = 0; i <= steps; ++i) {
        float r = static_cast<float>(i) / static_cast<float>(steps);
        float depth = 1.0f / ((1.0f - r) / a.depth + r / b.depth) - lift;
        plot_model_glyph(raster, nearest_cell(a.col + r * dx), nearest_cell(a.row + r * dy), depth, glyph, false);
    }
    if (type == kLineBone && n >= 3.0f) {
        plot_end(raster, a, radius, 'o');
        plot_end(raster, b, radius, 'o');
    } else if (type == kLineHand) {
        plot_end(raster, b, radius, '+');
    }
}

}  // namespace

void replay_model_commands(ModelRaster& raster, const ModelCommand* commands, int count) {
    for (int i = 0; i < count; ++i) {
        const ModelCommand& command = commands[i];
        if (command.end_row <= raster.first_row || command.first_row >= raster.end_row) continue;
        switch (command.kind) {
            case kCommandTriangle:
                fill_triangle(raster, command.triangle);
                break;
            case kCommandLine:
                for (int c = 0; c < 3; ++c) raster.colour[c] = command.colour[c];
                plot_line(raster, command.line.ends[0], command.line.ends[1], command.line.radius, command.line.type);
                break;
            default:
                for (int c = 0; c < 3; ++c) raster.colour[c] = command.colour[c];
                plot_model_glyph(raster, command.glyph.col, command.glyph.row, command.glyph.depth, command.glyph.glyph,
                                 command.glyph.dark_background != 0);
                break;
        }
    }
}

void draw_limb_glyphs(ModelRaster& raster, const Limb& limb) {
    if (limb.kind == kLimbSkull) {
        Vec3 middle = {(limb.p0.x + limb.p1.x) * 0.5f, (limb.p0.y + limb.p1.y) * 0.5f, (limb.p0.z + limb.p1.z) * 0.5f};
        plot_end(raster, project_to_cells(raster, middle), limb.radius, 'o');
        return;
    }
    if (limb.kind == kLimbRib) {
        // Two strokes through a point raised like the rib's bend, and a bracket at its
        // outer end that opens towards the spine.
        float rise = limb.radius / 0.028f * 0.04f;
        Vec3 bend = {(limb.p0.x + limb.p1.x) * 0.5f, (limb.p0.y + limb.p1.y) * 0.5f + rise,
                     (limb.p0.z + limb.p1.z) * 0.5f};
        draw_glyph_line(raster, limb.p0, bend, limb.radius, kLinePlain);
        draw_glyph_line(raster, bend, limb.p1, limb.radius, kLinePlain);
        CellPoint inner = project_to_cells(raster, limb.p0);
        CellPoint outer = project_to_cells(raster, limb.p1);
        uint8_t glyph = outer.col < inner.col ? '(' : ')';
        plot_model_glyph(raster, nearest_cell(outer.col), nearest_cell(outer.row), outer.depth - limb.radius, glyph,
                         false);
        return;
    }
    draw_glyph_line(raster, limb.p0, limb.p1, limb.radius, limb.kind);
}
