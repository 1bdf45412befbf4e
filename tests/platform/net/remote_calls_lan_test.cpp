// What the remote calls let through, fed crafted packets over real transports on 127.0.0.1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

#include "lan_fixture.h"
#include "platform/net/remote_calls.h"
#include "support/watchdog.h"

namespace {
using Json = RemoteCalls::Json;
using Bytes = std::vector<uint8_t>;
using Reject = RemoteCalls::Reject;
using Transfer = NetTransport::Transfer;
using Dir = RemoteCalls::Direction;
using Caller = RemoteCalls::Caller;

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes repeat(const Bytes& unit, size_t n) {
  Bytes out;
  for (size_t i = 0; i < n; ++i) out.insert(out.end(), unit.begin(), unit.end());
  return out;
}
// Encodes a MessagePack float 64: the tag 0xcb, then the eight bytes with the highest first,
// unlike the little-endian fields of the byte buffer. 2.5 becomes cb 40 04 followed by six zero
// bytes.
Bytes float64(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  Bytes out{0xcb};
  for (int i = 7; i >= 0; --i) out.push_back(uint8_t(bits >> (8 * i)));
  return out;
}

// The type is tested before get<double>, which would throw on a text. An empty array passes, as
// there is nothing in it to refuse.
bool finite_numbers(const Json& args) {
  for (const Json& v : args)
    if (!v.is_number() || !std::isfinite(v.get<double>())) return false;
  return true;
}

// Call ids of the test table.
enum : uint8_t { MARK_UP = 1, MARK_DOWN = 2, NUMS = 10, DOWN = 11, HOST_UP = 12, ANY = 13, BARE = 14 };

/// A server and one client that share a table of calls; every handler counts its calls.
struct Table {
  LanFixture lan{1};
  LanSide* client = nullptr;
  std::map<int, int> reached;  // call id -> handler runs, on either side

  // If the client can't join, `client` stays null and no call is added, so each test must assert
  // on it before going further.
  Table() {
    if (!lan.join()) return;
    client = lan.clients.back().get();
    // Entries that name no direction are host-bound, and those that name no caller may come from a
    // client. "bare" has no check, which means that it takes no arguments.
    const RemoteCalls::Call calls[] = {
        {.name = "mark_up", .id = MARK_UP, .check = [](const Json&) { return true; }},
        {.name = "mark_down",
         .id = MARK_DOWN,
         .direction = Dir::TO_CLIENT,
         .caller = Caller::HOST_ONLY,
         .check = [](const Json&) { return true; }},
        {.name = "nums", .id = NUMS, .check = finite_numbers, .max_bytes = 64},
        {.name = "down",
         .id = DOWN,
         .direction = Dir::TO_CLIENT,
         .caller = Caller::HOST_ONLY,
         .check = [](const Json&) { return true; }},
        {.name = "host_up",
         .id = HOST_UP,
         .caller = Caller::HOST_ONLY,
         .check = [](const Json&) { return true; }},
        {.name = "any", .id = ANY, .check = [](const Json&) { return true; }},
        {.name = "bare", .id = BARE},
    };
    // Each handler copies the id, because the `calls` array is gone once the constructor returns.
    // It also keeps `this`, so a Table has to stay where it was built.
    for (LanSide* side : {&lan.server, client})
      for (const RemoteCalls::Call& c : calls)
        side->calls.add(c, [this, id = c.id](int, Json&) { ++reached[id]; });
  }

  /// Sends raw bytes to the other side, then a marker call behind them on the same channel;
  /// true once the marker arrived, so that the bytes were taken before it.
  bool deliver(bool to_client, const Bytes& bytes) {
    NetTransport& from = to_client ? lan.server.transport : client->transport;
    const int to = to_client ? 2 : NetTransport::SERVER_ID;
    const uint8_t marker = to_client ? MARK_DOWN : MARK_UP;
    // The marker's count is read before sending, since it grows over the whole test; one more run
    // than this means that this marker has arrived.
    const int before = reached[marker];
    // The bytes go straight to the transport and skip RemoteCalls on the sending side, so that
    // side can't refuse a malformed call before the receiver sees it.
    if (!from.send(to, 0, Transfer::RELIABLE, bytes)) return false;
    RemoteCalls& calls = to_client ? lan.server.calls : client->calls;
    if (!calls.send(to, to_client ? "mark_down" : "mark_up")) return false;
    return lan.pump([&] { return reached[marker] > before; });
  }
};
}  // namespace

