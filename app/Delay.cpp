#include "app/Delay.h"

#include <vector>

#include "engine/Node.h"

namespace Glasswing {

void Delay::Start() {
  SetShown(false);
  Invoke("Show", delayTime);
}

void Delay::Show() { SetShown(true); }

void Delay::SetShown(bool shown) {
  // Handles: an enable step may move or destroy a child.
  std::vector<kiln::Handle<kiln::Node>> children;
  for (const auto& child : node()->children()) children.emplace_back(child.get());
  node()->SetActive(shown);
  for (auto& child : children)
    if (child) child->SetActive(shown);
}

}  // namespace Glasswing
