// The katana fighter's katana: armed in its hands at the end of the frame, turned by the hold it
// shares with the player's body, put away for a take-over, dropped on death; and what its blade
// passes through.
#include <memory>

#include "game/modes/blade_zemro.h"
#include "game/weapons/melee.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene.h"

Transform3D BladeZemro::_katana_wanted() const {
  return cam->global_transform().orthonormalized() * melee->pose();
}

void BladeZemro::_katana_tick(float dt) {
  const RigidBody* k = katana.body();
  if (!k || !k->is_inside_tree() || is_dead() || !melee || !cam) return;
  katana.tick(cam->global_transform(), *melee, *this, dt);
}

void BladeZemro::_arm_katana() {
  Scene* s = scene();
  if (katana.body() || _arming || is_dead() || !melee || !s) return;
  _arming = true;
  s->call_deferred(
      [this] {
        _arming = false;
        if (katana.body() || is_dead() || possessed || !melee || !cam || !parent()) return;
        std::unique_ptr<RigidBody> made = KatanaHold::make_body("BladeKatana", melee->index);
        const Transform3D wanted = _katana_wanted();
        made->set_global_transform(wanted);
        RigidBody* k = parent()->add_child(std::move(made));
        katana.take(*k, *melee, wanted, *this);
      },
      this);
}

void BladeZemro::_put_katana_away() {
  if (melee) melee->reset();
  melee_grip.clear();
  katana.put_away(melee.get(), cam);
  // The swing model keeps its model for the next arming, out of sight at the eye.
  if (SpatialNode* m = melee ? melee->model.get() : nullptr) m->set_visible(false);
}

void BladeZemro::_drop_katana() {
  const KatanaHold::Grip g = katana.grip();
  if (g == KatanaHold::Grip::NONE || g == KatanaHold::Grip::LOOSE) return;
  katana.drop();
  if (melee) melee->reset();
}

const std::vector<const PhysicsBody*>& BladeZemro::own_rids() const {
  const Scene* s = scene();
  const uint64_t tick = s ? s->ticks_done() : 0;
  if (_rids_tick != tick) {
    _build_rids();
    _rids_tick = tick;
  }
  return _rids;
}

void BladeZemro::_build_rids() const {
  _rids = _own_rids();
  if (const RigidBody* k = katana.body()) _rids.push_back(k);
  const Scene* s = scene();
  if (!s) return;
  const glm::vec3 me = center();
  auto add_ally = [&](Node* n) {
    const auto* r = dynamic_cast<const ActiveRagdoll*>(n);
    if (!r || r == this) return;
    const bool ally = team() >= 0 ? r->team() == team() : dynamic_cast<const BladeZemro*>(r) != nullptr;
    if (!ally || glm::distance(r->center(), me) > ALLY_R) return;
    for (const RigidBody* p : r->parts())
      if (p) _rids.push_back(p);
  };
  for (Node* n : s->nodes_in_group("npc")) add_ally(n);
  if (team() >= 0)
    for (Node* n : s->nodes_in_group(TEAM_PLAYERS)) add_ally(n);
}
