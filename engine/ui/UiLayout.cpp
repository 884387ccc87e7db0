#include "engine/ui/UiLayout.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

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
  const Panel* panel = nullptr;
  bool operator<(const Mark& other) const { return node < other.node; }
};

class Marks {
 public:
  void Add(const Node* node, Root* root, const Panel* panel) { m_marks.push_back({node, root, panel}); }
  // Sorted, one entry a node: the first root and the first panel of a node stand for it.
  void Seal() {
    std::sort(m_marks.begin(), m_marks.end());
    size_t kept = 0;
    for (size_t i = 0; i < m_marks.size(); ++i) {
      if (kept && m_marks[kept - 1].node == m_marks[i].node) {
        Mark& m = m_marks[kept - 1];
        if (!m.root) m.root = m_marks[i].root;
        if (!m.panel) m.panel = m_marks[i].panel;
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

// What one node's space is to the widgets below it: its map into the root's space, the nearest panel on it
// or above, the clip rectangles above it (cut to one), its root.
struct NodeSpace {
  UiSpace space;
  const Node* root = nullptr;
  const Panel* panel = nullptr;
  bool clipped = false;
  Rect clip;
  bool gone = false;
};

Rect Intersect(const Rect& a, const Rect& b) {
  const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  return {x0, y0, std::max(0.0f, std::min(a.xMax(), b.xMax()) - x0), std::max(0.0f, std::min(a.yMax(), b.yMax()) - y0)};
}

}  // namespace

// The spaces of the nodes that widgets hang under, each worked out once a layout. Siblings come one after
// another in the widget list, so the last one asked for is kept at hand.
struct UiLayout::Spaces {
  Marks marks;

  const NodeSpace& Of(const Node* node) {
    if (node == lastNode) return *last;
    auto it = spaces.find(node);
    if (it == spaces.end()) it = spaces.emplace(node, Compute(node)).first;
    lastNode = node;
    last = &it->second;
    return *last;
  }

  // The node's space from its parent's.
  NodeSpace Below(const NodeSpace& parent, const Node* node) const {
    NodeSpace own = parent;
    own.gone = parent.gone || Gone(*node);
    const Mark* mark = marks.Find(node);
    if (mark && mark->root) {
      own = NodeSpace{};
      own.root = node;
      own.gone = Gone(*node);
    } else {
      own.space = parent.space.Child(*node->transform());
    }
    if (mark && mark->panel) {
      const Panel* panel = mark->panel;
      own.panel = panel;
      if (panel->clipping) {
        const Rect local = panel->localClipRect();
        const Vector2 scale{std::abs(own.space.scale.x), std::abs(own.space.scale.y)};
        const Vector2 center = own.space.Apply(local.center());
        const Vector2 half{local.width * scale.x / 2, local.height * scale.y / 2};
        const Rect clip = Rect::MinMax(center - half, center + half);
        own.clip = own.clipped ? Intersect(own.clip, clip) : clip;
        own.clipped = true;
      }
    }
    return own;
  }

 private:
  NodeSpace Compute(const Node* node) {
    if (const Node* parent = node->parent()) return Below(Of(parent), node);
    return Below(NodeSpace{}, node);
  }

  std::unordered_map<const Node*, NodeSpace> spaces;
  const Node* lastNode = nullptr;
  const NodeSpace* last = nullptr;
};

UiLayout::UiLayout(Engine& engine) : m_engine(engine), m_spaces(std::make_unique<Spaces>()) {
  const WidgetRegistry& registry = engine.ui().registry();
  const Screen& size = engine.screen();
  Marks& marks = m_spaces->marks;
  for (Root* root : registry.roots().items())
    if (!Gone(*root) && !Gone(*root->node())) marks.Add(root->node(), root, nullptr);
  marks.Seal();

  for (Camera* camera : registry.cameras().items()) {
    if (Gone(*camera) || Gone(*camera->node())) continue;
    const Node* root = marks.RootAbove(camera->node());
    if (root) m_views.push_back({root, camera, marks.Find(root)->root->PixelsPerUnit(size)});
  }
  // Without a camera nothing shows: the panels need not be looked at.
  if (m_views.empty()) return;
  std::stable_sort(m_views.begin(), m_views.end(),
                   [](const UiView& a, const UiView& b) { return a.camera->depth > b.camera->depth; });

  for (Panel* panel : registry.panels().items())
    if (!Gone(*panel)) marks.Add(panel->node(), nullptr, panel);
  marks.Seal();
}

UiLayout::~UiLayout() = default;

std::optional<WidgetPlace> UiLayout::Place(Widget& widget) {
  if (m_views.empty() || Gone(widget)) return std::nullopt;
  const Node* node = widget.node();
  const Node* parent = node->parent();
  static const NodeSpace kTop;
  const NodeSpace& above = parent ? m_spaces->Of(parent) : kTop;
  UiPlacement at = PlaceInParent(*node->transform(), above.space);
  const NodeSpace* space = &above;
  // A widget on a node that is itself a root or a panel is rare: that node's space is worked out in full.
  NodeSpace marked;
  if (m_spaces->marks.Find(node)) {
    marked = m_spaces->Below(above, node);
    if (marked.root == node) at = {};
    space = &marked;
  }
  const NodeSpace& own = *space;
  if (own.gone || Gone(*node) || !own.root) return std::nullopt;

  size_t v = 0;
  while (v < m_views.size() && (m_views[v].root != own.root || !m_views[v].camera->SeesLayer(node->layer()))) ++v;
  if (v == m_views.size()) return std::nullopt;
  return WidgetPlace{&widget, v, own.panel, widget.RectAt(at.origin, at.scale), at.scale, own.clipped, own.clip};
}

bool UiLayout::Above(const WidgetPlace& a, const WidgetPlace& b) const {
  if (a.view != b.view) return a.view < b.view;
  const int panelA = a.panel ? a.panel->depth : 0, panelB = b.panel ? b.panel->depth : 0;
  if (panelA != panelB) return panelA > panelB;
  if (a.widget->depth != b.widget->depth) return a.widget->depth > b.widget->depth;
  const Node& na = *a.widget->node();
  const Node& nb = *b.widget->node();
  if (&na != &nb) return DrawnAfter(m_engine, na, nb);
  // The same node: the component added later is on top.
  const auto& components = na.components();
  const auto place = [&](const Widget* w) {
    return std::find_if(components.begin(), components.end(), [w](auto& c) { return c.get() == w; });
  };
  return place(a.widget) > place(b.widget);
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
