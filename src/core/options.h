#pragma once

// The command-line word test shared by both platforms. A candidate is a '-' at the start
// of the line or after a space or tab; the option counts when all its bytes follow there
// and the word ends right after them (end of line, space or tab). Case-sensitive; a wide
// character equals a byte when their values are equal.
template <typename Character>
bool line_has_option(const Character* line, const char* option) {
    for (const Character* at = line; *at != 0; ++at) {
        bool word_start = at == line || at[-1] == ' ' || at[-1] == '\t';
        if (*at != '-' || !word_start) continue;
        const Character* cursor = at;
        const char* wanted = option;
        while (*wanted != '\0' && static_cast<unsigned>(*cursor) == static_cast<unsigned char>(*wanted)) {
            ++cursor;
            ++wanted;
        }
        if (*wanted == '\0' && (*cursor == 0 || *cursor == ' ' || *cursor == '\t')) return true;
    }
    return false;
}

// Where the word after the option starts (spaces and tabs skipped), or null when the
// option is absent or nothing follows it.
template <typename Character>
const Character* line_option_value(const Character* line, const char* option) {
    for (const Character* at = line; *at != 0; ++at) {
        bool word_start = at == line || at[-1] == ' ' || at[-1] == '\t';
        if (*at != '-' || !word_start) continue;
        const Character* cursor = at;
        const char* wanted = option;
        while (*wanted != '\0' && static_cast<unsigned>(*cursor) == static_cast<unsigned char>(*wanted)) {
            ++cursor;
            ++wanted;
        }
        if (*wanted != '\0' || (*cursor != ' ' && *cursor != '\t')) continue;
        while (*cursor == ' ' || *cursor == '\t') ++cursor;
        return *cursor != 0 ? cursor : nullptr;
    }
    return nullptr;
}
