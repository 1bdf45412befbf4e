// The blade sweep: the rays cast along the blade during the cut window and what each hit does.

#include <algorithm>
#include <cmath>

#include "game/core/game.h"
#include "game/core/sfx.h"
#include "game/health/blood.h"
#include "game/health/gib.h"
#include "game/health/ragdoll_physiology.h"
#include "game/weapons/blade_target.h"
#include "game/weapons/katana_model.h"
#include "game/weapons/melee.h"
#include "platform/math/math_util.h"
#include "platform/physics/physics_query.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/spatial_node.h"
#include "platform/scene/world3d.h"

namespace {

using What = TraceResult::What;

// The node that takes player cuts: the body itself or the node that owns it.
BladeTarget* blade_target(PhysicsBody* body) {
  if (auto* t = dynamic_cast<BladeTarget*>(body)) return t;
  return dynamic_cast<BladeTarget*>(body->parent());
}

std::array<glm::vec3, Melee::SAMPLES> samples_of(const Transform3D& xf) {
  std::array<glm::vec3, Melee::SAMPLES> out;
  for (int k = 0; k < Melee::SAMPLES; ++k) {
    const float z = Melee::sample_z(k);
    out[size_t(k)] = xf.xform({0.0f, KatanaModel::yc(z), z});
  }
  return out;
}

}  // namespace

// A held katana is swept between the real positions of its body and ignores a and b; a posed one
// is evaluated at swing times between them. Both go on from _prev, which _rays moves forward after
// each step that was not stopped.
bool Melee::_sweep(float a, float b) {
  const MeleeWielder::Fields f = player.melee_fields();
  if (!f.self) return false;
  _own = player.own_rids();
  const Transform3D cam = _cam_xf();
  if (RigidBody* body = held.get()) {
    // The held body's real path lags the pose: sweep from where it was to where it is.
    const Transform3D now = body->global_transform();
    const std::array<glm::vec3, SAMPLES> cur = samples_of(now);
    // Nothing to sweep from yet: the first call of a swing only records where the held blade is.
    if (_prev.empty()) {
      _prev.assign(cur.begin(), cur.end());
      return false;
    }
    // A copy, because _rays overwrites _prev after a step while the steps must be measured from
    // the same start.
    const std::array<glm::vec3, SAMPLES> from = [&] {
      std::array<glm::vec3, SAMPLES> p;
      std::copy(_prev.begin(), _prev.end(), p.begin());
      return p;
    }();
    const glm::vec3 plane = now.basis.x();
    for (int j = 1; j <= SUBSTEPS; ++j) {
      std::array<glm::vec3, SAMPLES> pts;
      const float u = float(j) / float(SUBSTEPS);
      for (int k = 0; k < SAMPLES; ++k) pts[size_t(k)] = glm::mix(from[size_t(k)], cur[size_t(k)], u);
      if (_rays(pts, plane)) return true;
    }
    return false;
  }
  // A posed katana moves rigidly with the camera.
  if (_prev.empty()) {
    // Seeds and goes on at once, since the pose at a is known. _prev holds world points, so on
    // later ticks the first step also sweeps the camera's own movement.
    const std::array<glm::vec3, SAMPLES> start = samples_of(cam * pose_at(swing, a, rest));
    _prev.assign(start.begin(), start.end());
  }
  for (int j = 1; j <= SUBSTEPS; ++j) {
    const float s = a + (b - a) * float(j) / float(SUBSTEPS);
    const Transform3D p = pose_at(swing, s, rest);
    // The model's x axis stands on the flats, so in world space it is the normal of the cutting
    // plane.
    if (_rays(samples_of(cam * p), cam.basis.xform(p.basis.x()))) return true;
  }
  return false;
}

bool Melee::_rays(const std::array<glm::vec3, SAMPLES>& pts, const glm::vec3& plane) {
  const MeleeWielder::Fields f = player.melee_fields();
  World3D* world = f.self ? f.self->world3d() : nullptr;
  PhysicsWorld* space = world ? world->find_service<PhysicsWorld>() : nullptr;
  if (!space) return false;
  for (int k = 0; k < SAMPLES; ++k) {
    // Rebuilt for every ray: a body struck by an inner sample is passed by the outer ones.
    _exclude.assign(_own.begin(), _own.end());
    for (const Handle<PhysicsBody>& h : _struck)
      if (const PhysicsBody* b = h.get()) _exclude.push_back(b);
    RayQuery q;
    // Casting from the sample's previous point to its new one covers the way between, so a thin
    // body on that path is not skipped by a fast blade.
    q.from = _prev[size_t(k)];
    q.to = pts[size_t(k)];
    q.mask = MASK;
    q.exclude = _exclude;
    RayHit hit;
    if (!space->intersect_ray(q, hit)) continue;
    const glm::vec3 dir = safe_normalized(q.to - q.from, glm::vec3(0.0f));
    // A stopped blade keeps its previous points.
    if (_strike(hit, dir, plane, sample_z(k))) return true;
  }
  _prev.assign(pts.begin(), pts.end());
  return false;
}

