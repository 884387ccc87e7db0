#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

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
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return r;
  }
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string reply;
  char buffer[16 * 1024];
  ssize_t n = 0;
  while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, static_cast<size_t>(n));
  r.closed = n == 0;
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
