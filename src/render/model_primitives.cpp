/*
 * Turns the limbs of a pose, and plain boxes and panels, into triangles handed one by one to a
 * caller's sink. draw_limb picks a shape by the limb's kind, and that shape builds a local frame
 * along the limb with segment_frame. Corners are worked out in local units, mapped by frame_point
 * and then emitted, so the frame must be set before a point is mapped. Nothing is kept between
 * calls: the frame lives with the caller and carries the sink along.
 */
#include "render/model_primitives.h"

#include "core/scalar_math.h"

namespace {

// Compared with plain lengths, except in segment_frame, where it is held against a squared length
// and so stands for about 0.003.
constexpr float kShortest = 0.00001f;
constexpr float kCapLength = 0.65f;  // pointed caps reach this many radii past the ends

Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 scale(const Vec3& a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(const Vec3& v) { return fast_sqrt(dot(v, v)); }
Vec3 midpoint(const Vec3& a, const Vec3& b) { return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f}; }

// The corners must already have gone through frame_point, since the frame serves here only to
// reach the sink.
void emit(const ModelFrame& frame, const Vec3& a, const Vec3& b, const Vec3& c, int32_t mode) {
    frame.sink.emit(frame.sink.user, a, b, c, mode);
}

// Takes away the part of hint that lies along axis, which must have unit length. The result is not
// normalized and shrinks to nothing as the two become parallel.
Vec3 orthogonal_to(const Vec3& hint, const Vec3& axis) { return sub(hint, scale(axis, dot(hint, axis))); }

// A prism ring: four local points of a square turned 45 degrees, at height y.
void prism_ring(const ModelFrame& frame, float y, float r, Vec3 ring[4]) {
    // The order +X, +Z, -X, -Z must be the same for every ring, because draw_prism joins corners
    // of equal index.
    ring[0] = frame_point(frame, r, y, 0.0f);
    ring[1] = frame_point(frame, 0.0f, y, r);
    ring[2] = frame_point(frame, -r, y, 0.0f);
    ring[3] = frame_point(frame, 0.0f, y, -r);
}

// Octagon of the skull's cross-section, front (+z) between points 1 and 2.
constexpr float kSkullOutline[8][2] = {{1.0f, 0.4f},   {0.72f, 1.0f},   {-0.72f, 1.0f}, {-1.0f, 0.4f},
                                       {-1.0f, -0.4f}, {-0.72f, -1.0f}, {0.72f, -1.0f}, {1.0f, -0.4f}};
// Heights run from crown to chin in units of the half height. Rings 1 and 2 must stay at 0.55 and
// -0.35, the outer edges of the face rows, or gaps open around the face.
constexpr float kSkullRingHeight[5] = {0.95f, 0.55f, -0.35f, -0.65f, -0.9f};
constexpr float kSkullRingScale[5] = {0.75f, 1.0f, 1.0f, 0.62f, 0.62f};
// Lower and upper heights of the face's five rows, in units of the half height.
constexpr float kFaceRows[5][2] = {{-0.35f, -0.17f}, {-0.17f, 0.05f}, {0.05f, 0.1f}, {0.1f, 0.42f}, {0.42f, 0.55f}};

struct Socket {
    float x0;
    float x1;
};

// A hole in the face: four walls and a floor set back into the skull, all unlit.
void draw_socket(const ModelFrame& frame, float x0, float x1, float y0, float y1, float a) {
    // The same depth as the shell's front at full ring scale (1.0 * 0.75), so the rim lies flush
    // with the panels. The floor sits 0.4 radii behind it.
    float face = 0.75f * a;
    float inset = 0.04f * a;
    float back = 0.35f * a;
    Vec3 outer[4] = {{x0, y0, face}, {x1, y0, face}, {x1, y1, face}, {x0, y1, face}};
    Vec3 inner[4] = {{x0 + inset, y0 + inset, back},
                     {x1 - inset, y0 + inset, back},
                     {x1 - inset, y1 - inset, back},
                     {x0 + inset, y1 - inset, back}};
    Vec3 world_outer[4];
    Vec3 world_inner[4];
    for (int m = 0; m < 4; ++m) {
        world_outer[m] = frame_point(frame, outer[m].x, outer[m].y, outer[m].z);
        world_inner[m] = frame_point(frame, inner[m].x, inner[m].y, inner[m].z);
    }
    for (int m = 0; m < 4; ++m) {
        int next = (m + 1) % 4;
        emit_quad(frame, world_outer[m], world_outer[next], world_inner[next], world_inner[m], kModeHole);
    }
    emit_quad(frame, world_inner[0], world_inner[1], world_inner[2], world_inner[3], kModeHole);
}

// One face row, left to right: panels between the sockets, then a panel to the right edge.
void draw_face_row(const ModelFrame& frame, float y0, float y1, const Socket* sockets, int socket_count, float a) {
    float face = 0.75f * a;
    // Sockets must come left to right without overlapping, as each panel starts where the last
    // socket ended. For the eyes the panels span -0.72 to -0.6, -0.15 to 0.15 and 0.6 to 0.72
    // radii.
    float x = -0.72f * a;
    for (int i = 0; i < socket_count; ++i) {
        draw_panel(frame, x, sockets[i].x0, y0, y1, face, kModeRasterColour);
        draw_socket(frame, sockets[i].x0, sockets[i].x1, y0, y1, a);
        x = sockets[i].x1;
    }
    draw_panel(frame, x, 0.72f * a, y0, y1, face, kModeRasterColour);
}

void draw_skull_shell(const ModelFrame& frame, float a, float h) {
    Vec3 rings[5][8];
    for (int i = 0; i < 5; ++i) {
        float t = kSkullRingScale[i];
        for (int j = 0; j < 8; ++j) {
            rings[i][j] = frame_point(frame, a * kSkullOutline[j][0] * t, h * kSkullRingHeight[i],
                                      a * kSkullOutline[j][1] * t * 0.75f);
        }
    }
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 8; ++k) {
            // Side 1 is the front, between outline points 1 and 2. Bands 1 and 2 are left open
            // there, from 0.55 down to -0.65 half heights, for draw_skull to fill with the face
            // rows and the mouth.
            bool face_opening = k == 1 && (i == 1 || i == 2);
            if (face_opening) continue;
            int next = (k + 1) % 8;
            emit_quad(frame, rings[i][k], rings[i][next], rings[i + 1][next], rings[i + 1][k], kModeRasterColour);
        }
    }
    Vec3 top = frame_point(frame, 0.0f, 0.95f * h, 0.0f);
    Vec3 bottom = frame_point(frame, 0.0f, -0.9f * h, 0.0f);
    for (int k = 0; k < 8; ++k) {
        int next = (k + 1) % 8;
        // The top lists its ring backwards compared with the bottom, so that both normals point
        // out of the skull.
        emit(frame, top, rings[0][next], rings[0][k], kModeRasterColour);
    }
    for (int k = 0; k < 8; ++k) {
        int next = (k + 1) % 8;
        emit(frame, bottom, rings[4][k], rings[4][next], kModeRasterColour);
    }
}

}  // namespace

