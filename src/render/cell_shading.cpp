/*
 * Turns the fifteen colour samples of one console cell into a glyph with a foreground and a
 * background colour. shade_cell sums the samples in one pass and picks the path: a cell of one
 * surface with little colour variance gets a ramp glyph by brightness, and any other cell gets the
 * shape whose lit and unlit samples split the colours best. Both paths round and clamp their
 * colours through colour_byte. Model mode changes the ramp and narrows the set of shapes.
 */
#include "render/cell_shading.h"

#include <bit>

#include "console/cell_frame.h"
#include "core/scalar_math.h"

namespace {

// Bit k of a mask is sample k, counted row by row from the top left: '-' has 0x01C0, bits 6, 7 and
// 8, which is the whole middle row. The position in this table is the index that kModelGlyphs
// refers to.
constexpr GlyphShape kShapes[kGlyphShapeCount] = {
    {'.', 1, 0x2000},  {',', 2, 0x1400},  {':', 2, 0x0410},  {';', 3, 0x1410},
    {'-', 3, 0x01C0},  {'_', 3, 0x7000},  {'|', 5, 0x2492},  {'!', 4, 0x2092},
    {'/', 5, 0x12A4},  {'\\', 5, 0x4889}, {'+', 7, 0x25D2},  {'=', 6, 0x0E38},
    {'<', 5, 0x4454},  {'>', 5, 0x1511},  {'(', 5, 0x4494},  {')', 5, 0x1491},
    {'[', 7, 0x6496},  {']', 7, 0x3493},  {'L', 7, 0x7249},  {'T', 7, 0x2497},
    {'V', 9, 0x2B6D},  {'^', 5, 0x016A},  {'X', 9, 0x5AAD},  {'x', 5, 0x0AA8},
    {'*', 7, 0x0BE8},  {'o', 8, 0x0F78},  {'#', 12, 0x5F7D}, {'%', 7, 0x52A5},
    {'@', 12, 0x73EF}, {'M', 12, 0x5BFD}, {'W', 12, 0x5FED}, {'H', 11, 0x5BED},
};

// Runs at compile time. A wrong weight would skew the averages in shade_by_shape, and a mask bit
// of 15 or more would read past the samples.
constexpr bool weights_match_masks() {
    for (const GlyphShape& shape : kShapes) {
        if (std::popcount(static_cast<unsigned>(shape.mask)) != shape.weight) return false;
        if (shape.mask >= (1u << kCellSamples)) return false;
    }
    return true;
}
static_assert(weights_match_masks(), "every glyph weight is the number of lit sub-samples");

constexpr uint8_t kAllShapeIndices[kGlyphShapeCount] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                        11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                                        22, 23, 24, 25, 26, 27, 28, 29, 30, 31};

constexpr float kSampleCount = static_cast<float>(kCellSamples);

struct Rgb {
    float r;
    float g;
    float b;
};

float squared_length(Rgb c) { return c.r * c.r + c.g * c.g + c.b * c.b; }

void store_colours(Cell& cell, Rgb foreground, Rgb background) {
    cell.fg[0] = colour_byte(foreground.r);
    cell.fg[1] = colour_byte(foreground.g);
    cell.fg[2] = colour_byte(foreground.b);
    cell.bg[0] = colour_byte(background.r);
    cell.bg[1] = colour_byte(background.g);
    cell.bg[2] = colour_byte(background.b);
}

// A flat cell is drawn with a density glyph whose brightness follows the luminance.
void shade_flat(Cell& cell, Rgb mean, int32_t surface, bool model_mode) {
    if (surface == kSurfaceNone) {
        cell.glyph = ' ';
        store_colours(cell, mean, mean);
        return;
    }
    float luminance = 0.24f * mean.r + 0.58f * mean.g + 0.18f * mean.b;
    float level = luminance * 0.045f;
    if (!(level >= 1.0f)) level = 1.0f;  // also catches a NaN from a broken colour
    // Level stays within 1..9, so the index reaches neither the blank at 0 nor the terminator at
    // 10. A grey of 100 has luminance 100 and level 4.5, which picks ';' at index 4, with
    // foreground 160 and background 27.
    if (level > 9.0f) level = 9.0f;
    const char* ramp = model_mode ? kModelRamp : kSceneRamp;
    cell.glyph = static_cast<uint8_t>(ramp[static_cast<int>(truncate_toward_zero(level))]);
    store_colours(cell, {1.5f * mean.r + 10.0f, 1.5f * mean.g + 10.0f, 1.5f * mean.b + 10.0f},
                  {0.27f * mean.r, 0.27f * mean.g, 0.27f * mean.b});
}

