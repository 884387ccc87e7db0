/*
 * Opens a zip archive that may sit inside a larger file, indexes its entries and reads their
 * bytes. Open first lets LocateArchive find the byte window the archive occupies, using plain file
 * reads, then hands that window to libzip and fills three maps from lowered names to positions in
 * the entry list. Find works from those maps alone, while Read goes through the one zip handle
 * under a mutex. Problems detected on the way come back as text in the result structs.
 */
#include "engine/BundleArchive.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <system_error>

namespace kiln::detail {

namespace {

constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint32_t kCentralHeader = 0x02014b50;
constexpr uint32_t kEndRecord = 0x06054b50;
constexpr uint32_t kZip64EndRecord = 0x06064b50;
constexpr uint32_t kZip64Locator = 0x07064b50;
constexpr uint32_t kArchiveExtraData = 0x08064b50;
constexpr uint32_t kDigitalSignature = 0x05054b50;
constexpr uint16_t kFlagDataDescriptor = 0x0008;
constexpr uint32_t kZip64Marker = 0xFFFFFFFF;

// Builds the value byte by byte in little-endian order, which zip uses, so host byte order and
// alignment do not matter.
uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const unsigned char* p) { return U16(p) | static_cast<uint32_t>(U16(p + 2)) << 16; }
uint64_t U64(const unsigned char* p) { return U32(p) | static_cast<uint64_t>(U32(p + 4)) << 32; }

LocateResult Fail(std::string error) { return {{}, std::move(error)}; }
LocateResult Truncated(uint64_t pos) {
  return Fail("the archive is truncated (a record at byte " + std::to_string(pos) + " runs past the end)");
}

// Resolves where the archive's offsets count from, given where its central directory really is.
LocateResult Window(uint64_t offset, uint64_t cdStart, uint64_t cdOffset, uint64_t end) {
  // With the archive at byte 100 and its directory at 150, a stored offset of 50 counts from the
  // archive, so the window starts at 100. A stored 150 counts from the file, and the window must
  // start at 0 for libzip to resolve it.
  if (offset + cdOffset == cdStart) return {{offset, end - offset}, {}};
  if (cdOffset == cdStart) return {{0, end}, {}};
  return Fail("the archive is damaged (its end record does not point at its central directory)");
}

// Entries written as a stream keep their sizes after the data, so the walk cannot step over them: look for
// the first end record that agrees with a central directory before it.
LocateResult ScanForEnd(const ReadAt& read, uint64_t size, uint64_t offset, uint64_t from) {
  constexpr size_t kChunk = 64 * 1024;
  // Chunks overlap by three bytes, so a four-byte signature that straddles a boundary is still
  // seen whole.
  std::vector<unsigned char> chunk(kChunk + 3);
  for (uint64_t base = from; base + 4 <= size; base += kChunk) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk + 3, size - base));
    if (!read(base, chunk.data(), n)) break;
    for (size_t i = 0; i + 4 <= n; ++i) {
      if (U32(&chunk[i]) != kEndRecord) continue;
      const uint64_t pos = base + i;
      unsigned char end[22];
      if (!read(pos, end, sizeof end)) continue;
      // The end record is 22 fixed bytes followed by a comment, whose length is stored at byte 20.
      const uint64_t stop = pos + 22 + U16(end + 20);
      const uint64_t cdSize = U32(end + 12), cdOffset = U32(end + 16);
      if (stop > size || cdOffset == kZip64Marker) continue;
      for (uint64_t origin : {offset, uint64_t{0}}) {
        const uint64_t cdStart = origin + cdOffset;
        // Compressed data can contain the signature by chance, so a candidate counts only if its
        // directory ends exactly where the record begins and, unless empty, opens with a central
        // header.
        if (cdStart + cdSize != pos || cdStart < offset) continue;
        unsigned char sig[4];
        if (cdSize == 0 || (read(cdStart, sig, 4) && U32(sig) == kCentralHeader)) return {{origin, stop - origin}, {}};
      }
    }
  }
  return Fail("the archive is truncated (no end record follows its entries)");
}

