// The game transport between real ENet hosts on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>

#include "lan_fixture.h"
#include "platform/net/net_transport.h"

namespace {
using Json = RemoteCalls::Json;
using Transfer = NetTransport::Transfer;
using Clock = std::chrono::steady_clock;

bool one_text(const Json& a) {
  return a.size() == 1 && a[0].is_string();
}
// The senders build these numbers from a signed int, which the JSON library holds as signed.
// Non-negative numbers come back from MessagePack as unsigned, so this check fits the arguments as
// they arrive, not as they were built.
bool one_count(const Json& a) {
  return a.size() == 1 && a[0].is_number_unsigned();
}
}  // namespace

TEST(NetTransport, ClientsAreNumberedFromTwoAndEveryCallCarriesItsSendersId) {
  LanFixture lan(4);
  ASSERT_TRUE(lan.hosting);
  const RemoteCalls::Call hi{.name = "hi", .id = 1, .check = one_text};
  std::map<int, std::string> heard;  // sender id -> the name it sent
  // The handler reads a[0] as a string without testing it, because one_text has already refused
  // any other arguments.
  lan.server.calls.add(hi, [&](int sender, Json& a) { heard[sender] = a[0].get<std::string>(); });

  for (const char* name : {"A", "B", "C"}) {
    ASSERT_NE(lan.join(), 0) << name;
    // A side that just sends a call still adds it, with a null handler, so that the call is known
    // by its name and id there too.
    lan.clients.back()->calls.add(hi, nullptr);
    EXPECT_TRUE(lan.clients.back()->calls.send(NetTransport::SERVER_ID, "hi", Json::array({name})));
  }
  EXPECT_EQ(lan.joined, (std::vector<int>{2, 3, 4}));
  ASSERT_TRUE(lan.pump([&] { return heard.size() == 3; }));
  EXPECT_EQ(heard, (std::map<int, std::string>{{2, "A"}, {3, "B"}, {4, "C"}}));
  EXPECT_EQ(lan.server.transport.peer_ids(), (std::vector<int>{2, 3, 4}));

  // B (3) leaves; the next client is 5, never 3 again.
  lan.clients[1]->transport.close();
  // The closed client stays in `clients`, and pump goes on servicing it. Indexes into that vector
  // therefore don't shift when a client leaves, though they stop matching the server's peer list.
  ASSERT_TRUE(lan.pump([&] { return !lan.left.empty(); }));
  EXPECT_EQ(lan.left, (std::vector<int>{3}));
  ASSERT_EQ(lan.join(), 5);
  lan.clients.back()->calls.add(hi, nullptr);
  lan.clients.back()->calls.send(NetTransport::SERVER_ID, "hi", Json::array({"D"}));
  // count() is used because heard[5] would itself insert an empty entry while the call is still on
  // its way.
  ASSERT_TRUE(lan.pump([&] { return heard.count(5) == 1; }));
  EXPECT_EQ(heard[5], "D");
  EXPECT_EQ(lan.server.transport.peer_ids(), (std::vector<int>{2, 4, 5}));
}

TEST(NetTransport, AServerTakesOneClientPastItsLimitAndNoMore) {
  LanFixture lan(2);
  ASSERT_TRUE(lan.hosting);
  for (int i = 0; i < 3; ++i) ASSERT_NE(lan.join(), 0) << "client " << i + 1;

  // The fourth hears nothing back and gives up after its time-out.
  NetTransport::Settings quick;
  // The shortened time-out has to end well inside the 10 seconds given to pump below, or the wait
  // would run out before the transport reports its failure.
  quick.timeout_ms = 1000;
  LanSide& fourth = lan.add_client(quick);
  bool failed = false, connected = false;
  fourth.transport.connection_failed.connect([&] { failed = true; });
  fourth.transport.connected.connect([&] { connected = true; });
  // Either outcome ends the wait, so a fourth client that is wrongly let in fails the next check
  // at once instead of after 10 seconds.
  ASSERT_TRUE(lan.pump([&] { return failed || connected; }, std::chrono::seconds(10)));
  EXPECT_TRUE(failed);
  EXPECT_FALSE(fourth.transport.is_open());
  EXPECT_EQ(lan.joined, (std::vector<int>{2, 3, 4}));
}

