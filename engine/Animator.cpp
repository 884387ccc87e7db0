/*
 * Builds an animator's shared controller from a scene-file string; a value that is not a string,
 * or does not parse, returns false and leaves the field as it was.
 */
#include "engine/Animator.h"

namespace kiln {

bool ConvertField(const FieldValue& value, std::shared_ptr<RuntimeAnimatorController>& out) {
  const auto* text = std::get_if<std::string>(&value);
  if (!text) return false;
  auto clips = ParseClipList(*text);
  if (!clips) return false;
  if (clips->empty()) {
    out.reset();
    return true;
  }
  auto controller = std::make_shared<RuntimeAnimatorController>("Controller");
  for (auto& clip : *clips) controller->AddClip(std::move(clip.name), clip.length, clip.wrapMode);
  out = std::move(controller);
  return true;
}

}  // namespace kiln
