#pragma once
#include <vector>

#include "platform/net/remote_calls.h"

/// The thirteen remote calls of LAN play: name, id, direction, who may call, transfer,
/// channel, the shape their arguments must have and the largest packet a peer may send of
/// them. Every side registers this one table, so a call means the same on every peer, and
/// every arriving call is checked against it before anything reads it.
class LanCalls {
 public:
  static constexpr const char* HELLO = "_c_hello";
  static constexpr const char* WELCOME = "_s_welcome";
  static constexpr const char* REFUSE = "_s_refuse";
  static constexpr const char* READY = "_c_ready";
  static constexpr const char* INPUT = "_c_input";
  static constexpr const char* RESPAWN = "_c_respawn";
  static constexpr const char* SNAP = "_s_snap";
  static constexpr const char* SPAWN = "_s_spawn";
  static constexpr const char* DESPAWN = "_s_despawn";
  static constexpr const char* FX = "_s_fx";
  static constexpr const char* ME = "_s_me";
  static constexpr const char* SLOW = "_s_slow";
  static constexpr const char* EVENT = "_s_event";

  /// Entries of one input frame: move x and y, yaw, pitch, held bits, eight tap counters and
  /// the menu flag.
  static constexpr size_t INPUT_ENTRIES = 14;
  /// Effect entries one `_s_fx` call carries at most.
  static constexpr size_t FX_ENTRIES = 16;
  /// The largest packets of the small client calls: a hello's name and version, an input
  /// frame of fourteen numbers, the bare calls. Far above what an honest client sends, far
  /// below what a host would have to read.
  static constexpr size_t HELLO_BYTES = 512;
  static constexpr size_t INPUT_BYTES = 256;
  static constexpr size_t BARE_BYTES = 8;

  /// The calls in the order of their ids (1 to 13).
  static const std::vector<RemoteCalls::Call>& table();
};
