#pragma once
#include <cstddef>
#include <unordered_map>
#include <vector>

class Material;

/// Finds, among the materials drawn in one frame, those that look the same: every setting,
/// texture, program and uniform equal. Many bodies each own a copy of the same few materials
/// (to tint or fade one body alone); drawn under their own pointers they split a pass into one
/// batch per body, and on a software rasteriser every batch costs its state change and a
/// validation of the whole pipeline. Drawn under one twin, equal copies share a batch.
class LookTwins {
 public:
  /// Forgets the last frame's materials: their settings may have changed since.
  void clear();
  /// The first material seen this frame that looks as `m` does (`m` itself when none).
  const Material* of(const Material* m);

  /// Whether `a` and `b` draw the same.
  static bool same(const Material& a, const Material& b);

 private:
  static size_t hash(const Material& m);

  std::unordered_map<const Material*, const Material*> twin_;
  std::unordered_map<size_t, std::vector<const Material*>> by_hash_;
};
