#pragma once
// A small terminal for the tests: decodes the escape text the encoder writes (cursor
// moves, vertical tab and backspace, erase display, SGR style and 24-bit colours, plain
// glyphs, automatic wrapping on and off) into a grid of cells, with wrapping off at first
// as the game sets it. Anything else is reported as an error, so a stray or malformed sequence fails the test that fed it.
// With wrapping on, a glyph in a row's last column leaves the cursor waiting to wrap, where
// terminals differ on what a relative move does: only a glyph written after an absolute
// column (H, G, E) is taken, so text that counts on either reading fails.
#include <cstdint>
#include <string>
#include <vector>

#include "console/cell_frame.h"

struct ScreenCell {
    uint8_t glyph;
    int32_t fg;  // packed 0xRRGGBB, -1 the terminal's default
    int32_t bg;
    bool bold;
    bool operator==(const ScreenCell&) const = default;
};

inline ScreenCell screen_cell_of(const Cell& cell) {
    return {cell.glyph, (cell.fg[0] << 16) | (cell.fg[1] << 8) | cell.fg[2],
            (cell.bg[0] << 16) | (cell.bg[1] << 8) | cell.bg[2], cell.style != 0};
}

class ScreenModel {
public:
    ScreenModel(int width, int height) : width_(width), height_(height), cells_(static_cast<size_t>(width * height)) {
        scramble(0);
    }

    int width() const { return width_; }
    bool wrapping() const { return wrapping_; }
    // Where the cursor stands (a pending wrap not yet taken).
    int cursor_row() const { return row_; }
    int cursor_column() const { return column_; }
    const ScreenCell& at(int row, int column) const { return cells_[static_cast<size_t>(row * width_ + column)]; }

    // Fills the screen with junk, as a screen whose content was lost or never known.
    void scramble(uint32_t seed) {
        for (size_t i = 0; i < cells_.size(); ++i) {
            uint32_t v = static_cast<uint32_t>(i) * 2654435761u + seed;
            cells_[i] = {static_cast<uint8_t>('!' + v % 90), static_cast<int32_t>(v & 0xFFFFFF),
                         static_cast<int32_t>((v >> 8) & 0xFFFFFF), (v & 1) != 0};
        }
        // The cursor and pen are anywhere too: the encoder must not count on them.
        row_ = height_ / 2;
        column_ = width_ / 3;
        fg_ = 0x123456;
        bg_ = 0x654321;
        bold_ = true;
    }

    // Decodes bytes; returns an empty string, or what it could not take.
    std::string feed(const uint8_t* bytes, size_t count) {
        size_t i = 0;
        while (i < count) {
            if (bytes[i] == '\n') return "newline, which the tty may send as a carriage return too, at " + std::to_string(i);
            if (bytes[i] == '\v' || bytes[i] == '\b') {
                std::string error = control(bytes[i]);
                if (!error.empty()) return error + " at " + std::to_string(i);
                ++i;
                continue;
            }
            if (bytes[i] != 0x1b) {
                if (waiting_to_wrap_) return "glyph after the last column with wrapping on at " + std::to_string(i);
                print(bytes[i++]);
                continue;
            }
            if (i + 1 >= count || bytes[i + 1] != '[') return "lone escape at " + std::to_string(i);
            size_t start = i;
            i += 2;
            bool private_mode = i < count && bytes[i] == '?';
            if (private_mode) ++i;
            std::vector<int> params(1, -1);
            while (i < count && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) {
                if (bytes[i] == ';') params.push_back(-1);
                else params.back() = (params.back() < 0 ? 0 : params.back() * 10) + (bytes[i] - '0');
                ++i;
            }
            if (i >= count) return "cut sequence at " + std::to_string(start);
            char final = static_cast<char>(bytes[i++]);
            std::string error = private_mode ? set_mode(final, params) : apply(final, params);
            if (!error.empty()) return error + " at " + std::to_string(start);
        }
        return "";
    }
    std::string feed(const std::string& text) { return feed(reinterpret_cast<const uint8_t*>(text.data()), text.size()); }

private:
    static int count_of(const std::vector<int>& params, size_t k) {
        return k < params.size() && params[k] > 0 ? params[k] : 1;
    }
    static int clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

