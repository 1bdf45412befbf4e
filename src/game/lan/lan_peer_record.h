#pragma once
#include <string>

/// One welcomed peer of a hosted game: its unique name, its colour id and whether it said
/// it is ready.
struct LanPeerRecord {
  std::string name;
  int color = 0;  ///< index of `LanSession::COLORS`
  bool ready = false;
};
