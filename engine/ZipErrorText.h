#pragma once
#include <zip.h>

#include <string>

namespace kiln {

// libzip's text for an error code (of zip_open, zip_fclose and the like).
inline std::string ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

}  // namespace kiln
