// The capture point's marker: a see-through disc, a flattened ring and the "POINT" label over
// it, coloured by who holds the point.
#include <cmath>
#include <cstdio>

#include "game/body/ragdoll_body.h"
#include "game/core/game_settings.h"
#include "game/core/ui_style.h"
#include "game/modes/battle.h"
#include "game/modes/battle_setup_panel.h"
#include "platform/render/label_3d.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/primitive_mesh.h"
#include "platform/scene/spatial_node.h"

namespace {

// Makes a new material on each call, so the disc, the ring and the ghosts can be recoloured
// without affecting one another.
std::shared_ptr<Material> see_through(const glm::vec4& color) {
  auto m = Material::unshaded(color);
  m->transparency = Transparency::ALPHA;
  return m;
}

}  // namespace

void Battle::_build_point() {
  auto root = std::make_unique<SpatialNode>("PointMarker");
  // Top level means the marker is placed in world space and does not move with its parent.
  root->set_top_level(true);
  _marker = add_child(std::move(root));
  _marker->set_global_position(_point);
  _disc_mat = see_through(UiStyle::ACCENT);
  _ring_mat = see_through(UiStyle::ACCENT);
  // The meshes are static because they depend on constants alone: they are built once and shared
  // by later battles. Colour must therefore go through the override materials.
  static const auto disc_mesh = PrimitiveMesh::make(
      PrimitiveMesh::cylinder(BattleRules::OBJ_RADIUS, DISC_THICK, DISC_SEGMENTS));
  // The ring's outer radius is the capture radius itself, so what players see matches the circle
  // that BattleRules::on_point tests.
  static const auto ring_mesh = PrimitiveMesh::make(
      PrimitiveMesh::torus(RING_INNER, BattleRules::OBJ_RADIUS, BattleRules::OBJ_RADIUS - RING_INNER, DISC_SEGMENTS));
  auto* disc = _marker->make_child<MeshInstance3D>("Disc", disc_mesh);
  disc->set_material_override(_disc_mat);
  disc->set_cast_shadow(false);
  disc->set_position({0, DISC_UP, 0});
  auto* ring = _marker->make_child<MeshInstance3D>("Ring", ring_mesh);
  ring->set_material_override(_ring_mat);
  ring->set_cast_shadow(false);
  ring->set_position({0, RING_UP, 0});
  ring->set_basis(Basis::from_scale({1, RING_FLAT, 1}));
  _marker_label = _marker->make_child<Label3D>("POINT", "Label");
  _marker_label->font_size = LABEL_FONT;
  _marker_label->pixel_size = LABEL_PIXEL;
  _marker_label->billboard = true;
  // Drawn without a depth test, so bodies and walls do not cover the label.
  _marker_label->no_depth_test = true;
  _marker_label->fixed_size = true;
  _marker_label->set_position({0, LABEL_UP, 0});
  _marker->set_visible(!_deathmatch);
  _update_point();
}

// Blends from white towards the holder's colour by the size of control: -0.25 gives a quarter of
// team 1's colour.
glm::vec3 Battle::marker_color() const {
  const float c = control();
  const glm::vec3 white{1.0f};
  if (c > 0.0f) return glm::mix(white, RagdollBody::TEAM_COLORS[0], c);
  if (c < 0.0f) return glm::mix(white, RagdollBody::TEAM_COLORS[1], -c);
  return white;
}

void Battle::_update_point() {
  if (!_marker || !_marker_label) return;
  const float c = control();
  // Exactly 0 means neutral and gets the accent colour and a plain label. This branch must set
  // every property the other one changes, or the look of the last holder would remain.
  if (c == 0.0f) {
    _disc_mat->albedo = glm::vec4(glm::vec3(UiStyle::ACCENT), DISC_NEUTRAL_A);
    _ring_mat->albedo = UiStyle::ACCENT;
    _marker_label->modulate = glm::vec4(1.0f);
    _marker_label->text = "POINT";
    return;
  }
  const glm::vec3 col = marker_color();
  // The disc grows more solid with the hold, from about DISC_A near neutral to DISC_A +
  // DISC_A_MORE when fully held.
  _disc_mat->albedo = glm::vec4(col, DISC_A + DISC_A_MORE * std::abs(c));
  _ring_mat->albedo = glm::vec4(col, 1.0f);
  _marker_label->modulate = BattleSetupPanel::ui_color(c > 0.0f ? 0 : 1);
  char buf[24];
  // The sign is dropped because the colour already names the side: a control of -0.375 reads
  // "POINT 38%" in team 1's colour.
  std::snprintf(buf, sizeof buf, "POINT %d%%", int(std::lround(std::abs(c) * 100.0f)));
  _marker_label->text = buf;
}

// ---- the placement ghosts ---------------------------------------------------------------------

void Battle::_build_ghosts() {
  static const auto small_mesh =
      PrimitiveMesh::make(PrimitiveMesh::torus(GHOST_INNER, GHOST_OUTER, GHOST_THICK, DISC_SEGMENTS / 2));
  static const auto point_mesh = PrimitiveMesh::make(
      PrimitiveMesh::torus(RING_INNER, BattleRules::OBJ_RADIUS, GHOST_THICK, DISC_SEGMENTS));
  // Kept as a member because _update_ghost tints it for the selected team. The point ghost stays
  // white, so its material needs no such handle.
  _ghost_mat = see_through(glm::vec4(RagdollBody::TEAM_COLORS[0], GHOST_A));
  _ghost = make_child<MeshInstance3D>("Ghost", small_mesh);
  _ghost->set_material_override(_ghost_mat);
  _ghost->set_cast_shadow(false);
  _ghost->set_top_level(true);
  _ghost->hide();
  _point_ghost = make_child<MeshInstance3D>("PointGhost", point_mesh);
  _point_ghost->set_material_override(see_through(glm::vec4(1.0f)));
  _point_ghost->set_cast_shadow(false);
  _point_ghost->set_top_level(true);
  _point_ghost->hide();
}

void Battle::_update_ghost() {
  if (!_ghost || !_point_ghost) return;
  _point_ghost->hide();
  // Ghosts belong to placing with a mouse, so they are hidden outside setup, while looking round,
  // when paused and on a phone.
  if (_phase != Phase::SETUP || _looking || paused || GameSettings::phone) {
    _ghost->hide();
    return;
  }
  // A negative x stands for no pointer position. That test and the interface test come first, so
  // the floor is looked up only for a pointer over the arena.
  const std::optional<glm::vec3> floor =
      _pointer.x < 0.0f || _over_interface(_pointer) ? std::nullopt : _floor_at(_pointer);
  MeshInstance3D* shown = _placing_point ? _point_ghost : _ghost;
  MeshInstance3D* other = _placing_point ? _ghost : _point_ghost;
  other->hide();
  shown->set_visible(floor.has_value());
  if (!floor) return;
  // Raised a little off the floor, so the ring does not coincide with its surface.
  shown->set_global_position(*floor + glm::vec3(0.0f, GHOST_UP, 0.0f));
  _ghost_mat->albedo = glm::vec4(RagdollBody::TEAM_COLORS[size_t(_sel_team)], GHOST_A);
}