Vec3 normalize3(Vec3 v) {
    float len = length(v);
    if (len > kShortest) return {v.x / len, v.y / len, v.z / len};
    return v;
}

void segment_frame(ModelFrame& frame, const Vec3& p0, const Vec3& p1, const Vec3& hint) {
    frame.origin = p0;
    frame.y_axis = normalize3(sub(p1, p0));
    Vec3 x = orthogonal_to(hint, frame.y_axis);
    // A hint nearly parallel to the segment leaves too little to give a direction, so a world axis
    // takes its place.
    if (dot(x, x) < kShortest) {
        // 0.81 is 0.9 squared: world X serves unless the segment runs within about 26 degrees of
        // it, then world Z. Either way enough remains across the segment to normalize.
        Vec3 fallback = frame.y_axis.x * frame.y_axis.x < 0.81f ? Vec3{1.0f, 0.0f, 0.0f} : Vec3{0.0f, 0.0f, 1.0f};
        x = orthogonal_to(fallback, frame.y_axis);
    }
    frame.x_axis = normalize3(x);
    frame.z_axis = cross(frame.x_axis, frame.y_axis);
}

Vec3 frame_point(const ModelFrame& frame, float u, float v, float w) {
    return {frame.origin.x + u * frame.x_axis.x + v * frame.y_axis.x + w * frame.z_axis.x,
            frame.origin.y + u * frame.x_axis.y + v * frame.y_axis.y + w * frame.z_axis.y,
            frame.origin.z + u * frame.x_axis.z + v * frame.y_axis.z + w * frame.z_axis.z};
}

