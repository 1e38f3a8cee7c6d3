#pragma once
#include <cstdint>

#include "console/cell_frame.h"
#include "core/limb.h"
#include "core/vec3.h"
#include "render/cell_shading.h"
#include "world/world_queries.h"

// Models (creatures, debris, pickups, the sword) are drawn over the shaded scene in model
// passes: triangles go into a sub-sample buffer at the scene's 3 x 5 samples per cell,
// depth-tested against the scene, and each touched cell is re-shaded from the merged
// samples. Far-away models are written straight into cells as stroke glyphs.

// Points nearer than this along the view axis are clipped away.
constexpr float kNearDepth = 0.081f;
// Depth meaning "nothing drawn here".
constexpr float kFarDepth = kNothingHit;

// Colour modes handed with every triangle.
enum ModelColourMode : int32_t {
    kModeRasterColour = 0,  // the raster's colour, lit
    kModeHole = 1,          // near-black, unlit
    kModeSteel = 2,
    kModeBrass = 3,
    kModeLeather = 4,
    kModeGold = 5,
    kModeGreen = 6,
    kModeBlue = 7,
    kModeRed = 8,
};

struct ModelCommandList;

// The scene's planar depth at each cell (row stride width), which the world pass tests its
// models against. Where no scene of that size was rendered (0 x 0, as a zeroed record has),
// every depth passes.
struct SceneDepths {
    const float* cell_depth;
    int32_t width;
    int32_t height;
};

// The context of one model pass: its camera, light and current colour. Lives in the
// caller's storage (render_frame keeps one process-wide); written by begin_model_pass and
// by the pass's caller between models.
struct ModelRaster {
    Cell* cells;  // the frame's cells, width as stride; set by the pass's caller like scene
    float x;      // camera position
    float y;
    float z;
    float yaw;
    float pitch;
    Vec3 forward;
    Vec3 right;
    Vec3 up;
    Vec3 light;  // from above, behind the viewer and a little from the right
    int32_t width;
    int32_t height;
    int32_t view_model;  // 1 for the first-person pass, 0 for the world pass
    float aspect;        // width / (height * cell shape factor)
    float colour[3];     // red, green, blue of colour mode 0
    // The cell rows [first_row, end_row) this raster may write: the whole frame, or one band
    // of it when the pass is shared out among the render workers. Triangles and strokes are
    // clipped to it, so each cell sees the same writes in the same order either way.
    int32_t first_row;
    int32_t end_row;
    // Null: triangles and strokes are drawn at once. Otherwise they are only set up (lit,
    // clipped, projected) and recorded here, to be drawn later by replay_model_commands.
    ModelCommandList* recording;
    // Set by the pass's caller, as cells is; begin_model_pass leaves both as they are.
    SceneDepths scene;
};

// Sub-sample buffers of the model passes, sized for the largest frame and indexed with the
// current pass's width as stride. Held by model_raster.cpp for the process lifetime; written by
// the pass's caller or, in a banded pass, by each band's worker in its own rows only; cleared
// by clear_model_rows as far as the pass's size needs.
struct ModelBuffers {
    float model_depth[kMaxFrameCells];  // nearest model depth put into each cell
    uint16_t coverage[kMaxFrameCells];  // bit s: sub-sample s covered in this pass
    uint8_t sample_colour[kMaxFrameCells * kCellSamples][3];
    float sample_depth[kMaxFrameCells * kCellSamples];
};
// Read-only view of the buffers, for checking what a pass wrote.
const ModelBuffers& model_buffers_view();

// Where a primitive sends its triangles: emit(user, p0, p1, p2, colour mode).
struct TriangleSink {
    void (*emit)(void* user, const Vec3& p0, const Vec3& p1, const Vec3& p2, int32_t mode);
    void* user;
};

// A point of a triangle in sub-sample coordinates (a sub-sample's centre is at half
// integers) with its planar depth.
struct SubPoint {
    float x;
    float y;
    float depth;
};

// A point projected into the frame: cell column and row (a cell's centre is integral) and
// the unclamped planar depth.
struct CellPoint {
    float col;
    float row;
    float depth;
};

// One drawing of a model pass as it is recorded: everything that depends only on the camera
// and the model is already worked out, everything that reads or writes the pass's buffers
// and cells is left for the replay.
enum ModelCommandKind : uint8_t {
    kCommandTriangle = 0,  // a lit triangle in front of the near depth, projected
    kCommandLine = 1,      // a stroke line between two projected ends
    kCommandGlyph = 2,     // one stroke glyph in one cell
};

