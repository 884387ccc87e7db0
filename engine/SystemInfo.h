#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kiln {

// What the device says about itself. On a desktop or server machine the unique identifier is derived from
// the machine's own identifier (/etc/machine-id): a keyed hash of it, so the machine's identifier itself never
// leaves the process, and the same on every run. A machine without one keeps a random identifier in the
// persistent data directory instead.
class SystemInfo {
 public:
  struct Sources {
    std::vector<std::filesystem::path> machineIdFiles{"/etc/machine-id", "/var/lib/dbus/machine-id"};
    std::filesystem::path fallbackFile;  // where a generated identifier is kept; empty: not kept
    std::filesystem::path dmiFolder{"/sys/class/dmi/id"};
  };
  explicit SystemInfo(Sources sources) : m_sources(std::move(sources)) {}

  // 36 characters in the 8-4-4-4-12 form of lower-case hex digits.
  const std::string& deviceUniqueIdentifier();
  // The machine's vendor and product names, or the system and processor kind when it has none.
  const std::string& deviceModel();

  // For tests and for embedders with an identity of their own.
  void SetDeviceUniqueIdentifier(std::string id) { m_id = std::move(id); }
  void SetDeviceModel(std::string model) { m_model = std::move(model); }

 private:
  Sources m_sources;
  std::optional<std::string> m_id, m_model;
};

}  // namespace kiln
