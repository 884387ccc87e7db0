#pragma once
#include <string>

#include "engine/ui/Widget.h"

namespace kiln {
class Node;
}

namespace kiln::ui {

// A text widget, drawn in its colour inside its rectangle, placed there as its pivot says (0 left or bottom,
// 1 right or top). The pointer goes through it to what is under it.
class Label : public Widget {
 public:
  Label() { raycastTarget = false; }
  std::string text;
  // The size of its font (the em square) in its node's units.
  float fontSize = 20;
};

// The first label on the node itself or below it, depth first, hidden ones included (a controller fills in
// texts before it shows them); null when there is none.
Label* FindLabelUnder(Node& node);

}  // namespace kiln::ui
