#include <gtest/gtest.h>
#include <libdeflate.h>

#include <string>
#include <string_view>

#include "engine/EncodedAsset.h"
#include "engine/Image.h"
#include "tests/engine/TestSupport.h"

namespace kiln {
namespace {

// A picture whose every pixel differs from its neighbours, so a codec that mixes up rows, channels or
// strides is caught.
Image Pattern(int width, int height, int channels) {
  Image image{width, height, channels, {}};
  image.pixels.resize(image.stride() * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = image.At(x, y);
      p[0] = static_cast<uint8_t>(x * 255 / (width - 1));
      p[1] = static_cast<uint8_t>(y * 255 / (height - 1));
      p[2] = static_cast<uint8_t>(((x / 8 + y / 8) % 2) * 200 + 20);
      if (channels == 4) p[3] = static_cast<uint8_t>(255 - x * 255 / (width - 1));
    }
  return image;
}

// The mean and the largest difference of the channels.
std::pair<double, int> Difference(const Image& a, const Image& b) {
  int worst = 0;
  double sum = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    const int d = std::abs(a.pixels[i] - b.pixels[i]);
    worst = std::max(worst, d);
    sum += d;
  }
  return {sum / static_cast<double>(a.pixels.size()), worst};
}

std::string BigEndian(uint32_t v) {
  std::string out;
  for (int shift : {24, 16, 8, 0}) out += static_cast<char>(v >> shift);
  return out;
}
std::string PngChunk(std::string_view type, std::string_view data) {
  const std::string body = std::string(type) + std::string(data);
  return BigEndian(static_cast<uint32_t>(data.size())) + body + BigEndian(libdeflate_crc32(0, body.data(), body.size()));
}
// A PNG that claims a size in its header: the signature, a well-formed IHDR chunk and an empty IDAT.
std::string PngHeader(uint32_t width, uint32_t height) {
  return "\x89PNG\r\n\x1a\n" + PngChunk("IHDR", BigEndian(width) + BigEndian(height) + std::string("\x08\x02\0\0\0", 5)) +
         PngChunk("IDAT", "");
}

TEST(Image, EncodedPicturesDecodeBackToTheirPixels) {
  const struct {
    int channels;
    bool jpeg;
    // JPEG is lossy, most at the squares' sharp edges (a swapped channel or row is off by far more); PNG is exact.
    double meanTolerance;
  } cases[] = {{3, false, 0}, {4, false, 0}, {3, true, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, " << (c.jpeg ? "JPEG" : "PNG"));
    const Image original = Pattern(64, 48, c.channels);
    const std::string bytes = c.jpeg ? EncodeJpeg(original, 90) : EncodePng(original);
    ASSERT_FALSE(bytes.empty());
    std::string error;
    const auto decoded = DecodeImage(bytes, &error);
    ASSERT_TRUE(decoded) << error;
    EXPECT_EQ(decoded->width, 64);
    EXPECT_EQ(decoded->height, 48);
    ASSERT_EQ(decoded->channels, c.channels);
    const auto [mean, worst] = Difference(original, *decoded);
    EXPECT_LE(mean, c.meanTolerance) << "largest difference " << worst;
    if (c.meanTolerance == 0) {
      EXPECT_EQ(worst, 0);
    }
  }
  // JPEG has no alpha: an RGBA picture comes back as its colours.
  const auto opaque = DecodeImage(EncodeJpeg(Pattern(32, 32, 4), 75), nullptr);
  ASSERT_TRUE(opaque);
  EXPECT_EQ(opaque->channels, 3);
  // A lower quality gives a smaller file of the same picture.
  EXPECT_LT(EncodeJpeg(Pattern(64, 48, 3), 20).size(), EncodeJpeg(Pattern(64, 48, 3), 95).size());
}

TEST(Image, BadInputIsOneClearErrorNeverACrash) {
  const std::string png = EncodePng(Pattern(40, 30, 3));
  const std::string jpeg = EncodeJpeg(Pattern(40, 30, 3), 75);
  // The JPEG's frame header with its height and width raised to 60000 each.
  std::string hugeJpeg = jpeg;
  const size_t sof = hugeJpeg.find("\xff\xc0");
  ASSERT_NE(sof, std::string::npos);
  hugeJpeg.replace(sof + 5, 4, "\xea\x60\xea\x60");
  const struct {
    const char* what;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"nothing", "", "not a PNG or JPEG image (0 bytes)"},
      {"a GIF", "GIF89a\x01\x00\x01\x00", "not a PNG or JPEG image"},
      {"text", "hello", "not a PNG or JPEG image"},
      {"a PNG signature alone", png.substr(0, 8), "broken PNG image"},
      {"half a PNG", png.substr(0, png.size() / 2), "broken PNG image"},
      {"a PNG cut inside its data", png.substr(0, png.size() - 16), "broken PNG image"},
      {"a PNG with damaged data", std::string(png).replace(png.size() / 2, 4, "zzzz"), "broken PNG image"},
      {"a JPEG start alone", "\xff\xd8", "broken JPEG image"},
      {"half a JPEG", jpeg.substr(0, jpeg.size() / 2), "broken JPEG image"},
      {"a huge PNG", PngHeader(100000, 100000), "image too large: 100000x100000"},
      {"a PNG just above the cap", PngHeader(8193, 8192), "image too large: 8193x8192"},
      {"a PNG beyond the format's own limit", PngHeader(70000000, 1), "broken PNG image"},
      {"a huge JPEG", hugeJpeg, "image too large: 60000x60000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(DecodeImage(c.bytes, &error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
  EXPECT_FALSE(DecodeImage("hello", nullptr)) << "the error text is optional";
  // A picture whose pixels do not match its size encodes to nothing.
  Image broken = Pattern(8, 8, 3);
  broken.pixels.pop_back();
  EXPECT_EQ(EncodePng(broken), "");
  EXPECT_EQ(EncodeJpeg(broken, 75), "");
  EXPECT_EQ(EncodePng(Image{}), "");
}

TEST(Image, TexturesDecodeOnceOnFirstUse) {
  test::LogCapture logs;
  const std::string png = EncodePng(Pattern(16, 8, 4));
  EncodedAsset texture("Icon", AssetType::Texture, "Assets/UI/Icon.png", png);
  const Image* pixels = TexturePixels(&texture);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pixels->width, 16);
  EXPECT_EQ(pixels->channels, 4);
  EXPECT_EQ(TexturePixels(&texture), pixels) << "kept, not decoded again";

  EncodedAsset sprite("Icon", AssetType::Sprite, "Assets/UI/Icon.jpg", EncodeJpeg(Pattern(16, 8, 3), 75));
  EXPECT_NE(TexturePixels(&sprite), nullptr);
  EncodedAsset text("Icon", AssetType::Text, "Assets/UI/Icon.bytes", png);
  EXPECT_EQ(TexturePixels(&text), nullptr) << "only textures and sprites are pictures";
  EXPECT_EQ(TexturePixels(nullptr), nullptr);
  EXPECT_TRUE(logs.messages().empty()) << logs.Dump();

  EncodedAsset broken("Bad", AssetType::Texture, "Assets/UI/Bad.png", png.substr(0, 30));
  EXPECT_EQ(TexturePixels(&broken), nullptr);
  EXPECT_EQ(TexturePixels(&broken), nullptr);
  EXPECT_EQ(logs.Count(LogLevel::Warning, "cannot decode Assets/UI/Bad.png: broken PNG image"), 1u) << logs.Dump();
}

}  // namespace
}  // namespace kiln
