#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "assets/LuaBehaviour.h"
#include "engine/Math.h"
#include "engine/Node.h"
#include "engine/Screen.h"
#include "tests/script/ShellFixture.h"
#include "tests/support/NearVector.h"

namespace corvid::test {

// A started script host on an 800x600 screen with a panel component on the node "Panel", which the scripts
// hold as `b`, as they hold the component of a panel they made.
class SceneFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    host.engine.screen().SetResolution(800, 600);
    ASSERT_TRUE(host.Start());
    panel = kiln::Node::Create("Panel");
    behaviour = panel->AddComponent<Corvid::LuaBehaviour>();
    Lua("b = kiln.Node.Find('Panel'):GetComponent('Corvid.LuaBehaviour')");
  }
  void Lua(std::string_view code) { ASSERT_EQ(host.Run(code), "ok:nil") << code; }
  std::string Run(std::string_view code) { return host.Run(code); }
  // Frames until the condition holds, at most `limit`: bundle loads take a few frames on the worker.
  template <class F>
  bool FramesUntil(F condition, int limit = 50) {
    for (int i = 0; i < limit && !condition(); ++i) host.engine.RunFrame();
    return condition();
  }
  // The vector a Lua expression gives; NaNs when it gives something else.
  kiln::Vector3 LuaVector(std::string_view expression) {
    const std::string out = host.Run("local p = " + std::string(expression) +
                                     " return string.format('%.6f %.6f %.6f', p.x, p.y, p.z)");
    kiln::Vector3 v{NAN, NAN, NAN};
    if (!out.starts_with("ok:") || std::sscanf(out.c_str() + 3, "%f %f %f", &v.x, &v.y, &v.z) != 3)
      ADD_FAILURE() << expression << " gave " << out;
    return v;
  }

  LogCapture log;
  ScriptHost host;
  kiln::Node* panel = nullptr;
  Corvid::LuaBehaviour* behaviour = nullptr;
};

}  // namespace corvid::test
