/*
 * Turns PNG and JPEG bytes into rows of 8-bit pixels and back, with libpng's simplified API and
 * TurboJPEG. DecodeImage picks a decoder from the leading bytes, and both decoders take the same
 * path: read the header, check the size, allocate, then decode. A failed decode leaves through
 * Fail, which fills the optional error text. The encoders accept only an image that passes valid()
 * and return an empty string on failure.
 */
#include "engine/Image.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/EncodedAsset.h"

namespace kiln {

namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// The length is tested first, so memcmp does not read past a short input.
bool StartsWith(std::string_view bytes, const unsigned char* prefix, size_t size) {
  return bytes.size() >= size && std::memcmp(bytes.data(), prefix, size) == 0;
}

// Lets a decoder set the reason and return nothing in one statement; with a null error the text is
// dropped.
std::optional<Image> Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return std::nullopt;
}

std::string TooLarge(int64_t width, int64_t height) {
  return "image too large: " + std::to_string(width) + "x" + std::to_string(height) + " (at most " +
         std::to_string(kMaxImagePixels) + " pixels)";
}

// Dividing avoids a product that could overflow: for a width of 16384 the height may be at most
// 67108864 / 16384 = 4096. The tests for positive sizes come first and keep zero out of the
// division.
bool SizeAllowed(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxImagePixels && height <= kMaxImagePixels / width;
}

std::optional<Image> DecodePng(std::string_view bytes, std::string* error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  // Frees libpng's state on every way out; png_image_free is safe on a freed or never-opened image.
  const std::unique_ptr<png_image, void (*)(png_image*)> guard(&png, [](png_image* p) { png_image_free(p); });
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
    return Fail(error, std::string("broken PNG image: ") + png.message);
  if (!SizeAllowed(png.width, png.height)) return Fail(error, TooLarge(png.width, png.height));
  // The file's own format must be read before the next line replaces it with the wanted output
  // format, to which libpng then converts.
  const bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  png.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  Image image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.channels = alpha ? 4 : 3;
  // The macro computes from the format set above: 100x50 in RGBA needs 100 * 4 * 50 = 20000 bytes.
  image.pixels.resize(PNG_IMAGE_SIZE(png));
  // A positive stride stores rows from the top. No background colour is needed, since alpha is
  // kept when the file has it.
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), static_cast<png_int_32>(image.stride()), nullptr))
    return Fail(error, std::string("broken PNG image: ") + png.message);
  return image;
}

// Owns the handle, so each early return destroys it, but only after the error text has been copied
// from it.
struct TjHandle {
  tjhandle handle;
  ~TjHandle() {
    if (handle) tjDestroy(handle);
  }
};

std::optional<Image> DecodeJpeg(std::string_view bytes, std::string* error) {
  TjHandle tj{tjInitDecompress()};
  if (!tj.handle) return Fail(error, "JPEG decoder unavailable");
  auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(tj.handle, data, bytes.size(), &width, &height, &subsampling, &colorspace) != 0)
    return Fail(error, std::string("broken JPEG image: ") + tjGetErrorStr2(tj.handle));
  // Tested apart from SizeAllowed, so that a missing size is not reported as too large.
  if (width <= 0 || height <= 0) return Fail(error, "broken JPEG image: no picture size");
  if (!SizeAllowed(width, height)) return Fail(error, TooLarge(width, height));
  Image image;
  image.width = width;
  image.height = height;
  image.channels = 3;
  // For 640x480 this is 1920 * 480 = 921600 bytes.
  image.pixels.resize(image.stride() * static_cast<size_t>(height));
  // A truncated or damaged file is refused rather than shown half grey; the scan limit keeps a hostile
  // progressive file from taking minutes.
  if (tjDecompress2(tj.handle, data, bytes.size(), image.pixels.data(), width, static_cast<int>(image.stride()), height,
                    TJPF_RGB, TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0)
    return Fail(error, std::string("broken JPEG image: ") + tjGetErrorStr2(tj.handle));
  return image;
}

}  // namespace

// SizeAllowed stands before the product, so negative or huge sizes do not reach it. A 2x2 RGB
// image must hold exactly 12 bytes.
bool Image::valid() const {
  return (channels == 3 || channels == 4) && SizeAllowed(width, height) &&
         pixels.size() == stride() * static_cast<size_t>(height);
}

std::optional<Image> DecodeImage(std::string_view bytes, std::string* error) {
  if (StartsWith(bytes, kPngSignature, sizeof kPngSignature)) return DecodePng(bytes, error);
  static constexpr unsigned char kJpegStart[2] = {0xff, 0xd8};
  if (StartsWith(bytes, kJpegStart, sizeof kJpegStart)) return DecodeJpeg(bytes, error);
  return Fail(error, "not a PNG or JPEG image (" + std::to_string(bytes.size()) + " bytes)");
}

std::string EncodeJpeg(const Image& image, int quality) {
  if (!image.valid()) return {};
  TjHandle tj{tjInitCompress()};
  if (!tj.handle) return {};
  // Null and zero make TurboJPEG allocate the output itself, so it has to be released with tjFree,
  // after a failure too.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const int rc = tjCompress2(tj.handle, image.pixels.data(), image.width, static_cast<int>(image.stride()), image.height,
                             image.channels == 4 ? TJPF_RGBA : TJPF_RGB, &out, &size, TJSAMP_420,
                             std::clamp(quality, 1, 100), 0);
  std::string bytes;
  if (rc == 0) bytes.assign(reinterpret_cast<const char*>(out), size);
  tjFree(out);
  return bytes;
}

std::string EncodePng(const Image& image) {
  if (!image.valid()) return {};
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = image.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  const auto stride = static_cast<png_int_32>(image.stride());
  png_alloc_size_t size = 0;
  // The first pass only measures the encoded size and the second one writes. This macro takes the
  // struct itself, not its address.
  if (!png_image_write_get_memory_size(png, size, 0, image.pixels.data(), stride, nullptr)) return {};
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.pixels.data(), stride, nullptr)) return {};
  bytes.resize(size);
  return bytes;
}

// A null texture is fine: dynamic_cast turns it into null, as it does an object of another class.
const Image* TexturePixels(const Object* texture) {
  const auto* asset = dynamic_cast<const EncodedAsset*>(texture);
  if (!asset || (asset->type() != AssetType::Texture && asset->type() != AssetType::Sprite)) return nullptr;
  return asset->image();
}

}  // namespace kiln
