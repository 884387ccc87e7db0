/*
 * Runs GET and POST requests as engine tasks and passes each outcome to a Lua callback as a single
 * string. The public calls start a coroutine that builds the request, waits for it, logs a
 * failure, lets the request go and then calls back. Success and failure arrive through the same
 * string argument, so a script can tell them apart only by the text. The last part adapts the
 * optional callback of a Lua call to these methods.
 */
#include "services/WebRequestTools.h"

#include <memory>
#include <optional>
#include <utility>

#include "base/Debug.h"
#include "engine/WebRequest.h"
#include "script/LuaState.h"
#include "script/lua/LuaBind.h"

kiln::Handle<WebRequestTools> WebRequestTools::_instance;

namespace {

kiln::WebRequest::Headers ToHeaders(const std::map<std::string, std::string>& map) {
  return {map.begin(), map.end()};
}

// A failing callback ends the task; the request has been let go by then.
void Answer(const LuaBind::Function& callback, const std::string& text) {
  if (!callback) return;
  Corvid::LuaState::LogFailure(callback.Call(text));
}

void LogFailure(const kiln::WebRequest& request) { Debug::LogError(request.error() + "\n" + request.text()); }

}  // namespace

WebRequestTools* WebRequestTools::Instance() {
  if (!_instance) {
    Debug::LogError("WebRequest error");
    return nullptr;
  }
  return _instance.get();
}

void WebRequestTools::Awake() {
  _instance = this;
  // The header map takes a copy of sKey at this moment, so the key has to be set before Awake
  // runs; a later assignment to sKey does not reach requestHeader.
  requestHeader = {{"Content-Type", "application/json"}, {"sKey", sKey}};
}

void WebRequestTools::Get(const std::string& url, LuaBind::Function callback) {
  StartTask(GetRequest(url, std::move(callback)));
}

void WebRequestTools::GetUrl(const std::string& url, LuaBind::Function callback) {
  StartTask(GetRequestUrl(url, std::move(callback)));
}

void WebRequestTools::Post(const std::string& url, const std::string& jsonString, LuaBind::Function callback) {
  StartTask(PostRequest(url, jsonString, std::move(callback)));
}

kiln::Task WebRequestTools::GetRequest(std::string url, LuaBind::Function callback) {
  return Fetch(std::move(url), std::move(callback), true);
}

kiln::Task WebRequestTools::GetRequestUrl(std::string url, LuaBind::Function callback) {
  return Fetch(std::move(url), std::move(callback), false);
}

// The arguments are taken by value because the coroutine's frame outlives the call that started
// it: after co_await, a reference to the caller's string could point at something already gone.
kiln::Task WebRequestTools::Fetch(std::string url, LuaBind::Function callback, bool withHeaders) {
  // Owned by the task's frame: an abandoned task aborts and releases it.
  std::shared_ptr<kiln::WebRequest> request =
      kiln::WebRequest::Get(std::move(url), withHeaders ? ToHeaders(requestHeader) : kiln::WebRequest::Headers{});
  co_await *request;
  const bool failed = !request->error().empty();
  // The callback gets the fixed word "error" here, while the real error and the response body go
  // to the log.
  std::string text = failed ? std::string("error") : request->text();
  if (failed) LogFailure(*request);
  // The text is already a separate string, so the request can be dropped before script code runs
  // and is not held for as long as the callback takes.
  request.reset();
  Answer(callback, text);
}

// Differs from Fetch in two ways: the service headers are sent with every POST, and a failure
// hands over the error text itself. An error of "timeout" reaches a POST callback as "timeout",
// but a GET callback as "error".
kiln::Task WebRequestTools::PostRequest(std::string url, std::string jsonString, LuaBind::Function callback) {
  std::shared_ptr<kiln::WebRequest> request =
      kiln::WebRequest::Post(std::move(url), std::move(jsonString), ToHeaders(requestHeader));
  co_await *request;
  const bool failed = !request->error().empty();
  std::string text = failed ? request->error() : request->text();
  if (failed) LogFailure(*request);
  request.reset();
  Answer(callback, text);
}

namespace Corvid {

namespace {
// A missing callback (nil or left out) is an empty handle.
using OptFunction = std::optional<LuaBind::Function>;
// Turns a missing callback into the empty function that Answer checks for, so a script can leave
// it out and the request still runs, with its result dropped.
LuaBind::Function Take(OptFunction f) { return f ? std::move(*f) : LuaBind::Function(); }
void Get(WebRequestTools& w, const std::string& url, OptFunction f) { w.Get(url, Take(std::move(f))); }
void GetUrl(WebRequestTools& w, const std::string& url, OptFunction f) { w.GetUrl(url, Take(std::move(f))); }
void Post(WebRequestTools& w, const std::string& url, const std::string& json, OptFunction f) {
  w.Post(url, json, Take(std::move(f)));
}
}  // namespace

void BindWebRequestTools(lua_State* L) {
  using W = WebRequestTools;
  // The task-named entries start the same tasks as the short ones.
  LuaBind::Class<W>(L, "WebRequestTools")
      .Base<kiln::Behaviour>()
      .StaticReadOnly("Instance", [] { return W::Instance(); })
      .Property("sKey", &W::sKey)
      .Method("Get", &Get)
      .Method("GetUrl", &GetUrl)
      .Method("Post", &Post)
      .Method("GetRequest", &Get)
      .Method("GetRequestUrl", &GetUrl)
      .Method("PostRequest", &Post);
}

}  // namespace Corvid
