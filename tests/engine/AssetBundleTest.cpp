// Asset bundles built here as real zip archives (libzip and the zip command), alone or inside bigger files.
#include "engine/AssetBundle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include "engine/AssetBundleRequest.h"
#include "engine/EncodedAsset.h"
#include "engine/Material.h"
#include "engine/Node.h"
#include "engine/TextAsset.h"
#include "tests/engine/TestProbe.h"
#include "tests/engine/TestSupport.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WaitFor.h"

namespace kiln {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;
using testing::ElementsAre;
using corvid::test::ReadBytes;
using testing::HasSubstr;

// A zip archive of the entries in this order, through libzip (which takes any entry name as given).
std::string MakeZip(const test::TempDir& dir, const Entries& entries, bool stored = false) {
  // Numbers the archive files, so two archives made in the same folder get different names:
  // made-0.zip, then made-1.zip.
  static int count = 0;
  const auto file = dir / ("made-" + std::to_string(count++) + ".zip");
  int error = 0;
  zip_t* za = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  EXPECT_NE(za, nullptr);
  for (const auto& [name, bytes] : entries) {
    // The last argument, 0, leaves the bytes with the caller: libzip neither copies nor frees
    // them, and reads them as late as zip_close. The entries therefore have to stay alive and
    // unchanged until then.
    zip_source_t* source = zip_source_buffer(za, bytes.data(), bytes.size(), 0);
    const zip_int64_t index = zip_file_add(za, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    EXPECT_GE(index, 0) << name;
    // Stored entries lie in the archive byte for byte, so a test can find an entry's text in the
    // archive and change it there.
    if (stored) zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  // The archive is written to disk by zip_close, so the file can be read back only after it.
  EXPECT_EQ(zip_close(za), 0);
  return ReadBytes(file);
}

// A zip archive made by the zip command from the entries, in their order; a name ending in '/' is a folder.
// Streamed, the archive is written to a pipe, so every entry keeps its sizes after its data.
std::string RunZip(const test::TempDir& dir, const Entries& entries, bool streamed = false) {
  // One number serves both paths of a call: the source folder reads it and the archive name raises
  // it, giving src-0 with zipped-0.zip, then src-1 with zipped-1.zip.
  static int count = 0;
  const auto root = dir / ("src-" + std::to_string(count));
  const auto out = dir / ("zipped-" + std::to_string(count++) + ".zip");
  std::string names;
  for (const auto& [name, bytes] : entries) {
    // Looking at the last character needs a name that is not empty. A file listed without its
    // folder, like Assets/A/first.txt, relies on WriteFile to make the folders above it.
    if (name.back() == '/')
      std::filesystem::create_directories(root / name);
    else
      test::WriteFile(root / name, bytes);
    // Single quotes protect spaces in a name from the shell, but a name with a single quote in it
    // would end the quoting early.
    names += " '" + name + "'";
  }
  // The archive name "-" sends the archive to standard output. Going through cat makes that a
  // pipe, where zip cannot seek back to fill in an entry's sizes once its data is written.
  const std::string target = streamed ? " -" + names + " | cat > '" + out.string() + "'" : " '" + out.string() + "'" + names;
  // The command changes into the source folder first, so the entries get names relative to it, and
  // the output path must still hold from there. Without a recurse option a folder name adds just
  // the folder entry, so its files are not added a second time.
  const std::string command = "cd '" + root.string() + "' && zip -q -X" + target;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return ReadBytes(out);
}

// Shared setup of the bundle tests: a temporary folder for the files, captured logs to check
// errors in, and an engine whose frames complete the asynchronous requests.
class AssetBundleTest : public testing::Test {
 protected:
  // Loaded bundles are kept in a list reached through static functions, so one left over would
  // show up in the next test's list. Unloading the bundles takes their objects along; the second
  // call is for objects that an earlier Unload(false) left behind. Both run before the fixture's
  // members are destroyed.
  void TearDown() override {
    AssetBundle::UnloadAllAssetBundles(true);
    AssetBundle::UnloadUnusedAssets();
  }
  // Writing a name again replaces the file's content, which the layout test uses to put different
  // archives under one path.
  std::filesystem::path Write(const std::string& name, const std::string& bytes) {
    auto file = dir / name;
    test::WriteFile(file, bytes);
    return file;
  }
  // Frames until the condition holds; the bundle worker is a real thread, so no fixed count.
  template <class F>
  bool RunFramesUntil(F&& condition) {
    // A frame runs before each look at the condition, so even a condition that already holds costs
    // one frame. Tests that care about the exact frame call RunFrame themselves.
    return corvid::test::WaitFor([&] {
      engine.RunFrame();
      return condition();
    });
  }

  // Members are destroyed in reverse order: the engine goes first, while the log capture and the
  // files still exist.
  test::TempDir dir;
  test::LogCapture logs;
  Engine engine{test::VirtualClock(4)};
};

// A null object fails the cast too, so a failed load shows up as a mismatch with the marker text
// instead of a crash.
std::string TextOf(Object* object) {
  auto* text = dynamic_cast<TextAsset*>(object);
  return text ? std::string(text->text()) : "<not a text asset>";
}

// The order counts: the names are compared in this order and the first entry is expected to be the
// main asset. The blob is given with its length, 5, because it starts with a zero byte that would
// otherwise end the literal at once. Photo.JPG has its extension in capitals to show that case
// does not matter there.
const Entries kEveryKind = {
    {"Assets/UI/Login.prefab", R"({"name": "Login"})"},
    {"Assets/Config/config.xml", "<config/>"},
    {"Assets/Lua/main.lua", "return 1"},
    {"Assets/Data/blob.bytes", std::string("\0\x01\xff\r\n", 5)},
    {"Assets/Config/strings.json", "{}"},
    {"Assets/Docs/readme.txt", "read me"},
    {"Assets/UI/Icon.png", "\x89PNG\r\n\x1a\n"},
    {"Assets/UI/Photo.JPG", "\xff\xd8\xff"},
    {"Assets/Materials/Glow.mat", R"({"shader": "Unlit/Color"})"},
    {"Assets/Audio/click.wav", "RIFF"},
    {"Assets/Audio/theme.ogg", "OggS"},
    {"Assets/Video/intro.mp4", "ftyp"},
    {"Assets/Scenes/Hall.kiln", R"({"name": "Hall", "nodes": []})"},
    {"Assets/Fonts/main.ttf", "font"},
};

// Loads one entry of each kind, first without a type and then with the type its extension stands
// for, and checks the object's class and content.
TEST_F(AssetBundleTest, EveryKindLoadsAsItsExtensionSays) {
  const auto file = Write("ui.kiln3d", MakeZip(dir, kEveryKind));
  AssetBundle* bundle = AssetBundle::LoadFromFile(file);
  ASSERT_NE(bundle, nullptr) << logs.Dump();
  EXPECT_EQ(bundle->name(), "ui.kiln3d");
  EXPECT_EQ(bundle->offset(), 0u);
  EXPECT_THAT(AssetBundle::GetAllLoadedAssetBundles(), ElementsAre(bundle));

  std::vector<std::string> paths;
  for (const auto& entry : kEveryKind) paths.push_back(entry.first);
  EXPECT_EQ(bundle->GetAllAssetNames(), paths);
  EXPECT_THAT(bundle->GetAllScenePaths(), ElementsAre("Assets/Scenes/Hall.kiln"));
  EXPECT_EQ(bundle->mainAssetName(), "Assets/UI/Login.prefab");

  const std::pair<const char*, AssetType> kinds[] = {
      {"Assets/UI/Login.prefab", AssetType::NodeTemplate}, {"Assets/Config/config.xml", AssetType::Text},
      {"Assets/Lua/main.lua", AssetType::Text},            {"Assets/Data/blob.bytes", AssetType::Text},
      {"Assets/Config/strings.json", AssetType::Text},     {"Assets/Docs/readme.txt", AssetType::Text},
      {"Assets/UI/Icon.png", AssetType::Texture},          {"Assets/UI/Photo.JPG", AssetType::Texture},
      {"Assets/Materials/Glow.mat", AssetType::Material},  {"Assets/Audio/click.wav", AssetType::AudioClip},
      {"Assets/Audio/theme.ogg", AssetType::AudioClip},    {"Assets/Video/intro.mp4", AssetType::VideoClip},
      {"Assets/Scenes/Hall.kiln", AssetType::Scene},       {"Assets/Fonts/main.ttf", AssetType::Other},
  };
  for (const auto& [path, type] : kinds) {
    SCOPED_TRACE(path);
    // The search result is used without a check for the end, so a path added to the table above
    // must also be in kEveryKind.
    const std::string& bytes = std::find_if(kEveryKind.begin(), kEveryKind.end(), [&](auto& e) {
                                 return e.first == path;
                               })->second;
    Object* asset = bundle->LoadAsset(path);
    ASSERT_NE(asset, nullptr) << logs.Dump();
    // The object's name is the file name without folders and extension: Assets/UI/Photo.JPG
    // becomes Photo.
    const std::string file = std::filesystem::path(path).stem().string();
    EXPECT_EQ(asset->name(), file);
    // Comparing pointers, not content, shows that a second load hands out the existing object.
    EXPECT_EQ(bundle->LoadAsset(path), asset) << "loaded once";
    EXPECT_EQ(bundle->LoadAsset(path, type), asset) << "the default type is the extension's";
    if (type == AssetType::Text) {
      EXPECT_EQ(TextOf(asset), bytes);
    } else if (type == AssetType::Material) {
      auto* material = dynamic_cast<Material*>(asset);
      ASSERT_NE(material, nullptr);
      EXPECT_EQ(material->shader(), Shader::Find("Unlit/Color"));
    } else {
      // The remaining kinds, prefabs and scenes included, come as an EncodedAsset that carries the
      // entry's bytes unchanged, its type and its full path.
      auto* encoded = dynamic_cast<EncodedAsset*>(asset);
      ASSERT_NE(encoded, nullptr);
      EXPECT_EQ(encoded->type(), type);
      EXPECT_EQ(encoded->typeName(), AssetTypeName(type));
      EXPECT_EQ(encoded->sourcePath(), path);
      EXPECT_EQ(encoded->bytes(), bytes);
    }
  }
  EXPECT_EQ(bundle->LoadMainAsset(), bundle->LoadAsset("Assets/UI/Login.prefab"));

  // An image is a texture and a sprite: two objects over the same bytes.
  auto* sprite = dynamic_cast<EncodedAsset*>(bundle->LoadAsset("Assets/UI/Icon.png", AssetType::Sprite));
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->type(), AssetType::Sprite);
  // The loop above already loaded this image as a texture, so a bundle that remembered objects by
  // path alone would return that texture for the sprite.
  EXPECT_NE(static_cast<Object*>(sprite), bundle->LoadAsset("Assets/UI/Icon.png"));
  EXPECT_EQ(sprite->bytes(), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(logs.Count(LogLevel::Error, ""), 0u) << logs.Dump();
}

// Three files share the short name "login" apart from case, so the requested type has to decide
// between them.
TEST_F(AssetBundleTest, NamesResolveByPathFileNameOrShortNameAndType) {
  const auto file = Write("names.kiln3d", MakeZip(dir, {{"Assets/UI/Login.prefab", "{}"},
                                                         {"Assets/UI/Login.png", "png"},
                                                         {"Assets/Text/login.txt", "text"}}));
  AssetBundle* bundle = AssetBundle::LoadFromFile(file);
  ASSERT_NE(bundle, nullptr) << logs.Dump();
  struct Case {
    const char* name;
    AssetType type;
    // Which of the two it is follows from its start: texts beginning with "Assets/" are paths, so
    // an expected error must not begin that way.
    const char* expected;  // the full path it resolves to, or the error it gives
  };
  // "Login" with any type gives the prefab, the first of the three in the archive. "login" as a
  // Sprite passes over it to the png, and as Text it reaches login.txt. "UI/Login.png" is neither
  // a full path nor a bare file name, so it matches nothing.
  const Case cases[] = {
      {"Assets/UI/Login.png", AssetType::Any, "Assets/UI/Login.png"},
      {"assets/ui/LOGIN.PNG", AssetType::Any, "Assets/UI/Login.png"},
      {"Login.png", AssetType::Any, "Assets/UI/Login.png"},
      {"Login", AssetType::Any, "Assets/UI/Login.prefab"},
      {"login", AssetType::Sprite, "Assets/UI/Login.png"},
      {"Login", AssetType::Text, "Assets/Text/login.txt"},
      {"Assets/UI/Login.prefab", AssetType::Texture, "asset 'Assets/UI/Login.prefab' is a NodeTemplate, not a Texture2D"},
      {"Login.png", AssetType::AudioClip, "is a Texture2D, not a AudioClip"},
      {"Missing", AssetType::Any, "no asset named 'Missing'"},
      {"UI/Login.png", AssetType::Any, "no asset named 'UI/Login.png'"},
      {"", AssetType::Any, "no asset named ''"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so the count of one error below belongs to this lookup.
    logs.Clear();
    Object* asset = bundle->LoadAsset(c.name, c.type);
    const std::string expected = c.expected;
    if (expected.rfind("Assets/", 0) == 0) {
      EXPECT_TRUE(bundle->Contains(c.name));
      // The type has to be kept when the case names one, because the sprite and the texture of one
      // png are different objects. With Any, the extension's type is filled in: Login.png is then
      // loaded as a texture.
      const AssetType as = c.type == AssetType::Any ? AssetTypeForPath(expected) : c.type;
      EXPECT_EQ(asset, bundle->LoadAsset(expected, as));
      EXPECT_NE(asset, nullptr);
    } else {
      EXPECT_EQ(asset, nullptr);
      EXPECT_EQ(logs.Count(LogLevel::Error, "AssetBundle 'names.kiln3d': "), 1u) << logs.Dump();
      EXPECT_TRUE(logs.Contains(LogLevel::Error, expected)) << logs.Dump();
      // The same failing lookup through a request must end as done, with no asset and with the
      // same text in its error.
      auto request = bundle->LoadAssetAsync(c.name, c.type);
      ASSERT_TRUE(RunFramesUntil([&] { return request->isDone(); }));
      EXPECT_EQ(request->asset(), nullptr);
      EXPECT_THAT(request->error(), HasSubstr(expected));
    }
  }
  EXPECT_FALSE(bundle->Contains("Missing"));
}

// The archive has four entries but two assets. It is made by the zip command to get real folder
// entries, and "Assets/" coming first must not make it the main asset.
TEST_F(AssetBundleTest, FoldersAreNotAssetsAndTheFirstFileIsTheMainAsset) {
  const auto file = Write("folders.kiln3d", RunZip(dir, {{"Assets/", ""},
                                                         {"Assets/UI/", ""},
                                                         {"Assets/UI/Panel.prefab", "{}"},
                                                         {"Assets/UI/Title.txt", "title"}}));
  AssetBundle* bundle = AssetBundle::LoadFromFile(file);
  ASSERT_NE(bundle, nullptr) << logs.Dump();
  EXPECT_THAT(bundle->GetAllAssetNames(), ElementsAre("Assets/UI/Panel.prefab", "Assets/UI/Title.txt"));
  EXPECT_EQ(bundle->mainAssetName(), "Assets/UI/Panel.prefab");
  EXPECT_FALSE(bundle->Contains("Assets/UI/"));
  EXPECT_EQ(TextOf(bundle->LoadAsset("Title")), "title");
}

// Bundles packed into one bigger file, each opened at its offset.
TEST_F(AssetBundleTest, ArchivesInsideBiggerFilesOpenAtTheirOffsets) {
  const Entries first = {{"Assets/A/first.txt", "alpha"}, {"Assets/A/more.txt", std::string(5000, 'a')}};
  const Entries second = {{"Assets/B/second.txt", "beta"}};
  const std::string zipA = MakeZip(dir, first);
  const std::string zipB = MakeZip(dir, second);
  const std::string prefix(1000, 'P');
  // More than libzip's search for an end record from the end of its input.
  const std::string trailer(100 * 1024, 'T');

  // Offsets counted from the start of the containing file, as a self-extracting archive has them.
  const auto adjusted = Write("adjusted.bin", prefix + RunZip(dir, first));
  // zip -A rewrites the offsets inside the archive in place, so that they include the 1000 bytes
  // in front. It works on the file itself, so the bytes are read back afterwards and the trailer
  // is added last.
  ASSERT_EQ(std::system(("zip -q -A '" + adjusted.string() + "'").c_str()), 0);
  const std::string adjustedBytes = ReadBytes(adjusted) + trailer;

  struct Layout {
    const char* name;
    std::string bytes;
    uint64_t offset;
    Entries expected;
  };
  // The offset is where the wanted archive starts: 1000 after the prefix, or zipA.size() for the
  // second of two. In the layouts with something behind the wanted archive, the end of the file is
  // not the end of the archive.
  const Layout layouts[] = {
      {"prefix and trailing bytes", prefix + zipA + trailer, prefix.size(), first},
      {"first of two archives", zipA + zipB, 0, first},
      {"second of two archives", zipA + zipB, zipA.size(), second},
      {"streamed, followed by another", prefix + RunZip(dir, first, true) + zipB, prefix.size(), first},
      {"adjusted offsets", adjustedBytes, prefix.size(), first},
  };
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.name);
    // All layouts use this one path, which works because the bundle of the round before has been
    // unloaded by then.
    const auto file = Write("data.bin", layout.bytes);
    for (bool async : {false, true}) {
      AssetBundle* bundle = nullptr;
      if (async) {
        auto request = AssetBundle::LoadFromFileAsync(file, layout.offset);
        ASSERT_TRUE(RunFramesUntil([&] { return request->isDone(); }));
        EXPECT_EQ(request->error(), "");
        bundle = request->assetBundle();
      } else {
        bundle = AssetBundle::LoadFromFile(file, layout.offset);
      }
      ASSERT_NE(bundle, nullptr) << logs.Dump();
      EXPECT_EQ(bundle->offset(), layout.offset);
      // An exact count also catches entries taken from the neighbouring archive.
      ASSERT_EQ(bundle->GetAllAssetNames().size(), layout.expected.size());
      for (const auto& [path, bytes] : layout.expected) EXPECT_EQ(TextOf(bundle->LoadAsset(path)), bytes) << path;
      // The next round opens the same file at the same offset, which is refused while this bundle
      // is loaded.
      bundle->Unload(true);
    }
  }

  // Two bundles of one file are two bundles: both stay loaded together.
  const auto packed = Write("packed.bin", zipA + zipB);
  AssetBundle* a = AssetBundle::LoadFromFile(packed, 0);
  // The offset is part of what tells bundles apart: the same path with another offset is not a
  // second load of the first bundle.
  AssetBundle* b = AssetBundle::LoadFromFile(packed, zipA.size());
  ASSERT_TRUE(a && b) << logs.Dump();
  EXPECT_EQ(TextOf(a->LoadAsset("first")), "alpha");
  EXPECT_EQ(TextOf(b->LoadAsset("second")), "beta");
  EXPECT_FALSE(a->Contains("second"));
  EXPECT_EQ(logs.Count(LogLevel::Error, ""), 0u) << logs.Dump();
}

// Each bad file is opened both ways. The direct call returns null and logs one error; the request
// carries the error itself. One good bundle stays loaded throughout to show that failures do not
// touch it.
TEST_F(AssetBundleTest, BadFilesFailWithOneClearErrorAndLeaveOtherBundlesAlone) {
  AssetBundle* good = AssetBundle::LoadFromFile(Write("good.kiln3d", MakeZip(dir, {{"Assets/ok.txt", "ok"}})));
  ASSERT_NE(good, nullptr);
  const std::string zip = MakeZip(dir, {{"Assets/a.txt", std::string(3000, 'a')}, {"Assets/b.txt", "b"}});
  std::filesystem::create_directories(dir / "folder.kiln3d");
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // none: no file is written
    uint64_t offset;
    const char* error;
  };
  // A zip end record without a comment is 22 bytes long, so cutting 22 removes it whole and
  // cutting 1 leaves it incomplete. In Assets/../../up.txt the first ".." cancels Assets and the
  // second leaves the bundle; backslashes count as separators in the same way. Assets/a.txt and
  // assets/A.TXT clash because lookups ignore case.
  const Case cases[] = {
      {"missing.kiln3d", std::nullopt, 0, "no such file"},
      {"folder.kiln3d", std::nullopt, 0, "not a regular file"},
      {"empty.kiln3d", "", 0, "the file is empty"},
      {"text.kiln3d", "just some text, not an archive", 0, "not a zip archive"},
      {"offset-past-end.kiln3d", zip, zip.size() + 10, "past the end of the file"},
      {"offset-inside.kiln3d", zip, 7, "not a zip archive"},
      {"half.kiln3d", zip.substr(0, zip.size() / 2), 0, "truncated"},
      {"no-end-record.kiln3d", zip.substr(0, zip.size() - 22), 0, "truncated"},
      {"end-record-cut.kiln3d", zip.substr(0, zip.size() - 1), 0, "truncated"},
      {"streamed-cut.kiln3d", RunZip(dir, {{"Assets/a.txt", "a"}}, true).substr(0, 60), 0, "truncated"},
      {"absolute.kiln3d", MakeZip(dir, {{"Assets/ok.txt", "ok"}, {"/etc/passwd.txt", "x"}}), 0, "absolute path"},
      {"drive.kiln3d", MakeZip(dir, {{"C:/x.txt", "x"}}), 0, "absolute path"},
      {"climbs.kiln3d", MakeZip(dir, {{"../up.txt", "x"}}), 0, "climbs out of the bundle"},
      {"climbs-inside.kiln3d", MakeZip(dir, {{"Assets/../../up.txt", "x"}}), 0, "'Assets/../../up.txt' climbs"},
      {"backslashes.kiln3d", MakeZip(dir, {{"Assets\\..\\..\\up.txt", "x"}}), 0, "climbs"},
      {"same-name.kiln3d", MakeZip(dir, {{"Assets/a.txt", "1"}, {"assets/A.TXT", "2"}}), 0, "have the same name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases without bytes point at a path as it is: one does not exist, the other is the folder
    // created above.
    const auto file = c.bytes ? Write(c.name, *c.bytes) : dir / c.name;
    logs.Clear();
    EXPECT_EQ(AssetBundle::LoadFromFile(file, c.offset), nullptr);
    ASSERT_EQ(logs.Count(LogLevel::Error, ""), 1u) << logs.Dump();
    EXPECT_TRUE(logs.Contains(LogLevel::Error, "AssetBundle: cannot open '" + file.string() + "'")) << logs.Dump();
    EXPECT_TRUE(logs.Contains(LogLevel::Error, c.error)) << logs.Dump();

    auto request = AssetBundle::LoadFromFileAsync(file, c.offset);
    ASSERT_TRUE(RunFramesUntil([&] { return request->isDone(); }));
    EXPECT_EQ(request->assetBundle(), nullptr);
    EXPECT_THAT(request->error(), HasSubstr(c.error));
    // Progress means finished, not successful, so a failed request reaches 1 as well.
    EXPECT_EQ(request->progress(), 1.0f);
    // The log is not cleared after the direct call, so the one error counted here is still the one
    // from that call.
    EXPECT_EQ(logs.Count(LogLevel::Error, ""), 1u) << "the request reports, it does not log";
    EXPECT_THAT(AssetBundle::GetAllLoadedAssetBundles(), ElementsAre(good));
  }
  EXPECT_EQ(TextOf(good->LoadAsset("ok")), "ok");
}

TEST_F(AssetBundleTest, ADamagedEntryFailsAloneAndTheOthersStillLoad) {
  // The entries are stored without compression so that the run of B's appears literally in the
  // archive.
  std::string zip = MakeZip(dir, {{"Assets/a.txt", "intact"}, {"Assets/b.txt", "BBBBBBBBBBBBBBBB"}}, true);
  // Changing one byte of the data leaves the entry's checksum and the archive's directory as they
  // were. The bundle still opens, and the damage is noticed when that entry is read.
  zip[zip.find("BBBBBBBBBBBBBBBB") + 3] = 'X';
  AssetBundle* bundle = AssetBundle::LoadFromFile(Write("damaged.kiln3d", zip));
  ASSERT_NE(bundle, nullptr) << logs.Dump();
  EXPECT_EQ(bundle->LoadAsset("Assets/b.txt"), nullptr);
  EXPECT_EQ(logs.Count(LogLevel::Error, "cannot read 'Assets/b.txt'"), 1u) << logs.Dump();
  auto request = bundle->LoadAssetAsync("Assets/b.txt");
  ASSERT_TRUE(RunFramesUntil([&] { return request->isDone(); }));
  EXPECT_EQ(request->asset(), nullptr);
  EXPECT_THAT(request->error(), HasSubstr("cannot read 'Assets/b.txt'"));
  EXPECT_EQ(TextOf(bundle->LoadAsset("Assets/a.txt")), "intact");
}

TEST_F(AssetBundleTest, AFileCannotBeLoadedTwiceAtOnce) {
  const auto file = Write("sub/twice.kiln3d", MakeZip(dir, {{"Assets/a.txt", "a"}}));
  AssetBundle* first = AssetBundle::LoadFromFile(file);
  ASSERT_NE(first, nullptr);
  // Another spelling of the same file is the same file.
  for (const auto& path : {file, dir / "sub" / ".." / "sub" / "twice.kiln3d"}) {
    logs.Clear();
    // The second path goes through "sub/../sub", so comparing the paths as plain text would miss
    // that it is the same file.
    EXPECT_EQ(AssetBundle::LoadFromFile(path), nullptr);
    EXPECT_EQ(logs.Count(LogLevel::Error, "it is already loaded"), 1u) << logs.Dump();
    auto request = AssetBundle::LoadFromFileAsync(path);
    ASSERT_TRUE(RunFramesUntil([&] { return request->isDone(); }));
    EXPECT_THAT(request->error(), HasSubstr("it is already loaded"));
  }
  EXPECT_THAT(AssetBundle::GetAllLoadedAssetBundles(), ElementsAre(first));
  EXPECT_EQ(TextOf(first->LoadAsset("a")), "a");

  // Two requests in flight for one file: the one completed first wins.
  first->Unload(true);
  auto one = AssetBundle::LoadFromFileAsync(file);
  auto two = AssetBundle::LoadFromFileAsync(file);
  // The file was not loaded when either request began, so the refusal has to come at completion,
  // when the second finds the bundle of the first.
  ASSERT_TRUE(RunFramesUntil([&] { return one->isDone() && two->isDone(); }));
  EXPECT_NE(one->assetBundle(), nullptr);
  EXPECT_EQ(two->assetBundle(), nullptr);
  EXPECT_THAT(two->error(), HasSubstr("it is already loaded"));
  one->assetBundle()->Unload(false);
  EXPECT_NE(AssetBundle::LoadFromFile(file), nullptr) << "loadable again once unloaded";
}

TEST_F(AssetBundleTest, UnloadWithOrWithoutTheLoadedObjects) {
  const auto file = Write("unload.kiln3d", MakeZip(dir, {{"Assets/a.txt", "text"}, {"Assets/i.png", "png"}}));
  for (bool withObjects : {true, false}) {
    SCOPED_TRACE(withObjects ? "with objects" : "without objects");
    AssetBundle* bundle = AssetBundle::LoadFromFile(file);
    ASSERT_NE(bundle, nullptr) << logs.Dump();
    // A handle turns false once its object is destroyed, where a plain pointer would dangle. It
    // also keeps an asset from being collected as unused, which the second round depends on.
    Handle<AssetBundle> bundleHandle(bundle);
    Handle<TextAsset> text(dynamic_cast<TextAsset*>(bundle->LoadAsset("a")));
    Handle<Object> image(bundle->LoadAsset("i"));
    ASSERT_TRUE(text && image);

    bundle->Unload(withObjects);
    EXPECT_FALSE(bundleHandle);
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
    if (withObjects) {
      EXPECT_FALSE(text);
      EXPECT_FALSE(image);
    } else {
      ASSERT_TRUE(text && image);
      EXPECT_EQ(text->text(), "text");
      EXPECT_EQ(AssetBundle::UnloadUnusedAssets(), 0u) << "both are still held";
      EXPECT_EQ(text->text(), "text");
      // Letting go of the text leaves it unused while the image is still held, so the next call
      // frees exactly one object.
      text.reset();
      EXPECT_EQ(AssetBundle::UnloadUnusedAssets(), 1u);
      EXPECT_EQ(dynamic_cast<EncodedAsset*>(image.get())->bytes(), "png");
    }
  }
}

TEST_F(AssetBundleTest, RequestsCompleteOnTheFrameThreadInALaterFrame) {
  const auto file = Write("async.kiln3d", MakeZip(dir, {{"Assets/UI/Main.prefab", "{}"}, {"Assets/t.txt", "async"}}));
  const auto frameThread = std::this_thread::get_id();
  auto open = AssetBundle::LoadFromFileAsync(file);
  int opened = 0;
  // Setting the callback after the request has started is early enough, because completion waits
  // for a later frame. Comparing thread ids shows that it runs on the thread that runs the frames,
  // not on the worker.
  open->completed = [&](const AssetBundleCreateRequest& r) {
    ++opened;
    EXPECT_EQ(std::this_thread::get_id(), frameThread);
    EXPECT_NE(r.assetBundle(), nullptr);
  };
  EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty()) << "not in the calling frame";
  // Frames alone complete it; nobody asks isDone.
  ASSERT_TRUE(RunFramesUntil([&] { return opened > 0; }));
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(open->isDone());
  EXPECT_EQ(open->progress(), 1.0f);
  AssetBundle* bundle = open->assetBundle();
  EXPECT_THAT(AssetBundle::GetAllLoadedAssetBundles(), ElementsAre(bundle));

  auto load = bundle->LoadAssetAsync("t", AssetType::Text);
  int loaded = 0;
  load->completed = [&](const AssetBundleRequest& r) {
    ++loaded;
    EXPECT_EQ(std::this_thread::get_id(), frameThread);
    EXPECT_EQ(TextOf(r.asset()), "async");
  };
  ASSERT_TRUE(RunFramesUntil([&] { return loaded > 0; }));
  EXPECT_EQ(load->progress(), 1.0f);
  EXPECT_EQ(load->asset(), bundle->LoadAsset("Assets/t.txt")) << "the same object as a synchronous load";
  auto again = bundle->LoadAssetAsync("Assets/t.txt");
  ASSERT_TRUE(RunFramesUntil([&] { return again->isDone(); }));
  EXPECT_EQ(again->asset<TextAsset>(), load->asset());
  // The second request for the same asset does not run the first request's callback again.
  EXPECT_EQ(loaded, 1);

  // A request nobody keeps still loads its bundle.
  const auto other = Write("dropped.kiln3d", MakeZip(dir, {{"Assets/x.txt", "x"}}));
  (void)AssetBundle::LoadFromFileAsync(other);
  // Two bundles: the one opened above and the one whose request was dropped. The newer one comes
  // last in the list.
  ASSERT_TRUE(RunFramesUntil([] { return AssetBundle::GetAllLoadedAssetBundles().size() == 2; }));
  EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().back()->name(), "dropped.kiln3d");
}

