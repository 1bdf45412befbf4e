#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <optional>

#include "game/health/blood.h"
#include "platform/render/projected_decal.h"

/// A mark of the blood service: a projected decal that also carries what the service knows of
/// it (its kind, its LAN id, the merge cell it holds, a run's frame on its body) as typed
/// fields rather than string-keyed metadata. The service pools them: once the cap retires one,
/// it comes back as a new object for a later mark, so a steady stream of marks builds no nodes.
class BloodDecal : public ProjectedDecal {
 public:
  /// Where a run sits on its body, in the body's frame.
  struct RunFrame {
    glm::vec3 origin{0.0f};
    glm::vec3 normal{0.0f};
    glm::vec3 down{0.0f};
  };

  BloodDecal();

  Blood::DecalKind kind() const { return _kind; }
  void set_kind(Blood::DecalKind kind) { _kind = kind; }
  /// The id the LAN knows it by, none when no host announced it.
  std::optional<int64_t> net_id() const { return _net_id; }
  void set_net_id(int64_t id) { _net_id = id; }
  /// The merge cell it holds, none when it holds none.
  std::optional<uint64_t> cell() const { return _cell; }
  void set_cell(uint64_t cell) { _cell = cell; }
  void forget_cell() { _cell.reset(); }
  const std::optional<RunFrame>& run_frame() const { return _run; }
  void set_run_frame(const RunFrame& frame) { _run = frame; }

  /// Takes it out of use once it is out of the tree: hidden, with a fresh id (every handle to the
  /// mark it was reads as gone, and its pending free passes it over), a fresh creation order, and
  /// nothing of the service's own record left.
  void retire();
  /// Back into use: shown again, with the look of a fresh decal.
  void reuse();

 private:
  Blood::DecalKind _kind = Blood::DecalKind::SPLAT;
  std::optional<int64_t> _net_id;
  std::optional<uint64_t> _cell;
  std::optional<RunFrame> _run;
};
