#include "platform/net/remote_calls.h"

#include <algorithm>
#include <utility>

#include "platform/system/system.h"

namespace {

using Json = RemoteCalls::Json;

/// Whether `s` is well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
/// A text that is not would make every later writer of it (a JSON dump, a label) fail.
bool valid_utf8(const std::string& s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int n;
    char32_t cp, min;
    if ((c & 0xE0) == 0xC0) {
      n = 1, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3, cp = c & 0x07, min = 0x10000;
    } else {
      return false;
    }
    if (end - p <= n) return false;
    for (int i = 1; i <= n; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = cp << 6 | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    p += n + 1;
  }
  return true;
}

/// Builds the argument array from the parser's events and stops the parse at the first thing
/// the arguments may not hold. Only the containers on the current path are held, at most
/// `MAX_DEPTH` of them, so a nesting of any depth costs nothing beyond the limit.
///
/// The events do not tell how many bytes the reader has taken, only a lower bound (a value
/// takes at least one byte, a text or a byte array its length and a header), so "the bytes
/// left" below is an upper bound: a count past it is a lie for certain. A smaller lie (a count
/// past the true bytes left) ends at the end of the bytes instead, with the same verdict.
class ArgsReader {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  explicit ArgsReader(size_t bytes) : bytes_(bytes) {}

  Json& args() { return root_; }

  bool null() { return value(nullptr, 1); }
  bool boolean(bool v) { return value(v, 1); }
  bool number_integer(number_integer_t v) { return value(v, 1); }
  bool number_unsigned(number_unsigned_t v) { return value(v, 1); }
  bool number_float(number_float_t v, const string_t&) { return value(v, 1); }
  bool string(string_t& v) {
    const size_t least = 1 + v.size();
    return valid_utf8(v) && value(std::move(v), least);
  }
  bool binary(binary_t& v) {
    // MessagePack's extension types arrive as binary with a subtype: not a plain value.
    const size_t least = 2 + v.size();
    return !v.has_subtype() && value(Json::binary(std::move(v)), least);
  }
  bool start_object(std::size_t n) {
    read_ += 1;
    // Each entry takes at least two bytes, a key and a value.
    return n <= left() / 2 && open(Json::value_t::object, 0);
  }
  bool key(string_t& k) {
    if (!valid_utf8(k)) return false;
    read_ += 1 + k.size();
    key_ = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t n) {
    read_ += 1;
    return n <= left() && open(Json::value_t::array, n);
  }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  /// The bytes left after the value being read, at most.
  size_t left() const { return read_ < bytes_ ? bytes_ - read_ : 0; }

  /// The slot of a new value in the innermost open container; null at the top, where
  /// nothing but the argument array may stand.
  Json* slot() {
    if (depth_ == 0) return nullptr;
    Json* top = path_[depth_ - 1];
    if (top->is_array()) return &top->emplace_back();
    return &(*top)[std::move(key_)];
  }

  /// Stores a value that took at least `least_bytes`.
  template <class V>
  bool value(V&& v, size_t least_bytes) {
    read_ += least_bytes;
    Json* s = slot();
    if (!s) return false;
    *s = Json(std::forward<V>(v));
    return true;
  }

  bool open(Json::value_t type, size_t count) {
    if (depth_ == RemoteCalls::MAX_DEPTH) return false;
    Json* s;
    if (depth_ == 0) {
      if (type != Json::value_t::array || root_open_) return false;
      root_open_ = true;
      s = &root_;
    } else {
      s = slot();
    }
    *s = Json(type);
    // The claimed count is bounded by the bytes left, but reserving it would not be: a few
    // nested claims would each reserve up to the whole packet's worth. Short lists are
    // reserved exactly.
    if (type == Json::value_t::array) s->get_ref<Json::array_t&>().reserve(std::min<size_t>(count, 64));
    path_[depth_++] = s;
    return true;
  }

  bool close() {
    --depth_;
    return true;
  }

  size_t bytes_;     // of the arguments
  size_t read_ = 0;  // at least this many of them read
  Json root_;
  bool root_open_ = false;
  std::array<Json*, RemoteCalls::MAX_DEPTH> path_{};
  int depth_ = 0;
  string_t key_;
};

/// Reads the arguments of a packet (the bytes after its id) into `out`; false when they are
/// not one MessagePack array the arguments may be.
bool decode_args(std::span<const uint8_t> bytes, Json& out) {
  const char* data = reinterpret_cast<const char*>(bytes.data());
  ArgsReader reader(bytes.size());
  if (!Json::sax_parse(data, data + bytes.size(), &reader, Json::input_format_t::msgpack, true)) return false;
  out = std::move(reader.args());
  return true;
}

}  // namespace

RemoteCalls::RemoteCalls(NetTransport& transport)
    : transport_(transport), clock_([] { return System::ticks_usec(); }) {
  links_[0] = transport_.packet_received.connect(
      [this](int sender, int, std::span<const uint8_t> bytes) { receive(sender, bytes); });
  // A new client (ids are never reused while a server lives; a new server starts again at 2)
  // starts with the whole budget, and a client gone leaves none behind.
  links_[1] = transport_.peer_connected.connect([this](int id) { budgets_.erase(id); });
  links_[2] = transport_.peer_disconnected.connect([this](int id) { budgets_.erase(id); });
}

RemoteCalls::~RemoteCalls() {
  transport_.packet_received.disconnect(links_[0]);
  transport_.peer_connected.disconnect(links_[1]);
  transport_.peer_disconnected.disconnect(links_[2]);
}

