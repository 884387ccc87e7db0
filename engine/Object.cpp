/*
 * Gives each object a unique id and a life token, which the destructor clears for all handles at
 * once.
 */
#include "engine/Object.h"

#include <atomic>

#include "engine/Engine.h"

namespace kiln {

namespace {
std::atomic<int64_t> g_nextInstanceId{1};
}

Object::Object() : Object(std::string()) {}

Object::Object(std::string name)
    : m_name(std::move(name)), m_instanceId(g_nextInstanceId++), m_life(std::make_shared<ObjectLife>()) {
  m_life->object = this;
}

Object::~Object() { m_life->object = nullptr; }

void Destroy(Object* object, double delaySeconds) {
  if (!object || object->m_destroyPending) return;
  // With no current engine, the call does nothing.
  if (Engine* engine = Engine::Current()) {
    engine->ScheduleDestroy(object, delaySeconds);
  }
}

}  // namespace kiln