// Picks the allowed shape whose two-colour split leaves the least squared error, which is
// the split with the largest sum of squared class totals over class sizes. Ties keep the
// lower index because only a strictly larger score replaces the choice.
void shade_by_shape(Cell& cell, const CellSample samples[kCellSamples], Rgb total, const uint8_t* indices,
                    int index_count) {
    // Scores are sums of squares and so not negative, which lets the first valid one replace this
    // start value. A NaN score never wins; if all are NaN, shape 0 is drawn in black.
    float best = -1.0f;
    int chosen = 0;
    Rgb foreground = {0.0f, 0.0f, 0.0f};
    Rgb background = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < index_count; ++i) {
        const GlyphShape& shape = kShapes[indices[i]];
        Rgb on = {0.0f, 0.0f, 0.0f};
        // Clearing the lowest set bit each round visits just the lit samples.
        for (unsigned bits = shape.mask; bits != 0; bits &= bits - 1) {
            const CellSample& s = samples[std::countr_zero(bits)];
            on.r += s.r;
            on.g += s.g;
            on.b += s.b;
        }
        Rgb off = {total.r - on.r, total.g - on.g, total.b - on.b};
        float lit = static_cast<float>(shape.weight);
        float unlit = kSampleCount - lit;
        // Every weight in the table is 1 to 12, so neither divisor is zero. In one channel, with
        // 90 in the middle row and 0 elsewhere, '-' scores 270 * 270 / 3 = 24300, while '|' scores
        // 90 * 90 / 5 + 180 * 180 / 10 = 4860.
        float score = squared_length(off) / unlit + squared_length(on) / lit;
        if (score > best) {
            best = score;
            chosen = indices[i];
            foreground = {on.r / lit, on.g / lit, on.b / lit};
            background = {off.r / unlit, off.g / unlit, off.b / unlit};
        }
    }
    cell.glyph = static_cast<uint8_t>(kShapes[chosen].glyph);
    store_colours(cell, foreground, background);
}

}  // namespace

const GlyphShape kGlyphShapes[kGlyphShapeCount] = {
    kShapes[0],  kShapes[1],  kShapes[2],  kShapes[3],  kShapes[4],  kShapes[5],  kShapes[6],  kShapes[7],
    kShapes[8],  kShapes[9],  kShapes[10], kShapes[11], kShapes[12], kShapes[13], kShapes[14], kShapes[15],
    kShapes[16], kShapes[17], kShapes[18], kShapes[19], kShapes[20], kShapes[21], kShapes[22], kShapes[23],
    kShapes[24], kShapes[25], kShapes[26], kShapes[27], kShapes[28], kShapes[29], kShapes[30], kShapes[31],
};
// Indices into kGlyphShapes, so reordering that table changes which glyphs models may use.
const uint8_t kModelGlyphs[kModelGlyphCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 25, 26};
const char kSceneRamp[11] = " .,:;ox%#@";
const char kModelRamp[11] = " .,:;=+*##";

uint8_t colour_byte(float value) {
    float rounded = truncate_toward_zero(value + 0.5f);
    // Written as a negated test so that NaN also gives 0. Both limits are applied before the cast,
    // because converting a float outside the byte's range is undefined.
    if (!(rounded > 0.0f)) return 0;
    if (rounded >= 255.0f) return 255;
    return static_cast<uint8_t>(rounded);
}

void shade_cell(Cell& cell, const CellSample samples[kCellSamples], bool model_mode) {
    cell.style = 0;
    int32_t reference = samples[0].surface;
    bool mixed = false;
    Rgb total = {0.0f, 0.0f, 0.0f};
    float sum_of_squares = 0.0f;
    for (int k = 0; k < kCellSamples; ++k) {
        const CellSample& s = samples[k];
        mixed = mixed || s.surface != reference;
        total.r += s.r;
        total.g += s.g;
        total.b += s.b;
        sum_of_squares += s.r * s.r + s.g * s.g + s.b * s.b;
    }
    Rgb mean = {total.r / kSampleCount, total.g / kSampleCount, total.b / kSampleCount};
    // Variance is the mean of the squares less the square of the mean, added over the three
    // channels. Seven greys of 100 and eight of 110 give about 75 and count as flat; with 120 in
    // place of 110 it is about 299 and a shape is chosen.
    if (!mixed && sum_of_squares / kSampleCount - squared_length(mean) < kFlatVariance) {
        shade_flat(cell, mean, reference, model_mode);
        return;
    }
    if (model_mode) {
        shade_by_shape(cell, samples, total, kModelGlyphs, kModelGlyphCount);
    } else {
        shade_by_shape(cell, samples, total, kAllShapeIndices, kGlyphShapeCount);
    }
}
