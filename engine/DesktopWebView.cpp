#include "engine/DesktopWebView.h"

#include "engine/Application.h"
#include "engine/Engine.h"

namespace kiln {

void DesktopWebView::Show() {
  m_shown = true;
  Record(Op::Show);
}

void DesktopWebView::Close() {
  m_shown = false;
  Record(Op::Close);
}

void DesktopWebView::LoadURL(const std::string& url) {
  m_address = url;
  Record(Op::Load, url);
  // The page goes where the platform's opened addresses go: recorded, and in the desktop's browser only
  // when the app is set to open addresses.
  if (Engine* engine = Engine::Current()) engine->application().OpenURL(url);
}

}  // namespace kiln
