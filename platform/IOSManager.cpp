/*
 * Marks the manager's node as persistent, provided an engine is running.
 */
#include "platform/IOSManager.h"

#include "engine/Engine.h"
#include "engine/SceneManager.h"

void IOSManager::Awake() {
  if (kiln::Engine* engine = kiln::Engine::Current()) engine->scenes().DontDestroyOnLoad(node());
}
