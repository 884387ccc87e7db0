#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kiln {

// One blocking HTTP(S)/FTP fetch on the calling thread that hands the body over block by block, for
// callers that write at an offset, resume and throttle themselves. The platform's certificate validation
// stays on.
class FileTransfer {
 public:
  struct Request {
    std::string url;
    // Bytes to skip: a byte range from here to the end (HTTP), or a start offset (FTP).
    int64_t offset = 0;
    // Largest block handed to onBody (libcurl accepts 1024 to 512 KiB).
    size_t blockSize = 16384;
    // A transfer that moves no byte for this long fails.
    std::chrono::milliseconds noProgressTimeout{60000};
    // Used for FTP when the user is not empty.
    std::string ftpUser, ftpPassword;
  };
  // Before the first block (or once, for an empty body): the status code (0 for FTP) and the announced
  // length of what follows (-1 when unknown). False stops the transfer.
  using HeadCallback = std::function<bool(long status, int64_t contentLength)>;
  // False stops the transfer after this block.
  using BodyCallback = std::function<bool(const char* data, size_t size)>;
  // Asked while waiting on the network, so that a stop does not wait for the next block.
  using KeepGoing = std::function<bool()>;

  struct Result {
    // Empty when the transfer ran to its end or a callback stopped it.
    std::string error;
    bool stopped = false;  // a callback asked to stop
  };

  [[nodiscard]] static Result Run(const Request& request, const HeadCallback& onHead, const BodyCallback& onBody,
                                  const KeepGoing& keepGoing = {});
};

}  // namespace kiln
