#pragma once
#include <string>
#include <vector>

#include "base/Base.h"

namespace Corvid {

// A progress overlay for extraction and download messages, present when the scene has "GlobalGenerator".
class AppView : public View {
 public:
  void Awake() override;
  void OnMessage(IMessage& message) override;
  // What the overlay draws: hint lines, then the status and its details.
  std::vector<std::string> OverlayLines() const;

 private:
  std::string m_message;
  std::string m_extractFile;
  int m_extractCount = 0;
  int m_extractAllCount = 0;
  std::string m_downloadFile;
  std::string m_downloadSpeed;
  int m_downloadCount = 0;
  int m_downloadAllCount = 0;
};

}  // namespace Corvid
