/*
 * Builds text in caller-owned storage, with each append stopping at capacity and length marking
 * where the next one starts.
 */
#include "core/text_out.h"

void append_text(TextOut& out, const char* text) {
    uint32_t length = out.length;
    while (*text != '\0' && length < out.capacity) out.bytes[length++] = static_cast<uint8_t>(*text++);
    out.length = length;
}

void append_number(TextOut& out, uint32_t value) {
    // Ten digits for 4294967295 plus the NUL.
    char digits[11];
    int count = 0;
    // Digits come out lowest first and are reversed below; testing last gives zero its one digit.
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    char text[11];
    for (int i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
    text[count] = '\0';
    append_text(out, text);
}

void append_byte(TextOut& out, uint8_t byte) {
    if (out.length < out.capacity) out.bytes[out.length++] = byte;
}

const char* terminated_text(TextOut& out) {
    if (out.capacity == 0) return "";
    // Shortens the text itself, so a later append overwrites the NUL.
    if (out.length >= out.capacity) out.length = out.capacity - 1;
    out.bytes[out.length] = 0;
    return reinterpret_cast<const char*>(out.bytes);
}
