#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/AnimationState.h"
#include "engine/Component.h"
#include "engine/ComponentRegistry.h"

namespace kiln {

// The states of a legacy animation. A copy (a copied node's) has the same clips, not yet played.
class AnimationStates {
 public:
  AnimationStates() = default;
  AnimationStates(const AnimationStates& other) { *this = other; }
  AnimationStates& operator=(const AnimationStates& other);
  AnimationStates(AnimationStates&&) = default;
  AnimationStates& operator=(AnimationStates&&) = default;

  AnimationState* Find(std::string_view name) const;
  // A state for the clip; one of the same name is replaced.
  AnimationState* Add(std::string name, float length, WrapMode wrapMode);
  const std::vector<std::unique_ptr<AnimationState>>& all() const { return m_states; }

 private:
  std::vector<std::unique_ptr<AnimationState>> m_states;
};
// The scene-file form of ParseClipList.
bool ConvertField(const FieldValue& value, AnimationStates& out);

// Legacy animation: named states whose time advances by speed times the scaled frame time while they play.
// A once clip stops (and rewinds) at its end, or at 0 when it plays backwards; a loop clip wraps around.
class Animation : public Behaviour {
 public:
  AnimationStates states;
  // The clip played when the component starts, if it plays automatically.
  std::string clip;
  bool playAutomatically = true;

  AnimationState* AddClip(std::string name, float length, WrapMode wrapMode = WrapMode::Default) {
    return states.Add(std::move(name), length, wrapMode);
  }
  AnimationState* AddClip(const AnimationClip& source, std::string name) {
    return states.Add(std::move(name), source.length, source.wrapMode);
  }
  int GetClipCount() const { return static_cast<int>(states.all().size()); }
  // Null for a name with no state.
  AnimationState* operator[](std::string_view name) const { return states.Find(name); }

  // Plays the state from where its time stands and stops the others; false when there is no such state.
  bool Play(std::string_view name);
  bool Play() { return Play(clip); }
  // Stops and rewinds every state, or the named one.
  void Stop();
  void Stop(std::string_view name);
  bool IsPlaying(std::string_view name) const;
  bool isPlaying() const;

  // A clip's pose at a time: what a renderer would show. Headless, a clip has no curves, so the pose is
  // the clip and the time it was taken at.
  struct Pose {
    std::string clip;
    float time;
    bool operator==(const Pose&) const = default;
  };
  // Applies the playing states' poses now, as every frame does after it advanced them.
  void Sample();
  const std::vector<Pose>& pose() const { return m_pose; }

  void Start() override;
  void Update() override;

 private:
  static void Halt(AnimationState& state);
  std::vector<Pose> m_pose;
};

}  // namespace kiln
