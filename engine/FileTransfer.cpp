/*
 * Runs one libcurl transfer to its end on the calling thread and turns the outcome into a Result.
 * Run keeps a Context on its stack and hands libcurl its address, so the write and progress
 * callbacks share one set of flags. The first block triggers the head callback before the body
 * callback sees it, while the progress callback asks keepGoing and watches for a stall. The
 * callbacks can only make libcurl abort; the flags they leave tell Run why.
 */
#include "engine/FileTransfer.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "engine/CurlLibrary.h"
#include "engine/NoProgressTimer.h"

namespace kiln {

namespace {

// Points at the caller's callbacks instead of copying them, which holds because Run blocks until
// libcurl has finished using them.
struct Context {
  const CurlLibrary* curl;
  CURL* handle;
  bool isFtp;
  const FileTransfer::HeadCallback* onHead;
  const FileTransfer::BodyCallback* onBody;
  const FileTransfer::KeepGoing* keepGoing;
  NoProgressTimer stall;
  bool headSeen = false;
  bool stopped = false;
  bool stalled = false;

  // headSeen is set before the callback is asked, so it is asked at most once, whether OnWrite or
  // Run gets here first.
  bool Head() {
    headSeen = true;
    long status = 0;
    if (!isFtp) curl->easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    curl->easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (*onHead && !(*onHead)(status, static_cast<int64_t>(length))) stopped = true;
    return !stopped;
  }
};

size_t OnWrite(char* data, size_t size, size_t count, void* user) {
  auto& c = *static_cast<Context*>(user);
  const size_t n = size * count;
  if (!c.headSeen && !c.Head()) return 0;
  if (*c.onBody && !(*c.onBody)(data, n)) {
    c.stopped = true;
    return 0;  // libcurl ends the transfer with a write error
  }
  return n;
}

// A nonzero return makes libcurl abort. The stop is asked first, so a call that would find both
// reports a stop and not a stall.
int OnTransferInfo(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
  auto& c = *static_cast<Context*>(user);
  if (*c.keepGoing && !(*c.keepGoing)()) {
    c.stopped = true;
    return 1;
  }
  if (c.stall.Expired(static_cast<int64_t>(received + sent))) {
    c.stalled = true;
    return 1;
  }
  return 0;
}

// Only the text is lowercased, so the prefix must be given in lower case.
bool StartsWith(const std::string& text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

FileTransfer::Result FileTransfer::Run(const Request& request, const HeadCallback& onHead, const BodyCallback& onBody,
                                       const KeepGoing& keepGoing) {
  Result result;
  const CurlLibrary* curl = CurlLibrary::Get();
  if (!curl) {
    result.error = "libcurl (libcurl.so.4) cannot be loaded";
    return result;
  }
  CURL* handle = curl->easy_init();
  if (!handle) {
    result.error = "cannot start a transfer for " + request.url;
    return result;
  }
  // This also takes in ftps URLs, which then use the FTP login and resume options below.
  const bool isFtp = StartsWith(request.url, "ftp");
  Context context{curl, handle, isFtp, &onHead, &onBody, &keepGoing, NoProgressTimer(request.noProgressTimeout)};
  // libcurl keeps this pointer, so the buffer must live until the handle is cleaned up. It starts
  // empty to show later whether a message was written.
  char curlError[CURL_ERROR_SIZE] = {};
  // An offset of 500 gives "500-".
  const std::string range = std::to_string(request.offset) + "-";

  curl->easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl->easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);  // signals cannot reach a worker thread safely
  curl->easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl->easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
  curl->easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl->easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl->easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 30L);
  curl->easy_setopt(handle, CURLOPT_USERAGENT, "corvid");
  // An error page must never reach the file.
  curl->easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
  curl->easy_setopt(handle, CURLOPT_ERRORBUFFER, curlError);
  curl->easy_setopt(handle, CURLOPT_BUFFERSIZE,
                    static_cast<long>(std::clamp<size_t>(request.blockSize, 1024, 512 * 1024)));
  curl->easy_setopt(handle, CURLOPT_WRITEFUNCTION, &OnWrite);
  curl->easy_setopt(handle, CURLOPT_WRITEDATA, &context);
  // libcurl leaves progress calls off by default; without this OnTransferInfo would not run.
  curl->easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl->easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &OnTransferInfo);
  curl->easy_setopt(handle, CURLOPT_XFERINFODATA, &context);
  if (isFtp) {
    if (!request.ftpUser.empty()) {
      curl->easy_setopt(handle, CURLOPT_USERNAME, request.ftpUser.c_str());
      curl->easy_setopt(handle, CURLOPT_PASSWORD, request.ftpPassword.c_str());
    }
    if (request.offset > 0)
      curl->easy_setopt(handle, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(request.offset));
  } else {
    curl->easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    if (request.offset > 0) curl->easy_setopt(handle, CURLOPT_RANGE, range.c_str());
  }

  const CURLcode rc = curl->easy_perform(handle);
  // OnWrite never ran, so the head callback is still due. It queries the handle and so must come
  // before the cleanup.
  if (rc == CURLE_OK && !context.headSeen && !context.stopped) context.Head();  // an empty body
  long status = 0;
  curl->easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  curl->easy_cleanup(handle);

  // The flags are looked at before rc, because an abort by a callback also comes back as a libcurl
  // error and would read as a failed transfer.
  result.stopped = context.stopped;
  if (context.stopped) return result;
  if (context.stalled) {
    // A stalled server fails the attempt instead of holding the worker forever.
    result.error = context.stall.Describe(request.url);
  } else if (rc == CURLE_HTTP_RETURNED_ERROR) {
    result.error = "HTTP " + std::to_string(status) + " from " + request.url;
  } else if (rc != CURLE_OK) {
    // libcurl's detailed message is preferred; the general text for the code fills in when the
    // buffer stayed empty.
    result.error = request.url + ": " + (curlError[0] ? std::string(curlError) : std::string(curl->easy_strerror(rc)));
  }
  return result;
}

}  // namespace kiln
