#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/TcpSocket.h"
#include "tests/support/WaitFor.h"

namespace corvid::test {
namespace {

using kiln::net::AddressFamily;
using kiln::net::TcpSocket;

// A listening socket on a loopback port; Accept hands back the peer's descriptor.
class Listener {
 public:
  Listener() {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(m_fd, 4);
    socklen_t len = sizeof addr;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
  }
  ~Listener() { ::close(m_fd); }
  int Accept() { return ::accept(m_fd, nullptr, nullptr); }
  uint16_t port = 0;

 private:
  int m_fd = -1;
};

std::shared_ptr<TcpSocket> Connect(Listener& listener, int& peer) {
  auto socket = TcpSocket::Create(AddressFamily::InterNetwork);
  std::promise<std::error_code> done;
  socket->BeginConnect("127.0.0.1", listener.port, [&](std::error_code ec) { done.set_value(ec); });
  peer = listener.Accept();
  EXPECT_FALSE(done.get_future().get());
  return socket;
}

// Sends begun from several threads go out whole and each in its order; the completion hands back the
// bytes it sent.
TEST(TcpSocket, SendsGoOutWholeAndInOrder) {
  Listener listener;
  int peer = -1;
  auto socket = Connect(listener, peer);
  EXPECT_TRUE(socket->Connected());
  constexpr int kThreads = 4, kSends = 500, kSize = 1000;
  std::atomic<int> completed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kSends; ++i) {
        std::vector<uint8_t> bytes(kSize, static_cast<uint8_t>(t));
        bytes[0] = static_cast<uint8_t>(i);
        socket->BeginSend(std::move(bytes), [&](std::error_code ec, std::span<const uint8_t> sent) {
          EXPECT_FALSE(ec);
          EXPECT_EQ(sent.size(), static_cast<size_t>(kSize));
          ++completed;
        });
      }
    });
  }
  for (auto& t : threads) t.join();
  std::vector<uint8_t> received;
  std::vector<uint8_t> chunk(65536);
  while (received.size() < size_t{kThreads} * kSends * kSize) {
    const ssize_t n = ::recv(peer, chunk.data(), chunk.size(), 0);
    ASSERT_GT(n, 0);
    received.insert(received.end(), chunk.begin(), chunk.begin() + n);
  }
  int next[kThreads] = {};
  for (size_t at = 0; at < received.size(); at += kSize) {
    const uint8_t thread = received[at + 1];
    ASSERT_LT(thread, kThreads);
    EXPECT_EQ(received[at], static_cast<uint8_t>(next[thread]++)) << "send of thread " << int{thread};
    for (size_t i = 1; i < kSize; ++i) ASSERT_EQ(received[at + i], thread) << "a send was split by another";
  }
  EXPECT_TRUE(WaitFor([&] { return completed == kThreads * kSends; }));
  ::close(peer);
}

// A send that the socket takes at once is complete on the calling thread and runs no completion; one the
// socket cannot take (the peer does not read) goes out in the background, whole, and later sends queue
// behind it, in order, whichever way they were begun.
TEST(TcpSocket, SendNowCompletesAtOnceOrQueuesTheRest) {
  Listener listener;
  int peer = -1;
  auto socket = Connect(listener, peer);
  std::atomic<int> completions{0};
  std::vector<size_t> sizes;  // of the completions, on the network thread, one after another
  auto done = [&](std::error_code ec, std::span<const uint8_t> sent) {
    EXPECT_FALSE(ec);
    sizes.push_back(sent.size());
    ++completions;
  };
  EXPECT_TRUE(socket->SendNow({'a', 'b', 'c'}, done));
  // Far more than loopback buffers hold while nobody reads.
  constexpr size_t kLarge = 16 << 20;
  EXPECT_FALSE(socket->SendNow(std::vector<uint8_t>(kLarge, 'L'), done));
  EXPECT_FALSE(socket->SendNow({'x'}, done)) << "queued behind the large one";
  socket->BeginSend({'y'}, done);
  EXPECT_FALSE(socket->SendNow({'z'}, done));

  std::string received;
  std::vector<char> chunk(1 << 16);
  while (received.size() < 3 + kLarge + 3) {
    const ssize_t n = ::recv(peer, chunk.data(), chunk.size(), 0);
    ASSERT_GT(n, 0);
    received.append(chunk.data(), static_cast<size_t>(n));
  }
  EXPECT_EQ(received.substr(0, 3), "abc");
  EXPECT_EQ(received.find_first_not_of('L', 3), 3 + kLarge);
  EXPECT_EQ(received.substr(3 + kLarge), "xyz");
  ASSERT_TRUE(WaitFor([&] { return completions == 4; }));
  EXPECT_EQ(sizes, (std::vector<size_t>{kLarge, 1, 1, 1})) << "the first send ran no completion";

  // A failed write comes back through the completion, as from BeginSend.
  ::close(peer);
  auto failed = std::make_shared<std::atomic<bool>>(false);
  EXPECT_TRUE(WaitFor([&] {
    (void)socket->SendNow({'e'}, [failed](std::error_code ec, std::span<const uint8_t>) {
      if (ec) *failed = true;
    });
    return failed->load();
  }));
  EXPECT_FALSE(socket->Connected());
}

