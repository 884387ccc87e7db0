#include "engine/ui/HitTest.h"

#include <algorithm>
#include <vector>

#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Screen.h"
#include "engine/Transform.h"
#include "engine/ui/Camera.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Panel.h"
#include "engine/ui/Root.h"
#include "engine/ui/UiPlacement.h"
#include "engine/ui/Widget.h"
#include "engine/ui/WidgetRegistry.h"

namespace kiln::ui {

namespace {

// A node that carries a root or a panel, found by binary search while a widget's ancestors are walked.
struct Mark {
  const Node* node;
  Root* root = nullptr;
  int panel = -1;
  bool operator<(const Mark& other) const { return node < other.node; }
};

struct PanelView {
  const Panel* panel;
  Rect clip;  // in the root's space
};

struct View {
  const Node* root;
  Camera* camera;
  Vector2 point;
  float pixelsPerUnit;
};

struct Candidate {
  Widget* widget = nullptr;
  size_t view = 0;
  int panelDepth = 0;
};

class Marks {
 public:
  void Add(const Node* node, Root* root, int panel) { m_marks.push_back({node, root, panel}); }
  // Sorted, one entry a node: the first root and the first panel of a node stand for it.
  void Seal() {
    std::sort(m_marks.begin(), m_marks.end());
    size_t kept = 0;
    for (size_t i = 0; i < m_marks.size(); ++i) {
      if (kept && m_marks[kept - 1].node == m_marks[i].node) {
        Mark& m = m_marks[kept - 1];
        if (!m.root) m.root = m_marks[i].root;
        if (m.panel < 0) m.panel = m_marks[i].panel;
      } else {
        m_marks[kept++] = m_marks[i];
      }
    }
    m_marks.resize(kept);
  }
  const Mark* Find(const Node* node) const {
    auto it = std::lower_bound(m_marks.begin(), m_marks.end(), Mark{node});
    return it != m_marks.end() && it->node == node ? &*it : nullptr;
  }
  // The nearest root on the node or above it.
  const Node* RootAbove(const Node* node) const {
    for (; node; node = node->parent())
      if (const Mark* m = Find(node); m && m->root) return node;
    return nullptr;
  }

