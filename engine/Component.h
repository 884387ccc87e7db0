#pragma once
#include <string>
#include <string_view>

#include "engine/Object.h"
#include "engine/Task.h"

namespace kiln {

class Node;
class Transform;

// A part of a node; owned by it.
class Component : public Object {
 public:
  Node* node() const { return m_node; }
  Transform* transform() const;

 protected:
  friend class Node;
  friend class Engine;
  // Called once when the component joins a node that is (or becomes) active: behaviours run Awake here.
  virtual void Activate() {}
  virtual void ActiveChanged(bool /*active*/) {}
  virtual void TearDown() {}
  // Set once the destruction step ran: a re-entrant teardown (a scene load from OnDestroy) must not repeat it.
  bool m_tornDown = false;

 private:
  Node* m_node = nullptr;
};

// A component with the engine's life cycle. Every step is called on the frame thread.
class Behaviour : public Component {
 public:
  ~Behaviour() override;

  bool enabled() const { return m_enabled; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const;

  // Frame tasks owned by this component; they end when it is destroyed or its node deactivates.
  TaskId StartTask(Task task);
  void StopTask(TaskId id);
  void StopAllTasks();

  // Delayed and repeated calls of a registered method by name (scaled time).
  void Invoke(std::string_view method, double delay);
  void InvokeRepeating(std::string_view method, double delay, double rate);
  void CancelInvoke();
  void CancelInvoke(std::string_view method);
  bool IsInvoking(std::string_view method) const;

  // Life-cycle steps.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void FixedUpdate() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnApplicationQuit() {}

  bool awake() const { return m_awake; }
  bool started() const { return m_started; }

 protected:
  void Activate() override;
  void ActiveChanged(bool active) override;
  void TearDown() override;

 private:
  friend class Engine;
  void NotifyEnabled(bool on);
  bool m_enabled = true;
  bool m_awake = false;
  bool m_started = false;
  bool m_enableNotified = false;
  bool m_registered = false;
  // Whether this one ever had tasks or invokes: most never do, and then destruction asks no scheduler.
  bool m_hadTasks = false;
  bool m_hadInvokes = false;
  // Where the engine's behaviour list holds this one, so leaving it costs no search.
  bool m_slotInAdded = false;
  size_t m_slot = 0;
};

}  // namespace kiln
