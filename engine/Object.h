#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace kiln {

// Shared by an object and every weak handle to it; cleared when the object is torn down.
struct ObjectLife {
  class Object* object = nullptr;
};

// Base of every engine object (nodes, components, assets). Lives on the frame thread.
class Object {
 public:
  Object();
  explicit Object(std::string name);
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object();

  const std::string& name() const { return m_name; }
  void SetName(std::string name) { m_name = std::move(name); }
  int64_t instanceId() const { return m_instanceId; }

  // True once Destroy was called; the object stays usable until the end of the frame.
  bool destroyPending() const { return m_destroyPending; }

  const std::shared_ptr<ObjectLife>& life() const { return m_life; }

 protected:
  friend class Engine;
  friend void Destroy(Object* object, double delaySeconds);
  virtual void MarkDestroy() { m_destroyPending = true; }
  // Makes every handle read as missing before the memory goes.
  void Expire() { m_life->object = nullptr; }
  bool m_destroyPending = false;

 private:
  std::string m_name;
  int64_t m_instanceId;
  std::shared_ptr<ObjectLife> m_life;
};

// Deferred destruction: the object is torn down at the end of the frame (or after the delay).
void Destroy(Object* object, double delaySeconds = 0);

// A weak reference to an engine object: reads as missing once the object is torn down.
template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(T* object) : m_life(object ? object->life() : nullptr) {}  // NOLINT: implicit by design

  T* get() const { return m_life && m_life->object ? static_cast<T*>(m_life->object) : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Handle& other) const { return get() == other.get(); }
  void reset() { m_life.reset(); }

  template <class U>
  Handle<U> cast() const {
    Handle<U> h;
    if (dynamic_cast<U*>(get())) h.m_life = m_life;
    return h;
  }

 private:
  template <class U>
  friend class Handle;
  std::shared_ptr<ObjectLife> m_life;
};

}  // namespace kiln
