#pragma once
#include <cstdint>

#include "core/limb.h"
#include "core/vec3.h"
#include "render/model_raster.h"

// Solid primitives that every model is built from at draw time. The corner order of each
// triangle fixes its normal and so its shading (no back faces are culled), so every
// primitive lists its corners in one fixed order.

// A local frame: the point (u, v, w) stands for origin + u X + v Y + w Z. Lives on the
// drawing function's stack while one model is built.
struct ModelFrame {
    Vec3 origin;
    Vec3 x_axis;
    Vec3 y_axis;
    Vec3 z_axis;
    TriangleSink sink;
};

// Divides v by its length when that is above 0.00001; a shorter v is left as it is.
Vec3 normalize3(Vec3 v);

// Origin p0, Y along the segment, X the hint made perpendicular to Y (a fallback when the
// hint is parallel to the segment), Z = X x Y. The sink is left alone.
void segment_frame(ModelFrame& frame, const Vec3& p0, const Vec3& p1, const Vec3& hint);

Vec3 frame_point(const ModelFrame& frame, float u, float v, float w);

// Two triangles (p, q, r) and (p, r, s) of local points.
void emit_quad(const ModelFrame& frame, const Vec3& p, const Vec3& q, const Vec3& r, const Vec3& s, int32_t mode);

void draw_box(const ModelFrame& frame, float xa, float xb, float ya, float yb, float za, float zb, int32_t mode);
void draw_panel(const ModelFrame& frame, float xa, float xb, float ya, float yb, float z, int32_t mode);

// A square-section prism from p0 to p1 with pointed caps; tapered is bone-shaped (thin in
// the middle). Builds its own segment frame into frame.
void draw_prism(ModelFrame& frame, const Vec3& p0, const Vec3& p1, const Vec3& hint, float radius, bool tapered);

// The skull between p0 (chin) and p1 (crown), its face towards the frame's Z.
void draw_skull(ModelFrame& frame, const Vec3& p0, const Vec3& p1, const Vec3& hint, float radius);

// One limb of a pose by its kind; hint is the creature's right.
void draw_limb(const Limb& limb, const Vec3& hint, TriangleSink sink);

// Triangles the primitives emit. No limb, whatever its kind, emits more than the skull.
constexpr int kBoxTriangles = 12;
constexpr int kStraightPrismTriangles = 16;
constexpr int kTaperedPrismTriangles = 32;
constexpr int kRibTriangles = 2 * kStraightPrismTriangles;
constexpr int kSkullTriangles = 160;
constexpr int kMostLimbTriangles = kSkullTriangles;

// The radius of a rib at scale 1.
constexpr float kRibRadius = 0.028f;

// Where a rib bends: above its midpoint and forwards (hint x up), in proportion to its
// radius.
Vec3 rib_bend_point(const Limb& rib, const Vec3& hint);