TEST(NetTransport, OrderedChannelsKeepTheirOrder) {
  LanFixture lan(1);
  ASSERT_NE(lan.join(), 0);
  LanSide& client = *lan.clients.back();
  const RemoteCalls::Call ordered{.name = "ordered",
                                  .id = 1,
                                  .direction = RemoteCalls::Direction::TO_CLIENT,
                                  .caller = RemoteCalls::Caller::HOST_ONLY,
                                  .transfer = Transfer::UNRELIABLE_ORDERED,
                                  .channel = 2,
                                  .check = one_count};
  // The copy keeps the direction, caller and check. Name and id must differ for both calls to
  // share one table, and the separate channel keeps the two orderings independent.
  RemoteCalls::Call reliable = ordered;
  reliable.name = "reliable";
  reliable.id = 2;
  reliable.transfer = Transfer::RELIABLE;
  reliable.channel = 0;
  std::vector<int> got_ordered, got_reliable;
  // Both sides add the same two calls, since the sender looks them up by name and the receiver by
  // id. Only the server sends here, so the vectors hold what the client received.
  for (RemoteCalls* calls : {&lan.server.calls, &client.calls}) {
    calls->add(ordered, [&](int, Json& a) { got_ordered.push_back(a[0].get<int>()); });
    calls->add(reliable, [&](int, Json& a) { got_reliable.push_back(a[0].get<int>()); });
  }

  constexpr int N = 1000;
  for (int i = 0; i < N; ++i) {
    ASSERT_TRUE(lan.server.calls.send(2, "ordered", Json::array({i})));
    ASSERT_TRUE(lan.server.calls.send(2, "reliable", Json::array({i})));
    // Servicing after every 50 rounds sends the traffic out in batches of 100 packets, 20 times in
    // all, rather than queueing all 2,000 first.
    if (i % 50 == 49) lan.server.transport.service();
  }
  // Unreliable packets may be lost: the wait ends early only when all of them came.
  lan.pump([&] { return int(got_reliable.size()) == N && int(got_ordered.size()) == N; });

  ASSERT_EQ(int(got_reliable.size()), N);
  for (int i = 0; i < N; ++i) ASSERT_EQ(got_reliable[size_t(i)], i);
  ASSERT_FALSE(got_ordered.empty());
  // greater_equal matches a neighbouring pair whose first number is not smaller than its second.
  // So 7, 6 fails as a reversal and 5, 5 as a duplicate, while 4, 9 passes, because a gap is just
  // loss.
  EXPECT_TRUE(std::adjacent_find(got_ordered.begin(), got_ordered.end(), std::greater_equal<int>()) ==
              got_ordered.end())
      << "an unreliable ordered packet arrived after a later one";
  EXPECT_EQ(client.calls.delivered(), got_ordered.size() + got_reliable.size());
}

TEST(NetTransport, AnUnreliablePacketLargerThanADatagramArrivesWhole) {
  // The host's own bound on what it accepts is smaller than the packet: it binds only what
  // arrives, never what the host sends.
  NetTransport::Settings host;
  host.max_packet_bytes = 2048;
  LanFixture lan(1, host);
  ASSERT_NE(lan.join(), 0);
  std::vector<uint8_t> got;
  lan.clients.back()->transport.packet_received.connect(
      [&](int sender, int channel, std::span<const uint8_t> bytes) {
        EXPECT_EQ(sender, NetTransport::SERVER_ID);
        EXPECT_EQ(channel, 1);
        // The span doesn't own its bytes, so they are copied for the comparison made after the
        // handler has returned.
        got.assign(bytes.begin(), bytes.end());
      });

  std::vector<uint8_t> sent(3000);
  // i * 7 alone would repeat every 256 bytes, and pieces swapped by a multiple of that would go
  // unnoticed. Adding i / 256 shifts each block by one: byte 0 is 0, byte 256 is 1 and byte 512 is
  // 2.
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = uint8_t(i * 7 + i / 256);
  ASSERT_TRUE(lan.server.transport.send(2, 1, Transfer::UNRELIABLE, sent));
  ASSERT_TRUE(lan.pump([&] { return !got.empty(); }));
  EXPECT_EQ(got, sent);
}

