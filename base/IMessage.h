#pragma once
#include <any>
#include <string>

namespace Corvid {

class IMessage {
 public:
  virtual ~IMessage() = default;
  virtual const std::string& Name() const = 0;
  virtual const std::any& Body() const = 0;
  virtual void SetBody(std::any body) = 0;
  virtual const std::string& Type() const = 0;
  virtual void SetType(std::string type) = 0;
  virtual std::string ToString() const = 0;
};

// The text form of a message body: texts and numbers as such, nothing as "null".
std::string BodyText(const std::any& body);

}  // namespace Corvid
