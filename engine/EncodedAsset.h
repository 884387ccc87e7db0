#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "engine/AssetType.h"
#include "engine/AudioClip.h"
#include "engine/Image.h"
#include "engine/Object.h"

namespace kiln {

// An asset whose kind the engine does not decode on load (images, audio, video, node templates, materials,
// scenes taken from a bundle): the file's bytes as stored, with the type it was loaded as.
class EncodedAsset : public Object {
 public:
  EncodedAsset(std::string name, AssetType type, std::string sourcePath, std::string bytes)
      : Object(std::move(name)), m_type(type), m_sourcePath(std::move(sourcePath)), m_bytes(std::move(bytes)) {}

  AssetType type() const { return m_type; }
  std::string_view typeName() const { return AssetTypeName(m_type); }
  // The full asset path it came from, such as "Assets/UI/Icon.png".
  const std::string& sourcePath() const { return m_sourcePath; }
  const std::string& bytes() const { return m_bytes; }

  // The bytes decoded as a picture, on the first call only (frame thread only); null when they are none, in
  // which case the first call logs a warning with why.
  const Image* image() const;
  // The bytes decoded as audio, on the first call only (frame thread only); null when they are none, in
  // which case the first call logs a warning with why.
  const AudioData* audio() const;
  // Decodes the audio now (as engines load a clip's data on request); false when the bytes are no audio.
  bool LoadAudioData() const { return audio() != nullptr; }

 private:
  AssetType m_type;
  std::string m_sourcePath;
  std::string m_bytes;
  // Outer: decoded yet; inner: the picture, when there is one.
  mutable std::optional<std::optional<Image>> m_image;
  mutable std::optional<std::optional<AudioData>> m_audio;
};

}  // namespace kiln
