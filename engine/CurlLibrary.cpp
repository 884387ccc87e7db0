/*
 * Opens libcurl at run time and fills a table with its functions, so a machine without the library
 * can still run the program. Callers take the table from Get, test it for null and call through
 * its pointers.
 */
#include "engine/CurlLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace kiln {

namespace {
template <class F>
bool Resolve(void* library, const char* name, F& function) {
  // The cast takes its type from the table's field, so name and field must be paired correctly by
  // hand.
  function = reinterpret_cast<F>(dlsym(library, name));
  return function != nullptr;
}
}  // namespace

const CurlLibrary* CurlLibrary::Get() {
  static CurlLibrary api;
  static bool loaded = false;
  static std::once_flag once;
  // One attempt per process: a failure is remembered, and concurrent first callers wait for the
  // result.
  std::call_once(once, [] {
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) return;
    // The chain stops at the first missing function; global_init runs last, once the whole table
    // is filled.
    loaded = Resolve(library, "curl_global_init", api.global_init) && Resolve(library, "curl_easy_init", api.easy_init) &&
             Resolve(library, "curl_easy_setopt", api.easy_setopt) &&
             Resolve(library, "curl_easy_perform", api.easy_perform) &&
             Resolve(library, "curl_easy_getinfo", api.easy_getinfo) &&
             Resolve(library, "curl_easy_cleanup", api.easy_cleanup) &&
             Resolve(library, "curl_easy_strerror", api.easy_strerror) &&
             Resolve(library, "curl_mime_init", api.mime_init) && Resolve(library, "curl_mime_addpart", api.mime_addpart) &&
             Resolve(library, "curl_mime_name", api.mime_name) && Resolve(library, "curl_mime_data", api.mime_data) &&
             Resolve(library, "curl_mime_filename", api.mime_filename) &&
             Resolve(library, "curl_mime_type", api.mime_type) && Resolve(library, "curl_mime_free", api.mime_free) &&

             Resolve(library, "curl_slist_append", api.slist_append) &&
             Resolve(library, "curl_slist_free_all", api.slist_free_all) && api.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  });
  return loaded ? &api : nullptr;
}

}  // namespace kiln
