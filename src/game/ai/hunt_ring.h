#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <limits>
#include <utility>
#include <vector>

#include "platform/scene/object.h"

/// The shared ring of bearings around a hunted target: which bearing each hunter closes in
/// from, so that hunters come from different sides. One table per watched target, counting only
/// the hunters of that target: hunters of different targets (LAN bots each hunt the player
/// nearest them) would otherwise read bearings planned around another centre.
class HuntRing {
 public:
  /// Bearings of the ring, every 10 degrees from -175 degrees.
  static constexpr int BEARINGS = 36;

  /// One watched target's slots: each hunter's bearing around the ring centre `at`, planned at
  /// the physics tick `frame`.
  struct Table {
    ObjectId target;
    std::vector<std::pair<ObjectId, float>> slots;
    int64_t frame = -100000;
    glm::vec3 at{std::numeric_limits<float>::infinity()};

    /// The hunter's slot bearing (rad), or none.
    const float* slot(ObjectId hunter) const;
  };

  /// The ring's bearing j (rad): -pi + 2 pi (j + 0.5) / BEARINGS.
  static double bearing(int j);

  /// The cyclic least-squares assignment: `hunters` are the hunters' bearings sorted ascending,
  /// `open` the open ring bearings ascending (not empty). For every start o and shift s the n
  /// slots spread evenly over the open bearings are handed round in the hunters' order; the
  /// first assignment of the lowest summed squared angle wins. `out` gets each hunter's slot in
  /// the order of `hunters`.
  static void assign(const std::vector<double>& hunters, const std::vector<double>& open,
                     std::vector<double>& out);

  /// The table of that watched target, made empty on first use.
  Table& table(ObjectId target);
  /// Drops every table (a new run).
  void clear() { _tables.clear(); }

 private:
  /// Costs this close count as equal, so an exact tie keeps the earlier assignment against the
  /// rounding of the angles.
  static constexpr double COST_TIE = 1e-9;
  std::vector<Table> _tables;
};
