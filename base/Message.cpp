/*
 * Turns a message into readable text, with BodyText trying the body's known types in turn.
 */
#include "base/Message.h"

#include <cstdint>

#include "base/Debug.h"

namespace Corvid {

std::string BodyText(const std::any& body) {
  if (!body.has_value()) return "null";
  // The pointer form of any_cast yields null instead of throwing and matches the exact stored type
  // only, so a short or an unsigned falls through to the type name.
  if (auto* s = std::any_cast<std::string>(&body)) return *s;
  if (auto* s = std::any_cast<const char*>(&body)) return *s ? *s : "null";
  if (auto* n = std::any_cast<int>(&body)) return std::to_string(*n);
  if (auto* n = std::any_cast<int64_t>(&body)) return std::to_string(*n);
  if (auto* n = std::any_cast<double>(&body)) return Debug::TextOf(*n);
  if (auto* n = std::any_cast<float>(&body)) return Debug::TextOf(*n);
  if (auto* b = std::any_cast<bool>(&body)) return Debug::TextOf(*b);
  return body.type().name();
}

std::string Message::ToString() const { return "Notification Name: " + m_name + "\nBody:" + BodyText(m_body); }

}  // namespace Corvid
