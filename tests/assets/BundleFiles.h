#pragma once
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace corvid::test {

using BundleEntries = std::vector<std::pair<std::string, std::string>>;

// Writes a bundle file: a zip archive of the entries in this order (the first is the main asset).
inline void WriteBundle(const std::filesystem::path& file, const BundleEntries& entries) {
  std::filesystem::create_directories(file.parent_path());
  int error = 0;
  zip_t* za = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(za, nullptr) << file;
  for (const auto& [name, bytes] : entries) {
    zip_source_t* source = zip_source_buffer(za, bytes.data(), bytes.size(), 0);
    ASSERT_GE(zip_file_add(za, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0) << name;
  }
  ASSERT_EQ(zip_close(za), 0) << file;
}

// A small bundle whose main asset is a text naming it.
inline void WriteTextBundle(const std::filesystem::path& file, const std::string& text) {
  WriteBundle(file, {{"Assets/Game/" + text + ".txt", text}, {"Assets/Game/Images/room.png", "\x89PNG\r\n\x1a\nroom"}});
}

}  // namespace corvid::test
