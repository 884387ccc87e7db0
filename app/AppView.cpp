/*
 * Collects extraction and download progress from messages and formats it as text lines. Awake
 * subscribes the view to a fixed list of message names, OnMessage sorts each body into one member,
 * and OverlayLines reads those members without changing them. The latest status text decides which
 * details are shown.
 */
#include "app/AppView.h"

#include <charconv>

#include "base/Debug.h"
#include "base/NotiConst.h"

namespace Corvid {

namespace {
// One list serves both removal and registration, so the two cannot drift apart.
const std::vector<std::string>& OverlayMessages() {
  static const std::vector<std::string> names = {
      NotiConst::EXTRACT_FILE_NAME, NotiConst::EXTRACT_FINISH_ONE, NotiConst::EXTRACT_ALL_COUNT,
      NotiConst::UPDATE_SPEED,      NotiConst::UPDATE_FILE_NAME,   NotiConst::UPDATE_FINISH_ONE,
      NotiConst::UPDATE_ALL_COUNT,  NotiConst::UPDATE_MESSAGE,     NotiConst::UPDATE_EXTRACT,
      NotiConst::UPDATE_DOWNLOAD,   NotiConst::UPDATE_PROGRESS};
  return names;
}

// Takes an int as it is and parses anything else from its text. "12 files" gives 12; an empty
// text, "abc" or a number too large for int leaves the 0.
int BodyInt(const std::any& body) {
  if (auto* n = std::any_cast<int>(&body)) return *n;
  const std::string text = BodyText(body);
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}
}  // namespace

void AppView::Awake() {
  Debug::LogWarning("AppView");
  // Removed first, so that a repeated Awake does not add to an earlier registration.
  RemoveMessage(this, OverlayMessages());
  RegisterMessage(this, OverlayMessages());
}

// The two FINISH_ONE messages count by arrival and their bodies are ignored. The last branch takes
// the four names not tested above as status text.
void AppView::OnMessage(IMessage& message) {
  const std::string& name = message.Name();
  if (name == NotiConst::EXTRACT_FILE_NAME)
    m_extractFile = BodyText(message.Body());
  else if (name == NotiConst::UPDATE_FILE_NAME)
    m_downloadFile = BodyText(message.Body());
  else if (name == NotiConst::UPDATE_SPEED)
    m_downloadSpeed = BodyText(message.Body());
  else if (name == NotiConst::EXTRACT_FINISH_ONE)
    ++m_extractCount;
  else if (name == NotiConst::UPDATE_FINISH_ONE)
    ++m_downloadCount;
  else if (name == NotiConst::EXTRACT_ALL_COUNT)
    m_extractAllCount = BodyInt(message.Body());
  else if (name == NotiConst::UPDATE_ALL_COUNT)
    m_downloadAllCount = BodyInt(message.Body());
  else
    m_message = BodyText(message.Body());
}

std::vector<std::string> AppView::OverlayLines() const {
  std::vector<std::string> lines = {"Corvid development build", "Resources are checked and updated before start."};
  lines.push_back(m_message);
  // The status prefix picks the details: "EXTRACT_" gives six lines in all, "UPDATE_" seven, and
  // any other status, even an empty one, just the first three.
  if (m_message.starts_with("EXTRACT_")) {
    lines.push_back("正在解包的文件：" + m_extractFile);
    lines.push_back("当前解包数：" + std::to_string(m_extractCount));
    lines.push_back("总的解包数：" + std::to_string(m_extractAllCount));
  } else if (m_message.starts_with("UPDATE_")) {
    lines.push_back("正在下载的文件：" + m_downloadFile);
    lines.push_back("当前下载数：" + std::to_string(m_downloadCount));
    lines.push_back("总的下载数：" + std::to_string(m_downloadAllCount));
    lines.push_back("下载速度：" + m_downloadSpeed);
  }
  return lines;
}

}  // namespace Corvid