// The bundle worker holds the virtual clock: what a frame asked for is there when the next frame begins, so
// a run does not depend on how fast the file is read.
TEST_F(AssetBundleTest, OnTheVirtualClockRequestsCompleteInTheVeryNextFrame) {
  // Bytes that do not compress, so the read takes a while.
  std::string body(size_t{1} << 20, '\0');
  uint32_t state = 1;
  // A fixed start value gives the same bytes in each run. The 32-bit state wraps around and its
  // top byte is taken: the first state is 1664525 + 1013904223 = 1015568748, which gives the byte
  // 60.
  for (char& c : body) c = static_cast<char>((state = state * 1664525u + 1013904223u) >> 24);
  const auto file = Write("next.kiln3d", MakeZip(dir, {{"Assets/t.bytes", body}}));
  auto open = AssetBundle::LoadFromFileAsync(file);
  // Exactly one frame, not RunFramesUntil, which would hide a late completion by running more
  // frames.
  engine.RunFrame();
  // Asked before isDone, which would complete a finished read by itself.
  ASSERT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 1u) << "not open when the next frame began";
  ASSERT_TRUE(open->isDone());
  auto load = open->assetBundle()->LoadAssetAsync("t");
  int loaded = 0;
  load->completed = [&](const AssetBundleRequest&) { ++loaded; };
  engine.RunFrame();
  EXPECT_EQ(loaded, 1) << "not loaded when the next frame began";
  ASSERT_TRUE(load->isDone());
  // A plain true-or-false check keeps a mismatch from printing two texts of a mebibyte each.
  EXPECT_TRUE(TextOf(load->asset()) == body);
  // A hold left behind would mean that a finished read still keeps the virtual clock back.
  EXPECT_EQ(engine.clockHolds(), 0u);
}

