/*
 * Finds labels through the node's own component search.
 */
#include "engine/ui/Label.h"

#include "engine/Node.h"

namespace kiln::ui {

Label* FindLabelUnder(Node& node) { return node.GetComponentInChildren<Label>(true); }

}  // namespace kiln::ui
