/*
 * Turns a refused JSON text into a message with a line and column. The text is read a second time
 * by the on-demand parser, the byte offset where that reading stopped is taken, and the line
 * breaks and characters before it are counted. Only the position comes from the second reading;
 * the wording comes from the error code passed in.
 */
#include "engine/JsonErrorPlace.h"

namespace kiln {

namespace {

namespace od = simdjson::ondemand;

// Reads every value, so the iterator stops at the first fault; depth is bounded by the parser's own limit.
simdjson::error_code Walk(od::value value) {
  od::json_type type;
  if (auto error = value.type().get(type)) return error;
  switch (type) {
    case od::json_type::object: {
      od::object object;
      if (auto error = value.get_object().get(object)) return error;
      for (auto field : object) {
        od::value child;
        if (auto error = field.value().get(child)) return error;
        if (auto error = Walk(child)) return error;
      }
      return simdjson::SUCCESS;
    }
    case od::json_type::array: {
      od::array array;
      if (auto error = value.get_array().get(array)) return error;
      for (auto item : array) {
        od::value child;
        if (auto error = item.get(child)) return error;
        if (auto error = Walk(child)) return error;
      }
      return simdjson::SUCCESS;
    }
    // On-demand values are checked only when read, so a scalar has to be fetched even though its
    // value is dropped.
    case od::json_type::number: return value.get_number().error();
    case od::json_type::string: return value.get_string().error();
    case od::json_type::boolean: return value.get_bool().error();
    case od::json_type::null: return value.is_null().error();
  }
  return simdjson::SUCCESS;
}

// The offset the on-demand parser stopped at; the end of the text when it cannot tell.
size_t FaultOffset(std::string_view text) {
  // The parser reads past the end of its input, so it needs this padded copy; offsets in the copy
  // match those in text.
  const simdjson::padded_string padded(text);
  od::parser parser;
  od::document doc;
  if (parser.iterate(padded).get(doc) != simdjson::SUCCESS) return text.size();
  od::value root;
  // Walk's result is ignored: what counts is where it leaves the document's position.
  if (doc.get_value().get(root) == simdjson::SUCCESS) (void)Walk(root);
  const char* place = nullptr;
  if (doc.current_location().get(place) != simdjson::SUCCESS || !place) return text.size();
  const auto offset = static_cast<size_t>(place - padded.data());
  return offset < text.size() ? offset : text.size();
}

}  // namespace

TextPlace PlaceOfOffset(std::string_view text, size_t offset) {
  TextPlace place;
  if (offset > text.size()) offset = text.size();
  for (size_t i = 0; i < offset; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++place.line;
      place.column = 1;
    } else if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') continue;
      ++place.line;
      // UTF-8 continuation bytes have the form 10xxxxxx and add no column: of the bytes C3 A9,
      // only C3 counts.
      place.column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++place.column;
    }
  }
  return place;
}

std::string JsonSyntaxError(std::string_view text, simdjson::error_code error) {
  const TextPlace place = PlaceOfOffset(text, FaultOffset(text));
  return "line " + std::to_string(place.line) + ", column " + std::to_string(place.column) + ": " +
         simdjson::error_message(error);
}

}  // namespace kiln