bool RemoteCalls::add(const Call& call, Handler handler) {
  if (call.name.empty() || by_id_[call.id] || find(call.name) || call.channel < 0 ||
      call.channel >= NetTransport::CHANNELS)
    return false;
  slots_.push_back(std::make_unique<Slot>(Slot{call, std::move(handler)}));
  by_id_[call.id] = slots_.back().get();
  return true;
}

const RemoteCalls::Call* RemoteCalls::find(std::string_view name) const {
  for (const auto& s : slots_)
    if (s->call.name == name) return &s->call;
  return nullptr;
}

const RemoteCalls::Slot* RemoteCalls::sendable(std::string_view name) const {
  for (const auto& s : slots_) {
    if (s->call.name != name) continue;
    const bool to_host = s->call.direction == Direction::TO_HOST;
    return to_host != transport_.is_server() ? s.get() : nullptr;
  }
  return nullptr;
}

bool RemoteCalls::encode(std::string_view name, const Json& args, std::vector<uint8_t>& out) const {
  const Call* call = find(name);
  if (!call || !args.is_array()) return false;
  out.clear();
  out.push_back(call->id);
  try {
    Json::to_msgpack(args, out);
  } catch (...) {
    return false;
  }
  return true;
}

bool RemoteCalls::send(int peer, std::string_view name, const Json& args) {
  return send(std::span<const int>(&peer, 1), name, args);
}

bool RemoteCalls::send(std::span<const int> peers, std::string_view name, const Json& args) {
  const Slot* slot = sendable(name);
  if (!slot || !encode(name, args, scratch_)) return false;
  if (slot->call.max_bytes > 0 && scratch_.size() > slot->call.max_bytes) return false;
  if (!transport_.send(peers, slot->call.channel, slot->call.transfer, scratch_)) return false;
  sent_calls_ += peers.size();
  sent_bytes_ += peers.size() * scratch_.size();
  return true;
}

void RemoteCalls::receive(int sender, std::span<const uint8_t> packet) {
  ++received_calls_;
  received_bytes_ += packet.size();
  try {
    arrive(sender, packet);
  } catch (...) {
    // Only running out of memory can get here: the decoder and the checks catch their own.
    reject(Reject::MALFORMED);
  }
}

void RemoteCalls::arrive(int sender, std::span<const uint8_t> packet) {
  const bool on_host = transport_.is_server();
  if (on_host && !spend(sender, packet.size())) return reject(Reject::RATE);
  if (packet.empty()) return reject(Reject::MALFORMED);
  Slot* slot = by_id_[packet[0]];
  if (!slot) return reject(Reject::UNKNOWN);
  const Call& call = slot->call;
  if ((call.direction == Direction::TO_HOST) != on_host) return reject(Reject::DIRECTION);
  if (call.caller == Caller::HOST_ONLY && sender != NetTransport::SERVER_ID) return reject(Reject::SENDER);
  if (call.max_bytes > 0 && packet.size() > call.max_bytes) return reject(Reject::OVERSIZED);

  Json args;
  bool read;
  try {
    read = decode_args(packet.subspan(1), args);
  } catch (...) {
    read = false;
  }
  if (!read) return reject(Reject::MALFORMED);

  bool fit;
  try {
    fit = call.check ? call.check(args) : args.empty();
  } catch (...) {  // a check that reads a value as the wrong type
    fit = false;
  }
  if (!fit) return reject(Reject::BAD_ARGS);

  ++delivered_;
  try {
    slot->handler(sender, args);
  } catch (...) {
    // The arguments passed a check that said too little; the handler stopped where it threw.
    --delivered_;
    reject(Reject::BAD_ARGS);
  }
}

bool RemoteCalls::spend(int sender, size_t bytes) {
  Budget& b = budgets_[sender];
  const int64_t now = clock_();
  while (b.count > 0 && now - b.at_usec[size_t(b.head)] >= RATE_WINDOW_USEC) {
    b.total_bytes -= b.bytes[size_t(b.head)];
    b.head = (b.head + 1) % RATE_CALLS;
    --b.count;
  }
  if (b.count >= RATE_CALLS || b.total_bytes + bytes > RATE_BYTES) return false;
  const size_t tail = size_t((b.head + b.count) % RATE_CALLS);
  b.at_usec[tail] = now;
  b.bytes[tail] = uint32_t(bytes);
  ++b.count;
  b.total_bytes += bytes;
  return true;
}

const char* RemoteCalls::reason_name(Reject reason) {
  switch (reason) {
    case Reject::UNKNOWN:
      return "unknown";
    case Reject::DIRECTION:
      return "direction";
    case Reject::SENDER:
      return "sender";
    case Reject::MALFORMED:
      return "malformed";
    case Reject::BAD_ARGS:
      return "bad_args";
    case Reject::OVERSIZED:
      return "oversized";
    case Reject::RATE:
      return "rate";
  }
  return "";
}

nlohmann::ordered_json RemoteCalls::counters() const {
  nlohmann::ordered_json out = {{"delivered", delivered_}};
  for (int i = 0; i < REJECT_KINDS; ++i) out[reason_name(Reject(i))] = rejected_[size_t(i)];
  return out;
}

void RemoteCalls::reset_counters() {
  rejected_.fill(0);
  delivered_ = 0;
  sent_calls_ = sent_bytes_ = received_calls_ = received_bytes_ = 0;
}

void RemoteCalls::set_clock(std::function<int64_t()> now_usec) {
  clock_ = std::move(now_usec);
}
