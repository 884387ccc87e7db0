#pragma once
#include <string>

#include "script/lua/Error.h"

namespace Corvid {

// An error raised to a script caller, or a script's own error with its traceback.
class ScriptError : public LuaBind::Error {
 public:
  // The traceback, when there is one, starts on a line of its own ("\nstack traceback: ...").
  explicit ScriptError(std::string message, std::string traceback = {})
      : LuaBind::Error(message + traceback),
        m_message(std::move(message)),
        m_traceback(std::move(traceback)) {}
  const std::string& message() const { return m_message; }
  const std::string& traceback() const { return m_traceback; }

 private:
  std::string m_message;
  std::string m_traceback;
};

}  // namespace Corvid
