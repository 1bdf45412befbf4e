#pragma once
#include <array>
#include <string_view>

/// What a LAN match plays: players and bots against each other ("pvp", shown as "PVPVE"), or
/// the night cemetery ("halloween"). Peers and lan.cfg name it by the texts of `MATCH_MODE_NAMES`.
enum class LanMatchMode { PVP, HALLOWEEN };

inline constexpr std::array<std::string_view, 2> MATCH_MODE_NAMES{"pvp", "halloween"};