// The order of the cases matters: ragdoll parts are rigid bodies too and would be taken by the
// loose-body case. What the blade passes through goes into _struck, so one swing meets it once; a
// refused ragdoll cut or the arena returns true.
bool Melee::_strike(const RayHit& hit, const glm::vec3& dir, const glm::vec3& plane, float z) {
  PhysicsBody* body = hit.body;
  auto* rigid = dynamic_cast<RigidBody*>(body);
  const MeleeWielder::Fields f = player.melee_fields();
  // 1. A ragdoll part or a cut-off stump.
  RagdollPhysiology* owner =
      rigid && rigid->has_meta("ragdoll") ? rigid->meta_object<RagdollPhysiology>("ragdoll") : nullptr;
  if (owner) {
    int part = -1;
    for (int p = 0; p < RagdollBody::PART_COUNT; ++p)
      if (owner->part(p) == rigid) part = p;
    const What what = part >= 0 ? What::PART : What::STUMP;
    // Name and part are read before blade_hit, so the report tells what the body was when the
    // blade met it.
    const std::string name = body->name();
    _struck.emplace_back(body);
    if (!owner->blade_hit(rigid, hit.position, hit.normal, dir, plane)) {
      _report(MeleeWielder::SwingEvent::STOPPED, what, name, part, z);
      _bounce_off(hit.position, hit.normal, dir, false);
      return true;
    }
    // Fresh pieces lie in the blade's path; without this a later ray could cut them again in the
    // same swing.
    for (const Handle<RigidBody>& spawned : owner->blade_pieces())
      if (RigidBody* s = spawned.get()) _struck.emplace_back(s);
    _report(MeleeWielder::SwingEvent::STRIKE, what, name, part, z);
    bloody(z);
    _stop = HITSTOP;
    player.add_shake(0.18f);
    const glm::vec3 cam_x = f.cam ? f.cam->global_transform().basis.x() : glm::vec3(1, 0, 0);
    const float across = -glm::dot(dir, cam_x);
    // A blade moving to the camera's left has across above 0 and s = 1, which adds 0.01 to the
    // second recoil component; to the right it subtracts 0.01.
    const float s = across > 0.0f ? 1.0f : across < 0.0f ? -1.0f : 0.0f;
    f.recoil += glm::vec2(0.006f, 0.01f * s);
    f.last_target = owner;
    f.last_target_t = 0.0f;
    // Asked after the cut, so a death it caused is counted.
    f.hit_confirmed.emit(owner->is_dead());
    return false;
  }
  // 2. The player's capsule.
  if (BladeTarget* target = blade_target(body)) {
    _struck.emplace_back(body);
    _report(MeleeWielder::SwingEvent::STRIKE, What::PLAYER, body->name(), -1, z);
    target->blade_hit_player(hit.position, dir);
    bloody(z);
    _stop = HITSTOP;
    return false;
  }
  // 3. A gib: cut by the blade's plane through the hit point.
  if (auto* gib = dynamic_cast<Gib*>(body)) {
    _struck.emplace_back(body);
    _report(MeleeWielder::SwingEvent::STRIKE, What::GIB, body->name(), -1, z);
    Slicer::Plane cut;
    cut.normal = safe_normalized(plane, glm::vec3(1, 0, 0));
    // The plane is the set of points p with dot(normal, p) = d: normal (1, 0, 0) through (2, 1, 0)
    // gives d = 2.
    cut.d = glm::dot(cut.normal, hit.position);
    if (Gib* piece = gib->cut(cut)) _struck.emplace_back(piece);
    bloody(z, 0.6f);
    gib->apply_impulse(dir * BUMP * std::min(gib->mass(), BUMP_KG) * 0.5f,
                       hit.position - gib->global_position());
    return false;
  }
  // 4. Any other loose body.
  if (rigid) {
    _struck.emplace_back(body);
    _report(MeleeWielder::SwingEvent::STRIKE, What::BODY, body->name(), -1, z);
    // A 5 kg body gets an impulse of 20, a change of 4 m/s; at 50 kg the cap gives 80, or 1.6 m/s.
    // The offset from the body's position adds spin.
    rigid->apply_impulse(dir * BUMP * std::min(rigid->mass(), BUMP_KG),
                         hit.position - rigid->global_position());
    Sfx::get().play_at("hit", hit.position, -6.0f, 0.8f);
    return false;
  }
  // 5. The arena.
  _report(MeleeWielder::SwingEvent::STOPPED, What::STATIC, body->name(), -1, z);
  _bounce_off(hit.position, hit.normal, dir, true);
  return true;
}

void Melee::_bounce_off(const glm::vec3& point, const glm::vec3& normal, const glm::vec3& dir, bool wall) {
  // 1.
  if (wall) {
    Blood::get().sparks(point, normal);
    Sfx::get().play_at("katana_wall", point, -4.0f, _rng.randf_range(0.95f, 1.05f));
    Game::get().record_danger(point, 2.0f, 0.2f, 4.0f, DangerZone::Type::BULLET_IMPACT);
  }
  // 2.
  player.add_shake(0.35f);
  // 3. Back along the reverse of the blade's travel, in the view's plane; a blade that travelled
  // straight along the view is thrown nowhere.
  const Transform3D cam = _cam_xf();
  glm::vec3 back = cam.basis.inverse().xform(-dir);
  back.z = 0.0f;
  back = safe_normalized(back, glm::vec3(0.0f));
  // 4.
  Transform3D from = pose_at(swing, t, rest);
  const glm::vec3 axis = safe_normalized(from.basis.x(), glm::vec3(1, 0, 0));
  // Turns the basis only, by about 14 degrees, so the katana tilts around its model origin at the
  // guard before the whole is shifted back.
  from.basis = Basis::from_axis_angle(axis, -0.25f) * from.basis;
  from.origin += back * BOUNCE_BACK;
  _bounce_from = from;
  // 5.
  _bounce = 0.0f;
  // Cleared after pose_at above, which needs the swing. The queued attack is dropped too, so a new
  // one must be asked for once the recoil is over.
  swing = Swing::NONE;
  _queued = Swing::NONE;
}
