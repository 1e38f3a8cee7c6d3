#pragma once
#include <cstdint>

#include "render/ray_sample.h"

struct Cell;

// A cell is sampled on a 3 x 5 grid (a console cell is about twice as tall as wide);
// sample k = row * 3 + column, row 0 at the top.
constexpr int kSampleColumns = 3;
constexpr int kSampleRows = 5;
constexpr int kCellSamples = kSampleColumns * kSampleRows;
constexpr int kCentreSample = 7;

// A glyph and the sub-samples its strokes cover: bit k of mask set means sample k lit.
struct GlyphShape {
    char glyph;
    uint8_t weight;  // number of lit sub-samples
    uint16_t mask;
};

constexpr int kGlyphShapeCount = 32;
extern const GlyphShape kGlyphShapes[kGlyphShapeCount];

// The shapes that take part when models are merged into cells.
constexpr int kModelGlyphCount = 16;
extern const uint8_t kModelGlyphs[kModelGlyphCount];

// Density ramps for flat cells, indexed 1..9 by brightness.
extern const char kSceneRamp[11];
extern const char kModelRamp[11];

// Below this colour variance a cell of one surface is drawn from a ramp.
constexpr float kFlatVariance = 155.0f;

// Chooses the glyph, foreground and background that best reproduce the fifteen samples
// and sets the style byte to 0.
void shade_cell(Cell& cell, const CellSample samples[kCellSamples], bool model_mode);

// A colour channel as stored in a cell: rounded to nearest and clamped to 0..255.
uint8_t colour_byte(float value);
