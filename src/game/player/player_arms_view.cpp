// The "ARMS" first-person view between ticks and the wall check in the tick.
#include <algorithm>
#include <cmath>

#include "game/player/arm_poses.h"
#include "game/player/arm_presets.h"
#include "game/player/player.h"
#include "game/player/player_arms.h"
#include "game/player/view_arms.h"
#include "game/weapons/guns.h"
#include "game/weapons/melee.h"
#include "platform/math/math_util.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/sphere_shape.h"
#include "platform/render/camera_3d.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/omni_light_3d.h"
#include "platform/scene/scene.h"

glm::vec3 PlayerArms::reload_curves(float done) {
  done = std::clamp(done, 0.0f, 1.0f);
  const float m = smoothstep(0.02f, 0.2f, done) * (1.0f - smoothstep(0.72f, 0.92f, done));
  const float t = smoothstep(0.22f, 0.42f, done) - smoothstep(0.48f, 0.68f, done);
  return {m, t, std::sin(done * kPi)};
}

float PlayerArms::swing_angle(float d) {
  if (!(d > 0.0f)) return 0.9f;
  return std::max(0.9f, std::acos(std::clamp(0.17f / d, 0.0f, 1.0f)));
}

void PlayerArms::check_wall() {
  // 1. A katana does not pull back from walls.
  if (p.melee_on() || !Guns::is_valid(p.current()) || !p.cam()) {
    _wall_want = 0.0f;
    return;
  }
  PhysicsWorld* world = p.physics_world();
  if (!world) return;
  // 2. The gun's place in camera space, and 0.3 m beyond its muzzle.
  const WeaponRecord& w = p.weapon();
  const glm::vec3 aimed{0.0f, w.aim_y, w.aim_z.value_or(WeaponRecord::DEFAULT_AIM_Z)};
  const glm::vec3 place = glm::mix(_hip, aimed, p.ads());
  const SpatialNode* mz = muzzles[size_t(p.current())];
  const float muzzle_z = mz && mz != weapon_models[size_t(p.current())] ? mz->position().z : 0.0f;
  const Transform3D cam = p.cam()->global_transform();
  const glm::vec3 tip = cam.xform(place + glm::vec3(0.0f, 0.0f, muzzle_z - WALL_BEYOND));
  // 3. A small sphere from the eye to the tip, through the capsule and what is carried.
  if (!_wall_q) _wall_q = std::make_shared<SphereShape>(WALL_RADIUS);
  std::array<const PhysicsBody*, 2> skip{&p, grabbed.get()};
  ShapeQuery q;
  q.shape = _wall_q.get();
  q.transform = Transform3D(cam.origin);
  q.mask = WALL_MASK;
  q.exclude = std::span<const PhysicsBody* const>(skip.data(), skip[1] ? 2 : 1);
  const glm::vec3 path = tip - cam.origin;
  const CastResult r = world->cast_motion(q, path);
  // 4. A gun 0.6 m deep into the wall is fully blocked.
  _wall_want = r.body ? std::clamp((1.0f - r.safe) * glm::length(path) / WALL_DEPTH, 0.0f, 1.0f) : 0.0f;
  // 5. Whether the block is a floor or a table top is decided when it begins.
  if (_wall_want > 0.0f && wall == 0.0f) _wall_up = r.normal.y > 0.6f;
}

const ArmPose* PlayerArms::_hand_pose(const WeaponRecord& w, const glm::vec3& hip,
                                      const glm::vec3& hip_turn) {
  const ArmPose* pose = arms ? arms->by_hand(w, hip, glm::degrees(hip_turn)) : ArmPoses::find(w.id);
  pose_from = pose ? PoseSource::TABLE : PoseSource::NONE;
  if (arms && arms->calibrate) return pose;
  if (const ArmPose* own = ArmPresets::pose_for(w.name)) {
    pose_from = PoseSource::PRESET;
    return own;
  }
  return pose;
}

Transform3D PlayerArms::eye_offset(const ArmPose* pose, float ads) {
  if (!pose || !pose->eye) return Transform3D();
  const Transform3D e(Basis::from_euler(glm::radians(glm::vec3(pose->eye_rot.value_or(glm::dvec3(0.0))))),
                      glm::vec3(*pose->eye));
  return Transform3D().interpolate_with(e.inverse(), 1.0f - std::clamp(ads, 0.0f, 1.0f));
}