void emit_quad(const ModelFrame& frame, const Vec3& p, const Vec3& q, const Vec3& r, const Vec3& s, int32_t mode) {
    // The corners must run in order around the outline, as the split is along p to r. The halves
    // of a flat quad then share a normal and shade alike.
    emit(frame, p, q, r, mode);
    emit(frame, p, r, s, mode);
}

void draw_box(const ModelFrame& frame, float xa, float xb, float ya, float yb, float za, float zb, int32_t mode) {
    Vec3 corners[8];
    for (int i = 0; i < 8; ++i) {
        // Bit 0 of the index picks x, bit 1 y and bit 2 z, so corner 5 is (xb, ya, zb). The face
        // table relies on this numbering, and its normals point outwards only while each first
        // bound is below its second.
        corners[i] = frame_point(frame, (i & 1) ? xb : xa, (i & 2) ? yb : ya, (i & 4) ? zb : za);
    }
    constexpr int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}};
    for (const auto& face : kFaces) {
        emit_quad(frame, corners[face[0]], corners[face[1]], corners[face[2]], corners[face[3]], mode);
    }
}

void draw_panel(const ModelFrame& frame, float xa, float xb, float ya, float yb, float z, int32_t mode) {
    emit_quad(frame, frame_point(frame, xa, ya, z), frame_point(frame, xb, ya, z), frame_point(frame, xb, yb, z),
              frame_point(frame, xa, yb, z), mode);
}

void draw_prism(ModelFrame& frame, const Vec3& p0, const Vec3& p1, const Vec3& hint, float radius, bool tapered) {
    float len = length(sub(p1, p0));
    // Written as a negated test so that a radius that is not a number is turned away too.
    if (len < kShortest || !(radius > 0.0f)) return;
    segment_frame(frame, p0, p1, hint);
    // Thick at the joints and thin in the middle when tapered, like a bone.
    const float kStraightAt[2] = {0.0f, 1.0f};
    const float kStraightWidth[2] = {1.0f, 1.0f};
    const float kTaperedAt[4] = {0.0f, 0.18f, 0.82f, 1.0f};
    const float kTaperedWidth[4] = {1.0f, 0.6f, 0.6f, 1.0f};
    int ring_count = tapered ? 4 : 2;
    const float* at = tapered ? kTaperedAt : kStraightAt;
    const float* width = tapered ? kTaperedWidth : kStraightWidth;
    Vec3 rings[4][4];
    // A tapered bone of length 1 and radius 0.1 gets rings at 0, 0.18, 0.82 and 1 with radii 0.1,
    // 0.06, 0.06 and 0.1. Its three bands and two caps make 24 + 8 = 32 triangles, the count in
    // kTaperedPrismTriangles.
    for (int j = 0; j < ring_count; ++j) prism_ring(frame, at[j] * len, width[j] * radius, rings[j]);
    for (int j = 0; j + 1 < ring_count; ++j) {
        for (int k = 0; k < 4; ++k) {
            int next = (k + 1) % 4;
            emit_quad(frame, rings[j][k], rings[j + 1][k], rings[j + 1][next], rings[j][next], kModeRasterColour);
        }
    }
    Vec3 apex0 = sub(p0, scale(frame.y_axis, kCapLength * radius));
    Vec3 apex1 = add(p1, scale(frame.y_axis, kCapLength * radius));
    const Vec3* first = rings[0];
    const Vec3* last = rings[ring_count - 1];
    for (int k = 0; k < 4; ++k) {
        int next = (k + 1) % 4;
        emit(frame, apex0, first[k], first[next], kModeRasterColour);
        emit(frame, apex1, last[next], last[k], kModeRasterColour);
    }
}

