/*
 * Checks audio decoding on sound files generated for the tests. Valid files go through DecodeAudio
 * and must give back the length, channels and frequency they were made with; broken ones must give
 * no result and a one-line reason. The last test goes through EncodedAsset and ClipAudio instead,
 * where the decoded sound is kept with the clip and a failure is logged once.
 */
#include "engine/AudioClip.h"

#include <gtest/gtest.h>

#include "engine/EncodedAsset.h"
#include "tests/engine/TestSupport.h"
#include "tests/support/AudioFiles.h"

namespace kiln::test {
namespace {

using corvid::test::AudioFormat;
using corvid::test::MakeAudio;

struct ClipCase {
  const char* name;
  AudioFormat format;
  double seconds;
  int frequency;
  int channels;
};

// GoogleTest finds this function by its name and uses it to show a failing parameter by its case
// name instead of its raw bytes.
void PrintTo(const ClipCase& c, std::ostream* out) { *out << c.name; }

class DecodeAudioTest : public ::testing::TestWithParam<ClipCase> {};

TEST_P(DecodeAudioTest, LengthChannelsAndFrequencyComeFromTheFile) {
  const ClipCase& c = GetParam();
  const std::string bytes = MakeAudio(c.format, c.seconds, c.frequency, c.channels);
  ASSERT_FALSE(bytes.empty());
  std::string why;
  const auto audio = DecodeAudio(bytes, &why);
  ASSERT_TRUE(audio) << why;
  EXPECT_EQ(audio->channels, c.channels);
  EXPECT_EQ(audio->frequency, c.frequency);
  // Samples are counted per channel: wav_stereo has 1.5 * 22050 = 33075 of them, not twice that.
  EXPECT_EQ(audio->samples, std::lround(c.seconds * c.frequency));
  EXPECT_NEAR(audio->length(), c.seconds, 1e-9);
}

// The case name becomes part of the test name, so it may hold only letters, digits and
// underscores, and no two may be equal.
INSTANTIATE_TEST_SUITE_P(Formats, DecodeAudioTest,
                         ::testing::Values(ClipCase{"wav_mono", AudioFormat::Wav, 0.5, 8000, 1},
                                           ClipCase{"wav_stereo", AudioFormat::Wav, 1.5, 22050, 2},
                                           ClipCase{"ogg_mono", AudioFormat::Ogg, 0.75, 8000, 1},
                                           ClipCase{"ogg_stereo", AudioFormat::Ogg, 2.0, 44100, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
  const char* name;
  std::string bytes;
  const char* why;
};

std::string Cut(const std::string& bytes, size_t keep) { return bytes.substr(0, keep); }
// Inverts up to 64 bytes from the given position, stopping at the end. Inversion changes every
// byte it touches, whatever its value was.
std::string Damage(std::string bytes, size_t at) {
  for (size_t i = at; i < at + 64 && i < bytes.size(); ++i) bytes[i] = static_cast<char>(~bytes[i]);
  return bytes;
}

TEST(DecodeAudioTest, BrokenFilesGiveOneLineOfWhy) {
  const std::string wav = MakeAudio(AudioFormat::Wav, 1.0);
  const std::string ogg = MakeAudio(AudioFormat::Ogg, 4.0);
  // The last column is a part of the expected reason. For the damaged page it is just "audio",
  // which fits "not audio" as well as "broken audio".
  const BadCase cases[] = {
      {"empty", "", "empty"},
      {"text", "this is not a sound at all, only words", "not audio"},
      {"png header", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0'), "not audio"},
      {"wav cut in the header", Cut(wav, 20), "not audio"},
      {"wav cut in the samples", Cut(wav, wav.size() / 2), "truncated"},
      {"ogg cut in the header", Cut(ogg, 40), "truncated"},
      {"ogg cut in the samples", Cut(ogg, ogg.size() * 3 / 4), "truncated"},
      {"ogg pages with junk behind", ogg + "junk", "broken audio"},
      {"ogg cut by one byte", Cut(ogg, ogg.size() - 1), "truncated"},
      {"ogg with a damaged page", Damage(ogg, ogg.size() / 2), "audio"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_FALSE(DecodeAudio(c.bytes, &why));
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos);
  }
}

TEST(ClipAudioTest, DecodesOnceOnFirstUseAndWarnsOnceForNoAudio) {
  Engine engine(VirtualClock());
  LogCapture logs;
  EncodedAsset clip("tone", AssetType::AudioClip, "Assets/Audio/tone.ogg", MakeAudio(AudioFormat::Ogg, 0.5));
  ASSERT_TRUE(clip.LoadAudioData());
  // ClipAudio returns the very object the clip holds, not a second decoding.
  EXPECT_EQ(ClipAudio(&clip), clip.audio());
  EXPECT_NEAR(ClipAudio(&clip)->length(), 0.5, 1e-9);

  EncodedAsset noise("noise", AssetType::AudioClip, "Assets/Audio/noise.ogg", "OggS but not really");
  EXPECT_FALSE(noise.LoadAudioData());
  EXPECT_EQ(ClipAudio(&noise), nullptr);
  EXPECT_FALSE(noise.LoadAudioData());
  // Three attempts to use the sound have been made by now, and they share a single message.
  EXPECT_EQ(logs.Count("cannot decode Assets/Audio/noise.ogg"), 1u);

  // The bytes are a valid sound, so it is the Texture type that makes ClipAudio return null.
  EncodedAsset picture("icon", AssetType::Texture, "Assets/UI/icon.png", MakeAudio(AudioFormat::Wav, 0.1));
  EXPECT_EQ(ClipAudio(&picture), nullptr);
}

}  // namespace
}  // namespace kiln::test
