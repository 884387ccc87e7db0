/*
 * Switches the quality level by clamping the index: with six names, 9 becomes 5 and -2 becomes 0.
 */
#include "engine/QualitySettings.h"

#include <algorithm>

namespace kiln {

void QualitySettings::SetQualityLevel(int index, bool applyExpensiveChanges) {
  m_level = std::clamp(index, 0, static_cast<int>(m_names.size()) - 1);
  m_appliedExpensive = applyExpensiveChanges;
}

}  // namespace kiln
