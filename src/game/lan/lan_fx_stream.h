#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "game/lan/lan_fx_entry.h"

/// The host's effect stream between two snapshots: every announcement turned into its entry
/// and queued in order, the floor film's trickle of pours merged per 5 cm cell, the growth of
/// puddles and runs kept at its latest value per decal, and the cuts handed to the piece's
/// entity. At a snapshot `flush` gives the whole list cut into the slices of one `_s_fx` call
/// each and starts the next interval empty.
///
/// The hook calls `announce` in the middle of other services' work, so it only converts and
/// queues.
class LanFxStream {
 public:
  /// Entries one `_s_fx` call carries at most.
  static constexpr size_t FX_PACKET = 16;
  /// Encoded bytes of one `_s_fx` packet at most (the call's id byte included). Sixteen entries
  /// of blade blood are several kilobytes: a packet of that size goes as many fragments, and one
  /// lost fragment loses every entry in it. A slice that stays under a common path's datagram
  /// (1,280 bytes less ENet's and UDP's headers) travels whole. A single larger entry goes alone.
  static constexpr size_t FX_BYTES = 1100;
  /// m, side of a pour's merging cell.
  static constexpr float POUR_CELL = 0.05f;
  /// m from the origin on each axis to which a pour is clamped before it becomes a cell: far
  /// beyond any arena, well inside what a cell's integers hold.
  static constexpr float POUR_HALF = 50000.0f;

  /// Records a cut on the piece's entity: the piece's entity id and the cut's record [reference
  /// of the cut body, plane, keep point, bone axis]; false when the id names no entity.
  using CutSink = std::function<bool(uint32_t piece, nlohmann::json cut)>;

  explicit LanFxStream(CutSink cut_sink = {}) : _cut_sink(std::move(cut_sink)) {}

  /// One announcement of a local service (the effect hook).
  void announce(std::string_view kind, const nlohmann::json& args);

  /// The interval's entries in order (the pour cells, then the growth, at the end), cut into
  /// slices of at most `FX_PACKET` entries and `FX_BYTES` encoded bytes; the stream is emptied.
  std::vector<nlohmann::json> flush();
  /// Forgets the interval (no peer to send it to).
  void drop();

  /// Entries queued so far (the cells and the growth not counted).
  size_t pending() const { return _pending.size(); }
  size_t pour_cells() const { return _cells.size(); }
  size_t growth() const { return _growth.size(); }
  /// Cuts recorded on a piece so far.
  uint64_t cuts() const { return _cuts; }

  /// The MessagePack size of a value as the remote calls encode it (bytes).
  static size_t encoded_size(const nlohmann::json& v);
  /// The size of a `_s_fx` packet of `count` entries whose encoded sizes add up to `bytes`.
  static size_t packet_size(size_t count, size_t bytes);

 private:
  struct Cell {
    glm::vec3 pos;
    double ml;
    nlohmann::json radius;
  };
  struct Growth {
    LanFxEntry::Kind kind;
    nlohmann::json id;
    nlohmann::json value;
  };

  void _pour(const nlohmann::json& args);
  void _grow(LanFxEntry::Kind kind, const nlohmann::json& args);
  void _cut(const nlohmann::json& args);
  static uint64_t _cell_key(const glm::vec3& pos);

  CutSink _cut_sink;
  std::vector<nlohmann::json> _pending;
  std::vector<Cell> _cells;
  std::unordered_map<uint64_t, size_t> _cell_at;
  std::vector<Growth> _growth;
  std::unordered_map<int64_t, size_t> _growth_at;
  uint64_t _cuts = 0;
};
