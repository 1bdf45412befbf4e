// Wearing the gear: every worn item is a mesh child of a part, drawn on the bodies' render layer
// in its own materials (so it does not fade with x-ray). Gear adds no mass and no collider.

#include "game/body/gear_new.h"
#include "game/body/ragdoll_body.h"
#include "platform/math/math_util.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/mesh_instance_3d.h"

void RagdollBody::_wear(int part, const char* node_name, std::shared_ptr<Mesh> mesh,
                        const Transform3D& local) {
  if (!mesh || !parts[part]) return;
  auto node = std::make_unique<MeshInstance3D>(node_name, std::move(mesh));
  node->set_transform(local);
  node->set_layers(BODY_RENDER_LAYER);
  parts[part]->add_child(std::move(node));
}

// The looks made from model files (the model vest and helmet) and the pumpkin head are not worn
// here; a body with `vest` or `helmet` set still counts as armoured for the armour rules.
void RagdollBody::_dress() {
  if (vest && vest_new) {
    _wear(CHEST, "Vest", GearNew::mesh("vest_chest"), Transform3D());
    _wear(ABDOMEN, "Vest", GearNew::mesh("vest_abdomen"), Transform3D());
  }
  if (helmet && helmet_new) _wear(HEAD, "Helmet", GearNew::mesh("helmet"), Transform3D(GearNew::HELMET_AT));
  if (belt == 1 || belt == 2)
    _wear(PELVIS, "Belt", GearNew::mesh(belt == 1 ? "belt" : "belt_light"), Transform3D(GearNew::BELT_AT));
  if (backpack) {
    const char* fit = !vest ? "" : vest_new ? "new" : "old";
    const char* mesh = !vest ? "backpack" : vest_new ? "backpack_new" : "backpack_old";
    _wear(CHEST, "Backpack", GearNew::mesh(mesh), Transform3D(GearNew::backpack_at(fit)));
  }
  if (pads) {
    const Basis half_turn = Basis::from_axis_angle({0, 1, 0}, kPi);
    for (const char side : {'r', 'l'}) {
      _wear(side == 'r' ? R_SHIN : L_SHIN, "KneePad", GearNew::mesh("knee_pad"),
            Transform3D(GearNew::KNEE_AT));
      _wear(side == 'r' ? R_FOREARM : L_FOREARM, "ElbowPad", GearNew::mesh("elbow_pad"),
            Transform3D(half_turn, GearNew::ELBOW_AT));
    }
  }
}