TEST(RemoteCalls, EveryArrivingPacketIsACheckedCallOrDroppedUnderOneReason) {
  struct Case {
    const char* what;
    bool to_client;
    Bytes bytes;
    const char* reason;  // "" when the call reaches its handler
  };
  // Each level is 81 a1 'k', a map of one entry under the key "k", and a nil ends the chain. With
  // the id and the outer array that makes 2 + 30,000 + 1 = 30,003 bytes.
  const Bytes map_deep = cat({{DOWN, 0x91}, repeat({0x81, 0xa1, 'k'}, 10000), {0xc0}});
  // The first byte is the call id, the rest its MessagePack arguments: 0x90 is an empty array,
  // 0x91 an array of one, 0xdc an array with a 16-bit count. Each bad packet should break one rule
  // alone. The oversized one holds 70 valid numbers in 1 + 3 + 70 = 74 bytes, so just the 64-byte
  // bound can refuse it. Seven 0x91 and a closing 0x90 make the 8 levels that still pass.
  const Case cases[] = {
      {"an empty packet", false, {}, "malformed"},
      {"no call with that id", false, {200, 0x90}, "unknown"},
      {"a client-bound call on the host", false, {DOWN, 0x90}, "direction"},
      {"a host-bound call on a client", true, {NUMS, 0x91, 0x01}, "direction"},
      {"a host-only call from a client", false, {HOST_UP, 0x90}, "sender"},
      {"larger than its call's own bound", false, cat({{NUMS, 0xdc, 0x00, 70}, Bytes(70, 0x01)}),
       "oversized"},
      {"not an array", false, {NUMS, 0x01}, "malformed"},
      {"truncated", false, {NUMS, 0x92, 0x01}, "malformed"},
      {"nested 8 deep", false, cat({{ANY}, Bytes(7, 0x91), {0x90}}), ""},
      {"nested 9 deep", false, cat({{ANY}, Bytes(8, 0x91), {0x90}}), "malformed"},
      {"a map nested 10,000 deep, inside the size bound", true, map_deep, "malformed"},
      {"a count claiming more than the bytes left",
       false,
       {ANY, 0xdd, 0xff, 0xff, 0xff, 0xff, 0x01},
       "malformed"},
      {"a map claiming more entries than the bytes left", false, {ANY, 0x91, 0x8f, 0xa0, 0x01}, "malformed"},
      {"text that is not UTF-8", false, {ANY, 0x91, 0xa2, 0xc3, 0x28}, "malformed"},
      {"a surrogate written as UTF-8", false, {ANY, 0x91, 0xa3, 0xed, 0xa0, 0x80}, "malformed"},
      {"a key that is not UTF-8", false, {ANY, 0x91, 0x81, 0xa1, 0xff, 0x01}, "malformed"},
      {"an extension type", false, {ANY, 0x91, 0xd4, 0x01, 0x00}, "malformed"},
      {"a byte that is no MessagePack", false, {ANY, 0x91, 0xc1}, "malformed"},
      {"bytes after the array", false, {NUMS, 0x91, 0x01, 0x00}, "malformed"},
      {"NaN where the check wants a finite number", false, cat({{NUMS, 0x91}, float64(std::nan(""))}),
       "bad_args"},
      {"a text where the check wants a number", false, {NUMS, 0x91, 0xa1, 'x'}, "bad_args"},
      {"an argument to a call that takes none", false, {BARE, 0x91, 0x01}, "bad_args"},
      {"finite numbers", false, cat({{NUMS, 0x92, 0x01}, float64(2.5)}), ""},
      {"no argument to a call that takes none", false, {BARE, 0x90}, ""},
      {"a host-only call from the host", true, {DOWN, 0x91, 0xc4, 0x02, 0xaa, 0xbb}, ""},
  };
  Table t;
  ASSERT_NE(t.client, nullptr);
  Watchdog guard("crafted remote calls", std::chrono::seconds(120));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoteCalls& receiver = c.to_client ? t.client->calls : t.lan.server.calls;
    const auto before = receiver.counters();
    // An empty packet has no id byte, so it is looked up under 0, which no call in the table uses.
    const int reached = t.reached[c.bytes.empty() ? 0 : c.bytes[0]];
    ASSERT_TRUE(t.deliver(c.to_client, c.bytes));
    nlohmann::ordered_json diff = nlohmann::ordered_json::object();
    const auto after = receiver.counters();
    for (const auto& [name, n] : after.items()) {
      // The marker sent by deliver() is itself one delivered call and is taken off. A refused
      // packet thus leaves "delivered" at 1 - 1 = 0, an accepted one at 2 - 1 = 1.
      const int64_t d = n.get<int64_t>() - before[name].get<int64_t>() - (name == "delivered" ? 1 : 0);
      // Keeping just the counters that moved lets the comparison below also catch a packet counted
      // under a second reason.
      if (d != 0) diff[name] = d;
    }
    const char* counted = *c.reason ? c.reason : "delivered";
    EXPECT_EQ(diff, (nlohmann::ordered_json{{counted, 1}})) << "counted once, under its reason alone";
    EXPECT_EQ(t.reached[c.bytes.empty() ? 0 : c.bytes[0]] - reached, *c.reason ? 0 : 1);
  }
}

