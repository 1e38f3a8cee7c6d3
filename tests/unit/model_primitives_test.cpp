/*
 * Runs the primitives that build limbs out of triangles and checks the geometry they hand over,
 * without drawing anything. Each test passes a sink from collecting_sink(), which empties the one
 * shared collection, and then reads back the count, corners and modes. The checks cover triangle
 * counts, the local frame along a segment, corner order, and the proportions of ribs, hands, feet
 * and the skull. Because the collection is shared, its results must be read before the next sink
 * is requested.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/limb.h"
#include "render/model_primitives.h"

namespace {

// Collects what a primitive hands to its sink.
struct Collected {
    int count;
    Vec3 corners[512][3];
    int32_t modes[512];
};

// The count goes on rising past 512 while further corners are dropped, so a primitive that emits
// too much still fails its count check. Loops over the corners need a count of at most 512.
void collect(void* user, const Vec3& a, const Vec3& b, const Vec3& c, int32_t mode) {
    Collected& out = *static_cast<Collected*>(user);
    if (out.count < 512) {
        out.corners[out.count][0] = a;
        out.corners[out.count][1] = b;
        out.corners[out.count][2] = c;
        out.modes[out.count] = mode;
    }
    ++out.count;
}

Collected collected;

// Emptying the collection here is enough to start afresh: old corners stay in place but lie beyond
// the count. As a call argument it is evaluated before the primitive runs.
TriangleSink collecting_sink() {
    collected.count = 0;
    return {collect, &collected};
}

Vec3 minus(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// With this order x cross y gives z, the handedness that the frame checks and the outward normals
// below depend on.
Vec3 cross(const Vec3& a, const Vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

Limb make_limb(uint8_t kind, Vec3 p0, Vec3 p1, float radius) {
    Limb limb = {};
    limb.p0 = p0;
    limb.p1 = p1;
    limb.radius = radius;
    limb.kind = kind;
    return limb;
}

// The axes match the world's and the origin is shifted to (1, 2, 3), so a point that ignores the
// origin shows up.
ModelFrame unit_frame(TriangleSink sink) {
    return {{1.0f, 2.0f, 3.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, sink};
}

TEST(ModelPrimitives, TriangleCounts) {
    ModelFrame frame = unit_frame(collecting_sink());
    draw_box(frame, -1, 1, -1, 1, -1, 1, kModeBrass);
    EXPECT_EQ(collected.count, 12);
    frame = unit_frame(collecting_sink());
    draw_panel(frame, -1, 1, -1, 1, 0, kModeHole);
    EXPECT_EQ(collected.count, 2);
    frame = unit_frame(collecting_sink());
    draw_prism(frame, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, 0.1f, false);
    // The sides come to 8 triangles and the two ends to 8. Tapering triples the sides to 24 and
    // leaves the ends alone.
    EXPECT_EQ(collected.count, 8 + 8);
    frame = unit_frame(collecting_sink());
    draw_prism(frame, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, 0.1f, true);
    EXPECT_EQ(collected.count, 24 + 8);

    struct LimbCase {
        uint8_t kind;
        float length;
        float radius;
        int triangles;
    };
    // The skull: 60 sides (the open front leaves out two quads), 16 caps, 8 panels of
    // the face, 3 sockets of 10, the mouth and 3 teeth of 12.
    const LimbCase cases[] = {
        {kLimbBone, 0.4f, 0.04f, 32}, {kLimbSkull, 0.17f, 0.14f, 60 + 16 + 16 + 30 + 2 + 36},
        {kLimbRib, 0.2f, 0.028f, 32}, {kLimbHand, 0.11f, 0.043f, 12},
        {kLimbFoot, 0.18f, 0.052f, 12}, {9, 0.3f, 0.05f, 32},
        {kLimbBone, 0.0f, 0.04f, 0},  {kLimbSkull, 0.17f, 0.0f, 0},
        {kLimbHand, 0.000005f, 0.04f, 0}, {kLimbRib, 0.2f, -0.03f, 0},
    };
    for (const LimbCase& c : cases) {
        draw_limb(make_limb(c.kind, {2, 1, 5}, {2, 1 + c.length, 5}, c.radius), {1, 0, 0}, collecting_sink());
        EXPECT_EQ(collected.count, c.triangles) << int(c.kind) << " length " << c.length;
        // kMostLimbTriangles has to stay an upper limit for each kind, so a more detailed limb
        // means raising it too.
        EXPECT_LE(collected.count, kMostLimbTriangles) << int(c.kind);
    }
    EXPECT_EQ(kSkullTriangles, 60 + 16 + 16 + 30 + 2 + 36);
}

TEST(ModelPrimitives, SegmentFrameAndFallbackHints) {
    struct FrameCase {
        Vec3 p1;
        Vec3 hint;
        Vec3 x_axis;
    };
    // The y axis runs along the segment, and the x axis is the hint with its part along y removed:
    // (0.5, 0.3, 0) against a vertical limb leaves (0.5, 0, 0), normalized to (1, 0, 0). In the
    // first two cases the hint is parallel to the limb and nothing would remain, so another
    // direction is used: x for the vertical limb, z for the one along x.
    const FrameCase cases[] = {
        {{0, 2, 0}, {0, 3, 0}, {1, 0, 0}},        // vertical limb, vertical hint
        {{2, 0, 0}, {1, 0, 0}, {0, 0, 1}},        // along x, hint along x
        {{0, 2, 0}, {0.5f, 0.3f, 0}, {1, 0, 0}},  // the hint made perpendicular
        {{0, 0, 2}, {0, 1, 1}, {0, 1, 0}},
    };
    for (const FrameCase& c : cases) {
        ModelFrame frame = {};
        segment_frame(frame, {0, 0, 0}, c.p1, c.hint);
        EXPECT_NEAR(frame.x_axis.x, c.x_axis.x, 1e-5f);
        EXPECT_NEAR(frame.x_axis.y, c.x_axis.y, 1e-5f);
        EXPECT_NEAR(frame.x_axis.z, c.x_axis.z, 1e-5f);
        EXPECT_NEAR(dot(frame.x_axis, frame.y_axis), 0.0f, 1e-5f);
        Vec3 z = cross(frame.x_axis, frame.y_axis);
        EXPECT_NEAR(frame.z_axis.x, z.x, 1e-6f);
        EXPECT_NEAR(frame.z_axis.z, z.z, 1e-6f);
    }
    // Local coordinates are added to the origin along the axes: 1 + 0.5, 2 - 1 and 3 + 2.
    Vec3 p = frame_point(unit_frame({}), 0.5f, -1.0f, 2.0f);
    EXPECT_FLOAT_EQ(p.x, 1.5f);
    EXPECT_FLOAT_EQ(p.y, 1.0f);
    EXPECT_FLOAT_EQ(p.z, 5.0f);
    // A vector this short comes back unchanged instead of being divided by a length near zero.
    Vec3 tiny = normalize3({0.000001f, 0, 0});
    EXPECT_FLOAT_EQ(tiny.x, 0.000001f);
    EXPECT_NEAR(normalize3({3, 0, 4}).z, 0.8f, 1e-6f);
}

// Every triangle of a closed convex solid faces away from the given centre point, so
// each is lit from outside: the corner orders are right.
void expect_facing_out(const Collected& out, const Vec3& centre, bool along_y_axis) {
    for (int t = 0; t < out.count; ++t) {
        const Vec3* c = out.corners[t];
        // The corner order decides the sign of this normal. A triangle without area gives a zero
        // normal and fails the strict comparison as well.
        Vec3 normal = cross(minus(c[1], c[0]), minus(c[2], c[0]));
        Vec3 middle = {(c[0].x + c[1].x + c[2].x) / 3, (c[0].y + c[1].y + c[2].y) / 3, (c[0].z + c[1].z + c[2].z) / 3};
        // For a prism the reference is the point on its axis at the triangle's own height. A cap
        // faces mostly along that axis, so it is measured from the middle of the axis instead.
        // This assumes a prism running from y = 0 to y = 1.
        Vec3 inside = along_y_axis ? Vec3{centre.x, middle.y, centre.z} : centre;
        if (along_y_axis && (middle.y < 0.0f || middle.y > 1.0f)) inside = {centre.x, 0.5f, centre.z};  // caps
        EXPECT_GT(dot(normal, minus(middle, inside)), 0.0f) << "triangle " << t;
    }
}

TEST(ModelPrimitives, SolidsListCornersFacingOutwards) {
    ModelFrame frame = unit_frame(collecting_sink());
    draw_box(frame, -0.5f, 1, -1, 0.25f, -0.3f, 0.3f, kModeSteel);
    // The box is uneven on purpose of the check: its local centre is ((-0.5 + 1) / 2, (-1 + 0.25)
    // / 2, 0), which frame_point() moves into the world.
    expect_facing_out(collected, frame_point(frame, 0.25f, -0.375f, 0.0f), false);
    const bool kTapered[2] = {false, true};
    for (bool tapered : kTapered) {
        ModelFrame prism = {};
        // Only the sink is filled in, as draw_prism() works out the origin and axes from its end
        // points and hint.
        prism.sink = collecting_sink();
        draw_prism(prism, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, 0.1f, tapered);
        expect_facing_out(collected, {0, 0, 0}, true);
    }
}

TEST(ModelPrimitives, RibBendsForwardsAndUp) {
    struct RibCase {
        float radius;
        Vec3 hint;
        Vec3 offset;
    };
    // The offset is measured from the rib's midpoint and grows with the radius: 0.028 * 1.25 =
    // 0.035 up, and twice that for a radius of 0.056. Forward is the hint crossed with up, so a
    // hint of (0, 0, -1) bends the rib towards +x.
    const RibCase cases[] = {
        {0.028f, {1, 0, 0}, {0, 0.035f, 0.055f}},
        {0.056f, {1, 0, 0}, {0, 0.07f, 0.11f}},
        {0.028f, {0, 0, -1}, {0.055f, 0.035f, 0}},  // a creature facing +x
    };
    for (const RibCase& c : cases) {
        Limb rib = make_limb(kLimbRib, {1, 1.3f, 2}, {1.2f, 1.25f, 2.06f}, c.radius);
        Vec3 bend = rib_bend_point(rib, c.hint);
        EXPECT_NEAR(bend.x - 1.1f, c.offset.x, 1e-5f);
        EXPECT_NEAR(bend.y - 1.275f, c.offset.y, 1e-5f);
        EXPECT_NEAR(bend.z - 2.03f, c.offset.z, 1e-5f);
        // The first prism's far cap points past the bend along the first half.
        draw_limb(rib, c.hint, collecting_sink());
        ASSERT_EQ(collected.count, 32);
        // Depends on the order of emission: triangles 0 to 7 are the first prism's sides and 8 to
        // 15 its caps.
        Vec3 apex = collected.corners[9][0];  // the first prism's cap at its bend end
        Vec3 along = minus(bend, rib.p0);
        EXPECT_GT(dot(minus(apex, bend), along), 0.0f);
    }
}

TEST(ModelPrimitives, HandAndFootBoxes) {
    struct BoxCase {
        uint8_t kind;
        float half_width;
    };
    const BoxCase cases[] = {{kLimbHand, 1.1f}, {kLimbFoot, 0.85f}};
    for (const BoxCase& c : cases) {
        const float r = 0.05f;
        // Hanging straight down, the creature's right along +x: local x is world x, local
        // y points down, local z = x cross y is world -z.
        draw_limb(make_limb(c.kind, {0, 1, 0}, {0, 0.9f, 0}, r), {1, 0, 0}, collecting_sink());
        ASSERT_EQ(collected.count, 12);
        // Starting from a real corner keeps the bounds free of an invented value such as zero,
        // which could lie outside the box.
        Vec3 low = collected.corners[0][0];
        Vec3 high = low;
        for (int t = 0; t < collected.count; ++t) {
            for (const Vec3& p : collected.corners[t]) {
                low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
                high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
            }
        }
        // For the hand this is 2 * 1.1 * 0.05 = 0.11, for the foot 0.085. The depth is 0.042 for
        // both, and only the p0 end is extended, to 1.0125.
        EXPECT_NEAR(high.x - low.x, 2 * c.half_width * r, 1e-6f);
        EXPECT_NEAR(high.z - low.z, 0.84f * r, 1e-6f);
        EXPECT_NEAR(high.y, 1.0f + 0.25f * r, 1e-6f) << "reaches 0.25 r beyond p0";
        EXPECT_NEAR(low.y, 0.9f, 1e-6f);
    }
}

TEST(ModelPrimitives, SkullFaceIsOpenWithDarkSockets) {
    draw_limb(make_limb(kLimbSkull, {0, 1.57f, 0}, {0, 1.74f, 0}, 0.14f), {1, 0, 0}, collecting_sink());
    ASSERT_EQ(collected.count, 160);
    int dark = 0;
    float front = -1.0f;
    for (int t = 0; t < collected.count; ++t) {
        dark += collected.modes[t] == kModeHole;
        // Takes the furthest point of the whole skull, so teeth or sockets reaching past the front
        // of the octagon at 0.105 would fail too.
        for (const Vec3& p : collected.corners[t]) front = std::max(front, p.z);
    }
    EXPECT_EQ(dark, 3 * 10 + 2);  // the sockets and the mouth
    // The face looks along the creature's forward (+z for a right of +x): the octagon's
    // front is 0.75 a out.
    EXPECT_NEAR(front, 0.75f * 0.14f, 1e-6f);
}

}  // namespace
