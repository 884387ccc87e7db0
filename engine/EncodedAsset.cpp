/*
 * Decodes an asset's stored bytes on demand and remembers the outcome, failure included, in nested
 * optionals, so a broken file costs one attempt and one warning however often it is asked for.
 */
#include "engine/EncodedAsset.h"

#include "engine/LogOutput.h"

namespace kiln {

const Image* EncodedAsset::image() const {
  if (!m_image) {
    std::string why;
    m_image.emplace(DecodeImage(m_bytes, &why));
    if (!*m_image) LogOutput::Instance().Log(LogLevel::Warning, "cannot decode " + m_sourcePath + ": " + why, {}, this);
  }
  return *m_image ? &**m_image : nullptr;
}

const AudioData* EncodedAsset::audio() const {
  if (!m_audio) {
    std::string why;
    m_audio.emplace(DecodeAudio(m_bytes, &why));
    if (!*m_audio) LogOutput::Instance().Log(LogLevel::Warning, "cannot decode " + m_sourcePath + ": " + why, {}, this);
  }
  return *m_audio ? &**m_audio : nullptr;
}

}  // namespace kiln
