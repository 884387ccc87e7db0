#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiln {

class Object;

// A decoded picture: `channels` bytes a pixel (3 RGB, 4 RGBA, alpha not premultiplied), rows from the top.
struct Image {
  int width = 0, height = 0;
  int channels = 3;
  std::vector<uint8_t> pixels;

  size_t stride() const { return static_cast<size_t>(width) * static_cast<size_t>(channels); }
  const uint8_t* At(int x, int y) const { return pixels.data() + static_cast<size_t>(y) * stride() + static_cast<size_t>(x) * channels; }
  uint8_t* At(int x, int y) { return pixels.data() + static_cast<size_t>(y) * stride() + static_cast<size_t>(x) * channels; }
  // Sizes, channel count and pixel bytes agree.
  bool valid() const;
};

// The most pixels a decoded picture may have; a larger one is refused before anything is allocated.
inline constexpr int64_t kMaxImagePixels = int64_t{8192} * 8192;

// A PNG (RGBA when it has transparency, else RGB) or a JPEG (RGB). Anything else, a broken or truncated file
// or a picture above kMaxImagePixels gives none, with one line of why in *error (when given).
std::optional<Image> DecodeImage(std::string_view bytes, std::string* error);
// The encoded file; empty for an image that is not valid(). Quality is clamped to 1..100; alpha is dropped.
std::string EncodeJpeg(const Image& image, int quality);
std::string EncodePng(const Image& image);

// The decoded pixels of a texture object (an EncodedAsset of a texture or sprite type), decoded on first
// use and kept with it (frame thread only); null when the object is none of those or its bytes are no
// picture.
const Image* TexturePixels(const Object* texture);

}  // namespace kiln
