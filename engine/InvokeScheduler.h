#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/Object.h"

namespace kiln {

class Behaviour;
class Engine;

// Delayed and repeated calls of registered methods by name, on scaled time.
class InvokeScheduler {
 public:
  explicit InvokeScheduler(Engine& engine) : m_engine(engine) {}
  // rate < 0: once.
  void Add(Behaviour* owner, std::string_view method, double delay, double rate);
  void Cancel(const Behaviour* owner, std::string_view method);
  void CancelAll(const Behaviour* owner);
  bool IsInvoking(const Behaviour* owner, std::string_view method) const;
  void Run();

 private:
  struct Entry {
    const Behaviour* key;
    Handle<Behaviour> owner;
    std::string method;
    double time;
    double rate;
    bool cancelled = false;
  };
  Engine& m_engine;
  std::vector<Entry> m_entries;
};

}  // namespace kiln
