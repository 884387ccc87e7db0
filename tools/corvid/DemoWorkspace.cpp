/*
 * Builds the throwaway copy of the demo's package that one run uses. Create makes the root folder
 * with server/ and app/ in it, the caller then starts its update server on server() to learn the
 * address, and Fill packs the sources with that address and assembles both folders. Create
 * therefore has to succeed before Fill. Failures come back as false with a message in `error`, and
 * the destructor deletes the whole tree.
 */
#include "tools/corvid/DemoWorkspace.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "tools/pack/Pack.h"

namespace fs = std::filesystem;

namespace Corvid::Tools {

namespace {

// Fill copies several sources into the same folders, so a later copy has to be able to merge into
// an existing folder and replace files of the same name.
constexpr auto kCopy = fs::copy_options::recursive | fs::copy_options::overwrite_existing;

// Every occurrence of the placeholder in the file becomes the address.
bool WriteAddress(const fs::path& file, const std::string& address, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // `in` is in a failed state here when the file could not be opened. An empty file sets the fail
  // bit of `text` instead, so it passes and is written back empty.
  if (!in) {
    error = "cannot read " + file.string();
    return false;
  }
  std::string bytes = text.str();
  const std::string_view placeholder = DemoWorkspace::kAddressPlaceholder;
  // Stepping by the address's length resumes the search behind the inserted text, so a replacement
  // is never scanned again.
  for (size_t at = 0; (at = bytes.find(placeholder, at)) != std::string::npos; at += address.size())
    bytes.replace(at, placeholder.size(), address);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
  // Flushing first brings a failed write of buffered bytes to light before the stream's state is
  // returned.
  if (!out.flush()) error = "cannot write " + file.string();
  return static_cast<bool>(out);
}

}  // namespace

DemoWorkspace::~DemoWorkspace() {
  std::error_code ec;
  // The root stays empty until mkdtemp has succeeded, so a failed Create leaves nothing to delete.
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (!m_root.empty()) fs::remove_all(m_root, ec);
}

bool DemoWorkspace::Create(std::string& error) {
  std::error_code ec;
  std::string pattern = (fs::temp_directory_path(ec) / "corvid-demo-XXXXXX").string();
  if (ec || !mkdtemp(pattern.data())) {
    error = "cannot make a working folder under the temporary directory";
    return false;
  }
  m_root = pattern;
  // create_directories also returns false for a folder that already exists, so only `ec` tells a
  // failure.
  if ((!fs::create_directories(server(), ec) && ec) || (!fs::create_directories(app(), ec) && ec)) {
    error = "cannot make a folder in " + m_root.string() + ": " + ec.message();
    return false;
  }
  return true;
}

bool DemoWorkspace::Fill(const fs::path& content, const std::string& address, std::string& error) {
  const fs::path source = content.parent_path() / "demo-source";
  const fs::path assets = m_root / "assets";
  const fs::path packed = m_root / "pack";
  std::error_code ec;
  fs::copy(source / "assets", assets, kCopy, ec);
  if (ec) {
    error = "cannot copy " + (source / "assets").string() + ": " + ec.message();
    return false;
  }
  // The address has to be in the config before packing, because the pack is made from this copy.
  if (!WriteAddress(assets / "Assets/Config/config.xml", address, error)) return false;
  error = Pack::PackContent(
      {.assets = assets, .groups = source / "groups.json", .out = packed, .scripts = source / "scripts"});
  if (!error.empty()) return false;

  // The package's own files, and the server's hand-written ones (the game configuration), around the pack.
  for (const fs::directory_entry& entry : fs::directory_iterator(content, ec)) {
    const std::string name = entry.path().filename().string();
    if (name != "server" && name != "StreamingAssets" && !ec) fs::copy(entry.path(), app() / name, kCopy, ec);
  }
  if (!ec) fs::copy(packed / "app", app(), kCopy, ec);
  if (!ec) fs::copy(packed / "server", server(), kCopy, ec);
  // Only folders inside a platform folder are taken, for example server/Android/x to
  // server()/Android/x; loose files such as server/game-rules.json stay behind. Coming after the
  // pack, they replace packed files of the same name.
  for (const fs::directory_entry& platform : fs::directory_iterator(content / "server", ec)) {
    if (!platform.is_directory()) continue;
    for (const fs::directory_entry& entry : fs::directory_iterator(platform.path(), ec))
      if (entry.is_directory() && !ec)
        fs::copy(entry.path(), server() / platform.path().filename() / entry.path().filename(), kCopy, ec);
  }
  if (ec) {
    error = "cannot put the demo's package together: " + ec.message();
    return false;
  }
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(server(), ec))
    if (entry.path().extension() == ".xml" && !WriteAddress(entry.path(), address, error)) return false;
  if (ec) error = "cannot read " + server().string() + ": " + ec.message();
  return !ec;
}

}  // namespace Corvid::Tools
