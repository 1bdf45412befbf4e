#pragma once
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <vector>

#include "game/body/part_condition_map.h"
#include "game/body/ragdoll_body.h"
#include "game/lan/lan_entity.h"
#include "game/lan/lan_host.h"
#include "game/lan/lan_spawn_record.h"
#include "game/weapons/melee.h"

/// What changes too slowly to ride on every snapshot, sent by the host twice a second, the
/// same record to every ready peer (`_s_slow`): each replicated ragdoll's body state,
/// consciousness, readout and part conditions ("k"), the katanas' blade blood ("kb") and the
/// players list ("players").
///
/// The host collects it from its registry; the client reads it through `from_json`, which keeps
/// only what it can trust: entries that break their rules are dropped one by one (and counted),
/// texts lose their control characters and are cut, lists are cut, numbers are clamped.
struct LanSlowState {
  /// Characters of a readout's text, and entries of a readout's list, a client keeps: the
  /// panel shows far less, and a hostile host cannot make the HUD build a page of it.
  static constexpr size_t TEXT_CHARS = 64;
  static constexpr size_t LIST_ENTRIES = 16;
  /// Players of the list at most (the largest game).
  static constexpr size_t MAX_PLAYERS = 8;

  /// One ragdoll: its body state, whether it is conscious, its readout (the keys of
  /// `ActiveRagdoll::telemetry`) and its part conditions.
  struct Ragdoll {
    RagdollBody::State state = RagdollBody::State::STAND;
    bool conscious = true;
    nlohmann::json telemetry = nlohmann::json::object();
    PartConditionMap parts;
  };
  /// One katana's blade blood and wetness, hilt to tip.
  struct Blade {
    Melee::Bins blood{};
    Melee::Bins wet{};
  };

  std::map<uint32_t, Ragdoll> k;
  std::map<uint32_t, Blade> kb;
  std::vector<LanHost::ListEntry> players;
  /// Entries `from_json` dropped for breaking their rules.
  uint64_t dropped = 0;

  /// The host's state: every alive, spawned "rd" entity, every alive, spawned "kat" entity whose
  /// wielder's swing model is found among `seats` or the katana fighters, and the players list.
  static LanSlowState collect(std::span<const LanEntity> entities,
                              std::span<const LanSpawnRecord::Seat> seats,
                              std::vector<LanHost::ListEntry> players);

  nlohmann::json to_json() const;
  /// The record a host sent; none when it is no record. Entries of "k" need an id key of a
  /// whole 32-bit number, a state 0..5, a flag, a readout record and part conditions (each
  /// known part's finite 0..1, or `PartConditionMap::GONE`; a part not given is whole); "kb"
  /// entries two lists of 24 finite numbers (another length or a value that is no number reads
  /// as no blood at all, values clamp to 0..1); "players" entries [name, colour id, dead, is host] with a
  /// name left after cleaning, at most `MAX_PLAYERS` of them.
  static std::optional<LanSlowState> from_json(const nlohmann::json& v);
  /// A readout with only the keys the HUD and tools know, each of its type: texts cleaned and
  /// cut to `TEXT_CHARS`, lists of texts or numbers cut to `LIST_ENTRIES`, numbers finite. None
  /// when it is no record.
  static std::optional<nlohmann::json> clean_telemetry(const nlohmann::json& v);
};
