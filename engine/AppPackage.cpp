/*
 * Reads app.json into an AppPackage in one pass over its members. Load finds and reads the file,
 * then Parse checks each member as it meets it and throws through Fail at the first problem, so a
 * half-filled package is never returned. Members left out keep the struct's defaults, except the
 * name and the scenes, which are checked for after the pass. Unknown members are errors, so a
 * misspelt one is reported and not silently ignored.
 */
#include "engine/AppPackage.h"

#include <simdjson.h>

#include <algorithm>
#include <limits>
#include <set>
#include <stdexcept>

#include "engine/JsonErrorPlace.h"

namespace kiln {

namespace {

[[noreturn]] void Fail(const std::filesystem::path& root, const std::string& what) {
  throw std::runtime_error("app package " + root.generic_string() + ": app.json: " + what);
}

std::string String(const std::filesystem::path& root, simdjson::dom::element value, const char* member) {
  std::string_view text;
  if (value.get(text) != simdjson::SUCCESS) Fail(root, std::string("'") + member + "' must be a string");
  return std::string(text);
}

// The number is read as 64 bits and compared with the range of int before the cast, so 3000000000
// is an error and not a wrapped value. A number written as 1.0 is a double to simdjson and is
// refused too.
int Integer(const std::filesystem::path& root, simdjson::dom::element value, const char* member, int64_t min) {
  int64_t number = 0;
  if (value.get(number) != simdjson::SUCCESS || number < min || number > std::numeric_limits<int>::max())
    Fail(root, std::string("'") + member + "' must be an integer of at least " + std::to_string(min));
  return static_cast<int>(number);
}

// Scene names become file names under Scenes/: nothing that could leave the folder.
bool ValidSceneName(std::string_view name) {
  // JSON can carry a NUL as an escape, and it would cut the path short when it reaches the system
  // as a C string.
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

AppPackage AppPackage::Load(const std::filesystem::path& root) {
  const auto file = root / "app.json";
  std::error_code ec;
  // With the error_code form, a path that cannot be examined counts as no file; the other overload
  // would throw a filesystem_error with a different message.
  if (!std::filesystem::is_regular_file(file, ec))
    throw std::runtime_error("app package " + root.generic_string() + ": no app.json");

  simdjson::padded_string json;
  if (simdjson::padded_string::load(file.string()).get(json) != simdjson::SUCCESS)
    Fail(root, "cannot be read");
  return Parse(json, root);
}

AppPackage AppPackage::Parse(std::string_view json, const std::filesystem::path& root) {
  // The parser owns the parsed document: doc and the string views taken from it are valid only
  // while it lives, so the package stores copies.
  simdjson::dom::parser parser;
  simdjson::dom::element doc;
  if (auto error = parser.parse(json.data(), json.size()).get(doc)) Fail(root, JsonSyntaxError(json, error));
  simdjson::dom::object object;
  if (doc.get(object) != simdjson::SUCCESS) Fail(root, "not a JSON object");

  AppPackage package;
  package.root = root;
  bool hasName = false, hasScenes = false;
  for (auto [key, value] : object) {
    if (key == "name") {
      package.name = String(root, value, "name");
      // An empty name counts as a missing one, and both give the same error after the loop.
      hasName = !package.name.empty();
    } else if (key == "version") {
      package.version = String(root, value, "version");
    } else if (key == "versionCode") {
      package.versionCode = Integer(root, value, "versionCode", 0);
    } else if (key == "platform") {
      package.platform = String(root, value, "platform");
      if (package.platform.empty()) Fail(root, "'platform' must not be empty");
    } else if (key == "screen") {
      simdjson::dom::object screen;
      if (value.get(screen) != simdjson::SUCCESS) Fail(root, "'screen' must be an object");
      for (auto [skey, svalue] : screen) {
        if (skey == "width")
          package.screenWidth = Integer(root, svalue, "screen.width", 1);
        else if (skey == "height")
          package.screenHeight = Integer(root, svalue, "screen.height", 1);
        else
          Fail(root, "unknown member 'screen." + std::string(skey) + "'");
      }
    } else if (key == "scenes") {
      simdjson::dom::array scenes;
      if (value.get(scenes) != simdjson::SUCCESS) Fail(root, "'scenes' must be an array of scene names");
      std::set<std::string, std::less<>> seen;
      for (auto entry : scenes) {
        std::string_view scene;
        if (entry.get(scene) != simdjson::SUCCESS || !ValidSceneName(scene))
          Fail(root, "'scenes' entries must be scene names (non-empty strings without '/')");
        // A scene's build index is its place in this list. With a name listed twice, BuildIndex
        // could only ever report the first place.
        if (!seen.insert(std::string(scene)).second) Fail(root, "scene '" + std::string(scene) + "' is listed twice");
        package.scenes.emplace_back(scene);
      }
      hasScenes = true;
    } else {
      Fail(root, "unknown member '" + std::string(key) + "'");
    }
  }
  if (!hasName) Fail(root, "'name' is missing or empty");
  if (!hasScenes || package.scenes.empty()) Fail(root, "'scenes' must list at least one scene");
  return package;
}

// Counts from 0 and compares names exactly: with the scenes "Menu" and "Level", "Level" gives 1,
// while "level" gives -1.
int AppPackage::BuildIndex(const std::string& scene) const {
  auto it = std::find(scenes.begin(), scenes.end(), scene);
  return it == scenes.end() ? -1 : static_cast<int>(it - scenes.begin());
}

}  // namespace kiln
