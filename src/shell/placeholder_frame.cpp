/*
 * Fills the grid with diagonal texture rows, then writes a title and a status line over the
 * middle, so the texture has to be drawn first. The status text is built in the shared
 * text_buffer, which is emptied before and after use. The frame counter goes up last, so the first
 * frame is drawn with a count of 0.
 */
#include "shell/placeholder_frame.h"

#include "shell/cell_frame.h"

PlaceholderState placeholder_state;

namespace {
constexpr char kTexture[] = ".:-=+*#%@%#*+=-:";
constexpr int kTextureLength = sizeof(kTexture) - 1;

void draw_texture_row(int32_t row, int32_t width) {
    // Holds one row and its terminator, so width must not exceed kMaxFrameWidth.
    char line[kMaxFrameWidth + 1];
    for (int32_t column = 0; column < width; ++column) line[column] = kTexture[(column + row) % kTextureLength];
    line[width] = '\0';
    draw_text(row, 0, line, row % kTextStyleCount);
}

// Formats "<width> x <height>  <seconds>" with the text buffer's number formatting.
void draw_status_line(int32_t width, int32_t height) {
    text_buffer.length = 0;
    append_number(static_cast<uint32_t>(width));
    append_text(" x ");
    append_number(static_cast<uint32_t>(height));
    append_text("  tick ");
    // Integer division: counts 0 to 29 show 0, count 30 shows 1.
    append_number(placeholder_state.frames_drawn / 30);
    char status[64];
    uint32_t length = text_buffer.length < sizeof(status) - 1 ? text_buffer.length : sizeof(status) - 1;
    for (uint32_t i = 0; i < length; ++i) status[i] = static_cast<char>(text_buffer.bytes[i]);
    status[length] = '\0';
    text_buffer.length = 0;
    draw_text(height / 2 + 1, 1, status, 2);
}
}  // namespace

void draw_placeholder_frame(int32_t width, int32_t height) {
    cell_grid.frame_width = width;
    cell_grid.frame_height = height;
    for (int32_t row = 0; row < height; ++row) draw_texture_row(row, width);
    draw_text(height / 2, 1, " Glimmerholt ", 1);
    draw_status_line(width, height);
    ++placeholder_state.frames_drawn;
}
