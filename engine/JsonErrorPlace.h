#pragma once
#include <simdjson.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace kiln {

// Where a byte offset falls in a text: line and column, both counted from 1; columns count characters
// (UTF-8 sequences), a "\r\n" ends one line.
struct TextPlace {
  size_t line = 1;
  size_t column = 1;
};
TextPlace PlaceOfOffset(std::string_view text, size_t offset);

// The message for a JSON text that the DOM parser refused with `error`: "line L, column C: <what>". The
// DOM parser keeps no position, so the text is walked again with the on-demand parser, which stops where
// the fault is; faults found only at the end (an unclosed string or object) are placed at the end.
std::string JsonSyntaxError(std::string_view text, simdjson::error_code error);

}  // namespace kiln