 private:
  std::vector<Mark> m_marks;
};

bool Gone(const Object& object) { return object.destroyPending(); }

}  // namespace

UiHit HitTest(Engine& engine, Vector2 screen) {
  const WidgetRegistry& registry = engine.ui().registry();
  const Screen& size = engine.screen();

  Marks marks;
  for (Root* root : registry.roots().items())
    if (!Gone(*root) && !Gone(*root->node())) marks.Add(root->node(), root, -1);
  marks.Seal();

  std::vector<View> views;
  for (Camera* camera : registry.cameras().items()) {
    if (Gone(*camera) || Gone(*camera->node())) continue;
    const Node* root = marks.RootAbove(camera->node());
    if (!root) continue;
    views.push_back({root, camera, camera->ScreenToUi(screen, size), marks.Find(root)->root->PixelsPerUnit(size)});
  }
  if (views.empty()) return {};
  std::stable_sort(views.begin(), views.end(),
                   [](const View& a, const View& b) { return a.camera->depth > b.camera->depth; });

  std::vector<PanelView> panels;
  for (Panel* panel : registry.panels().items()) {
    if (Gone(*panel) || Gone(*panel->node())) continue;
    PanelView view{panel, {}};
    if (panel->clipping) {
      const UiPlacement at = PlaceIn(*panel->node(), marks.RootAbove(panel->node()));
      const Rect local = panel->localClipRect();
      const auto place = [&](Vector2 p) { return at.origin + Vector2{p.x * at.scale.x, p.y * at.scale.y}; };
      view.clip = Rect::MinMax(place({local.x, local.y}), place({local.xMax(), local.yMax()}));
    }
    marks.Add(panel->node(), nullptr, static_cast<int>(panels.size()));
    panels.push_back(view);
  }
  marks.Seal();

  Candidate best;
  std::vector<int> clips;
  for (Widget* widget : registry.widgets().items()) {
    if (!widget->raycastTarget || Gone(*widget)) continue;
    const Node* node = widget->node();
    // Up to the root: the placement in its space, the nearest panel, and every clipping panel on the way.
    UiPlacement at = UiPlacement::Local(*node->transform());
    int panel = -1;
    const Node* root = nullptr;
    clips.clear();
    bool gone = false;
    for (const Node* n = node;;) {
      if (Gone(*n)) {
        gone = true;
        break;
      }
      if (const Mark* mark = marks.Find(n)) {
        if (mark->panel >= 0) {
          if (panel < 0) panel = mark->panel;
          if (panels[mark->panel].panel->clipping) clips.push_back(mark->panel);
        }
        if (mark->root) {
          root = n;
          if (n == node) at = {};
          break;
        }
      }
      n = n->parent();
      if (!n) break;
      if (const Mark* mark = marks.Find(n); !mark || !mark->root) at.StepUp(*n->transform());
    }
    if (gone || !root) continue;

    size_t v = 0;
    while (v < views.size() && (views[v].root != root || !views[v].camera->SeesLayer(node->layer()))) ++v;
    if (v == views.size()) continue;
    const Vector2 point = views[v].point;
    if (!widget->RectAt(at.origin, at.scale).Contains(point)) continue;
    bool clipped = false;
    for (int c : clips) clipped = clipped || !panels[c].clip.Contains(point);
    if (clipped) continue;

    const int panelDepth = panel >= 0 ? panels[panel].panel->depth : 0;
    if (best.widget) {
      if (v != best.view) {
        if (v > best.view) continue;
      } else if (panelDepth != best.panelDepth) {
        if (panelDepth < best.panelDepth) continue;
      } else if (widget->depth != best.widget->depth) {
        if (widget->depth < best.widget->depth) continue;
      } else if (!DrawnAfter(engine, *node, *best.widget->node())) {
        // The same node: the component added later is on top.
        if (node != best.widget->node()) continue;
        const auto& components = node->components();
        const auto place = [&](const Widget* w) {
          return std::find_if(components.begin(), components.end(), [w](auto& c) { return c.get() == w; });
        };
        if (place(widget) < place(best.widget)) continue;
      }
    }
    best = {widget, v, panelDepth};
  }
  if (!best.widget) return {};
  const View& view = views[best.view];
  return {best.widget, view.camera, view.point, view.pixelsPerUnit};
}

bool DrawnAfter(Engine& engine, const Node& a, const Node& b) {
  if (&a == &b) return false;
  const auto chain = [](const Node& n) {
    std::vector<const Node*> nodes;
    for (const Node* p = &n; p; p = p->parent()) nodes.push_back(p);
    std::reverse(nodes.begin(), nodes.end());
    return nodes;
  };
  const std::vector<const Node*> ca = chain(a), cb = chain(b);
  size_t i = 0;
  while (i < ca.size() && i < cb.size() && ca[i] == cb[i]) ++i;
  if (i == ca.size()) return false;  // a is above b
  if (i == cb.size()) return true;   // b is above a
  if (i > 0) {
    for (const auto& child : ca[i - 1]->children()) {
      if (child.get() == ca[i]) return false;
      if (child.get() == cb[i]) return true;
    }
    return false;
  }
  // Two tops: by scene, then by their place among the scene's roots.
  const auto place = [&](const Node* top) {
    size_t scene = 0;
    for (const auto& s : engine.loadedScenes()) {
      const auto& roots = s->roots();
      for (size_t r = 0; r < roots.size(); ++r)
        if (roots[r].get() == top) return std::pair{scene, r};
      ++scene;
    }
    return std::pair{scene, size_t{0}};
  };
  return place(ca[0]) > place(cb[0]);
}

}  // namespace kiln::ui