    void print(uint8_t glyph) {
        cells_[static_cast<size_t>(row_ * width_ + column_)] = {glyph, fg_, bg_, bold_};
        if (column_ < width_ - 1) ++column_;  // wrapping off: the last column is overwritten
        else waiting_to_wrap_ = wrapping_;
    }

    // A vertical tab moves down a row (terminals take it as a line feed) and a backspace
    // left a column, where each is the same as
    // a relative move; where terminals do more (scroll, go back up a wrapped row) or differ
    // (after the last column with wrapping on) they are errors.
    std::string control(uint8_t byte) {
        if (waiting_to_wrap_) return "control character after the last column with wrapping on";
        if (byte == '\v') {
            if (row_ == height_ - 1) return "vertical tab on the last row";
            ++row_;
        } else {
            if (column_ == 0) return "backspace in the first column";
            --column_;
        }
        return "";
    }

    // Automatic wrapping (7); the synchronized frame marks (2026) leave the screen alone.
    std::string set_mode(char final, const std::vector<int>& params) {
        if (params.size() != 1 || (final != 'h' && final != 'l')) return "unknown mode";
        if (params[0] == 2026) return "";
        if (params[0] != 7) return "unknown mode";
        wrapping_ = final == 'h';
        waiting_to_wrap_ = false;
        return "";
    }

    void move_to(int row, int column) {
        row_ = clamp(row, 0, height_ - 1);
        column_ = clamp(column, 0, width_ - 1);
    }

    std::string apply(char final, const std::vector<int>& params) {
        if (waiting_to_wrap_) {
            if (final != 'H' && final != 'G' && final != 'E' && final != 'm') return "relative move after the last column";
            waiting_to_wrap_ = final == 'm';
        }
        switch (final) {
            case 'H': move_to(count_of(params, 0) - 1, count_of(params, 1) - 1); return "";
            case 'A': move_to(row_ - count_of(params, 0), column_); return "";
            case 'B': move_to(row_ + count_of(params, 0), column_); return "";
            case 'C': move_to(row_, column_ + count_of(params, 0)); return "";
            case 'D': move_to(row_, column_ - count_of(params, 0)); return "";
            case 'E': move_to(row_ + count_of(params, 0), 0); return "";
            case 'G': move_to(row_, count_of(params, 0) - 1); return "";
            case 'd': move_to(count_of(params, 0) - 1, column_); return "";
            case 'J':
                if (params.size() != 1 || params[0] != 2) return "erase other than the whole display";
                for (ScreenCell& cell : cells_) cell = {' ', -1, bg_, false};
                return "";
            case 'm': return set_graphics(params);
            default: return std::string("unknown sequence ") + final;
        }
    }

    std::string set_graphics(const std::vector<int>& params) {
        for (size_t k = 0; k < params.size(); ++k) {
            int p = params[k] < 0 ? 0 : params[k];
            if (p == 0) {
                fg_ = bg_ = -1;
                bold_ = false;
            } else if (p == 1 || p == 22) {
                bold_ = p == 1;
            } else if ((p == 38 || p == 48) && k + 4 < params.size() && params[k + 1] == 2) {
                int32_t rgb = 0;
                for (size_t c = 0; c < 3; ++c) {
                    int v = params[k + 2 + c];
                    if (v < 0 || v > 255) return "colour component out of range";
                    rgb = (rgb << 8) | v;
                }
                (p == 38 ? fg_ : bg_) = rgb;
                k += 4;
            } else {
                return "unknown graphics parameter " + std::to_string(p);
            }
        }
        return "";
    }

    int width_;
    int height_;
    std::vector<ScreenCell> cells_;
    int row_ = 0;
    int column_ = 0;
    int32_t fg_ = -1;
    int32_t bg_ = -1;
    bool bold_ = false;
    bool wrapping_ = false;
    bool waiting_to_wrap_ = false;
};
