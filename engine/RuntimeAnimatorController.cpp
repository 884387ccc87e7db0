/*
 * Owns the clips one by one on the heap, so pointers handed out stay valid while further clips are
 * added; lookup runs in the order of adding, which decides between clips of equal name.
 */
#include "engine/RuntimeAnimatorController.h"

namespace kiln {

std::vector<AnimationClip*> RuntimeAnimatorController::animationClips() const {
  std::vector<AnimationClip*> out;
  for (const auto& clip : m_clips) out.push_back(clip.get());
  return out;
}

AnimationClip* RuntimeAnimatorController::AddClip(std::string name, float length, WrapMode wrapMode) {
  m_clips.push_back(std::make_unique<AnimationClip>(std::move(name), length, wrapMode));
  return m_clips.back().get();
}

AnimationClip* RuntimeAnimatorController::FindClip(std::string_view name) const {
  for (const auto& clip : m_clips)
    if (clip->name() == name) return clip.get();
  return nullptr;
}

}  // namespace kiln
