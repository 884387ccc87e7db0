/*
 * Parses JSON text into plain descriptions of a scene or a single node tree, without creating any
 * node or component. Control runs from WithSource, which parses the text and owns the document,
 * down through ParseNode to its components and children. Each level passes down a text saying
 * where it is, so that a failure names the exact spot. The first failure ends the parse with a
 * Problem, which WithSource rethrows as a runtime_error that starts with the source name.
 */
#include "engine/SceneFile.h"

#include <simdjson.h>

#include "engine/JsonErrorPlace.h"
#include "engine/JsonMembers.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace kiln {

namespace {

using json::element, json::Fail, json::Members, json::Problem, json::Quote, json::String;

// The size is checked before the loop, which is what keeps the writes to xyz within its three
// places. Integers are accepted as numbers too.
Vector3 Vector(element value, const std::string& what) {
  simdjson::dom::array array;
  if (value.get(array) != simdjson::SUCCESS || array.size() != 3) Fail(what + " must be an array [x, y, z]");
  float xyz[3];
  size_t i = 0;
  for (element item : array) {
    double d = 0;
    if (item.get(d) != simdjson::SUCCESS || !std::isfinite(d) || std::abs(d) > std::numeric_limits<float>::max())
      Fail(what + " must hold three numbers");
    xyz[i++] = static_cast<float>(d);
  }
  return {xyz[0], xyz[1], xyz[2]};
}

// Keeps the JSON kind without knowing the field's C++ type; null, arrays and objects are refused.
FieldValue Field(element value, const std::string& what) {
  switch (value.type()) {
    case simdjson::dom::element_type::BOOL: return bool(value.get_bool().value_unsafe());
    // All number kinds become double, so integers beyond 2^53 may be rounded: 9007199254740993
    // becomes 9007199254740992. The unchecked getters are valid because the case has already
    // settled the type.
    case simdjson::dom::element_type::INT64:
    case simdjson::dom::element_type::UINT64:
    case simdjson::dom::element_type::DOUBLE: return double(value.get_double().value_unsafe());
    case simdjson::dom::element_type::STRING: return std::string(value.get_string().value_unsafe());
    default: Fail(what + " must be a bool, a number or a string");
  }
}

NodeDescription::ComponentDescription ParseComponent(element value, const std::string& where) {
  const auto m = Members(value, std::array{"type", "fields"}, where);
  if (!m[0]) Fail(where + " has no \"type\"");
  NodeDescription::ComponentDescription component;
  component.type = String(*m[0], where + " \"type\"");
  // The registry must be filled before parsing. Looking the type up here makes a misspelt name
  // fail with its place in the file.
  const ComponentType* type = ComponentRegistry::Instance().Find(component.type);
  if (!type) Fail(where + ": component type " + Quote(component.type) + " is not registered");
  // A type may be registered without a create function; such a type is known but cannot appear in
  // a file.
  if (!type->create) Fail(where + ": component type " + Quote(component.type) + " cannot be created from a file");
  const std::string named = where + " " + Quote(component.type);
  if (m[1]) {
    simdjson::dom::object fields;
    if (m[1]->get(fields) != simdjson::SUCCESS) Fail(named + ": \"fields\" must be an object");
    for (auto [key, field] : fields) {
      const std::string fieldWhere = named + ": field " + Quote(key);
      // Only the field's name is checked against the type; whether the value suits the member is
      // not tested here.
      if (!type->fields.contains(key)) Fail(fieldWhere + " does not exist");
      // simdjson keeps repeated keys of an object as separate entries, so duplicates reach this
      // loop and have to be found by hand.
      for (const auto& [seen, _] : component.fields)
        if (seen == key) Fail(fieldWhere + " given twice");
      component.fields.emplace_back(std::string(key), Field(field, fieldWhere));
    }
  }
  return component;
}

// Recurses once per level of children; the nesting depth is bounded by the limit of simdjson's
// parser.
NodeDescription ParseNode(element value, const std::string& parentPath) {
  // These values index the result of Members, so their order must match the name list passed to it
  // below.
  enum { Name, Tag, Layer, Active, Position, Rotation, Scale, Components, Children };
  // Until the name has been read, errors can only point to the parent.
  const std::string unnamed = parentPath.empty() ? "a node" : "a node under " + Quote(parentPath);
  const auto m = Members(value,
                         std::array{"name", "tag", "layer", "active", "position", "rotation", "scale", "components",
                                    "children"},
                         unnamed);
  if (!m[Name]) Fail(unnamed + " has no \"name\"");
  NodeDescription node;
  node.name = String(*m[Name], unnamed + " \"name\"");
  // A node Lid under Box is reported as Box/Lid; siblings of the same name share one path.
  const std::string path = parentPath.empty() ? node.name : parentPath + "/" + node.name;
  const std::string where = "node " + Quote(path);
  if (m[Tag]) node.tag = String(*m[Tag], where + " \"tag\"");
  if (m[Layer]) {
    int64_t layer = 0;
    // A number written as 3.0 is a double to simdjson and fails here. The upper bound keeps the
    // layer usable as a bit of a 32-bit mask.
    if (m[Layer]->get(layer) != simdjson::SUCCESS || layer < 0 || layer > 31)
      Fail(where + " \"layer\" must be an integer from 0 to 31");
    node.layer = static_cast<int>(layer);
  }
  // The getter writes straight into the description; without the member its default stays.
  if (m[Active] && m[Active]->get(node.active) != simdjson::SUCCESS) Fail(where + " \"active\" must be true or false");
  if (m[Position]) node.position = Vector(*m[Position], where + " \"position\"");
  if (m[Rotation]) node.rotation = Vector(*m[Rotation], where + " \"rotation\"");
  if (m[Scale]) node.scale = Vector(*m[Scale], where + " \"scale\"");
  if (m[Components]) {
    simdjson::dom::array list;
    if (m[Components]->get(list) != simdjson::SUCCESS) Fail(where + " \"components\" must be an array");
    size_t index = 0;
    for (element item : list)
      node.components.push_back(ParseComponent(item, where + " component " + std::to_string(index++)));
  }
  if (m[Children]) {
    simdjson::dom::array list;
    if (m[Children]->get(list) != simdjson::SUCCESS) Fail(where + " \"children\" must be an array");
    for (element item : list) node.children.push_back(ParseNode(item, path));
  }
  return node;
}

// Elements point into memory owned by the local parser, so the callback's result must hold copies,
// as the descriptions do with their std::string members.
template <class F>
auto WithSource(std::string_view text, std::string_view sourceName, F&& parse) {
  try {
    simdjson::dom::parser parser;
    element doc;
    // A syntax error is raised inside the try block, so it gets the source name in front like the
    // errors from the callback.
    if (auto error = parser.parse(text.data(), text.size()).get(doc))
      Fail("malformed JSON at " + JsonSyntaxError(text, error));
    return parse(doc);
  } catch (const Problem& e) {
    throw std::runtime_error(std::string(sourceName) + ": " + e.what());
  }
}

}  // namespace

SceneDescription ParseSceneFile(std::string_view text, std::string_view sourceName) {
  return WithSource(text, sourceName, [](element doc) {
    const auto m = Members(doc, std::array{"name", "nodes"}, "the scene");
    if (!m[0]) Fail("the scene has no \"name\"");
    SceneDescription scene;
    scene.name = String(*m[0], "the scene \"name\"");
    if (m[1]) {
      simdjson::dom::array list;
      if (m[1]->get(list) != simdjson::SUCCESS) Fail("the scene \"nodes\" must be an array");
      // Root nodes get an empty parent path, so their own path is just their name.
      for (element item : list) scene.nodes.push_back(ParseNode(item, {}));
    }
    return scene;
  });
}

// The document itself is the node here, with no scene object around it; its path also starts at
// its own name.
NodeDescription ParseNodeTemplate(std::string_view text, std::string_view sourceName) {
  return WithSource(text, sourceName, [](element doc) { return ParseNode(doc, {}); });
}

}  // namespace kiln