TEST_F(AssetBundleTest, AnAssetRequestOutlivingItsBundleFinishesWithAnError) {
  AssetBundle* bundle = AssetBundle::LoadFromFile(Write("gone.kiln3d", MakeZip(dir, {{"Assets/a.txt", "a"}})));
  ASSERT_NE(bundle, nullptr);
  auto pending = bundle->LoadAssetAsync("a");
  // No frame has run since the request was made, so it is still pending when its bundle goes. It
  // must then end with an error instead of waiting forever.
  bundle->Unload(true);
  ASSERT_TRUE(RunFramesUntil([&] { return pending->isDone(); }));
  EXPECT_EQ(pending->asset(), nullptr);
  EXPECT_THAT(pending->error(), HasSubstr("unloaded before 'a' was loaded"));
}

// The path is taken by value because the coroutine goes on after the call has returned. The text
// goes out through a reference, so the caller's string has to outlive the task.
Task LoadInTask(std::filesystem::path file, std::string& out) {
  auto open = AssetBundle::LoadFromFileAsync(file);
  // Execution goes on past this line once the request has finished, so the bundle can be used
  // directly below.
  co_await *open;
  auto load = open->assetBundle()->LoadAssetAsync(open->assetBundle()->mainAssetName());
  co_await *load;
  out = TextOf(load->asset());
}

TEST_F(AssetBundleTest, AFrameTaskAwaitsBothRequests) {
  const auto file = Write("task.kiln3d", MakeZip(dir, {{"Assets/Config/main.json", R"({"ok": true})"}}));
  test::Probe::Register();
  auto* owner = Node::Create("Loader")->AddComponent<test::Probe>("loader");
  std::string text;
  owner->StartTask(LoadInTask(file, text));
  // The text doubles as the sign that the task has ended, which works because the loaded file is
  // not empty.
  ASSERT_TRUE(RunFramesUntil([&] { return !text.empty(); }));
  EXPECT_EQ(text, R"({"ok": true})");
}

}  // namespace
}  // namespace kiln
