#pragma once
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TestFiles.h"

namespace corvid::test {

enum class AudioFormat { Wav, Ogg };

// The bytes of a real audio file of a quiet tone: a 16-bit WAV or an OGG Vorbis stream, written by libsndfile.
inline std::string MakeAudio(AudioFormat format, double seconds, int frequency = 8000, int channels = 1) {
  TempDir dir;
  const std::filesystem::path file = dir / (format == AudioFormat::Wav ? "tone.wav" : "tone.ogg");
  SF_INFO info{};
  info.samplerate = frequency;
  info.channels = channels;
  info.format = format == AudioFormat::Wav ? (SF_FORMAT_WAV | SF_FORMAT_PCM_16) : (SF_FORMAT_OGG | SF_FORMAT_VORBIS);
  SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
  if (!out) return {};
  const auto frames = static_cast<sf_count_t>(std::lround(seconds * frequency));
  std::vector<float> samples(static_cast<size_t>(frames * channels));
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.25f * static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
  sf_writef_float(out, samples.data(), frames);
  sf_close(out);
  return ReadBytes(file);
}

}  // namespace corvid::test
