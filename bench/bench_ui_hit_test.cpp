// The widget toolkit's hit test: one screen point against 10 000 widgets (under a root, in four panels, one
// of them clipping, 2 500 widgets each in rows of 50), against a plain loop over the same widgets' screen
// rectangles computed beforehand, which is what any hit test must at least read.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "engine/Engine.h"
#include "engine/LogOutput.h"
#include "engine/Node.h"
#include "engine/Transform.h"
#include "engine/ui/Camera.h"
#include "engine/ui/HitTest.h"
#include "engine/ui/Panel.h"
#include "engine/ui/Root.h"
#include "engine/ui/Widget.h"

namespace {

// The product, 4 * 50 * 50 = 10 000, is written out as text in the label that main prints, so a
// change here needs that label changed too.
constexpr int kPanels = 4, kRows = 50, kColumns = 50;

struct Plain {
  kiln::Rect rect;  // on the screen
  int order;        // panel depth then widget depth, as one number
  const kiln::ui::Widget* widget;
};

struct Setup {
  // Declared first, so the engine exists before the constructor's body creates nodes and goes
  // last, after the list of bare widget pointers.
  kiln::Engine engine{[] {
    kiln::EngineOptions options;
    options.clock = kiln::ClockKind::Virtual;
    options.screenWidth = 1280;
    options.screenHeight = 720;
    return options;
  }()};
  std::vector<Plain> plain;
  kiln::Vector2 point{700, 380};  // inside the clipping panel's region

  Setup() {
    using namespace kiln::ui;
    kiln::Node* hall = kiln::Node::Create("UI_Hall");
    hall->AddComponent<Root>()->manualHeight = 720;
    auto* camera = kiln::Node::Create("Camera", hall)->AddComponent<Camera>();
    for (int p = 0; p < kPanels; ++p) {
      kiln::Node* node = kiln::Node::Create("Panel" + std::to_string(p), hall);
      // Each panel sits 7 units right of and 5 units along y from the one before, so the four
      // grids overlap without coinciding and the panel depth has to decide between them.
      node->transform()->SetLocalPosition({static_cast<float>(p * 7), static_cast<float>(p * 5), 0});
      auto* panel = node->AddComponent<Panel>();
      panel->depth = p;
      if (p == 2) {
        panel->clipping = true;
        panel->clipSize = {400, 300};
      }
      for (int r = 0; r < kRows; ++r) {
        kiln::Node* row = kiln::Node::Create("Row" + std::to_string(r), node);
        // Rows are 14 units apart and columns 25, while a widget is 40 by 30, so neighbours
        // overlap and a point usually lies in several widgets of one panel.
        row->transform()->SetLocalPosition({0, -350 + r * 14.0f, 0});
        for (int c = 0; c < kColumns; ++c) {
          auto* widget = kiln::Node::Create("W" + std::to_string(c), row)->AddComponent<Widget>();
          widget->transform()->SetLocalPosition({-620 + c * 25.0f, 0, 0});
          widget->width = 40;
          widget->height = 30;
          // Depths run from 0 to 10. Two rows on and one column back gives the same depth (2 * 7 -
          // 3 = 11), and those two widgets still overlap, so equal depths do meet.
          widget->depth = (r * 7 + c * 3) % 11;
        }
      }
    }
    // The baseline's rectangles, clipped rectangles cut to their panel's region beforehand.
    for (auto& panelNode : hall->children()) {
      auto* panel = panelNode->GetComponent<Panel>();
      // The camera's node is a child of the hall as well and has no panel.
      if (!panel) continue;
      for (auto& row : panelNode->children())
        for (auto& node : row->children()) {
          auto* widget = node->GetComponent<Widget>();
          kiln::Rect r = widget->uiRect();
          // The conversion to the screen is done once, here; moving a node afterwards would leave
          // these rectangles stale.
          const kiln::Vector2 a = camera->UiToScreen({r.x, r.y}, engine.screen());
          const kiln::Vector2 b = camera->UiToScreen({r.xMax(), r.yMax()}, engine.screen());
          r = kiln::Rect::MinMax(a, b);
          if (panel->clipping) {
            // The local position serves as the centre of the region because the panels hang
            // directly under the hall, which is not moved. Panel 2 is at (14, 10), so its region
            // spans x -186 to 214 and y -140 to 160.
            const kiln::Vector2 at{panelNode->transform()->localPosition().x, panelNode->transform()->localPosition().y};
            const kiln::Rect clip = kiln::Rect::MinMax(camera->UiToScreen(at - panel->clipSize * 0.5f, engine.screen()),
                                                       camera->UiToScreen(at + panel->clipSize * 0.5f, engine.screen()));
            const float x0 = std::max(r.x, clip.x), y0 = std::max(r.y, clip.y);
            const float x1 = std::min(r.xMax(), clip.xMax()), y1 = std::min(r.yMax(), clip.yMax());
            // A widget wholly outside the region gets a size of zero instead of a negative one.
            r = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
          }
          // Widget depths stay below 1000, so the panel's depth decides first: depth 0 in panel 2
          // gives 2000, above depth 10 in panel 1 with 1010.
          plain.push_back({r, panel->depth * 1000 + widget->depth, widget});
        }
    }
  }

  // Scans the whole list, since a later entry may lie higher. With >=, the later of two equal
  // orders wins, which is the one created later; null when no rectangle holds the point.
  const kiln::ui::Widget* PlainLoop(kiln::Vector2 p) const {
    const Plain* best = nullptr;
    for (const Plain& w : plain)
      if (w.rect.Contains(p) && (!best || w.order >= best->order)) best = &w;
    return best ? best->widget : nullptr;
  }
};

Setup* g_setup = nullptr;

void BM_PlainLoop(benchmark::State& state) {
  for (auto _ : state) {
    // Makes the compiler treat the point as changed in each round, so the search can't be moved
    // out of the loop.
    benchmark::DoNotOptimize(g_setup->point);
    benchmark::DoNotOptimize(g_setup->PlainLoop(g_setup->point));
  }
}

void BM_HitTest(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(g_setup->point);
    benchmark::DoNotOptimize(kiln::ui::HitTest(g_setup->engine, g_setup->point).widget);
  }
}

BENCHMARK(BM_PlainLoop);
BENCHMARK(BM_HitTest);

}  // namespace

int main(int argc, char** argv) {
  kiln::LogOutput::Instance().SetConsoleEnabled(false);
  Setup setup;
  g_setup = &setup;
  // Both must find the same widget, or the comparison means nothing.
  const auto* expected = setup.PlainLoop(setup.point);
  const auto* found = kiln::ui::HitTest(setup.engine, setup.point).widget;
  // A null result is refused too: two searches that both find nothing would agree without testing
  // anything.
  if (!expected || expected != found) {
    std::fprintf(stderr, "bench_ui_hit_test: the hit test and the plain loop disagree\n");
    return 1;
  }
  RatioReporter reporter;
  reporter.RunAll(argc, argv);
  const auto base = reporter.Time("BM_PlainLoop"), hit = reporter.Time("BM_HitTest");
  // The ratio is printed only when both times carry the same unit.
  if (base && hit && base->second == hit->second && base->first > 0)
    PrintFigure("hit test of 10000 widgets / plain loop", hit->first / base->first, "x",
                "goal: within a small factor of the plain loop");
  benchmark::Shutdown();
  return 0;
}