void PlayerArms::view(float delta, float rdelta) {
  if (!p.holder()) return;
  // 1., 2.
  const bool scoped = p.is_scoped();
  p.holder()->set_visible(!scoped && !p.dead());
  kick = lerpf(kick, 0.0f, std::clamp(rdelta * 12.0f, 0.0f, 1.0f));
  sway = glm::mix(sway, glm::vec2(0.0f), std::clamp(rdelta * 8.0f, 0.0f, 1.0f));
  // 3. The katana in hand.
  if (p.melee_on() || !Guns::is_valid(p.current())) {
    _katana_view(delta, rdelta);
    return;
  }
  const WeaponRecord& w = p.weapon();
  SpatialNode* model = weapon_models[size_t(p.current())];
  // 4. The pump or bolt cycle rises and falls once.
  const float k = p.cycle() > 0.0f ? std::sin((1.0f - p.cycle()) * kPi) : 0.0f;
  if (model) {
    const auto base_of = [](const SpatialNode* n) {
      const auto* b = n->has_meta("base") ? std::get_if<glm::vec3>(&n->get_meta("base")) : nullptr;
      return b ? *b : glm::vec3(0.0f);
    };
    if (auto* pump = dynamic_cast<SpatialNode*>(model->find_child("Pump")))
      pump->set_position(base_of(pump) + glm::vec3(0.0f, 0.0f, 0.09f * k));
    if (auto* bolt = dynamic_cast<SpatialNode*>(model->find_child("Bolt"))) {
      bolt->set_position(base_of(bolt) + glm::vec3(0.0f, 0.02f * k, 0.07f * k));
      bolt->set_rotation({0.0f, 0.0f, -1.2f * k});
    }
  }
  // 5. Hold: the hip and its turn (radians) from the hand pose, else from the gun's record.
  glm::vec3 hip = w.hip.value_or(WeaponRecord::DEFAULT_HIP);
  glm::vec3 hip_turn{0.0f, w.hip_turn.value_or(0.0f), 0.0f};
  const ArmPose* pose = _hand_pose(w, hip, hip_turn);
  if (pose) {
    hip = glm::vec3(pose->hip);
    hip_turn = glm::radians(glm::vec3(pose->hip_rot));
  }
  _hip = hip;
  // 6. Aimed, the gun's origin lies on the sight line at the pose's aimed distance.
  const float aim_z =
      pose && pose->aim ? float(pose->aim->gun.z) : w.aim_z.value_or(WeaponRecord::DEFAULT_AIM_Z);
  const glm::vec3 aimed{0.0f, w.aim_y, aim_z};
  glm::vec3 pos = glm::mix(hip, aimed, p.ads());
  // 7. Bob, sway, kick.
  pos += glm::vec3(std::sin(bob_t) * 0.012f, -std::abs(std::cos(bob_t)) * 0.012f, 0.0f) *
         lerpf(1.0f, 0.15f, p.ads());
  pos += glm::vec3(-sway.x, sway.y, 0.0f) * lerpf(1.0f, 0.3f, p.ads());
  pos.z += kick * 0.08f;
  // 8. The reload: the dip, the left hand on the magazine, the magazine out and back.
  glm::vec3 curves{0.0f};
  if (p.reloading() > 0.0f) {
    if (w.action == WeaponRecord::Action::PUMP)
      curves = {0.0f, 0.0f, 0.35f};
    else if (w.reload > 0.0f)
      curves = reload_curves(1.0f - p.reloading() / w.reload);
  }
  const float mag_k = curves.x, dip = curves.z;
  if (model)
    if (auto* mag = dynamic_cast<SpatialNode*>(model->find_child("Mag")))
      mag->set_position(glm::vec3(0.0f, -0.3f, 0.06f) * curves.y);
  pos.y -= dip * 0.05f;
  // 9. The wall pulls the gun back and dips its muzzle (raises it over a surface facing up).
  wall = move_toward(wall, _wall_want, 5.0f * rdelta);
  const float wv = smoothstep(0.0f, 1.0f, wall);
  const SpatialNode* mz = muzzles[size_t(p.current())];
  const float d = mz && mz != model ? -mz->position().z : 0.0f;
  const float swing = swing_angle(d);
  pos += (_wall_up ? glm::vec3(0.03f, -0.07f, 0.17f) : glm::vec3(-0.03f, -0.06f, 0.2f)) * wv;
  // 10. The holder.
  p.holder()->set_position(pos);
  p.holder()->set_rotation(glm::vec3(kick * 0.35f - dip * 0.25f + wv * swing * (_wall_up ? 0.7f : -1.0f),
                                     -sway.x * 2.0f + wv * 0.25f,
                                     -sway.x * 3.0f + dip * 0.4f + k * 0.15f + wv * 0.3f) +
                           hip_turn * (1.0f - p.ads()));
  // 11. A pose's eye moves the gun and the arms as seen from it, less as the aim goes in.
  const Transform3D eye = eye_offset(pose, p.ads());
  if (pose && pose->eye) p.holder()->set_transform(eye * p.holder()->transform());
  // 12. The arms on the model.
  if (arms) {
    arms->set_transform(eye);
    const bool on = p.holder()->is_visible();
    arms->set_visible(on);
    if (on) arms->pose(model, mag_k, rdelta, p.ads(), w.name, pose);
  }
  // 13. The flash and its light at the muzzle; the light dies in 0.05 s.
  if (mz) {
    const glm::vec3 at = mz->global_position();
    if (flash) flash->set_global_position(at);
    if (flash_light) flash_light->set_global_position(at);
  }
  if (flash_light) {
    flash_light->energy = std::max(0.0f, flash_light->energy - LIGHT_FALL * _flash_fall_time(rdelta));
    if (flash && flash_light->energy <= 0.0f) flash->set_visible(false);
  }
}

