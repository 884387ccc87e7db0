#pragma once
// The demo's hall panel on a 1280x720 screen, as the hall shows it: the prefab and the avatar texture taken
// from the demo's packed hall UI bundle, the panel under a root with a camera, on the virtual clock.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/ShellRegistration.h"
#include "engine/AssetBundle.h"
#include "engine/EncodedAsset.h"
#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/NodeCopy.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Panel.h"
#include "engine/ui/Root.h"
#include "engine/ui/Texture.h"

struct DemoHall {
  kiln::Engine engine{[] {
    Corvid::RegisterShell();
    kiln::EngineOptions options;
    options.clock = kiln::ClockKind::Virtual;
    options.screenWidth = 1280;
    options.screenHeight = 720;
    return options;
  }()};
  kiln::Node* panel = nullptr;

  DemoHall() {
    // The packed bundle of the hall's panels, whatever its content hash.
    std::filesystem::path bundleFile;
    for (const auto& entry : std::filesystem::directory_iterator(CORVID_SOURCE_DIR "/content/demo/server/Android"))
      if (entry.path().filename().string().starts_with("hallui_")) bundleFile = entry.path();
    kiln::AssetBundle* bundle = bundleFile.empty() ? nullptr : kiln::AssetBundle::LoadFromFile(bundleFile);
    auto* prefab = bundle ? dynamic_cast<kiln::EncodedAsset*>(
                                bundle->LoadAsset("Assets/UI/Prefabs/HallPanel.prefab", kiln::AssetType::NodeTemplate))
                          : nullptr;
    kiln::Object* avatar = bundle ? bundle->LoadAsset("Assets/UI/Icons/avatar.png", kiln::AssetType::Texture) : nullptr;
    if (!prefab || !avatar) Fail("the demo's hall UI bundle has no HallPanel prefab or avatar");

    kiln::Node* root = kiln::Node::Create("UI_Hall");
    root->AddComponent<kiln::ui::Root>();
    kiln::Node::Create("Camera", root)->AddComponent<kiln::ui::Camera>();
    kiln::Node* gui = kiln::Node::Create("GuiOne", root);
    gui->AddComponent<kiln::ui::Panel>();
    panel = kiln::Instantiate(*prefab, gui);
    kiln::Node* avatarNode = panel ? panel->FindChild("Avatar") : nullptr;
    auto* texture = avatarNode ? avatarNode->GetComponent<kiln::ui::Texture>() : nullptr;
    if (!texture) Fail("the hall panel has no Avatar texture");
    texture->SetMainTexture(avatar);
    engine.RunFrame();
  }

  [[noreturn]] static void Fail(const std::string& why) {
    std::fprintf(stderr, "bench: %s\n", why.c_str());
    std::exit(1);
  }
};
