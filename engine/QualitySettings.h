#pragma once
#include <string>
#include <vector>

namespace kiln {

// The quality levels an app has, by index, and the one in use.
class QualitySettings {
 public:
  const std::vector<std::string>& names() const { return m_names; }
  int level() const { return m_level; }
  const std::string& levelName() const { return m_names[static_cast<size_t>(m_level)]; }
  // A level outside the list is taken as the nearest one. Whether the last switch applied its costly
  // changes (anti-aliasing and the like) at once or left them for later.
  void SetQualityLevel(int index, bool applyExpensiveChanges = true);
  bool appliedExpensiveChanges() const { return m_appliedExpensive; }

 private:
  std::vector<std::string> m_names{"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
  int m_level = 3;
  bool m_appliedExpensive = true;
};

}  // namespace kiln