// The compressed size of a local entry whose header defers it to the zip64 extra field.
std::optional<uint64_t> Zip64CompressedSize(const unsigned char* extra, size_t length, bool sizeToo) {
  for (size_t at = 0; at + 4 <= length;) {
    const uint16_t id = U16(extra + at), n = U16(extra + at + 2);
    // A field that claims more bytes than remain ends the search before anything past the buffer
    // is read.
    if (at + 4 + n > length) break;
    if (id == 0x0001) {
      // The uncompressed size comes first in this field, but only if the header deferred it too,
      // so the compressed size sits at byte 8 or at byte 0.
      const size_t field = sizeToo ? 8 : 0;
      if (n < field + 8) break;
      return U64(extra + at + 4 + field);
    }
    at += 4 + n;
  }
  return std::nullopt;
}

}  // namespace

// Each pass reads a signature, works out that record's length, checks that it fits and steps over
// it, until an end record yields the window. The subtraction in fits is unsigned and relies on pos
// never passing size, which the check before each step ensures.
LocateResult LocateArchive(const ReadAt& read, uint64_t size, uint64_t offset) {
  if (size == 0) return Fail("the file is empty");
  if (offset >= size)
    return Fail("the offset " + std::to_string(offset) + " is past the end of the file (" + std::to_string(size) +
                " bytes)");
  uint64_t pos = offset;
  std::optional<uint64_t> cdStart;
  std::optional<uint64_t> zip64CdOffset;
  unsigned char b[56];
  // Each record must fit before the end; `need` bytes at pos.
  auto fits = [&](uint64_t need) { return need <= size - pos; };
  for (;;) {
    if (!fits(4) || !read(pos, b, 4)) return pos == offset ? Fail("not a zip archive") : Truncated(pos);
    const uint32_t signature = U32(b);
    uint64_t length = 0;
    switch (signature) {
      case kLocalHeader: {
        if (cdStart) return Fail("the archive is damaged (an entry follows its central directory)");
        if (!fits(30) || !read(pos, b, 30)) return Truncated(pos);
        if (U16(b + 6) & kFlagDataDescriptor) return ScanForEnd(read, size, offset, pos);
        const uint16_t nameLength = U16(b + 26), extraLength = U16(b + 28);
        uint64_t compressed = U32(b + 18);
        if (compressed == kZip64Marker) {
          std::vector<unsigned char> extra(extraLength);
          if (!fits(30ull + nameLength + extraLength) || !read(pos + 30 + nameLength, extra.data(), extra.size()))
            return Truncated(pos);
          const auto big = Zip64CompressedSize(extra.data(), extra.size(), U32(b + 22) == kZip64Marker);
          if (!big) return Fail("the archive is damaged (entry at byte " + std::to_string(pos) + " has no size)");
          compressed = *big;
        }
        length = 30ull + nameLength + extraLength;
        // Comparing with the file size before adding keeps a huge 64-bit value from wrapping
        // length around and slipping past the fits check after the switch.
        if (compressed > size) return Truncated(pos);
        length += compressed;
        break;
      }
      case kArchiveExtraData:
        if (!fits(8) || !read(pos, b, 8)) return Truncated(pos);
        length = 8ull + U32(b + 4);
        break;
      case kCentralHeader:
        // Only the first central header marks where the directory starts; Window later compares
        // that position with the stored offset.
        if (!cdStart) cdStart = pos;
        if (!fits(46) || !read(pos, b, 46)) return Truncated(pos);
        length = 46ull + U16(b + 28) + U16(b + 30) + U16(b + 32);
        break;
      case kDigitalSignature:
        if (!fits(6) || !read(pos, b, 6)) return Truncated(pos);
        length = 6ull + U16(b + 4);
        break;
      case kZip64EndRecord:
        // If no central header came before this record, the directory is empty and is taken to
        // start here.
        if (!cdStart) cdStart = pos;
        if (!fits(56) || !read(pos, b, 56)) return Truncated(pos);
        zip64CdOffset = U64(b + 48);
        // The stored size leaves out the record's first 12 bytes. Bounding it by the file size
        // first keeps the addition below from overflowing.
        if (U64(b + 4) > size) return Truncated(pos);
        length = 12 + U64(b + 4);
        break;
      case kZip64Locator:
        length = 20;
        break;
      case kEndRecord: {
        if (!fits(22) || !read(pos, b, 22)) return Truncated(pos);
        const uint64_t end = pos + 22 + U16(b + 20);
        if (end > size) return Truncated(pos);
        uint64_t cdOffset = U32(b + 16);
        // The 32-bit field holds only a marker when the real offset is in the zip64 record, which
        // the walk has already passed by now.
        if (cdOffset == kZip64Marker && zip64CdOffset) cdOffset = *zip64CdOffset;
        // An archive without entries has no central header, so its directory start falls back to
        // the end record. At offset 0 with no comment, that gives a window of 0 to 22.
        return Window(offset, cdStart.value_or(pos), cdOffset, end);
      }
      default:
        if (pos == offset) return Fail("not a zip archive");
        return Fail("the archive is damaged (unexpected bytes at byte " + std::to_string(pos) + ")");
    }
    if (!fits(length)) return Truncated(pos);
    pos += length;
  }
}