TEST(NetTransport, APacketPastTheReceiversBoundIsDroppedBeforeItIsPutTogether) {
  NetTransport::Settings host;
  host.max_packet_bytes = 2048;
  LanFixture lan(2, host);
  ASSERT_NE(lan.join(), 0);
  ASSERT_NE(lan.join(), 0);
  NetTransport& a = lan.clients[0]->transport;
  NetTransport& b = lan.clients[1]->transport;
  std::vector<std::pair<int, size_t>> got;  // sender, size
  lan.server.transport.packet_received.connect(
      [&](int sender, int, std::span<const uint8_t> bytes) { got.emplace_back(sender, bytes.size()); });
  // At 65,536 bytes, `big` is 32 times the server's bound of 2048; `small` is well under it. The
  // sizes recorded in `got` thus tell which of them came through.
  const std::vector<uint8_t> big(64 * 1024, 0xAB), small(100, 0x01);

  // An unreliable one is gone, and what follows it arrives.
  ASSERT_TRUE(a.send(1, 1, Transfer::UNRELIABLE, big));
  // The flush sends the big packet off before the small ones are queued behind it.
  a.flush();
  ASSERT_TRUE(a.send(1, 1, Transfer::UNRELIABLE, small));
  ASSERT_TRUE(a.send(1, 0, Transfer::RELIABLE, small));
  ASSERT_TRUE(lan.pump([&] { return got.size() >= 2; }));

  // A reliable one is never acknowledged, so its sender's reliable traffic waits behind it
  // until that connection times out; the server and its other clients go on.
  ASSERT_TRUE(a.send(1, 3, Transfer::RELIABLE, big));
  a.flush();
  // The probe comes from `b`, because reliable traffic from `a` is now held up behind its big
  // packet.
  ASSERT_TRUE(b.send(1, 0, Transfer::RELIABLE, small));
  ASSERT_TRUE(lan.pump([&] { return got.size() >= 3; }));
  // The condition never holds, so this simply services everyone for 100 ms. A big packet that was
  // delivered late after all would add a fourth entry to `got` and fail the comparison.
  lan.pump([] { return false; }, std::chrono::milliseconds(100));
  const std::vector<std::pair<int, size_t>> expected{{2, 100}, {2, 100}, {3, 100}};
  EXPECT_EQ(got, expected);
}

TEST(NetTransport, ClosingIsHeardAtOnce) {
  using std::chrono::milliseconds;
  LanFixture lan(2);
  ASSERT_NE(lan.join(), 0);

  auto start = Clock::now();
  lan.clients[0]->transport.close();
  // The wait allows 1000 ms although 100 ms is the requirement, so a slow close is reported as
  // late rather than as never heard.
  ASSERT_TRUE(lan.pump([&] { return !lan.left.empty(); }, milliseconds(1000)));
  EXPECT_LT(Clock::now() - start, milliseconds(100)) << "the server heard a client close late";

  ASSERT_NE(lan.join(), 0);
  bool gone = false;
  lan.clients.back()->transport.disconnected.connect([&] { gone = true; });
  start = Clock::now();
  lan.server.transport.close();
  ASSERT_TRUE(lan.pump([&] { return gone; }, milliseconds(1000)));
  EXPECT_LT(Clock::now() - start, milliseconds(100)) << "a client heard the server close late";
  EXPECT_FALSE(lan.clients.back()->transport.is_open());
}

TEST(NetTransport, ACallMayCloseTheTransportItArrivedOn) {
  LanFixture lan(1);
  ASSERT_NE(lan.join(), 0);
  LanSide& client = *lan.clients.back();
  const RemoteCalls::Call refuse{.name = "refuse",
                                 .id = 1,
                                 .direction = RemoteCalls::Direction::TO_CLIENT,
                                 .caller = RemoteCalls::Caller::HOST_ONLY,
                                 .check = one_text};
  int runs = 0;
  lan.server.calls.add(refuse, nullptr);
  // The handler closes the transport from inside that transport's own service call, so service
  // must cope with being closed while it is handing over a packet.
  client.calls.add(refuse, [&](int, Json&) {
    ++runs;
    client.transport.close();
  });
  // The first of three calls closes the client; the others are never handed over.
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(lan.server.calls.send(2, "refuse", Json::array({"THE GAME IS FULL"})));
  ASSERT_TRUE(lan.pump([&] { return runs > 0; }));
  // All three calls were queued before any servicing, and pump tests its condition after a full
  // round. Had the close not stopped the delivery, calls taken in the same round would already be
  // counted here.
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(client.transport.is_open());
  ASSERT_TRUE(lan.pump([&] { return !lan.left.empty(); })) << "the server heard the close";
}

TEST(NetTransport, AClientConnectsOnlyToADottedIpv4Address) {
  // The last entry is given its length, 15, so that the zero byte and the text after it stay in
  // the string. A check that stopped at the zero byte would see a valid 127.0.0.1.
  const std::string refused[] = {
      "localhost", "127.0.0.300", "",           "127.0.0.1 ", " 127.0.0.1",
      "1.2.3",     "::1",        "0x7f.0.0.1", "127.0.0.01", std::string("127.0.0.1\0.evil", 15),
  };
  NetTransport client;
  for (const std::string& ip : refused) {
    SCOPED_TRACE(ip);
    EXPECT_FALSE(client.connect(ip, 47810));
    EXPECT_FALSE(client.is_open()) << "nothing may be sent";
  }
  LanFixture lan(1);
  EXPECT_NE(lan.join(), 0) << "127.0.0.1 itself connects";
}
