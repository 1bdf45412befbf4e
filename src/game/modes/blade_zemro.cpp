// The katana fighter's life: construction, entry, the order of its physics tick, the trail,
// taking over and the wielder members.
#include "game/modes/blade_zemro.h"

#include "game/core/game.h"
#include "game/core/sfx.h"
#include "game/weapons/melee.h"
#include "platform/physics/rigid_body.h"

BladeZemro::BladeZemro() {
  set_name("BladeZemro");
  driven = true;
  own_view = false;
  add_to_group("blade");
}

BladeZemro::~BladeZemro() = default;

void BladeZemro::on_enter_tree() {
  // A null eye marks the first entry. On a later one the eye, the swing model and the random seed
  // are kept rather than made again.
  const bool first = !cam;
  PlayerBody::on_enter_tree();
  if (!first) return;
  Game::get().randomize_rng(_mind_rng);
  auto eye_node = std::make_unique<SpatialNode>("Eye");
  eye_node->set_top_level(true);
  cam = add_child(std::move(eye_node));
  _place_eye();
  melee = std::make_unique<Melee>(*this);
  melee->index = KATANA_INDEX;
  SpatialNode* model = cam->add_child(Melee::build_model(KATANA_INDEX));
  model->set_visible(false);
  melee->model = model;
  set_frame_updating(true);
  // Comes after melee is made, since _arm_katana() returns at once without it.
  _arm_katana();
}

void BladeZemro::on_exit_tree() {
  // The katana lies under the session root, not under the fighter: it goes with the fighter.
  if (RigidBody* k = katana.body()) k->free_later();
  // Only after the body has been fetched and queued for freeing, as the hold is what gives the
  // pointer to it.
  katana.forget();
  PlayerBody::on_exit_tree();
}

void BladeZemro::tick(double dt) {
  const float delta = float(dt);
  // 1.
  last_target_t += delta;
  // 2.
  if (!possessed) {
    // The mind goes before PlayerBody::tick(), so the controls and grip points it writes serve
    // this same tick. The swing model steps last, so the katana is driven by the swing as the
    // previous tick left it.
    _mind_step(delta);
    _katana_tick(delta);
  }
  // 3.
  PlayerBody::tick(dt);
  // 4.
  if (!is_dead() && !possessed && melee) melee->physics(delta);
}

void BladeZemro::frame_update(double dt) {
  PlayerBody::frame_update(dt);
  const RigidBody* k = katana.body();
  if (!k || !melee || !cam || possessed || is_dead() || katana.grip() == KatanaHold::Grip::LOOSE) return;
  // The inverse of the eye's transform brings the katana from world space into the eye's frame.
  melee->trail(cam->global_transform().affine_inverse() * k->global_transform(), float(dt));
}

void BladeZemro::take_over(bool on) {
  PlayerBody::take_over(on);
  // Set after the base call, so these values hold whatever it leaves behind.
  driven = true;
  ai_enabled = false;
  hold_full_detail(true);
  // Must be set before the end of the frame: an arming already queued by _arm_katana() checks it
  // and then makes no katana.
  possessed = on;
  _route_t = 0.0f;
  _route.clear();
  _in_reach = false;
  _squared_t = 0.0f;
  foe = {};
  _foe_t = 0.0f;
  if (on) {
    _put_katana_away();
    return;
  }
  view_yaw = facing();
  view_pitch = 0.0f;
  _arm_katana();
}

MeleeWielder::Fields BladeZemro::melee_fields() {
  return {this, cam, recoil, last_target, last_target_t, hit_confirmed};
}

void BladeZemro::_sound(const std::string& name, float volume_db, float pitch) {
  Sfx::get().play_at(name, eye_point(), volume_db, pitch);
}
