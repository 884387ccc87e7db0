#include "engine/AudioClip.h"

#include <sndfile.h>
// Only our own callbacks are used; the header's stdio ones would be unused.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/EncodedAsset.h"

namespace kiln {

namespace {

struct MemoryFile {
  std::string_view bytes;
  sf_count_t at = 0;
};

sf_count_t Length(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }

sf_count_t Seek(sf_count_t offset, int whence, void* user) {
  auto* file = static_cast<MemoryFile*>(user);
  const auto size = static_cast<sf_count_t>(file->bytes.size());
  sf_count_t to = offset;
  if (whence == SEEK_CUR) to += file->at;
  if (whence == SEEK_END) to += size;
  if (to < 0 || to > size) return -1;
  file->at = to;
  return to;
}

sf_count_t Read(void* out, sf_count_t count, void* user) {
  auto* file = static_cast<MemoryFile*>(user);
  const sf_count_t n = std::clamp<sf_count_t>(static_cast<sf_count_t>(file->bytes.size()) - file->at, 0, count);
  std::memcpy(out, file->bytes.data() + file->at, static_cast<size_t>(n));
  file->at += n;
  return n;
}

sf_count_t Write(const void*, sf_count_t, void*) { return 0; }

sf_count_t Tell(void* user) { return static_cast<MemoryFile*>(user)->at; }

struct SndFile {
  SNDFILE* handle = nullptr;
  ~SndFile() {
    if (handle) sf_close(handle);
  }
};

std::optional<AudioData> Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return std::nullopt;
}

// A RIFF file (WAV) says its own size; libsndfile quietly plays a cut one for as long as it lasts.
bool CutRiff(std::string_view bytes) {
  if (bytes.size() < 8 || (bytes.substr(0, 4) != "RIFF" && bytes.substr(0, 4) != "RIFX")) return false;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + 4;
  const uint64_t size = bytes[3] == 'F' ? (b[0] | b[1] << 8 | b[2] << 16 | uint64_t{b[3]} << 24)
                                        : (uint64_t{b[0]} << 24 | b[1] << 16 | b[2] << 8 | b[3]);
  return size + 8 > bytes.size();
}

// Ogg pages, walked from the start by libogg, which checks each page's checksum: they must fill the file
// exactly and end with the stream's last page. A stream cut between pages still decodes, only shorter, so the
// cut shows only here; a damaged page shows as a failed checksum. Empty when whole.
std::string CheckOggPages(std::string_view bytes) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(bytes.size()));
  std::memcpy(buffer, bytes.data(), bytes.size());
  ogg_sync_wrote(&sync, static_cast<long>(bytes.size()));
  size_t pages = 0, taken = 0;
  bool last = false;
  std::string why;
  ogg_page page;
  for (int got; (got = ogg_sync_pageout(&sync, &page)) != 0;) {
    if (got < 0) {
      why = pages == 0 && !bytes.starts_with("OggS") ? "broken audio: no Ogg page at byte 0"
                                                      : "broken audio: a damaged Ogg page after byte " + std::to_string(taken);
      break;
    }
    ++pages;
    taken += static_cast<size_t>(page.header_len + page.body_len);
    last = ogg_page_eos(&page) != 0;
  }
  ogg_sync_clear(&sync);
  if (!why.empty()) return why;
  if (taken != bytes.size()) {
    // What is left may be the start of a page, cut short, or something that is no page at all.
    if (!std::string_view("OggS").starts_with(bytes.substr(taken, 4)))
      return "broken audio: no Ogg page at byte " + std::to_string(taken);
    return "truncated audio: the Ogg stream ends inside a page";
  }
  if (!last) return "truncated audio: the Ogg stream ends before its last page";
  return {};
}