std::string EntryNameProblem(std::string_view name) {
  if (name.empty()) return "an entry has an empty name";
  const std::string quoted = "entry '" + std::string(name) + "'";
  // A leading slash of either kind or a drive prefix such as C: makes the name absolute.
  if (name.front() == '/' || name.front() == '\\' || (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))))
    return quoted + " has an absolute path";
  // Both separators count: a name written on another system may climb with backslashes.
  size_t start = 0;
  // Compares whole segments, so a/../b is refused while a..b passes as an ordinary name.
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return quoted + " climbs out of the bundle with '..'";
    start = end + 1;
  }
  return {};
}

namespace {

// Folds ASCII letters only, so the result does not depend on the locale and the bytes of
// multi-byte UTF-8 characters stay intact.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string FileName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string WithoutExtension(std::string file) {
  const size_t dot = file.rfind('.');
  // A dot in first place is not an extension: .config stays whole, while a.tar.gz becomes a.tar.
  if (dot != std::string::npos && dot > 0) file.resize(dot);
  return file;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

// One unusable or duplicate name rejects the whole archive, so callers get either a complete index
// or a null archive with an error.
BundleArchive::Opened BundleArchive::Open(const std::filesystem::path& file, uint64_t offset) {
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (!std::filesystem::exists(status)) return {nullptr, "no such file"};
  if (!std::filesystem::is_regular_file(status)) return {nullptr, "not a regular file"};
  std::unique_ptr<std::FILE, FileCloser> in(std::fopen(file.c_str(), "rb"));
  if (!in) return {nullptr, std::string("cannot read the file: ") + std::strerror(errno)};
  const uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) return {nullptr, "cannot read the file: " + ec.message()};
  // A short read counts as failure, which LocateArchive depends on to report truncation instead of
  // parsing stale buffer bytes.
  const ReadAt read = [&](uint64_t pos, unsigned char* out, size_t n) {
    return ::fseeko(in.get(), static_cast<off_t>(pos), SEEK_SET) == 0 && std::fread(out, 1, n, in.get()) == n;
  };
  const LocateResult located = LocateArchive(read, size, offset);
  if (!located.error.empty()) return {nullptr, located.error};
  // This handle served only to locate the window; libzip opens the file again by its path.
  in.reset();

  zip_error_t error;
  zip_error_init(&error);
  // The constructor is private, so make_shared could not call it.
  std::shared_ptr<BundleArchive> archive(new BundleArchive());
  zip_source_t* source = zip_source_file_create(file.c_str(), located.window.start,
                                                static_cast<zip_int64_t>(located.window.length), &error);
  if (source) {
    archive->m_zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    // libzip takes ownership of the source only when opening succeeds; after a failure it must be
    // freed here.
    if (!archive->m_zip) zip_source_free(source);
  }
  if (!archive->m_zip) {
    // The text belongs to the error object, so it is copied before zip_error_fini releases it.
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return {nullptr, "not a readable zip archive (" + text + ")"};
  }
  zip_error_fini(&error);