TEST(RemoteCalls, AClientsBudgetIs480CallsAnd64KilobytesInAnySecond) {
  Table t;
  ASSERT_NE(t.client, nullptr);
  int64_t now_usec = 0;
  // The server reads its time from `now_usec`, so the budget window moves when the test moves it,
  // however long the real sending takes.
  t.lan.server.calls.set_clock([&] { return now_usec; });
  std::vector<int> passed;
  const RemoteCalls::Call frame{.name = "frame", .id = 20, .channel = 2, .check = [](const Json& a) {
                                  return a.size() == 1 && a[0].is_number_integer();
                                }};
  const RemoteCalls::Call blob{.name = "blob", .id = 21, .channel = 2, .check = [](const Json& a) {
                                 return a.size() == 1 && a[0].is_binary();
                               }};
  t.lan.server.calls.add(frame, [&](int, Json& a) { passed.push_back(a[0].get<int>()); });
  t.lan.server.calls.add(blob, [&](int, Json&) { passed.push_back(-1); });
  t.client->calls.add(frame, nullptr);
  t.client->calls.add(blob, nullptr);
  const RemoteCalls& host = t.lan.server.calls;
  // Every call sent here either passes or is refused for its rate, so this sum tells when the
  // server has judged them all. It is never reset: 2,000 after the frames, 2,100 after the blobs.
  auto taken = [&] { return host.delivered() + host.rejected(Reject::RATE); };

  // 2,000 input frames within one second (the clock stands still; they travel reliably here,
  // so that none is lost on the way): the first 480 pass.
  for (int i = 0; i < 2000; ++i) {
    ASSERT_TRUE(t.client->calls.send(1, "frame", Json::array({i})));
    // A condition that holds at once makes pump run a single round, so traffic keeps moving every
    // 100 sends.
    if (i % 100 == 99) t.lan.pump([] { return true; });
  }
  ASSERT_TRUE(t.lan.pump([&] { return taken() == 2000; }));
  ASSERT_EQ(passed.size(), 480u);
  // Comparing the values, not just their number, shows that the first 480 frames passed and not
  // some later ones.
  for (int i = 0; i < 480; ++i) ASSERT_EQ(passed[size_t(i)], i);
  EXPECT_EQ(host.rejected(Reject::RATE), 1520u);

  // A second later the budget is whole again; now its bytes run out first: 64 packets of
  // exactly 1 KB make 64 KB.
  now_usec += RemoteCalls::RATE_WINDOW_USEC;
  passed.clear();
  // 1019 bytes of data need a 3-byte binary header; with the call id and the array header that is
  // 1 + 1 + 3 + 1019 = 1024.
  const Json kilobyte = Json::array({Json::binary(Bytes(1019, 0x5a))});
  Bytes packet;
  ASSERT_TRUE(t.client->calls.encode("blob", kilobyte, packet));
  // The count of 64 below rests on this exact size, so it is checked on the encoded packet before
  // anything is sent.
  ASSERT_EQ(packet.size(), 1024u);
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(t.client->calls.send(1, "blob", kilobyte));
  ASSERT_TRUE(t.lan.pump([&] { return taken() == 2100; }));
  // 100 calls are far below the 480 allowed, so the bytes decide. The 64th packet brings the sum
  // to exactly 65,536 and still passes; the other 36 are refused.
  EXPECT_EQ(passed.size(), 64u);
  EXPECT_EQ(host.rejected(Reject::RATE), 1520u + 36u);
}