// Emits 76 triangles for the shell, 16 for face panels, 30 for three sockets, 2 for the mouth and
// 36 for the teeth. The sum, 160, is kSkullTriangles, which must change with any part added here.
void draw_skull(ModelFrame& frame, const Vec3& p0, const Vec3& p1, const Vec3& hint, float radius) {
    float a = radius;
    // The skull reaches past both ends: with a length of 0.2 and a radius of 0.1, h is 0.2 and the
    // crown lies 0.19 above the middle.
    float h = 0.5f * length(sub(p1, p0)) + a;
    segment_frame(frame, p0, p1, hint);
    // Must follow segment_frame, which puts the origin at p0, because all skull heights are
    // measured from the middle.
    frame.origin = midpoint(p0, p1);
    draw_skull_shell(frame, a, h);
    constexpr Socket kNose[1] = {{-0.15f, 0.15f}};
    constexpr Socket kEyes[2] = {{-0.6f, -0.15f}, {0.15f, 0.6f}};
    for (int row = 0; row < 5; ++row) {
        float y0 = h * kFaceRows[row][0];
        float y1 = h * kFaceRows[row][1];
        // Row 1 holds the nose and row 3 the eyes. In the other rows unit is null, and a count of
        // 0 keeps it from being read.
        const Socket* unit = row == 1 ? kNose : row == 3 ? kEyes : nullptr;
        int count = row == 1 ? 1 : row == 3 ? 2 : 0;
        Socket sockets[2];
        for (int i = 0; i < count; ++i) sockets[i] = {unit[i].x0 * a, unit[i].x1 * a};
        draw_face_row(frame, y0, y1, sockets, count, a);
    }
    // The dark mouth lies behind the teeth, whose boxes start at 0.54 radii and end level with the
    // face.
    draw_panel(frame, -0.5f * a, 0.5f * a, -0.65f * h, -0.35f * h, 0.3f * a, kModeHole);
    const float kTeeth[3] = {-0.31f * a, 0.0f, 0.31f * a};
    for (float v : kTeeth) {
        draw_box(frame, v - 0.125f * a, v + 0.125f * a, -0.48f * h, -0.35f * h, 0.54f * a, 0.75f * a,
                 kModeRasterColour);
    }
}

Vec3 rib_bend_point(const Limb& rib, const Vec3& hint) {
    // With the creature's right as the hint, hint x up is its forward.
    float s = rib.radius / kRibRadius;
    Vec3 forward = cross(hint, {0.0f, 1.0f, 0.0f});
    return add(add(midpoint(rib.p0, rib.p1), scale(forward, s * 0.055f)), {0.0f, s * 0.035f, 0.0f});
}

void draw_limb(const Limb& limb, const Vec3& hint, TriangleSink sink) {
    float r = limb.radius;
    float len = length(sub(limb.p1, limb.p0));
    if (!(r > 0.0f) || len < kShortest) return;
    ModelFrame frame = {};
    frame.sink = sink;
    switch (limb.kind) {
        case kLimbSkull:
            draw_skull(frame, limb.p0, limb.p1, hint, r);
            return;
        // Two straight prisms of 16 triangles each. Their pointed caps run past the bend into each
        // other, which covers the joint.
        case kLimbRib: {
            Vec3 bend = rib_bend_point(limb, hint);
            draw_prism(frame, limb.p0, bend, hint, r, false);
            draw_prism(frame, bend, limb.p1, hint, r, false);
            return;
        }
        case kLimbHand:
        case kLimbFoot: {
            float e = limb.kind == kLimbHand ? 1.1f : 0.85f;
            segment_frame(frame, limb.p0, limb.p1, hint);
            // Hands and feet differ only in width. The box begins a quarter radius before p0 and
            // ends exactly at p1.
            draw_box(frame, -e * r, e * r, -0.25f * r, len, -0.42f * r, 0.42f * r, kModeRasterColour);
            return;
        }
        // Any kind without a case of its own is drawn as a tapered bone.
        default:
            draw_prism(frame, limb.p0, limb.p1, hint, r, true);
            return;
    }
}
