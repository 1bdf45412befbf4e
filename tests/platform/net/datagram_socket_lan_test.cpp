// Plain UDP sockets on 127.0.0.1.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "platform/net/datagram_socket.h"

namespace {
/// Waits (polling, never blocking) until a datagram arrives or a second passes.
bool receive_within_a_second(DatagramSocket& s, DatagramSocket::Datagram& out) {
  // The deadline uses the steady clock, so a change of the system time can't stretch or cut the
  // wait. The first receive comes before any look at the clock, so a datagram already waiting is
  // taken without a sleep.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (!s.receive(out)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}
}  // namespace

TEST(DatagramSocket, ASecondBindOfTheSamePortFails) {
  DatagramSocket first, second;
  // Port 0 lets the system choose a free port; reading it back gives the second socket a port that
  // is certainly taken.
  ASSERT_TRUE(first.bind(0));
  ASSERT_NE(first.port(), 0);
  EXPECT_FALSE(second.bind(first.port()));
  EXPECT_FALSE(second.is_open());
  // A failed bind doesn't use up the object: the same socket can still bind another port.
  EXPECT_TRUE(second.bind(0));
}

TEST(DatagramSocket, DatagramsArriveWithTheirSenderAndAreCutAt2048Bytes) {
  DatagramSocket a, b;
  ASSERT_TRUE(a.bind(0));
  ASSERT_TRUE(b.bind(0));
  DatagramSocket::Datagram got;
  EXPECT_FALSE(b.receive(got)) << "nothing waiting: no block, no datagram";

  const std::string hello = "{\"v\": \"zemro-lan-5\"}";
  ASSERT_TRUE(a.send_to("127.0.0.1", b.port(),
                        std::span(reinterpret_cast<const uint8_t*>(hello.data()), hello.size())));
  ASSERT_TRUE(receive_within_a_second(b, got));
  EXPECT_EQ(std::string(got.bytes.begin(), got.bytes.end()), hello);
  EXPECT_EQ(got.address, "127.0.0.1");
  EXPECT_EQ(got.port, a.port());
  EXPECT_FALSE(got.truncated);

  const std::vector<uint8_t> long_one(3000, 0x7b);
  ASSERT_TRUE(a.send_to("127.0.0.1", b.port(), long_one));
  // The same `got` is filled again, so its bytes and its `truncated` flag must be replaced. Of the
  // 3000 bytes sent, 2048 are kept.
  ASSERT_TRUE(receive_within_a_second(b, got));
  EXPECT_EQ(got.bytes.size(), DatagramSocket::MAX_DATAGRAM);
  EXPECT_TRUE(got.truncated);

  // The same payload went out to the numeric address above, so the name alone causes this failure.
  EXPECT_FALSE(a.send_to("localhost", b.port(), long_one)) << "no name lookup";
  EXPECT_TRUE(a.set_broadcast(true));
  EXPECT_TRUE(a.set_broadcast(false));
  a.close();
  EXPECT_FALSE(a.set_broadcast(true));
  EXPECT_FALSE(a.send_to("127.0.0.1", b.port(), long_one));
}

TEST(DatagramSocket, LocalAddressesAreDottedIpv4AndIncludeTheLoopback) {
  const std::vector<std::string> all = DatagramSocket::local_ipv4_addresses();
  EXPECT_NE(std::find(all.begin(), all.end(), "127.0.0.1"), all.end());
  for (const std::string& a : all) {
    in_addr parsed{};
    // inet_pton returns 1 for a well-formed dotted address and 0 for other text.
    EXPECT_EQ(inet_pton(AF_INET, a.c_str(), &parsed), 1) << a;
  }
}
