#pragma once
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/modes/level.h"
#include "platform/math/transform3d.h"
#include "platform/random/rng.h"
#include "platform/scene/handle.h"

class Material;
class Node;
class OmniLight3D;
class Environment;

/// The night arena: a fenced square cemetery with a mausoleum at its north end, crypts, two
/// family plots, rows of graves either side of the path from the gate, trees, lamps, candles and
/// loose glowing pumpkins. Built from a fixed seed, so every run and every LAN peer gets the same
/// cemetery and the same rigid bodies in the same order.
class Cemetery : public Level {
 public:
  static constexpr float HALF_C = 26.0f;       ///< the fence line is at +-26 m
  static constexpr float FENCE_WALL_H = 2.6f;  ///< the invisible boundary walls
  static constexpr uint64_t SEED = 1031;
  static constexpr float PATH_W = 2.6f;
  static constexpr float GRAVE_DX = 2.3f;  ///< between grave columns
  static constexpr float GRAVE_DZ = 3.0f;  ///< between grave rows
  /// A grave's candles get a light only while the cemetery holds fewer flame lights than this.
  static constexpr int CANDLE_LIGHTS = 14;
  /// Depth of the flame flicker, a fraction of a light's base energy.
  static constexpr float LIGHT_FLICKER = 0.18f;
  static constexpr float FLOOR_FAR = 90.0f;  ///< half side of the visible ground
  static constexpr float NOISE_SIZE = 128;   ///< pixels of a noise texture's side
  /// The grass thins out from this far from the camera (m): a tuft there is a few pixels
  /// tall and the fog has taken more than a third of its colour...
  static constexpr float GRASS_FADE_BEGIN_M = 15.0f;
  /// ...down to none this far, where the fog leaves it a quarter of its colour.
  static constexpr float GRASS_FADE_END_M = 42.0f;

  /// An axis-aligned ground rectangle: x from, z from, width along x, depth along z.
  struct Rect {
    float x, z, w, d;
  };
  /// One flickering light: the light, its base energy and its phase (rad).
  struct Flame {
    Handle<OmniLight3D> light;
    float base = 0.0f;
    float phase = 0.0f;
  };

  Cemetery();

  /// One position on each grave's mound, in the order the graves are made.
  std::vector<glm::vec3> rise_points;

  float half_size() const override { return HALF_C + 0.5f; }
  /// The ground and the path: the visible ground and both paths carry the blood film.
  std::vector<std::shared_ptr<Material>> film_materials() const override;

  /// Adds the night's environment (the night sky, fog, glow) and the "Moon" light to `parent`.
  static void night_environment(Node* parent);
  /// The night's environment alone, for `phone` or desktop and the running renderer's exposure.
  static std::shared_ptr<Environment> night_sky_environment(bool phone, bool opengl);
  /// The flicker factor 1 + LIGHT_FLICKER * n at wall time `t_s` for phase `phase`.
  static float flicker(double t_s, float phase);

  /// The flickering lights, in the order made.
  const std::vector<Flame>& flames() const { return _flames; }
  /// Prop name to its recorded transforms, names in order of first use.
  const std::vector<std::pair<std::string, std::vector<Transform3D>>>& props() const { return _multi; }
  /// Sets every flame light's energy for wall time `t_s`.
  void step_flicker(double t_s);

 protected:
  void _build_geometry() override;
  void _fill_spawn_points() override;
  void frame_update(double dt) override;

 private:
  // Construction steps, in order.
  void _set_points();
  void _make_cemetery_materials();
  void _ground();
  void _fence();
  void _gate_post(float x);
  void _paths();
  void _mausoleum();
  void _crypts();
  void _crypt(const glm::vec3& p, float yaw);
  void _plots();
  void _wood_run(const glm::vec2& a, const glm::vec2& b, int gap);
  void _trees();
  void _lamps();
  void _ground_pumpkins();
  void _graves();
  void _grave(const glm::vec3& p, bool plain);
  void _grass();
  void _draw_multi();

  void _candles_at(const glm::vec3& p, bool lit);
  void _pumpkin_at(const glm::vec3& p, float yaw);
  void _flame_light(const glm::vec3& pos, float energy, float reach);
  void _put_multi(const std::string& name, const Transform3D& t);
  void _block(float x, float z, float w, float d) { _blocked.push_back({x, z, w, d}); }
  bool _free(const Rect& r) const;
  /// A box look turned by `basis` about its centre.
  void _turned_look(const glm::vec3& size, const glm::vec3& centre, const Basis& basis,
                    const std::shared_ptr<Material>& mat);
  /// An invisible static collider turned by `basis` about its centre.
  void _turned_box(const glm::vec3& size, const glm::vec3& centre, const Basis& basis, bool drawn,
                   const std::shared_ptr<Material>& mat);
  /// A seamless noise material: colours a, b, c (8-bit sRGB), repeat length, roughness, seed.
  static std::shared_ptr<Material> _noise_mat(const glm::ivec3& a, const glm::ivec3& b, const glm::ivec3& c,
                                              float repeat_m, float roughness, uint64_t seed);

  Rng _rng;
  std::vector<Flame> _flames;
  std::vector<std::pair<std::string, std::vector<Transform3D>>> _multi;
  std::vector<Rect> _blocked;
  std::shared_ptr<Material> _ground_mat, _path_mat, _dirt_mat, _stone_mat, _dark_stone_mat, _door_mat;
};
