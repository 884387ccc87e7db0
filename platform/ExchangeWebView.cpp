/*
 * Places a web view over the area between two marker nodes and opens pages in it. Awake finds the
 * markers, projects them through the UI camera and sets the view's margins; ShowURL then closes
 * the current page and starts a task that shows the new one some frames later. OnDisable closes
 * the view and resets the state.
 */
#include "platform/ExchangeWebView.h"

#include <cstdio>

#include "base/Debug.h"
#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/Screen.h"
#include "engine/ui/Anchor.h"
#include "engine/ui/Camera.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Root.h"
#include "engine/ui/UiPlacement.h"
#include "engine/ui/WidgetRegistry.h"

namespace {

// The platform's texts for points "(x, y, z)" and rectangles "(x:…, y:…, width:…, height:…)".
std::string PointText(kiln::Vector2 p) {
  char text[96];
  std::snprintf(text, sizeof text, "(%.1f, %.1f, 0.0)", p.x, p.y);
  return text;
}

std::string RectText(const kiln::Rect& r) {
  char text[160];
  std::snprintf(text, sizeof text, "(x:%.2f, y:%.2f, width:%.2f, height:%.2f)", r.x, r.y, r.width, r.height);
  return text;
}

// The camera that shows the root's UI; the one on top when there are several.
kiln::ui::Camera* AnchorCamera(const kiln::ui::Root& root) {
  kiln::Engine* engine = kiln::Engine::Current();
  if (!engine) return nullptr;
  kiln::ui::Camera* best = nullptr;
  // The strict comparison keeps the first camera found when depths are equal.
  for (kiln::ui::Camera* camera : engine->ui().registry().cameras().items())
    if (camera && camera->root() == &root && (!best || camera->depth > best->depth)) best = camera;
  return best;
}

}  // namespace

void ExchangeWebView::Awake() {
  kiln::Node* self = node();
  _webView = self->GetComponent<kiln::WebView>();
  if (!_topLeft && !topLeftPath.empty()) _topLeft = self->FindChild(topLeftPath);
  if (!_bottomRight && !bottomRightPath.empty()) _bottomRight = self->FindChild(bottomRightPath);
  // The anchor is applied first because the markers are measured below and should be read in the
  // anchored layout.
  if (auto* anchor = self->GetComponent<kiln::ui::Anchor>()) anchor->Apply();

  kiln::ui::Root* root = kiln::ui::Root::Above(*self);
  kiln::ui::Camera* camera = root ? AnchorCamera(*root) : nullptr;
  kiln::Engine* engine = kiln::Engine::Current();
  // When one of these is missing, _rect and the margins keep their earlier values.
  if (!camera || !engine || !_topLeft || !_bottomRight) {
    Debug::LogError("ExchangeWebView: no camera or markers for the web view's rectangle");
    return;
  }
  const kiln::Screen& screen = engine->screen();
  const auto toScreen = [&](const kiln::Node& marker) {
    return camera->UiToScreen(kiln::ui::PlaceIn(marker, root->node()).origin, screen);
  };
  const kiln::Vector2 tl = toScreen(*_topLeft), br = toScreen(*_bottomRight);
  Debug::Log("topLeft:" + PointText(tl) + "  bottomRight:" + PointText(br));
  const float h = static_cast<float>(screen.height()), w = static_cast<float>(screen.width());
  // Screen y grows upward here and downward in _rect, hence h - tl.y. On a 1000x600 screen,
  // markers at (100, 500) and (900, 50) give x 100, y 100, width 800, height 450, and margins top
  // 100, bottom 50, left 100, right 100.
  _rect = {tl.x, h - tl.y, br.x - tl.x, tl.y - br.y};
  Debug::Log("_rect:" + RectText(_rect));
  if (_webView) {
    _webView->top = static_cast<int>(h - tl.y);
    _webView->bottom = static_cast<int>(br.y);
    _webView->left = static_cast<int>(tl.x);
    _webView->right = static_cast<int>(w - br.x);
  }
}

void ExchangeWebView::ShowURL(const std::string& url, showEnum which) {
  Debug::Log("url:" + url);
  if (_webView) _webView->Close();
  show = which;
  StartTask(IEWaitShow(url));
}

// Takes url by value: the coroutine outlives the ShowURL call, whose reference may be gone after
// the first co_await.
kiln::Task ExchangeWebView::IEWaitShow(std::string url) {
  for (int i = 0; i < 30; ++i) co_await kiln::EndOfFrame();
  if (_webView) {
    _webView->Show();
    _webView->LoadURL(url);
  }
  isShow = true;
}

void ExchangeWebView::OnDisable() {
  if (!_webView) return;
  _webView->Close();
  show = showEnum::none;
  isShow = false;
}
