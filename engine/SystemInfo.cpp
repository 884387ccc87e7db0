/*
 * Supplies a device identifier and a model name, each worked out on the first call and cached in
 * the object. The identifier comes from the first source that works: a hash of a machine
 * identifier file, then the value kept in the fallback file, then a random one.
 */
#include "engine/SystemInfo.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/utsname.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string_view>

#include "engine/LogOutput.h"

namespace kiln {

namespace {

// A file that is missing or cannot be read gives an empty string, which callers treat as no value.
std::string FirstLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) line.pop_back();
  return line;
}

// Reads exactly 16 bytes: 32 hex digits, 4 dashes and the terminator take 37 of the 40 characters.
std::string Hex(const unsigned char* bytes) {
  char text[40];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

// The machine identifier is a secret of its host: what an app shows must be a keyed hash of it with a label
// of the app's own (HMAC-SHA256), never the identifier or a part of it.
std::string Derived(const std::string& machineId) {
  // The machine identifier is the key and this label the message; changing the label changes the
  // identifier of every device that uses this path.
  constexpr std::string_view kLabel = "kiln.SystemInfo.deviceUniqueIdentifier";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Only the first 16 of the digest's 32 bytes are used. An empty result makes the caller try the
  // next file.
  if (!HMAC(EVP_sha256(), machineId.data(), static_cast<int>(machineId.size()),
            reinterpret_cast<const unsigned char*>(kLabel.data()), kLabel.size(), digest, &length) ||
      length < 16)
    return {};
  return Hex(digest);
}

// Accepts just the form Hex writes, lower case included, so a damaged fallback file is replaced
// with a new identifier.
bool LooksLikeIdentifier(const std::string& id) {
  if (id.size() != 36) return false;
  for (size_t i = 0; i < id.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    const char c = id[i];
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string Generated() {
  std::random_device device;
  unsigned char bytes[16];
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(device());
  return Hex(bytes);
}

}  // namespace

const std::string& SystemInfo::deviceUniqueIdentifier() {
  if (m_id) return *m_id;
  for (const auto& file : m_sources.machineIdFiles) {
    const std::string machineId = FirstLine(file);
    if (machineId.empty()) continue;
    if (std::string derived = Derived(machineId); !derived.empty()) return *(m_id = std::move(derived));
  }
  if (!m_sources.fallbackFile.empty()) {
    if (std::string kept = FirstLine(m_sources.fallbackFile); LooksLikeIdentifier(kept)) return *(m_id = kept);
    // Set before writing, so a failed write still gives a stable value for this object's lifetime.
    m_id = Generated();
    std::ofstream out(m_sources.fallbackFile, std::ios::trunc);
    out << *m_id << '\n';
    if (!out)
      LogOutput::Instance().Log(LogLevel::Warning, "SystemInfo: cannot keep the device identifier in " +
                                                       m_sources.fallbackFile.string());
    return *m_id;
  }
  // With no fallback file the identifier lasts only as long as this object.
  return *(m_id = Generated());
}

const std::string& SystemInfo::deviceModel() {
  if (m_model) return *m_model;
  const std::string vendor = FirstLine(m_sources.dmiFolder / "sys_vendor");
  const std::string product = FirstLine(m_sources.dmiFolder / "product_name");
  // A vendor without a product is not enough; the system name and machine type are used instead,
  // such as "Linux x86_64".
  if (!product.empty()) return *(m_model = vendor.empty() ? product : vendor + " " + product);
  utsname system{};
  if (uname(&system) == 0) return *(m_model = std::string(system.sysname) + " " + system.machine);
  return *(m_model = "unknown");
}

}  // namespace kiln
