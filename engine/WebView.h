#pragma once
#include <string>

#include "engine/Component.h"

namespace kiln {

// A native web view laid over the screen, placed by its margins from the screen's edges in pixels.
class WebView : public Behaviour {
 public:
  int top = 0, bottom = 0, left = 0, right = 0;

  virtual void Show() = 0;
  virtual void Close() = 0;
  virtual void LoadURL(const std::string& url) = 0;
};

}  // namespace kiln
