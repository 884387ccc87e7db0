#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace Corvid::Tools {

// A private copy of the demo's app package and update-server folder for one run. The demo's configuration
// names its update server, whose port is known only once it listens, so the copy is packed from the
// sources with that address written in. Removed again when this goes.
class DemoWorkspace {
 public:
  // What the demo's sources write where the update server's address belongs ("http://127.0.0.1:0").
  static constexpr std::string_view kAddressPlaceholder = "http://127.0.0.1:0";

  DemoWorkspace() = default;
  ~DemoWorkspace();
  DemoWorkspace(const DemoWorkspace&) = delete;
  DemoWorkspace& operator=(const DemoWorkspace&) = delete;

  // Makes an empty folder under the system's temporary directory with an empty server/ in it.
  [[nodiscard]] bool Create(std::string& error);
  // Packs `content`'s sources (the folder demo-source beside it) with the placeholder replaced by
  // `address`, and puts the package's own files (app.json, scenes, strings) and the hand-written server
  // files next to the result.
  [[nodiscard]] bool Fill(const std::filesystem::path& content, const std::string& address, std::string& error);

  std::filesystem::path app() const { return m_root / "app"; }
  std::filesystem::path server() const { return m_root / "server"; }

 private:
  std::filesystem::path m_root;
};

}  // namespace Corvid::Tools
