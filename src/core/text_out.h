#pragma once
#include <cstdint>

// A text assembled into storage its owner keeps (a fixed array, never the heap). Bytes
// that would not fit are dropped rather than written past the storage; the text is not
// NUL-terminated unless terminated_text is asked for.
struct TextOut {
    uint8_t* bytes;
    uint32_t capacity;  // bytes of storage; terminated_text needs one of them for its NUL
    uint32_t length;
};

// An empty text over storage[0..capacity).
inline TextOut text_over(uint8_t* storage, uint32_t capacity) { return {storage, capacity, 0}; }
template <uint32_t N>
TextOut text_over(uint8_t (&storage)[N]) {
    return {storage, N, 0};
}

// Appends a NUL-terminated string without its terminator.
void append_text(TextOut& out, const char* text);
// Appends the decimal digits of value ("0" for zero).
void append_number(TextOut& out, uint32_t value);
// Appends one byte.
void append_byte(TextOut& out, uint8_t byte);

// The text NUL-terminated in place, its last byte given up for the NUL when the storage is
// full. Storage of capacity 0 gives "".
const char* terminated_text(TextOut& out);