struct RecordedTriangle {
    SubPoint corners[3];
    float area;  // twice the signed area in sub-samples; never near 0
    int16_t first_column;  // the sub-sample box, clamped to the frame
    int16_t last_column;
    int16_t first_sub_row;
    int16_t last_sub_row;
    uint8_t colour[3];
};

struct RecordedLine {
    CellPoint ends[2];
    float radius;
    int32_t type;
};

struct RecordedGlyph {
    int32_t col;
    int32_t row;
    float depth;
    uint8_t glyph;
    uint8_t dark_background;
};

struct ModelCommand {
    float colour[3];    // the raster's colour when it was recorded (strokes are drawn in it)
    int32_t first_row;  // the cell rows [first_row, end_row) it can touch
    int32_t end_row;
    uint8_t kind;       // ModelCommandKind
    union {
        RecordedTriangle triangle;
        RecordedLine line;
        RecordedGlyph glyph;
    };
};

// Where one model's commands are recorded: a run of fixed storage given by the pass. A
// command past the capacity is dropped and counted, never written out of bounds.
struct ModelCommandList {
    ModelCommand* commands;
    int32_t capacity;
    int32_t count;
    int32_t dropped;
};

// Draws recorded commands, in order, into the raster's rows, exactly as the drawing they
// were recorded from would have drawn them there.
void replay_model_commands(ModelRaster& raster, const ModelCommand* commands, int count);

// Camera pose of a pass: position and angles as for the Player.
struct ModelPose {
    float x;
    float y;
    float z;
    float yaw;
    float pitch;
};

// Starts a pass over a width x height frame of the cell grid. b is the cell shape factor
// (2: a cell is twice as tall as wide). A size outside the grid or b <= 0 makes a pass of
// size 0 that draws nothing.
void begin_model_pass(ModelRaster& raster, int width, int height, const ModelPose& pose, float b, int view_model);

// begin_model_pass without clearing the buffers: the camera, size and whole-frame rows only.
void set_up_model_pass(ModelRaster& raster, int width, int height, const ModelPose& pose, float b, int view_model);

// Clears the buffers of the raster's rows for a new pass.
void clear_model_rows(const ModelRaster& raster);

// Stores one covered sub-sample (sub-column k, sub-row l) if it passes the pass's depth rules,
// as a drawn triangle would.
void write_model_sub_sample(ModelRaster& raster, int k, int l, float depth, const uint8_t colour[3]);

// Planar depth of a point along the pass's view axis.
float view_depth(const ModelRaster& raster, const Vec3& point);

CellPoint project_to_cells(const ModelRaster& raster, const Vec3& point);

// Clips a triangle against the near depth: each edge P0-P1, P1-P2, P2-P0 gives its
// crossing point and, when in front, its end point. Returns the point count (0, 3 or 4);
// the polygon is drawn as the fan (Q0, Qk, Qk+1).
int clip_to_near_depth(const ModelRaster& raster, const Vec3& p0, const Vec3& p1, const Vec3& p2, Vec3 kept[4]);

// The triangle sink of a pass; user is the ModelRaster.
void draw_model_triangle(void* raster, const Vec3& p0, const Vec3& p1, const Vec3& p2, int32_t mode);

inline TriangleSink raster_sink(ModelRaster& raster) { return {draw_model_triangle, &raster}; }

// Merges every covered cell of the raster's rows with the glyph it shows and re-shades it in
// model mode (bold).
void resolve_model_pass(ModelRaster& raster);

// Writes one stroke glyph straight into a cell, depth-tested like a triangle.
void plot_model_glyph(ModelRaster& raster, int col, int row, float depth, uint8_t glyph, bool dark_background);

// Glyph line types: the limb kinds, and 2 for a plain stroke without end marks.
constexpr int32_t kLineBone = 0;
constexpr int32_t kLinePlain = 2;
constexpr int32_t kLineHand = 3;
constexpr int32_t kLineFoot = 4;

void draw_glyph_line(ModelRaster& raster, const Vec3& p0, const Vec3& p1, float radius, int32_t type);

// A limb sketched in stroke glyphs according to its kind.
void draw_limb_glyphs(ModelRaster& raster, const Limb& limb);
