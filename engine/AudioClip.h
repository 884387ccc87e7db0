#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kiln {

class Object;

// What the engine keeps of a decoded clip: the null output needs its shape and length, not its samples.
struct AudioData {
  int channels = 0;
  int frequency = 0;    // sample frames a second
  int64_t samples = 0;  // sample frames (one a channel each)

  double length() const { return frequency > 0 ? static_cast<double>(samples) / frequency : 0.0; }
};

// An OGG Vorbis file (its pages walked and checksummed by libogg, its headers and length read by
// libvorbisfile), or a WAV or other file libsndfile reads (decoded whole), checked now so that a broken stream
// shows at load rather than mid-play. A file that is no audio, is cut short or is empty gives none, with one
// line of why in *error.
std::optional<AudioData> DecodeAudio(std::string_view bytes, std::string* error);

// The decoded data of an audio clip object (an EncodedAsset of the audio clip type), decoded on first use and
// kept with it (frame thread only); null when the object is no clip or its bytes are no audio.
const AudioData* ClipAudio(const Object* clip);

}  // namespace kiln
