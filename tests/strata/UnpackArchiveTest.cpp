/*
 * Checks the unpack archive and the packed data file at byte level, with real files in temporary
 * folders. Archives come either from the writer, to test the round trip, or from the two helpers
 * below, which can also spell out records that the writer would not produce. A reader is used in a
 * fixed order: Open, then Next for each header, then optionally the content of that record. The
 * functions that return text report a fault that way, and an empty text means success.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "strata/Crc32.h"
#include "strata/PackedData.h"
#include "strata/UnpackArchive.h"
#include "strata/UnpackTarget.h"
#include "tests/support/TestFiles.h"

namespace corvid::test {
namespace {

using Strata::UnpackArchiveReader;
using Strata::UnpackRecord;
using Step = UnpackArchiveReader::Step;

// Writes the lowest byte first: Little(5, 8) is a 5 followed by seven zero bytes. At most 8 bytes
// may be asked for, as a larger shift of a 64-bit value is undefined.
std::string Little(uint64_t v, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
  return out;
}

// One record spelled out byte by byte, as the packing side writes it.
std::string Record(std::string_view bundle, std::string_view file, uint32_t crc, int64_t size, std::string_view content) {
  // The layout is two length-prefixed names, 4 bytes of checksum, 8 bytes of size and then the
  // content. Size and checksum are not derived from the content, so a test can make them disagree;
  // a size of -1 becomes eight 0xFF bytes.
  std::string out;
  Strata::AppendArchiveString(out, bundle);
  Strata::AppendArchiveString(out, file);
  return out + Little(crc, 4) + Little(static_cast<uint64_t>(size), 8) + std::string(content);
}

TEST(UnpackArchiveTest, RecordsAreWrittenAndReadBackExactly) {
  TempDir dir;
  // Lengths hold seven bits per byte, lowest first, with the top bit meaning that more follows.
  // 200 has 0x48 as its low seven bits, which gives 0xC8 with the top bit set, and 1 remains for
  // the second byte.
  const std::string longName(200, 'n');  // a two-byte length: 0xC8 0x01
  const std::string big(10000, 'b');
  WriteFile(dir / "source.bin", big);
  Strata::UnpackArchiveWriter writer;
  ASSERT_EQ(writer.Open(dir / "a.pack"), "");
  ASSERT_EQ(writer.Add("hall", "hall_1a2b", "hello"), "");
  ASSERT_EQ(writer.AddFile(longName, "ui/room_3c4d", dir / "source.bin"), "");
  ASSERT_EQ(writer.Add("empty", "empty_0", ""), "");
  EXPECT_FALSE(std::filesystem::exists(dir / "a.pack")) << "not in place before Close";
  ASSERT_EQ(writer.Close(), "");

  const std::string bytes = ReadBytes(dir / "a.pack");
  // The expected bytes are built apart from the writer: 4 and 9 are the lengths of the two names,
  // and the checksum and size follow in little-endian order.
  const std::string first = "\x04hall\x09hall_1a2b" + Little(Strata::Crc32("hello"), 4) + Little(5, 8) + "hello";
  ASSERT_EQ(bytes.substr(0, first.size()), first);
  EXPECT_EQ(bytes.substr(first.size(), 2), "\xC8\x01");

  UnpackArchiveReader reader;
  ASSERT_TRUE(reader.Open(dir / "a.pack"));
  EXPECT_EQ(reader.length(), bytes.size());
  UnpackRecord r;
  ASSERT_EQ(reader.Next(r), Step::Record);
  EXPECT_EQ(r.bundleName, "hall");
  EXPECT_EQ(r.fileName, "hall_1a2b");
  EXPECT_EQ(r.size, 5);
  char buf[3];
  // Takes 3 of the 5 content bytes, so the next header is only found if Next first moves past the
  // remaining 2.
  EXPECT_EQ(reader.ReadContent(buf, 3), 3u);  // a partly read record is skipped by Next
  ASSERT_EQ(reader.Next(r), Step::Record);
  EXPECT_EQ(r.bundleName, longName);
  EXPECT_EQ(r.crc, Strata::Crc32(big));
  std::vector<size_t> blocks;
  Strata::UnpackTarget room(dir / "out", "ui/room_3c4d");
  ASSERT_EQ(reader.ExtractTo(room, [&](size_t n) { blocks.push_back(n); }), "");
  EXPECT_EQ(ReadBytes(dir / "out/ui/room_3c4d"), big);
  // Content is handed over in blocks of 4096 bytes: 10000 is two full blocks and a last one of
  // 1808.
  EXPECT_EQ(blocks, (std::vector<size_t>{4096, 4096, 1808}));
  ASSERT_EQ(reader.Next(r), Step::Record);
  // A record without content must still create its file, although there is no block to write.
  Strata::UnpackTarget empty(dir / "out", "empty_0");
  ASSERT_EQ(reader.ExtractTo(empty), "");
  EXPECT_EQ(std::filesystem::file_size(dir / "out/empty_0"), 0u);
  EXPECT_EQ(reader.Next(r), Step::End);
  EXPECT_EQ(reader.position(), reader.length());
}

TEST(UnpackArchiveTest, DamagedArchivesStopWithOneClearFault) {
  // Each damaged archive starts with this whole record, so the cases also show that the reader
  // delivers what comes before the damage.
  const std::string good = Record("b", "f", Strata::Crc32("xyz"), 3, "xyz");
  struct Case {
    const char* what;
    std::string bytes;
    const char* fault;
  };
  // The first literal is split after "\x05" because a hex escape would otherwise take in the
  // letters a and b as digits. In the second case the names take 2 bytes each, so cutting at 8
  // leaves the checksum whole and no size at all. In the third, each 0x80 byte announces another
  // one, so the length does not end.
  const Case cases[] = {
      {"header cut in the name", good + "\x05" "ab", "the bundle name of 5 bytes runs past the end"},
      {"header cut in crc", good + Record("b", "g", 0, 0, "").substr(0, 8), "ends inside its crc and size"},
      {"length runs on", good + std::string(6, '\x80'), "damaged length of the bundle name"},
      {"negative size", good + Record("b", "g", 0, -1, ""), "\"g\" has a negative size"},
      {"content past the end", good + Record("b", "g", 0, 100, "short"), "\"g\" claims 100 bytes, only 5 are left"},
      {"absolute file name", good + Record("b", "/etc/passwd", 0, 0, ""), "unsafe file name \"/etc/passwd\""},
      {"climbing file name", good + Record("b", "../../x", 0, 0, ""), "unsafe file name \"../../x\""},
      {"drive file name", good + Record("b", "C:\\x", 0, 0, ""), "unsafe file name"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir / "a.pack", c.bytes);
    UnpackArchiveReader reader;
    ASSERT_TRUE(reader.Open(dir / "a.pack"));
    UnpackRecord r;
    ASSERT_EQ(reader.Next(r), Step::Record);
    EXPECT_EQ(r.fileName, "f");
    // The content of the first record was not read, so this call first skips it and then meets the
    // damage in the second.
    EXPECT_EQ(reader.Next(r), Step::Fault);
    EXPECT_NE(reader.error().find(c.fault), std::string::npos) << reader.error();
    EXPECT_NE(reader.error().find("a.pack at byte "), std::string::npos) << reader.error();
  }
  UnpackArchiveReader reader;
  EXPECT_FALSE(reader.Open(dir / "missing.pack"));
  EXPECT_EQ(reader.error(), "File not found.");
}

TEST(UnpackArchiveTest, ContentThatFailsItsCrcLeavesTheTargetAlone) {
  TempDir dir;
  // "evil" has the same length as "good", so the size check passes and only the checksum can
  // reveal the difference.
  WriteFile(dir / "a.pack", Record("b", "f", Strata::Crc32("good"), 4, "evil"));
  WriteFile(dir / "out/f", "previous");
  UnpackArchiveReader reader;
  ASSERT_TRUE(reader.Open(dir / "a.pack"));
  UnpackRecord r;
  ASSERT_EQ(reader.Next(r), Step::Record);
  Strata::UnpackTarget target(dir / "out", "f");
  const std::string fault = reader.ExtractTo(target);
  EXPECT_NE(fault.find("differs from the record's"), std::string::npos) << fault;
  EXPECT_EQ(ReadBytes(dir / "out/f"), "previous");
  // The content goes to this temporary file first and replaces the target only after the checksum
  // matched; on a mismatch it has to be removed.
  EXPECT_FALSE(std::filesystem::exists(dir / "out/f.unpack"));
}

TEST(UnpackArchiveTest, WriterRefusesUnsafeNamesAndLeavesNoArchive) {
  TempDir dir;
  {
    // The inner block ends the writer's life before the folder is examined, since its destructor
    // is what clears away the unfinished archive.
    Strata::UnpackArchiveWriter writer;
    ASSERT_EQ(writer.Open(dir / "a.pack"), "");
    EXPECT_NE(writer.Add("b", "../up", "x").find("not a safe file name"), std::string::npos);
    EXPECT_NE(writer.AddFile("b", "f", dir / "missing").find("file not found"), std::string::npos);
  }  // never closed: nothing is left behind
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(UnpackArchiveTest, PackedDataHoldsBundlesAtTheirOffsets) {
  TempDir dir;
  WriteFile(dir / "a", "first bundle");
  WriteFile(dir / "b", "");
  WriteFile(dir / "c", "third");
  std::vector<Strata::AssetLocation> locations;
  ASSERT_EQ(Strata::WritePackedData(dir / Strata::kPackedDataFile, {{"a_1", dir / "a"}, {"b_2", dir / "b"}, {"ui/c_3", dir / "c"}},
                                    locations),
            "");
  // An offset is the sum of the sizes before it. "first bundle" has 12 bytes and the second file
  // is empty, so the second and third both start at 12, and the file ends at 17.
  EXPECT_EQ(locations, (std::vector<Strata::AssetLocation>{{"a_1", 0}, {"b_2", 12}, {"ui/c_3", 12}}));
  std::string bytes;
  // The file is opened by its literal name, which also pins the value of kPackedDataFile used for
  // writing.
  ASSERT_EQ(Strata::ReadPackedBundle(dir / "data.bin", 12, 5, bytes), "");
  EXPECT_EQ(bytes, "third");
  // Offset 12 with 6 bytes would end at 18, one past the end. A start beyond the end is refused
  // even for zero bytes, and so is a negative size.
  EXPECT_NE(Strata::ReadPackedBundle(dir / "data.bin", 12, 6, bytes).find("outside the 17 bytes"), std::string::npos);
  EXPECT_NE(Strata::ReadPackedBundle(dir / "data.bin", 100, 0, bytes).find("outside"), std::string::npos);
  EXPECT_NE(Strata::ReadPackedBundle(dir / "data.bin", 0, -1, bytes).find("outside"), std::string::npos);
  // The refused reads left the output as the last good read had filled it.
  EXPECT_EQ(bytes, "third");

  // In the first and third case the first bundle is acceptable and the fault lies in a later one,
  // so the whole write must be given up, not just the faulty entry.
  const std::pair<std::vector<Strata::PackedBundleFile>, const char*> refused[] = {
      {{{"a_1", dir / "a"}, {"a_1", dir / "c"}}, "listed twice"},
      {{{"../a_1", dir / "a"}}, "not a safe bundle file name"},
      {{{"a_1", dir / "a"}, {"z_9", dir / "missing"}}, "bundle file not found"},
  };
  for (const auto& [bundles, fault] : refused) {
    std::vector<Strata::AssetLocation> none;
    const std::string error = Strata::WritePackedData(dir / "data.bin", bundles, none);
    EXPECT_NE(error.find(fault), std::string::npos) << error;
    // The locations are filled in only on success, so a caller does not receive offsets for a file
    // that was not put in place.
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(std::filesystem::file_size(dir / "data.bin"), 17u) << "the old data file stays";
    EXPECT_FALSE(std::filesystem::exists(dir / "data.bin.tmp"));
  }
}

}  // namespace
}  // namespace corvid::test
