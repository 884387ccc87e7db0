#pragma once
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

#include "tests/support/TestSocket.h"

namespace corvid::test {

// A response as it came off the wire: no client library in between to mend or hide anything.
struct RawResponse {
  int status = -1;
  std::string statusLine;
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
  bool closed = false;  // the server ended the connection (rather than the read timing out)

  std::string Header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

// Sends `request` verbatim to the loopback port and reads until the server closes.
inline RawResponse RawRequest(int port, const std::string& request) {
  RawResponse r;
  const int fd = ConnectLoopback(port);
  if (fd < 0) return r;
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  const std::string reply = ReadUntilClosed(fd, &r.closed);
  ::close(fd);

  const size_t headEnd = reply.find("\r\n\r\n");
  if (headEnd == std::string::npos) return r;
  r.body = reply.substr(headEnd + 4);
  size_t at = reply.find("\r\n");
  r.statusLine = reply.substr(0, at);
  if (r.statusLine.size() >= 12 && r.statusLine.starts_with("HTTP/1.")) r.status = std::stoi(r.statusLine.substr(9, 3));
  while (at < headEnd) {
    const size_t start = at + 2;
    at = reply.find("\r\n", start);
    const std::string line = reply.substr(start, at - start);
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    const size_t value = line.find_first_not_of(' ', colon + 1);
    r.headers[name] = value == std::string::npos ? "" : line.substr(value);
  }
  return r;
}

inline std::string Get(const std::string& path, const std::string& extraHeaders = "") {
  return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extraHeaders + "\r\n";
}

}  // namespace corvid::test
