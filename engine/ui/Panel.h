#pragma once
#include "engine/Component.h"
#include "engine/Math.h"

namespace kiln::ui {

class WidgetRegistry;

// A group of widgets drawn together: every widget belongs to its nearest enabled panel on its node or above.
// Panels are ordered by depth, then the widgets of one panel by theirs. A clipping panel shows (and lets the
// pointer reach) only what is inside its clip rectangle.
class Panel : public Behaviour {
 public:
  ~Panel() override;

  int depth = 0;
  float alpha = 1;
  bool clipping = false;
  // The clip rectangle's centre and size in the panel node's own space.
  Vector2 clipCenter;
  Vector2 clipSize{100, 100};

  Rect localClipRect() const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class WidgetRegistry;
  WidgetRegistry* m_registry = nullptr;
  size_t m_slot = 0;
};

}  // namespace kiln::ui
