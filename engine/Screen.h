#pragma once

namespace kiln {

// The screen: size and sleep timeout (headless, but the values behave as on a device).
class Screen {
 public:
  static constexpr int NeverSleep = -1;
  static constexpr int SystemSetting = -2;

  Screen(int width, int height) : m_width(width), m_height(height) {}
  int width() const { return m_width; }
  int height() const { return m_height; }
  void SetResolution(int width, int height) { m_width = width, m_height = height; }
  int sleepTimeout() const { return m_sleepTimeout; }
  void SetSleepTimeout(int timeout) { m_sleepTimeout = timeout; }
  float dpi() const { return 160; }

 private:
  int m_width, m_height;
  int m_sleepTimeout = SystemSetting;
};

}  // namespace kiln
