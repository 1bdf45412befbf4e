// Every step's handler: what the step does to the running session.
#include <cstdio>

#include "body_fields.h"
#include "game/health/anatomy.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/world3d.h"
#include "probe_session.h"
#include "probe_steps.h"

// Carries out parsed steps on a running session. Most handlers look up a body by name and return
// quietly when the session has none, so the step that spawns a body has to run before the steps
// that use it. Spawn then makes and fills the body's eye if a team is given. Organs, Shoot and
// Blade also write a record stamped with the session time, while the others only act.
void ProbeSteps::Spawn::run(ProbeSession& s) const {
  s.spawn(as, pos, yaw, geared, kit, player_body);
  ActiveRagdoll* b = s.body(as);
  if (!b) return;
  if (!target_player) b->set_walk_target({});
  // A negative team means none was asked for, so no eye is made here.
  if (team < 0) return;
  // As a body made on a team: its eye made and filled at once.
  b->set_team(team);
  b->_make_eye();
  b->_update_eye();
}

void ProbeSteps::Sample::run(ProbeSession& s) const {
  // Copied because run is const and the arena guns' names are only gathered now, when the step
  // runs.
  std::vector<std::string> all = who;
  if (arena_guns)
    for (const std::string& n : s.arena_guns()) all.push_back(n);
  s.sample_every(all, every, parts);
}

void ProbeSteps::Goal::run(ProbeSession& s) const {
  ActiveRagdoll* b = s.body(who);
  if (!b) return;
  b->set_goal(pos, speed, stop);
}

void ProbeSteps::Wait::run(ProbeSession& s) const {
  s.wait(seconds);
}

void ProbeSteps::ShoveOff::run(ProbeSession& s) const {
  ActiveRagdoll* b = s.body(who);
  if (!b) return;
  b->shove_off(dir);
}

void ProbeSteps::Push::run(ProbeSession& s) const {
  ActiveRagdoll* b = s.body(who);
  if (!b || !b->part(part)) return;
  b->part(part)->apply_central_impulse(impulse);
}

void ProbeSteps::Set::run(ProbeSession& s) const {
  ActiveRagdoll* b = s.body(who);
  if (!b) return;
  // The field must be a known name by now, since the result of find is dereferenced directly.
  BodyFields::write(*b, *BodyFields::find(field), value);
}

void ProbeSteps::Face::run(ProbeSession& s) const {
  ActiveRagdoll* b = s.body(who);
  if (!b) return;
  b->set_facing(yaw);
}

void ProbeSteps::Wound::run(ProbeSession& s) const {
  ActiveRagdoll* b = s.body(who);
  if (!b) return;
  RigidBody* body = b->part(part);
  if (!body) return;
  // A refused wound is only told on stderr, and the run goes on.
  if (!RagdollInspector::open_wound(*b, part, body, at, normal, rate, arterial))
    std::fprintf(stderr,
                 "zemro-probe: wound on \"%s\" not opened (the list is full or the values are unsound)\n",
                 who.c_str());
}

void ProbeSteps::Organs::run(ProbeSession& s) const {
  ActiveRagdoll* b = s.body(who);
  if (!b) return;
  ProbeOutput::Record hp = ProbeOutput::Record::object();
  // A body without anatomy still gets a record, with an empty hp.
  if (const Anatomy* anatomy = b->organs())
    for (const Anatomy::Organ& o : anatomy->organs) hp[o.id] = ProbeOutput::value(o.hp);
  ProbeOutput::Record r = ProbeOutput::Record::object();
  r["who"] = who;
  r["hp"] = hp;
  s.out().report(s.time(), "organs", r);
}

