#pragma once
#include <string>

#include "engine/ui/Widget.h"

namespace kiln {
class Node;
}

namespace kiln::ui {

// A text widget. Headless, so the text is all there is to it. The pointer goes through it to what is under it.
class Label : public Widget {
 public:
  Label() { raycastTarget = false; }
  std::string text;
};

// The first label on the node itself or below it, depth first, hidden ones included (a controller fills in
// texts before it shows them); null when there is none.
Label* FindLabelUnder(Node& node);

}  // namespace kiln::ui
