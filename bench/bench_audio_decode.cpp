// How long the engine takes to learn the length of a 3-minute OGG Vorbis clip as a user's load does (a
// clip asset of the file's bytes, decoded on first use), against `ogginfo FILE` on the same file.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "engine/AudioClip.h"
#include "engine/EncodedAsset.h"
#include "engine/LogOutput.h"
#include "tests/support/TestFiles.h"

// Builds one synthetic clip on disk, times the engine and the external tool on that same file, and
// prints both medians and their ratio. The encoder has to finish and flush before either timing
// starts, since both sides read the file by its path. The timing functions give up on their first
// bad run and return no value; main then exits with 1 and prints no figures.
extern char** environ;

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
// 180 s at 44100 Hz is 7,938,000 samples per channel; EngineSeconds requires the decoded clip to
// have exactly this many.
constexpr int64_t kFrames = int64_t{180} * kRate;

// Without flush, libogg hands out a page only once enough data has gathered; with it, whatever is
// pending is forced out. A page points into the stream's own memory, so it is written before the
// next call on the stream.
void WritePages(ogg_stream_state& stream, std::ofstream& out, bool flush) {
  ogg_page page;
  while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
    out.write(reinterpret_cast<const char*>(page.header), page.header_len);
    out.write(reinterpret_cast<const char*>(page.body), page.body_len);
  }
}

// A stereo tone (a different pitch on each side) with a little noise, so the encoder has some detail to keep.
bool EncodeClip(const std::filesystem::path& file) {
  std::ofstream out(file, std::ios::binary);
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, kChannels, kRate, 0.4f) != 0) return false;
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 1);

  ogg_packet header, commentHeader, codeHeader;
  vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &commentHeader);
  ogg_stream_packetin(&stream, &codeHeader);
  // Flushed because Vorbis in Ogg requires the first audio packet to begin on a fresh page after
  // the headers.
  WritePages(stream, out, true);

  constexpr int kChunk = 4096;
  uint32_t noise = 12345;
  for (int64_t at = 0;; at += kChunk) {
    // The last full chunk leaves 4048 frames at 7,933,952. The pass after that starts at
    // 7,938,048, where n is -48: nothing is generated, and the stream is ended instead.
    const int n = static_cast<int>(std::min<int64_t>(kChunk, kFrames - at));
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp, n);
      for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(at + i) / kRate;
        for (int c = 0; c < kChannels; ++c) {
          noise = noise * 1664525u + 1013904223u;
          // The top 24 bits scale to [0, 1), so the hiss stays within 0.01 either way and the sum
          // within 0.31, clear of clipping. The fixed seed gives the same samples on each run.
          const double hiss = (static_cast<double>(noise >> 8) / (1 << 24) - 0.5) * 0.02;
          buffer[c][i] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * (440.0 + 110.0 * c) * t) + hiss);
        }
      }
    }
    vorbis_analysis_wrote(&dsp, std::max(n, 0));  // zero marks the end of the stream
    ogg_packet packet;
    // One chunk may complete several blocks or none, so blocks are drained until the encoder wants
    // more input. After the end mark this loop also empties what it still held.
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      // No packet is taken here, as the bitrate calls below produce them.
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        WritePages(stream, out, false);
      }
    }
    if (n <= 0) break;
  }
  WritePages(stream, out, true);

  // The block and the analysis state refer to info, so info is cleared last.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  // A stream's failure state sticks, so this one test also covers a failed open or any earlier
  // failed write.
  return static_cast<bool>(out.flush());
}

// Sorts its own copy. Nine runs give index 4, the middle one; an even count gives the upper of the
// two middle values, as index 2 of 4. The list must not be empty, which main ensures by keeping
// runs at 1 or more.
double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Each run on a fresh asset of the file's bytes, read as a load reads them: the first use decodes it.
std::optional<double> EngineSeconds(const std::filesystem::path& file, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    // Started before the asset is built, so reading the file counts as part of the load.
    const auto start = std::chrono::steady_clock::now();
    kiln::EncodedAsset clip("tone", kiln::AssetType::AudioClip, "Assets/Audio/tone.ogg", corvid::test::ReadBytes(file));
    const kiln::AudioData* audio = kiln::ClipAudio(&clip);
    const auto end = std::chrono::steady_clock::now();
    if (!audio || audio->samples != kFrames || audio->channels != kChannels) {
      std::printf("the engine did not decode the clip whole\n");
      return std::nullopt;
    }
    times.push_back(std::chrono::duration<double>(end - start).count());
  }
  return Median(times);
}

// Wall time of the `ogginfo FILE` process, its output dropped; a run that does not exit 0 fails the figure.
std::optional<double> OgginfoSeconds(const std::filesystem::path& file, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = "ogginfo", path = file.string();
    char* argv[] = {program.data(), path.data(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    // Stays -1 if the process can't be started, so that case fails the same test below as a
    // nonzero exit or a signal.
    int status = -1;
    if (posix_spawnp(&child, "ogginfo", &actions, nullptr, argv, environ) == 0) waitpid(child, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (status != 0) {
      std::printf("ogginfo did not exit 0 (status %d)\n", status);
      return std::nullopt;
    }
    times.push_back(std::chrono::duration<double>(end - start).count());
  }
  return Median(times);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 9;
  // Stops one short of the end so that a value always follows the option. Text that is not a
  // number reads as 0 and becomes 1 run.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
  kiln::LogOutput::Instance().SetConsoleEnabled(false);

  corvid::test::TempDir dir;
  const std::filesystem::path file = dir / "tone.ogg";
  if (!EncodeClip(file)) {
    std::printf("could not encode the clip\n");
    return 1;
  }
  std::printf("a 3-minute stereo 44.1 kHz OGG Vorbis clip of %.1f MB, median of %d runs each\n\n",
              static_cast<double>(std::filesystem::file_size(file)) / 1e6, runs);

  const auto engine = EngineSeconds(file, runs);
  const auto ogginfo = OgginfoSeconds(file, runs);
  if (!engine || !ogginfo) return 1;
  PrintFigure("clip length, engine (read, asset, ClipAudio decode)", *engine * 1e3, "ms", "the figure only");
  PrintFigure("ogginfo FILE (process included)", *ogginfo * 1e3, "ms", "the figure only");
  PrintFigure("engine / ogginfo (time)", *engine / *ogginfo, "x", "the figure only");
  return 0;
}