void ProbeSteps::Shoot::run(ProbeSession& s) const {
  ActiveRagdoll* b = s.body(who);
  if (!b || !b->part(part)) return;
  const Transform3D xf = b->part(part)->global_transform();
  // Local points take the part's position and rotation, while directions take its basis alone.
  // With an unrotated part at (0, 1, 0), the point (0, 0, 0.1) becomes (0, 1, 0.1) but the
  // direction (0, 0, 1) stays as it is.
  auto place = [&](const glm::vec3& p) { return local ? xf.xform(p) : p; };
  auto turn = [&](const glm::vec3& d) { return local ? xf.basis.m * d : d; };
  const CaliberRecord& cal = *caliber(this->cal);
  // The ray's reach relies on d having unit length, so dir must not be zero.
  const glm::vec3 d = glm::normalize(turn(dir));
  // With a given point these values stand as they are: the named part is hit there and no ray is
  // cast.
  RigidBody* hit_body = b->part(part);
  ActiveRagdoll* hit_who = b;
  glm::vec3 point = place(this->point), n = turn(normal);
  if (!has_point) {
    // The ray starts one unit before the aimed place and ends one unit past it. For at (0, 1, 0)
    // and d (0, 0, -1) it runs from (0, 1, 1) to (0, 1, -1).
    const glm::vec3 from = place(at) - d;
    RayQuery ray;
    ray.from = from;
    ray.to = from + d * 2.0f;
    ray.mask = RagdollBody::L_RAGDOLL;
    RayHit hit;
    // Cleared so that a miss strikes nothing. The record then keeps the named body with an empty
    // part.
    hit_body = nullptr;
    if (World3D* world = b->world3d(); world && world->service<PhysicsWorld>().intersect_ray(ray, hit)) {
      hit_body = dynamic_cast<RigidBody*>(hit.body);
      // The ray may meet another ragdoll first, and the bullet then goes to that one.
      hit_who = hit_body ? hit_body->meta_object<ActiveRagdoll>("ragdoll") : nullptr;
      point = hit.position;
      n = hit.normal;
    }
  }
  ProbeOutput::Record r = ProbeOutput::Record::object();
  r["who"] = hit_who ? s.name_of(hit_who) : "";
  r["part"] = hit_body && hit_body->has_meta("part") ? std::get<std::string>(hit_body->get_meta("part")) : "";
  // Reported unchanged when no ragdoll is struck.
  RagdollPhysiology::BulletExit exit{false, point, 0.0f};
  if (hit_who && hit_body) exit = hit_who->bullet_hit(hit_body, point, n, d, cal);
  r["exited"] = exit.exited;
  r["pos"] = ProbeOutput::vec(exit.pos);
  r["pen"] = ProbeOutput::value(exit.pen);
  s.out().report(s.time(), "shot", r);
}

void ProbeSteps::Blade::run(ProbeSession& s) const {
  ActiveRagdoll* b = s.body(who);
  if (!b || !b->part(part)) return;
  RigidBody* body = b->part(part);
  const Transform3D xf = body->global_transform();
  auto turn = [&](const glm::vec3& d) { return local ? xf.basis.m * d : d; };
  const glm::vec3 d = turn(dir);
  // Without a normal, the surface is taken to face straight back against the blade's direction.
  const glm::vec3 n = has_normal ? turn(normal) : -d;
  const bool result = b->blade_hit(body, local ? xf.xform(at) : at, n, d, turn(plane));
  ProbeOutput::Record r = ProbeOutput::Record::object();
  r["who"] = who;
  r["part"] = RagdollBody::PART_NAMES[size_t(part)];
  r["result"] = result;
  r["spawned"] = int64_t(b->blade_pieces().size());
  s.out().report(s.time(), "blade", r);
}

void ProbeSteps::Blow::run(ProbeSession& s) const {
  ActiveRagdoll* b = s.body(who);
  if (!b || !b->part(part)) return;
  RigidBody* body = b->part(part);
  // The point is always in the part's own space, but the impulse is passed on unturned.
  b->blunt_hit(body, impulse, body->global_transform().xform(at));
}

void ProbeSteps::Blast::run(ProbeSession& s) const {
  for (const std::string& name : who)
    if (ActiveRagdoll* b = s.body(name)) b->blast(origin, k, tear);
}
