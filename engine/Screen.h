#pragma once

namespace kiln {

// The platform's numbering of screen orientations.
enum class ScreenOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 3, LandscapeRight = 4, AutoRotation = 5 };

// The screen: size, orientation, full-screen flag and sleep timeout (headless, but the values behave as on a
// device).
class Screen {
 public:
  static constexpr int NeverSleep = -1;
  static constexpr int SystemSetting = -2;

  // A screen wider than high starts in landscape.
  Screen(int width, int height)
      : m_width(width),
        m_height(height),
        m_orientation(width >= height ? ScreenOrientation::LandscapeLeft : ScreenOrientation::Portrait) {}
  int width() const { return m_width; }
  int height() const { return m_height; }
  void SetResolution(int width, int height) { m_width = width, m_height = height; }
  void SetResolution(int width, int height, bool fullScreen) { SetResolution(width, height), m_fullScreen = fullScreen; }
  bool fullScreen() const { return m_fullScreen; }
  ScreenOrientation orientation() const { return m_orientation; }
  void SetOrientation(ScreenOrientation orientation) { m_orientation = orientation; }
  int sleepTimeout() const { return m_sleepTimeout; }
  void SetSleepTimeout(int timeout) { m_sleepTimeout = timeout; }
  float dpi() const { return 160; }

 private:
  int m_width, m_height;
  bool m_fullScreen = true;
  ScreenOrientation m_orientation;
  int m_sleepTimeout = SystemSetting;
};

}  // namespace kiln