  const zip_int64_t count = zip_get_num_entries(archive->m_zip, 0);
  std::unordered_map<std::string, std::string> seen;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* raw = zip_get_name(archive->m_zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (!raw) return {nullptr, "entry " + std::to_string(i) + " has no readable name"};
    std::string path = raw;
    if (auto problem = EntryNameProblem(path); !problem.empty()) return {nullptr, problem};
    // Calling back() relies on the check above having refused empty names.
    if (path.back() == '/') continue;  // a folder
    // Lookups ignore case, so paths that differ only in case would collide and are refused. The
    // map keeps the first spelling for the message.
    std::string lower = Lower(path);
    if (auto [it, added] = seen.emplace(lower, path); !added)
      return {nullptr, "entries '" + it->second + "' and '" + path + "' have the same name"};
    Entry entry;
    entry.name = WithoutExtension(FileName(path));
    entry.type = AssetTypeForPath(path);
    // This is libzip's position, which counts folders, whereas the maps hold positions in
    // m_entries, which leaves them out. A file after one folder has index 1 here but position 0
    // there.
    entry.index = static_cast<uint64_t>(i);
    const size_t at = archive->m_entries.size();
    // UI/Button.png becomes reachable as ui/button.png, button.png and button.
    archive->m_byPath[lower].push_back(at);
    archive->m_byFile[FileName(lower)].push_back(at);
    archive->m_byName[WithoutExtension(FileName(lower))].push_back(at);
    entry.path = std::move(path);
    archive->m_entries.push_back(std::move(entry));
  }
  return {std::move(archive), {}};
}

BundleArchive::~BundleArchive() {
  // The archive was opened read-only, so there are no changes to write and the handle is simply
  // discarded.
  if (m_zip) zip_discard(m_zip);
}

// The result points into m_entries, so it is valid only while the archive lives.
BundleArchive::Found BundleArchive::Find(std::string_view name, AssetType type) const {
  const std::string key = Lower(name);
  const Entry* matched = nullptr;
  for (const auto* map : {&m_byPath, &m_byFile, &m_byName}) {
    auto it = map->find(key);
    if (it == map->end()) continue;
    for (size_t at : it->second) {
      const Entry& entry = m_entries[at];
      if (AssetTypeAccepts(type, entry.type)) return {&entry, {}};
      // A match of the wrong type does not end the search, since a looser map may still hold a
      // fitting one. The first is remembered so that the error can name it and its type.
      if (!matched) matched = &entry;
    }
  }
  if (matched)
    return {nullptr, "asset '" + matched->path + "' is a " + std::string(AssetTypeName(matched->type)) + ", not a " +
                         std::string(AssetTypeName(type))};
  return {nullptr, "no asset named '" + std::string(name) + "'"};
}

BundleArchive::Bytes BundleArchive::Read(const Entry& entry) {
  // Held through the whole read, because the opened entry and the error texts both depend on the
  // shared handle.
  std::lock_guard lock(m_mutex);
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(m_zip, entry.index, 0, &stat) != 0) return {{}, zip_strerror(m_zip)};
  zip_file_t* file = zip_fopen_index(m_zip, entry.index, 0);
  if (!file) return {{}, std::string("cannot read '") + entry.path + "': " + zip_strerror(m_zip)};
  // Reserving stops at 64 MiB; a larger entry just keeps growing as data arrives.
  std::string bytes;
  // The stored size is only a hint: a damaged archive may claim anything.
  if (stat.valid & ZIP_STAT_SIZE) bytes.reserve(static_cast<size_t>(std::min<zip_uint64_t>(stat.size, 64u << 20)));
  char buffer[64 * 1024];
  std::string error;
  for (;;) {
    const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
    if (n < 0) {
      error = std::string("cannot read '") + entry.path + "': " + zip_file_strerror(file);
      break;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  zip_fclose(file);
  // Data that ends early without a read error would otherwise pass for a complete asset.
  if (error.empty() && (stat.valid & ZIP_STAT_SIZE) && bytes.size() != stat.size)
    error = "cannot read '" + entry.path + "': it is shorter than the archive says";
  if (!error.empty()) return {{}, std::move(error)};
  return {std::move(bytes), {}};
}

}  // namespace kiln::detail
