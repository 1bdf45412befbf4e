/*
 * Declares the calls between host and clients as one table, each with its id, direction, permitted
 * caller, transfer mode, channel and argument check. The checks look at the shape of the
 * arguments, not at whether their values make sense in the game. Two builders fill in what calls
 * of one direction share.
 */
#include "game/lan/lan_calls.h"

#include <cstdint>

namespace {

using Json = RemoteCalls::Json;
using Call = RemoteCalls::Call;
using Dir = RemoteCalls::Direction;
using Caller = RemoteCalls::Caller;
using Transfer = NetTransport::Transfer;

bool one_of(const Json& args, Json::value_t type) {
  // The size test comes first, so the element is read only when it exists.
  return args.size() == 1 && args[0].type() == type;
}

bool hello_args(const Json& a) {
  return a.size() == 2 && a[0].is_string() && a[1].is_string();
}
bool record_arg(const Json& a) {
  return one_of(a, Json::value_t::object);
}
bool text_arg(const Json& a) {
  return one_of(a, Json::value_t::string);
}
bool list_arg(const Json& a) {
  return one_of(a, Json::value_t::array);
}
bool bytes_arg(const Json& a) {
  return one_of(a, Json::value_t::binary);
}
bool input_args(const Json& a) {
  // `list_arg` must pass before `a[0]` is used as a list; the length must match exactly.
  if (!list_arg(a) || a[0].size() != LanCalls::INPUT_ENTRIES) return false;
  for (const Json& v : a[0])
    if (!v.is_number() && !v.is_boolean()) return false;
  return true;
}
bool ids_arg(const Json& a) {
  if (!list_arg(a)) return false;
  // The type test rejects negative and fractional numbers before the value is read; the range test
  // then makes sure that an id fits in 32 bits.
  for (const Json& v : a[0])
    if (!v.is_number_unsigned() || v.get<uint64_t>() > UINT32_MAX) return false;
  return true;
}
bool fx_arg(const Json& a) {
  return list_arg(a) && a[0].size() <= LanCalls::FX_ENTRIES;
}
bool event_args(const Json& a) {
  return a.size() == 2 && a[0].is_string() && a[1].is_array();
}

Call to_host(const char* name, uint8_t id, Transfer transfer, int channel, RemoteCalls::Check check,
             size_t max_bytes) {
  return {.name = name,
          .id = id,
          .direction = Dir::TO_HOST,
          .caller = Caller::ANY_PEER,
          .transfer = transfer,
          .channel = channel,
          .check = std::move(check),
          .max_bytes = max_bytes};
}

// Takes no size limit, unlike `to_host`, so `max_bytes` keeps its default.
Call to_client(const char* name, uint8_t id, Transfer transfer, int channel, RemoteCalls::Check check) {
  return {.name = name,
          .id = id,
          .direction = Dir::TO_CLIENT,
          .caller = Caller::HOST_ONLY,
          .transfer = transfer,
          .channel = channel,
          .check = std::move(check)};
}

}  // namespace

const std::vector<RemoteCalls::Call>& LanCalls::table() {
  // Built on the first call and kept for the run, so the returned reference stays valid. Reliable
  // calls use channel 0, except SLOW on channel 4; the unreliable ones use channels 1 to 3.
  static const std::vector<Call> calls = {
      to_host(HELLO, 1, Transfer::RELIABLE, 0, hello_args, HELLO_BYTES),
      to_client(WELCOME, 2, Transfer::RELIABLE, 0, record_arg),
      to_client(REFUSE, 3, Transfer::RELIABLE, 0, text_arg),
      to_host(READY, 4, Transfer::RELIABLE, 0, {}, BARE_BYTES),
      to_host(INPUT, 5, Transfer::UNRELIABLE_ORDERED, 2, input_args, INPUT_BYTES),
      to_host(RESPAWN, 6, Transfer::RELIABLE, 0, {}, BARE_BYTES),
      to_client(SNAP, 7, Transfer::UNRELIABLE, 1, bytes_arg),
      to_client(SPAWN, 8, Transfer::RELIABLE, 0, list_arg),
      to_client(DESPAWN, 9, Transfer::RELIABLE, 0, ids_arg),
      to_client(FX, 10, Transfer::UNRELIABLE, 1, fx_arg),
      to_client(ME, 11, Transfer::UNRELIABLE_ORDERED, 3, record_arg),
      to_client(SLOW, 12, Transfer::RELIABLE, 4, record_arg),
      to_client(EVENT, 13, Transfer::RELIABLE, 0, event_args),
  };
  return calls;
}