float PlayerArms::_flash_fall_time(float rdelta) {
  if (_flash_at < 0.0) return rdelta;
  // The first frame after a shot: the light has fallen for the real time since the shot's tick
  // (not the whole frame before it), and keeps enough of itself to be seen.
  const Scene* s = p.scene();
  const double scale = s ? std::max(s->time_scale(), 0.05) : 1.0;
  const float since = s ? float((s->game_time() - _flash_at) / scale) : rdelta;
  _flash_at = -1.0;
  const float most = LIGHT_ENERGY * (1.0f - FLASH_FIRST_FRAME) / LIGHT_FALL;
  return std::clamp(std::min(since, rdelta), 0.0f, most);
}

void PlayerArms::_katana_view(float delta, float rdelta) {
  pose_from = PoseSource::NONE;
  SpatialNode* model = p.melee() ? p.melee()->model.get() : nullptr;
  if (p.melee() && p.melee_on()) {
    // 1. The swing runs ahead of the last tick by the time since it, as the camera does.
    const Scene* s = p.scene();
    const float ahead = s ? float(s->interpolation_fraction() / Scene::TICKS_PER_SECOND) : 0.0f;
    const Transform3D pose = p.melee()->pose(ahead);
    // 2. A swing or its recoil is barely swayed or bobbed.
    const float k = p.melee()->busy() ? 0.3f : 1.0f;
    // 3. The holder carries the katana, the trail follows it.
    const glm::vec3 turn = glm::vec3(0.0f, -sway.x * 2.0f, -sway.x * 3.0f) * k;
    const glm::vec3 at = glm::vec3(std::sin(bob_t) * 0.012f, -std::abs(std::cos(bob_t)) * 0.012f, 0.0f) * k +
                         glm::vec3(-sway.x, sway.y, 0.0f) * k;
    const Transform3D xf = Transform3D(Basis::from_euler(turn), at) * pose;
    p.holder()->set_transform(xf);
    p.melee()->trail(xf, delta);
    if (model) model->set_transform(Transform3D());
  }
  // 4. The hands on the hilt.
  if (arms) {
    arms->set_transform(Transform3D());
    const bool on = p.holder()->is_visible() && model && p.melee_on();
    arms->set_visible(on);
    if (on) arms->pose(model, 0.0f, rdelta, 0.0f, Melee::WEAPONS[size_t(p.melee()->index)].name);
  }
  // 5.
  if (flash) flash->set_visible(false);
  if (flash_light) flash_light->energy = 0.0f;
}
