/*
 * Turns each SDK operation into a static call by name on the bound Java class. The public
 * operations only arrange their arguments in the order they are sent; CallStatic then checks the
 * binding and drops the call when there is none. The weak reference JC is the shared state: it
 * remembers the bridge on which the class was bound, so a replaced bridge leads to a fresh
 * binding.
 */
#include "platform/JavaManager.h"

#include "engine/Engine.h"
#include "engine/SceneManager.h"

void JavaManager::Awake() {
  if (kiln::Engine* engine = kiln::Engine::Current()) engine->scenes().DontDestroyOnLoad(node());
  IsInitJavaClass();
}

// Compares the remembered bridge with the engine's current one by address. On a mismatch it
// forgets the old one and binds again; a failed Bind leaves JC empty, so the result is false and
// the next call retries.
bool JavaManager::IsInitJavaClass() {
  kiln::Engine* engine = kiln::Engine::Current();
  if (!engine) return false;
  // A class bound on a bridge that the engine has since replaced is no longer the platform's.
  if (auto jc = JC.lock(); jc && jc.get() == &engine->platformBridge()) return true;
  JC.reset();
  if (engine->platformBridge().Bind(JavaClass)) JC = engine->platformBridgeHandle();
  return !JC.expired();
}

void JavaManager::CallStatic(std::string_view method, const std::vector<kiln::BridgeArg>& args) {
  if (!IsInitJavaClass()) return;
  // Held for the call, so a replacement made during it cannot free the bridge under it.
  if (auto jc = JC.lock()) jc->CallStatic(method, args);
}

void JavaManager::Init(const std::string& callback) { CallStatic("Init", {"GameManager", callback}); }
void JavaManager::Login(const std::string& callback, int type) { CallStatic("Login", {callback, int32_t{type}}); }
void JavaManager::Logout(const std::string& callback) { CallStatic("Logout", {callback}); }
void JavaManager::CreateRole(const std::string& callback, const std::string& jsonStr) {
  CallStatic("CreateRole", {callback, jsonStr});
}
void JavaManager::UpdateRole(const std::string& callback, const std::string& jsonStr) {
  CallStatic("UpdateRole", {callback, jsonStr});
}
void JavaManager::Pay(const std::string& callback, const std::string& jsonStr) {
  CallStatic("Pay", {callback, jsonStr});
}
void JavaManager::Exit(const std::string& callback, const std::string& jsonStr) {
  CallStatic("Exit", {callback, jsonStr});
}
void JavaManager::HideSplash() { CallStatic("HideSplash", {std::string()}); }
// The callback follows the path here, whereas Login, Pay and the role calls send it first.
void JavaManager::InstallApk(const std::string& apkPath, const std::string& callback) {
  CallStatic("InstallApk", {apkPath, callback});
}
void JavaManager::CustomMethod(const std::string& funcType, const std::string& cb, const std::string& jsonStr) {
  CallStatic("CustomMethod", {funcType, cb, jsonStr});
}
