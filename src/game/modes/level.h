#pragma once
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "game/core/arena.h"
#include "game/core/drop_point.h"
#include "game/core/layers.h"
#include "game/core/weapon_point.h"
#include "platform/scene/handle.h"
#include "platform/scene/spatial_node.h"

class Label3D;
class Material;
class MeshInstance3D;
class NavMap;
class RigidBody;
class StaticBody;

/// The base of every arena, and built as it is, the default hall: static boxes, loose props and
/// world guns, the lists of spawn, drop and weapon points, two navigation maps, the group
/// "cover" and the blood film. It builds itself completely when it enters the tree.
class Level : public SpatialNode, public Arena {
 public:
  inline static const glm::vec3 BATTLE_POINT{1.5f, 0.0f, 0.5f};
  static constexpr float NAV_CELL = 0.1f;
  static constexpr float NAV_WALK_RADIUS = 0.4f;
  static constexpr float NAV_WIDE_RADIUS = 1.0f;
  static constexpr float COVER_MIN_H = 1.1f;
  static constexpr float COVER_MIN_W = 1.0f;
  static constexpr uint32_t L_WORLD = Layers::WORLD;
  static constexpr uint32_t L_PROPS = Layers::PROPS;
  static constexpr uint32_t PROP_MASK = Layers::WORLD | Layers::PLAYER | Layers::RAGDOLL | Layers::PROPS;

  Level();
  ~Level() override;

  bool merge_looks = true;
  std::vector<glm::vec3> spawn_points;
  std::vector<DropPoint> drop_points;
  glm::vec3 player_spawn{0.0f, 0.1f, 17.0f};
  std::vector<WeaponPoint> weapon_points;

  /// Extra ragdoll spots on high places.
  virtual std::vector<glm::vec3> high_spots() const;
  /// The default capture point of the battle.
  virtual glm::vec3 battle_point() const { return BATTLE_POINT; }
  std::vector<std::shared_ptr<Material>> film_materials() const override;
  /// Bakes both navigation maps again from the arena's static colliders as they stand now
  /// (after boxes were added or removed); the maps keep their handles and their counters rise.
  void bake_navigation() { _build_navmesh(); }

  // Builders.
  /// A static box on layer 1 with mask 0: a box collider and, when drawn, a box look.
  StaticBody* box(const glm::vec3& size, const glm::vec3& pos, const std::shared_ptr<Material>& mat,
                  const glm::vec3& rot = glm::vec3(0.0f), bool cover = false, bool drawn = true);
  /// A box look with no collider, added to the arena.
  MeshInstance3D* look(const glm::vec3& size, const glm::vec3& pos, const std::shared_ptr<Material>& mat);
  /// The same look, not added (the caller places it).
  std::unique_ptr<MeshInstance3D> make_look(const glm::vec3& size, const glm::vec3& pos,
                                            const std::shared_ptr<Material>& mat);
  /// A lit one-sided text on a wall.
  Label3D* label(const std::string& text, const glm::vec3& pos, float yaw = 0.0f, float size = 1.0f,
                 const glm::vec3& color = {0.15f, 0.15f, 0.17f});
  /// An orange strip along an edge.
  void trim(const glm::vec3& a, const glm::vec3& b, float thick = 0.08f);
  /// A 0.3 m slab whose top runs through `a` and `b`.
  StaticBody* ramp(const glm::vec3& a, const glm::vec3& b, float width);
  /// Posts and two rails from `a` to `b`.
  void railing(const glm::vec3& a, const glm::vec3& b, float h = 1.0f);

  std::shared_ptr<Material> floor_mat() const { return _floor_mat; }
  std::shared_ptr<Material> wall_mat() const { return _wall_mat; }
  std::shared_ptr<Material> block_mat() const { return _block_mat; }

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;

  /// The arena's own geometry (the hall here; other arenas replace it).
  virtual void _build_geometry();
  /// The spawn points, filled after the blood film.
  virtual void _fill_spawn_points();
  /// False for an arena built to be edited: the build stops after the geometry, with no guns,
  /// cover, navigation, merged looks, blood film or spawn points.
  virtual bool _for_play() const { return true; }

  RigidBody* _prop_box(const glm::vec3& size, const glm::vec3& pos, float mass,
                       const std::shared_ptr<Material>& mat);
  RigidBody* _prop_barrel(const glm::vec3& pos, const std::shared_ptr<Material>& mat);
  void _build_weapons();
  void _mark_cover();
  void _build_navmesh();
  void _merge_looks();
  void _make_materials();
  /// A triplanar grid material: base colour with faint noise, lines along two edges of each cell.
  static std::shared_ptr<Material> _grid_material(const glm::vec3& base, const glm::vec3& lines, float cell);

  std::shared_ptr<Material> _floor_mat, _wall_mat, _block_mat, _dark_mat, _orange_mat, _rail_mat;

 private:
  void _build_hall_floor();
  void _build_hall_walls();
  void _build_hall_drop_blocks();
  void _build_hall_tower();
  void _build_hall_cover();
  void _build_hall_platform();
  void _build_hall_props();

  /// Box looks eligible for merging (created by `box` and `look`), with their materials.
  std::vector<std::pair<Handle<MeshInstance3D>, std::shared_ptr<Material>>> box_looks_;
  std::unique_ptr<NavMap> wide_map_owned_;
  bool built_ = false;
};
