#include "engine/DesktopWebView.h"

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
}

}  // namespace kiln