size_t OggRead(void* out, size_t size, size_t count, void* user) {
  if (size == 0) return 0;
  auto* file = static_cast<MemoryFile*>(user);
  const auto left = static_cast<size_t>(static_cast<sf_count_t>(file->bytes.size()) - file->at);
  const size_t n = std::min(count, left / size);
  std::memcpy(out, file->bytes.data() + file->at, n * size);
  file->at += static_cast<sf_count_t>(n * size);
  return n;
}

int OggSeek(void* user, ogg_int64_t offset, int whence) { return Seek(offset, whence, user) < 0 ? -1 : 0; }

long OggTell(void* user) { return static_cast<long>(Tell(user)); }

struct VorbisFile {
  OggVorbis_File file{};
  bool open = false;
  ~VorbisFile() {
    if (open) ov_clear(&file);
  }
};

// libvorbisfile rather than libsndfile for Ogg: libsndfile leaks its stream state on a malformed one.
std::optional<AudioData> DecodeVorbis(std::string_view bytes, std::string* error) {
  if (std::string why = CheckOggPages(bytes); !why.empty()) return Fail(error, std::move(why));
  MemoryFile memory{bytes};
  VorbisFile vorbis;
  const int opened = ov_open_callbacks(&memory, &vorbis.file, nullptr, 0, ov_callbacks{OggRead, OggSeek, nullptr, OggTell});
  if (opened == OV_ENOTVORBIS) return Fail(error, "not audio: the Ogg stream holds no Vorbis audio");
  if (opened < 0) return Fail(error, "broken audio: the Vorbis headers are damaged (" + std::to_string(opened) + ")");
  vorbis.open = true;
  const vorbis_info* info = ov_info(&vorbis.file, -1);
  if (!info || info->channels <= 0 || info->rate <= 0) return Fail(error, "not audio: no channels or no sample rate");
  // The pages are whole and their checksums hold: the length is the last page's sample position.
  const ogg_int64_t frames = ov_pcm_total(&vorbis.file, -1);
  if (frames < 0) return Fail(error, "broken audio: the Ogg Vorbis stream has no length (" + std::to_string(frames) + ")");
  if (frames == 0) return Fail(error, "the audio has no samples");
  return AudioData{info->channels, static_cast<int>(info->rate), frames};
}

}  // namespace

std::optional<AudioData> DecodeAudio(std::string_view bytes, std::string* error) {
  if (bytes.empty()) return Fail(error, "the file is empty");
  if (bytes.starts_with("OggS")) return DecodeVorbis(bytes, error);
  MemoryFile memory{bytes};
  SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
  SF_INFO info{};
  SndFile file{sf_open_virtual(&io, SFM_READ, &info, &memory)};
  if (!file.handle) return Fail(error, std::string("not audio: ") + sf_strerror(nullptr));
  if (info.channels <= 0 || info.samplerate <= 0) return Fail(error, "not audio: no channels or no sample rate");
  // libsndfile reports the length the header promises; the decoded frames show whether the file holds them.
  std::vector<float> buffer(static_cast<size_t>(4096) * static_cast<size_t>(info.channels));
  int64_t frames = 0;
  for (sf_count_t n; (n = sf_readf_float(file.handle, buffer.data(), 4096)) > 0;) frames += n;
  if (sf_error(file.handle) != SF_ERR_NO_ERROR)
    return Fail(error, std::string("broken audio: ") + sf_strerror(file.handle));
  if (info.frames != SF_COUNT_MAX && frames < info.frames)
    return Fail(error, "truncated audio: " + std::to_string(frames) + " of " + std::to_string(info.frames) +
                           " sample frames");
  if (CutRiff(bytes)) return Fail(error, "truncated audio: the file is shorter than its header says");
  if (frames == 0) return Fail(error, "the audio has no samples");
  return AudioData{info.channels, info.samplerate, frames};
}

const AudioData* ClipAudio(const Object* clip) {
  const auto* asset = dynamic_cast<const EncodedAsset*>(clip);
  if (!asset || asset->type() != AssetType::AudioClip) return nullptr;
  return asset->audio();
}

}  // namespace kiln
