#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/AnimationClip.h"
#include "engine/Object.h"

namespace kiln {

// The clips an animator plays; several may share a name.
class RuntimeAnimatorController : public Object {
 public:
  using Object::Object;

  std::vector<AnimationClip*> animationClips() const;
  AnimationClip* AddClip(std::string name, float length, WrapMode wrapMode = WrapMode::Default);
  // The first clip of that name, or null.
  AnimationClip* FindClip(std::string_view name) const;

 private:
  std::vector<std::unique_ptr<AnimationClip>> m_clips;
};

}  // namespace kiln
