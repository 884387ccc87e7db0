/*
 * Joins bundle files into one data file and reads single bundles back from it. The data file holds
 * only the bundles' bytes, with no index or separators, so the locations returned by
 * WritePackedData and the bundle sizes must be kept elsewhere for ReadPackedBundle.
 */
#include "strata/PackedData.h"

#include <fstream>
#include <set>
#include <system_error>

#include "strata/FileNames.h"

namespace Strata {

std::string WritePackedData(const std::filesystem::path& dataFile, const std::vector<PackedBundleFile>& bundles,
                            std::vector<AssetLocation>& locations) {
  // Names are checked before a file is opened, so a bad list leaves the disk untouched.
  std::set<std::string, std::less<>> names;
  for (const PackedBundleFile& bundle : bundles) {
    if (!IsSafeRelativeName(bundle.name)) return "\"" + bundle.name + "\" is not a safe bundle file name";
    if (!names.insert(bundle.name).second) return "bundle \"" + bundle.name + "\" is listed twice";
  }
  std::filesystem::path temporary = dataFile;
  temporary += ".tmp";
  // Collected separately so that the caller's locations change only once the new data file is in
  // place.
  std::vector<AssetLocation> written;
  std::error_code ec;
  auto fail = [&](std::string fault) {
    std::filesystem::remove(temporary, ec);
    return fault;
  };
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return fail(temporary.string() + ": cannot create the data file");
    uint64_t offset = 0;
    std::vector<char> block(64 * 1024);
    for (const PackedBundleFile& bundle : bundles) {
      std::ifstream in(bundle.file, std::ios::binary);
      if (!in || !std::filesystem::is_regular_file(bundle.file, ec))
        return fail(bundle.file.string() + ": bundle file not found");
      // The offset is the total length of the bundles before it: files of 100 and 50 bytes start
      // at 0 and 100.
      written.push_back({bundle.name, offset});
      while (in) {
        // The last read usually comes up short and sets the fail state, yet its bytes still count.
        // A 150 KiB file arrives as 64, 64 and 22 KiB.
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const std::streamsize got = in.gcount();
        if (got <= 0) break;
        out.write(block.data(), got);
        offset += static_cast<uint64_t>(got);
      }
      // Reaching the end sets eof and fail but not bad, so this catches real read errors only.
      if (in.bad()) return fail(bundle.file.string() + ": cannot read the bundle file");
    }
    out.close();
    if (!out) return fail(temporary.string() + ": cannot write the data file");
  }
  std::filesystem::rename(temporary, dataFile, ec);
  if (ec) return fail(dataFile.string() + ": cannot replace the data file");
  locations = std::move(written);
  return {};
}

std::string ReadPackedBundle(const std::filesystem::path& dataFile, uint64_t offset, int64_t size, std::string& out) {
  std::error_code ec;
  const uintmax_t length = std::filesystem::file_size(dataFile, ec);
  if (ec) return dataFile.string() + ": data file not found";
  // Subtracting avoids the overflow that offset + size could cause. In a 100-byte file, offset 90
  // leaves 10 bytes, so a size of 20 is refused; the test on offset before it keeps the difference
  // from wrapping.
  if (size < 0 || offset > length || static_cast<uint64_t>(size) > length - offset)
    return dataFile.string() + ": bundle at " + std::to_string(offset) + " of " + std::to_string(size) +
           " bytes lies outside the " + std::to_string(length) + " bytes of the file";
  std::ifstream in(dataFile, std::ios::binary);
  std::string bytes(static_cast<size_t>(size), '\0');
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  if (!in) return dataFile.string() + ": cannot read the bundle at " + std::to_string(offset);
  // Handed over only after a full read, so a failure leaves out unchanged.
  out = std::move(bytes);
  return {};
}

}  // namespace Strata
