#pragma once
#include <cstdint>
#include <vector>

#include "sound.h"

class Noise;

/// Things striking things: a round on concrete, the katana on the arena's wall, a kick.
class Impact {
 public:
  /// A round on concrete: a dry knock with grit, chips and dust (0.45 s, nearly no room).
  static Sound concrete(int take);
  /// The katana on the wall: a clank that rings like a steel blade, the wall's grit and a
  /// short scrape of the edge (1.0 s).
  static Sound katana_wall(int take);
  /// A kick landing on a body: the leg's swing, a dull heavy thump and the slap of the boot
  /// (0.45 s).
  static Sound kick(int take);

 private:
  /// A hard, short knock: an impulse ringing two low-Q body resonances and a low thud.
  static std::vector<double> knock(Noise& rng, size_t n, double res_a_hz, double res_b_hz, double decay_s);
  /// Sparse tiny clicks of chips and gravel thinning out over `spread_s`, over a hiss of dust.
  static std::vector<double> grit(Noise& rng, size_t n, int grains, double spread_s);
};
