#pragma once
#include <string>
#include <vector>

#include "engine/WebView.h"

namespace kiln {

// The web view on a desktop or server machine: shows nothing and records each operation with the margins
// it was made with; a loaded page is handed to the application's address opener.
class DesktopWebView : public WebView {
 public:
  enum class Op { Show, Close, Load };
  struct Call {
    Op op;
    std::string url;  // of a load
    int top, bottom, left, right;
  };

  void Show() override;
  void Close() override;
  void LoadURL(const std::string& url) override;

  const std::vector<Call>& calls() const { return m_calls; }
  bool shown() const { return m_shown; }
  // The address loaded last; empty before any.
  const std::string& address() const { return m_address; }

 private:
  void Record(Op op, std::string url = {}) { m_calls.push_back({op, std::move(url), top, bottom, left, right}); }

  std::vector<Call> m_calls;
  bool m_shown = false;
  std::string m_address;
};

}  // namespace kiln
