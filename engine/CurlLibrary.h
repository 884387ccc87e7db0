#pragma once
#include <curl/curl.h>

namespace kiln {

// libcurl, loaded on the first web request: it pulls in a TLS stack and a dozen libraries whose start-up
// would otherwise cost every run, most of which never make a request.
struct CurlLibrary {
  CURLcode (*global_init)(long flags) = nullptr;
  CURL* (*easy_init)() = nullptr;
  CURLcode (*easy_setopt)(CURL* curl, CURLoption option, ...) = nullptr;
  CURLcode (*easy_perform)(CURL* curl) = nullptr;
  CURLcode (*easy_getinfo)(CURL* curl, CURLINFO info, ...) = nullptr;
  void (*easy_cleanup)(CURL* curl) = nullptr;
  const char* (*easy_strerror)(CURLcode code) = nullptr;
  curl_mime* (*mime_init)(CURL* curl) = nullptr;
  curl_mimepart* (*mime_addpart)(curl_mime* mime) = nullptr;
  CURLcode (*mime_name)(curl_mimepart* part, const char* name) = nullptr;
  CURLcode (*mime_data)(curl_mimepart* part, const char* data, size_t size) = nullptr;
  CURLcode (*mime_filename)(curl_mimepart* part, const char* name) = nullptr;
  CURLcode (*mime_type)(curl_mimepart* part, const char* type) = nullptr;
  void (*mime_free)(curl_mime* mime) = nullptr;
  curl_slist* (*slist_append)(curl_slist* list, const char* text) = nullptr;
  void (*slist_free_all)(curl_slist* list) = nullptr;

  // Loaded and initialised once; null when the library or one of its functions is missing.
  static const CurlLibrary* Get();
};

}  // namespace kiln
