// The first-person pass: the player's sword, swinging through four keyframes.
#include "core/scalar_math.h"
#include "render/model_bands.h"
#include "render/model_passes.h"
#include "render/model_primitives.h"

// At rest at the lower right, leaning; lifted, swept across to the left while rolled flat,
// and back.
const SwordKey kSwordKeys[kSwordKeyCount] = {
    {0.00f, 0.48f, -0.39f, 0.85f, -0.31f, 0.22f},
    {0.18f, 0.56f, -0.34f, 0.80f, 0.17f, 0.30f},
    {0.58f, -0.07f, -0.25f, 0.78f, -1.70f, 0.12f},
    {1.00f, 0.48f, -0.39f, 0.85f, -0.31f, 0.22f},
};

namespace {

float blend(float from, float to, float e) { return from + (to - from) * e; }

// The sword frame: local y along the blade towards the tip.
ModelFrame sword_frame(const SwordKey& key, TriangleSink sink) {
    float cr = fast_cos(key.roll);
    float sr = fast_sin(key.roll);
    float ct = fast_cos(key.tilt);
    float st = fast_sin(key.tilt);
    ModelFrame frame = {};
    frame.origin = {key.x, key.y, key.z};
    frame.x_axis = {cr, -sr, 0.0f};
    frame.y_axis = {ct * sr, ct * cr, st};
    frame.z_axis = {-st * sr, -st * cr, ct};
    frame.sink = sink;
    return frame;
}

void emit_blade(const ModelFrame& frame) {
    const float kRing[4][2] = {{1.0f, 0.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}, {0.0f, -1.0f}};
    Vec3 base[4];
    Vec3 top[4];
    for (int k = 0; k < 4; ++k) {
        base[k] = frame_point(frame, 0.037f * kRing[k][0], 0.01f, 0.012f * kRing[k][1]);
        top[k] = frame_point(frame, 0.026f * kRing[k][0], 0.52f, 0.012f * kRing[k][1]);
    }
    Vec3 tip = frame_point(frame, 0.0f, 0.66f, 0.0f);
    for (int k = 0; k < 4; ++k) {
        int next = (k + 1) % 4;
        emit_quad(frame, base[k], top[k], top[next], base[next], kModeSteel);
        frame.sink.emit(frame.sink.user, top[k], tip, top[next], kModeSteel);
    }
    emit_quad(frame, base[0], base[1], base[2], base[3], kModeSteel);
}

// Three slanted brass bands on each broad face of the grip.
void emit_wrapping(const ModelFrame& frame) {
    for (int j = 0; j < 3; ++j) {
        float u = -0.045f - 0.035f * static_cast<float>(j);
        const float kFaces[2] = {-0.024f, 0.024f};
        for (float z : kFaces) {
            Vec3 w0 = frame_point(frame, -0.022f, u, z);
            Vec3 w1 = frame_point(frame, 0.022f, u - 0.014f, z);
            Vec3 w2 = frame_point(frame, 0.022f, u - 0.02f, z);
            Vec3 w3 = frame_point(frame, -0.022f, u - 0.006f, z);
            if (z < 0.0f) {
                emit_quad(frame, w0, w1, w2, w3, kModeBrass);
            } else {
                emit_quad(frame, w0, w3, w2, w1, kModeBrass);
            }
        }
    }
}

void draw_sword_item(ModelRaster& raster, int /*item*/, const void* context) {
    emit_sword(*static_cast<const float*>(context), raster_sink(raster));
}

// The blade (four quads, four tip triangles and the base quad), three boxes and twelve
// wrapping triangles.
constexpr int kSwordTriangles = 4 * 2 + 4 + 2 + 3 * kBoxTriangles + 12;

// Two commands a triangle: the near depth may cut one into two.
int most_sword_commands(int /*item*/) { return 2 * kSwordTriangles; }

}  // namespace

ModelPassItems sword_items(const float& attack_cooldown) {
    return {1, draw_sword_item, most_sword_commands, &attack_cooldown};
}

SwordKey sword_pose(float attack_cooldown) {
    float p = attack_cooldown > 0.0f ? 1.0f - attack_cooldown / kSwingDuration : -1.0f;
    if (!(p >= 0.0f && p < 1.0f)) p = 0.0f;
    int i = 0;
    while (i < 2 && p > kSwordKeys[i + 1].time) ++i;
    const SwordKey& from = kSwordKeys[i];
    const SwordKey& to = kSwordKeys[i + 1];
    float e = (p - from.time) / (to.time - from.time);
    e = e * e * (3.0f - 2.0f * e);
    return {p,
            blend(from.x, to.x, e),
            blend(from.y, to.y, e),
            blend(from.z, to.z, e),
            blend(from.roll, to.roll, e),
            blend(from.tilt, to.tilt, e)};
}

void emit_sword(float attack_cooldown, TriangleSink sink) {
    ModelFrame frame = sword_frame(sword_pose(attack_cooldown), sink);
    emit_blade(frame);
    draw_box(frame, -0.12f, 0.12f, -0.016f, 0.016f, -0.028f, 0.028f, kModeBrass);      // cross-guard
    draw_box(frame, -0.022f, 0.022f, -0.15f, -0.016f, -0.023f, 0.023f, kModeLeather);  // grip
    draw_box(frame, -0.034f, 0.034f, -0.19f, -0.15f, -0.032f, 0.032f, kModeBrass);     // pommel
    emit_wrapping(frame);
}

void draw_sword(ModelRaster& raster, int width, int height, float attack_cooldown) {
    if (width < 1 || width > kMaxFrameWidth || height < 1 || height > kMaxFrameHeight) return;
    set_up_model_pass(raster, width, height, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 2.0f, 1);
    raster.colour[0] = raster.colour[1] = raster.colour[2] = 0.0f;
    // Moving the camera with the aspect keeps the resting sword at the same fraction of the
    // screen width (about 87 percent from the left) on any console shape.
    raster.x = 0.48f - 0.4f * raster.aspect;
    draw_model_pass_in_bands(raster, sword_items(attack_cooldown));
}
