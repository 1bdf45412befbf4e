// Wearing the gear: every worn item is a mesh child of a part, drawn on the bodies' render layer
// in its own materials (so it does not fade with x-ray). Gear adds no mass and no collider.

#include "game/body/block_gear.h"
#include "game/body/halloween_props.h"
#include "game/body/ragdoll_body.h"
#include "platform/math/math_util.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/omni_light_3d.h"

MeshInstance3D* RagdollBody::_wear(int part, const char* node_name, std::shared_ptr<Mesh> mesh,
                                   const Transform3D& local) {
  if (!mesh || !parts_[part]) return nullptr;
  auto node = std::make_unique<MeshInstance3D>(node_name, std::move(mesh));
  node->set_transform(local);
  node->set_layers(BODY_RENDER_LAYER);
  return parts_[part]->add_child(std::move(node));
}

// A body that wears a vest or helmet counts as armoured for the armour rules even when the
// model file gave no mesh to show.
void RagdollBody::_dress() {
  if (_outfit.vest) {
    if (_outfit.vest_new) {
      _wear(CHEST, "Vest", BlockGear::mesh("vest_chest"), Transform3D());
      _wear(ABDOMEN, "Vest", BlockGear::mesh("vest_abdomen"), Transform3D());
    } else {
      const BuildData& b = *_settings->build;
      const Gear::VestHalves& halves =
          Gear::vest({{"chest", b.rows[CHEST].centre}, {"abdomen", b.rows[ABDOMEN].centre}});
      for (const auto& [part, half] : halves)
        _wear(part == "chest" ? CHEST : ABDOMEN, "Vest", half, Transform3D());
    }
  }
  if (_outfit.helmet) {
    if (_outfit.helmet_new) {
      _wear(HEAD, "Helmet", BlockGear::mesh("helmet"), Transform3D(BlockGear::HELMET_AT));
    } else {
      const Gear::HelmetModel& model = Gear::helmet();
      _wear(HEAD, "Helmet", model.mesh, model.local);
    }
  }
  if (_outfit.belt == Belt::FULL || _outfit.belt == Belt::LIGHT)
    _wear(PELVIS, "Belt", BlockGear::mesh(_outfit.belt == Belt::FULL ? "belt" : "belt_light"),
          Transform3D(BlockGear::BELT_AT));
  if (_outfit.backpack) {
    const char* fit = !_outfit.vest ? "" : _outfit.vest_new ? "new" : "old";
    const char* mesh = !_outfit.vest ? "backpack" : _outfit.vest_new ? "backpack_new" : "backpack_old";
    _wear(CHEST, "Backpack", BlockGear::mesh(mesh), Transform3D(BlockGear::backpack_at(fit)));
  }
  if (_outfit.pumpkin) {
    MeshInstance3D* head =
        _wear(HEAD, "Pumpkin", HalloweenProps::mesh("pumpkin"), Transform3D(HalloweenProps::PUMPKIN_ON_HEAD));
    if (head) {
      auto* light = head->make_child<OmniLight3D>("PumpkinLight");
      light->set_position(Gear::PUMPKIN_LIGHT_AT);
      light->color = Gear::PUMPKIN_LIGHT_COLOR;
      light->range = Gear::PUMPKIN_LIGHT_RANGE;
      light->energy = Gear::PUMPKIN_LIGHT_ENERGY;
      light->shadow_enabled = false;
    }
  }
  if (_outfit.pads) {
    const Basis half_turn = Basis::from_axis_angle({0, 1, 0}, kPi);
    for (const Side side : SIDES) {
      _wear(side == Side::R ? R_SHIN : L_SHIN, "KneePad", BlockGear::mesh("knee_pad"),
            Transform3D(BlockGear::KNEE_AT));
      _wear(side == Side::R ? R_FOREARM : L_FOREARM, "ElbowPad", BlockGear::mesh("elbow_pad"),
            Transform3D(half_turn, BlockGear::ELBOW_AT));
    }
  }
}
