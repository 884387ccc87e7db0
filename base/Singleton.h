#pragma once
#include <string>

#include "base/Debug.h"
#include "base/ProcessState.h"
#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/Node.h"

namespace Corvid {

// Base of singleton behaviour components: the first T in the loaded scenes, or a new T on the host node
// "GameManager" (created when missing). A destroyed instance is replaced on the next read.
template <class T>
class Singleton : public kiln::Behaviour {
 public:
  static T* Instance() {
    // The handle reads as empty once its instance is destroyed, at the latest with its engine.
    if (instance) return instance.get();
    kiln::Engine* engine = kiln::Engine::Current();
    if (!engine) return nullptr;
    instance = engine->FindComponent<T>();
    if (!instance) {
      kiln::Node* host = engine->Find("GameManager");
      if (!host) host = kiln::Node::Create("GameManager");
      instance = host->AddComponent<T>();
    }
    if (!instance) Debug::LogError("An instance of " + TypeName() + " is needed in the scene, but there is none.");
    return instance.get();
  }

 private:
  static std::string TypeName() {
    const kiln::ComponentType* type = kiln::ComponentRegistry::Instance().Find(typeid(T));
    return type ? type->name : typeid(T).name();
  }
  static inline kiln::Handle<T> instance;
};

// Base of singleton plain objects, made with T's parameterless constructor on first use.
template <class T>
class Singleton1 {
 public:
  static T& Instance() {
    // Each engine makes its own instance.
    static const bool reset = ProcessState::OnEngineShutdown([] { SetNull(); });
    (void)reset;
    if (!_instance) _instance = std::make_shared<T>();
    return *_instance;
  }
  // Forgets the instance; the next use makes a new one.
  static void SetNull() { _instance.reset(); }

 private:
  static inline std::shared_ptr<T> _instance;
};

}  // namespace Corvid
