#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/net/net_transport.h"

/// Remote calls over a `NetTransport`: a table of calls registered by name and id, and the
/// checks every arriving call passes before its handler runs. Nothing a peer sends is trusted:
/// a packet either reaches its handler as a checked call or is dropped and counted under one
/// reason, and no exception leaves this class.
///
/// A packet is one byte of call id and the arguments as one MessagePack array (nlohmann-json's
/// binary form, which keeps the game's plain values: numbers, texts, flags, byte arrays,
/// lists, keyed records). It is read through the library's event parser with a handler that
/// bounds it, since the library's plain reader recurses once per nesting level with no limit.
///
/// Checks on arrival, in order (the first that fails names the reason):
/// - "rate": on the server, each client has a budget of `RATE_CALLS` packets and `RATE_BYTES`
///   bytes in any `RATE_WINDOW_USEC`; packets beyond it are dropped before anything else,
///   so a flood costs no parsing. Dropped packets do not spend the budget.
/// - "malformed" for an empty packet, "unknown" for a call id with no call.
/// - "direction": a host-bound call arriving on a client, or a client-bound one on the host.
/// - "sender": a host-only call from a peer other than 1.
/// - "oversized": a packet larger than its call's own `max_bytes`. (A packet larger than the
///   transport's bound never gets here: ENet drops it before putting it together.)
/// - "malformed": not one MessagePack array, truncated, nested deeper than `MAX_DEPTH`, a count
///   claiming more than the bytes left, text (or a key) that is not UTF-8, an extension type,
///   or bytes after the array.
/// - "bad_args": the call's own check said no.
///
/// The object must not outlive its transport. None of its handlers runs on its sender: a call
/// is only ever sent to another peer.
class RemoteCalls {
 public:
  using Json = nlohmann::json;

  /// Where a call runs.
  enum class Direction { TO_HOST, TO_CLIENT };
  /// Who may make a call.
  enum class Caller { HOST_ONLY, ANY_PEER };
  /// Why an arriving packet was dropped.
  enum class Reject { UNKNOWN, DIRECTION, SENDER, MALFORMED, BAD_ARGS, OVERSIZED, RATE };
  static constexpr int REJECT_KINDS = 7;

  /// Deepest nesting of the arguments, the argument array itself counting as 1.
  static constexpr int MAX_DEPTH = 8;
  /// Budget of one client on the server: a client sends 120 input frames a second and a few
  /// reliable calls.
  static constexpr int RATE_CALLS = 480;
  static constexpr size_t RATE_BYTES = 64 * 1024;
  static constexpr int64_t RATE_WINDOW_USEC = 1'000'000;

  /// Says whether the arguments (always an array) are fit for the call's handler.
  using Check = std::function<bool(const Json& args)>;
  /// Runs a checked call: the sender's peer id and the arguments, which it may move from. An
  /// exception it throws is caught and counted under "bad_args" (its check said too little).
  using Handler = std::function<void(int sender, Json& args)>;

  /// One call of the table.
  struct Call {
    std::string name;
    uint8_t id = 0;
    Direction direction = Direction::TO_HOST;
    Caller caller = Caller::ANY_PEER;
    NetTransport::Transfer transfer = NetTransport::Transfer::RELIABLE;
    int channel = 0;
    /// Empty: the call takes no arguments (only an empty array passes).
    Check check{};
    /// Largest packet of this call, id byte included; 0: the transport's bound alone.
    size_t max_bytes = 0;
  };

  explicit RemoteCalls(NetTransport& transport);
  ~RemoteCalls();
  RemoteCalls(const RemoteCalls&) = delete;
  RemoteCalls& operator=(const RemoteCalls&) = delete;

  /// Registers a call and its handler; false (and nothing registered) when the name is empty,
  /// the name or id is taken, or the channel is not one of the transport's.
  bool add(const Call& call, Handler handler);
  const Call* find(std::string_view name) const;

  /// Sends a call to one peer; false when there is no such call, this side may not send it
  /// (the host sends client-bound calls, a client host-bound ones), `args` is not an array,
  /// the packet exceeds the call's `max_bytes` (the receiver would drop it) or the transport
  /// refused.
  bool send(int peer, std::string_view name, const Json& args = Json::array());
  /// The same call to several peers, encoded once; true when it went to every one.
  bool send(std::span<const int> peers, std::string_view name, const Json& args = Json::array());
  /// The bytes of a call's packet, or false when there is no such call or `args` is not an array.
  bool encode(std::string_view name, const Json& args, std::vector<uint8_t>& out) const;

  /// Takes one arriving packet from `sender` (the transport's packets come here by themselves).
  void receive(int sender, std::span<const uint8_t> packet);

  /// Packets dropped for a reason since the last reset.
  uint64_t rejected(Reject reason) const { return rejected_[size_t(reason)]; }
  /// Calls that reached their handlers since the last reset.
  uint64_t delivered() const { return delivered_; }
  /// Packets (and their bytes) that this side sent, and that arrived here whatever became of
  /// them, since the last reset.
  uint64_t sent_calls() const { return sent_calls_; }
  uint64_t sent_bytes() const { return sent_bytes_; }
  uint64_t received_calls() const { return received_calls_; }
  uint64_t received_bytes() const { return received_bytes_; }
  /// The reason's name: "unknown", "direction", "sender", "malformed", "bad_args", "oversized",
  /// "rate".
  static const char* reason_name(Reject reason);
  /// {"delivered": n, "unknown": n, ...} in the order of `Reject`.
  nlohmann::ordered_json counters() const;
  void reset_counters();

  /// The microsecond clock of the rate budget (the system's steady clock by default).
  void set_clock(std::function<int64_t()> now_usec);

 private:
  struct Slot {
    Call call;
    Handler handler;
  };
  /// The calls and bytes one client spent in the last window, oldest first.
  struct Budget {
    std::array<int64_t, RATE_CALLS> at_usec{};
    std::array<uint32_t, RATE_CALLS> bytes{};
    int head = 0;
    int count = 0;
    size_t total_bytes = 0;
  };

  void arrive(int sender, std::span<const uint8_t> packet);
  bool spend(int sender, size_t bytes);
  void reject(Reject reason) { ++rejected_[size_t(reason)]; }
  /// The call `name` if this side may send it.
  const Slot* sendable(std::string_view name) const;

  NetTransport& transport_;
  std::vector<std::unique_ptr<Slot>> slots_;  // stable while a handler runs
  std::array<Slot*, 256> by_id_{};
  std::unordered_map<int, Budget> budgets_;
  std::function<int64_t()> clock_;
  std::array<uint64_t, REJECT_KINDS> rejected_{};
  uint64_t delivered_ = 0;
  uint64_t sent_calls_ = 0, sent_bytes_ = 0, received_calls_ = 0, received_bytes_ = 0;
  std::vector<uint8_t> scratch_;
  std::array<Signal<>::Connection, 3> links_{};
};
