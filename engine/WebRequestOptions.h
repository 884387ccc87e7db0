#pragma once
#include <chrono>
#include <cstdint>

namespace kiln {

// Limits of one web request.
struct WebRequestOptions {
  // A transfer that receives nothing for this long fails, the same rule the bundle transfer follows.
  std::chrono::milliseconds noProgressTimeout{60000};
  // The most body bytes the request reads; -1 for no limit.
  int64_t maxBodyBytes = -1;
};

// What the engine's web requests get unless the caller says otherwise.
struct WebRequestDefaults {
  std::chrono::milliseconds noProgressTimeout{60000};
  // Documents read into memory (version files, configuration): a server cannot make the client hold more.
  int64_t maxDocumentBytes = 16 * 1024 * 1024;

  WebRequestOptions ForDocument() const { return {noProgressTimeout, maxDocumentBytes}; }
  WebRequestOptions ForFile() const { return {noProgressTimeout, -1}; }
};

}  // namespace kiln