// The peer's end reads as an empty receive and the socket no longer reports connected; a closed socket
// refuses new operations with an error, never a crash.
TEST(TcpSocket, PeerEndAndCloseEndTheConnection) {
  Listener listener;
  int peer = -1;
  auto socket = Connect(listener, peer);
  ::send(peer, "abc", 3, 0);
  std::promise<std::string> first;
  socket->BeginReceive(16384, [&](std::error_code ec, std::span<const uint8_t> data) {
    first.set_value(ec ? "error" : std::string(data.begin(), data.end()));
  });
  EXPECT_EQ(first.get_future().get(), "abc");
  EXPECT_FALSE(socket->PollRead(1000)) << "nothing more to read yet";

  ::close(peer);
  EXPECT_TRUE(socket->PollRead(1'000'000));
  EXPECT_EQ(socket->Available(), 0u);
  std::promise<std::pair<bool, size_t>> end;
  socket->BeginReceive(16384, [&](std::error_code ec, std::span<const uint8_t> data) { end.set_value({!ec, data.size()}); });
  EXPECT_EQ(end.get_future().get(), (std::pair<bool, size_t>{true, 0}));
  EXPECT_TRUE(WaitFor([&] { return !socket->Connected(); }));

  socket->Close();
  std::promise<bool> refused;
  socket->BeginSend({1, 2, 3}, [&](std::error_code ec, std::span<const uint8_t>) { refused.set_value(static_cast<bool>(ec)); });
  EXPECT_TRUE(refused.get_future().get());
}

TEST(TcpSocket, ConnectFailuresComeBackAsErrors) {
  struct Case {
    AddressFamily family;
    std::string address;
  };
  const Case cases[] = {
      {AddressFamily::InterNetwork, "not an address"},
      {AddressFamily::InterNetwork, "::1"},  // of the other family
  };
  for (const Case& c : cases) {
    auto socket = TcpSocket::Create(c.family);
    std::promise<std::error_code> done;
    socket->BeginConnect(c.address, 9, [&](std::error_code ec) { done.set_value(ec); });
    EXPECT_TRUE(done.get_future().get()) << c.address;
    EXPECT_FALSE(socket->Connected());
  }
}

TEST(TcpSocket, NameResolution) {
  const auto local = kiln::net::GetHostAddresses("localhost");
  EXPECT_FALSE(local.empty());
  EXPECT_EQ(kiln::net::GetHostAddresses("127.0.0.1"), std::vector<std::string>{"127.0.0.1"});
  EXPECT_EQ(kiln::net::GetHostAddresses("::1"), std::vector<std::string>{"::1"});
  try {
    kiln::net::GetHostAddresses("no-such-host.invalid");
    ADD_FAILURE() << "resolved";
  } catch (const std::system_error& e) {
    EXPECT_NE(std::string(e.what()).find("no-such-host.invalid"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace corvid::test
