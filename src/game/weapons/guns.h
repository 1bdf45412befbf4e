#pragma once
#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "game/core/gun_build.h"
#include "game/core/weapon_record.h"
#include "game/weapons/gun_layout.h"
#include "game/weapons/gun_part_record.h"
#include "game/weapons/look_block.h"
#include "platform/math/aabb.h"

class Material;
class Mesh;
class SpatialNode;

/// The gun catalogue: the six guns as they come, the one way to get a gun as fitted
/// (`weapon`), the assembly of fitted guns, and the gun models built from their layouts.
/// Class-level constants, caches and functions only; never instanced.
class Guns {
 public:
  static constexpr int COUNT = Gun::COUNT;
  /// The six catalogue rows; the position is the gun index, `Gun::Id`.
  static const std::array<WeaponRecord, COUNT> WEAPONS;

  /// One box of a model's frame or collision: [size, centre].
  using Box = std::pair<glm::vec3, glm::vec3>;
  /// A fitted gun as the cache keeps it.
  struct Built {
    WeaponRecord weapon;
    GunLayout layout;
  };

  static bool is_valid(int index) { return index >= 0 && index < COUNT; }
  /// The check every reader of outside data (saved builds, kits, maps, peers) runs before it
  /// asks for a gun: "" when the index names a gun and the build suits it, else the reason.
  static std::string check(int base, const GunBuild& build);
  /// The gun of this index fitted with this build, shared by every caller and never changed:
  /// the catalogue row itself for a gun as it comes, else the assembly cached for the run.
  /// An index outside the catalogue gives the Pistol's row and a build with problems the gun
  /// as it comes; either is reported on stderr and never cached.
  static const WeaponRecord& weapon(int base, const GunBuild& build = {});
  /// The cache key of a build: the index, then " slot=id" for each fitted slot in slot order.
  /// `fitted` receives the fitted parts in slot order.
  static std::string key_of(int base, const GunBuild& build, GunBuild* fitted = nullptr);

  /// A new model of the gun, not yet in the scene. `with_hands` adds the hand, trigger and
  /// magazine markers and turns every shadow off (first-person and rig models).
  static std::unique_ptr<SpatialNode> build_model(const WeaponRecord& w, bool with_hands = false);
  /// Every layout box but the red dots, in layout order, moving boxes at their rest position.
  static std::vector<Box> boxes(const WeaponRecord& w);
  /// The box around all of `boxes(w)` (empty at the origin for a gun without boxes).
  static Aabb bounds(const WeaponRecord& w);
  /// Per slot of the gun, the point that stands for it on screen: the centre of the boxes that
  /// show its part, else its attach point.
  static std::vector<std::pair<std::string, glm::vec3>> slot_points(const WeaponRecord& w);
  /// The record's layout: the cached assembly's for a fitted record, else a fresh stock layout.
  static GunLayout layout(const WeaponRecord& w);
  /// A fresh layout of a gun as it comes (an empty one for an id outside the catalogue).
  static GunLayout stock_layout(Gun::Id id);

  /// Assembles a fitted gun; `fitted` holds slot to non-empty id in slot order.
  static Built _assemble(int base, const GunBuild& fitted, const std::string& key);
  /// Each of the gun's slots and its attach point after the fitted parts' moves.
  static std::vector<std::pair<std::string, glm::vec3>> _slot_places(std::string_view wname,
                                                                     const GunBuild& fitted);
  /// A part's boxes relative to its attach point, generated for red dots and scopes.
  static std::vector<PartBox> _part_boxes(const GunPartRecord& part);
  /// Height of a sight part's sight line above its attach point.
  static float _eye(const GunPartRecord& part);
  /// The gun's own detailed look (empty for the four box guns), made once per name.
  static const std::vector<LookBlock>& _look(Gun::Id id);
  static LookBlock _block(const glm::vec3& size, const glm::vec3& at, std::string material, float tilt = 0.0f,
                          float top = 1.0f, float shear = 0.0f, std::string slot = "");

  /// Cached fitted guns, by key; grows by one per distinct sound build and is never trimmed.
  static const std::unordered_map<std::string, std::unique_ptr<Built>>& built() { return _built; }
  /// Distinct block meshes made so far.
  static size_t block_mesh_count() { return _block_meshes.size(); }

 private:
  using MeshKey = std::array<float, 8>;  // size, bevel, bottom scale, top scale

  static std::shared_ptr<Mesh> _block_mesh(const LookBlock& b);
  /// Reports a refused request on stderr, once per distinct text.
  static void _report(const std::string& text);

  static std::unordered_map<std::string, std::unique_ptr<Built>> _built;
  static std::map<MeshKey, std::shared_ptr<Mesh>> _block_meshes;
};
