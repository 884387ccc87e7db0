/*
 * Holds a named message whose body can be any copyable value. The name is fixed at construction,
 * while body and type can be replaced later.
 */
#pragma once
#include "base/IMessage.h"

namespace Corvid {

class Message : public IMessage {
 public:
  explicit Message(std::string name, std::any body = {}, std::string type = {})
      : m_name(std::move(name)), m_body(std::move(body)), m_type(std::move(type)) {}

  const std::string& Name() const override { return m_name; }
  const std::any& Body() const override { return m_body; }
  void SetBody(std::any body) override { m_body = std::move(body); }
  const std::string& Type() const override { return m_type; }
  void SetType(std::string type) override { m_type = std::move(type); }
  std::string ToString() const override;

 private:
  // Being const, it also rules out assigning one Message to another.
  const std::string m_name;
  std::any m_body;
  std::string m_type;
};

}  // namespace Corvid
