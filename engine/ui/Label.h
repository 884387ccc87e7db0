#pragma once
#include <string>

#include "engine/Component.h"

namespace kiln {
class Node;
}

namespace kiln::ui {

// A text widget. Headless, so the text is all there is to it.
class Label : public Behaviour {
 public:
  std::string text;
};

// The first label on the node itself or below it, depth first, hidden ones included (a controller fills in
// texts before it shows them); null when there is none.
Label* FindLabelUnder(Node& node);

}  // namespace kiln::ui
