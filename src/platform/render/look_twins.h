#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class Material;

/// Finds, among the materials drawn in one frame, those that look the same: every setting,
/// texture, program and uniform equal. Many bodies each own a copy of the same few materials
/// (to tint or fade one body alone); drawn under their own pointers they split a pass into one
/// batch per body, and on a software rasteriser every batch costs its state change and a
/// validation of the whole pipeline. Drawn under one twin, equal copies share a batch.
///
/// Asked for every surface of every frame, so its tables are open-addressed arrays that a new
/// frame forgets by advancing a stamp: once they have grown to a frame's materials, a frame
/// allocates nothing.
class LookTwins {
 public:
  /// Forgets the last frame's materials: their settings may have changed since.
  void clear();
  /// The first material seen this frame that looks as `m` does (`m` itself when none).
  const Material* of(const Material* m);

  /// Whether `a` and `b` draw the same.
  static bool same(const Material& a, const Material& b);

 private:
  // A material seen this frame and the twin it draws under; `stamp` names the frame.
  struct Seen {
    const Material* material = nullptr;
    const Material* twin = nullptr;
    uint32_t stamp = 0;
  };
  // The first distinct look of a hash this frame, and the next look with the same hash.
  struct Look {
    const Material* material = nullptr;
    size_t hash = 0;
    int next = -1;
  };
  struct HashHead {
    size_t hash = 0;
    int first = -1;
    uint32_t stamp = 0;
  };

  static size_t hash(const Material& m);
  Seen& _seen_slot(const Material* m);
  HashHead& _head_slot(size_t h);
  void _grow();

  std::vector<Seen> seen_;
  std::vector<HashHead> heads_;
  std::vector<Look> looks_;
  size_t seen_count_ = 0;
  uint32_t stamp_ = 1;
};
