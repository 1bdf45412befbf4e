// Every step's handler: what the step does to the running session.
#include <cstdio>

#include "body_fields.h"
#include "game/body/active_ragdoll.h"
#include "game/health/anatomy.h"
#include "platform/physics/rigid_body.h"
#include "probe_session.h"
#include "probe_steps.h"

void ProbeSteps::Spawn::run(ProbeSession& s) const {
  s.spawn(as, pos, yaw, geared);
}

void ProbeSteps::Sample::run(ProbeSession& s) const {
  s.sample_every(who, every);
}

void ProbeSteps::Goal::run(ProbeSession& s) const {
  ActiveRagdoll* b = s.body(who);
  if (!b) return;
  b->_goal = pos;
  b->_has_goal = true;
  b->_goal_speed = speed;
  b->_goal_stop = stop;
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
  if (!b || !b->parts[size_t(part)]) return;
  b->parts[size_t(part)]->apply_central_impulse(impulse);
}

void ProbeSteps::Set::run(ProbeSession& s) const {
  ActiveRagdoll* b = s.body(who);
  if (!b) return;
  BodyFields::write(*b, *BodyFields::find(field), value);
}

void ProbeSteps::Face::run(ProbeSession& s) const {
  ActiveRagdoll* b = s.body(who);
  if (!b) return;
  b->facing = yaw;
}

void ProbeSteps::Wound::run(ProbeSession& s) const {
  ActiveRagdoll* b = s.body(who);
  if (!b) return;
  RigidBody* body = b->parts[size_t(part)];
  if (!body) return;
  if (!b->_add_wound(part, body, at, normal, rate, arterial))
    std::fprintf(stderr,
                 "zemro-probe: wound on \"%s\" not opened (the list is full or the values are unsound)\n",
                 who.c_str());
}

void ProbeSteps::Organs::run(ProbeSession& s) const {
  ActiveRagdoll* b = s.body(who);
  if (!b) return;
  ProbeOutput::Record hp = ProbeOutput::Record::object();
  if (b->anatomy)
    for (const Anatomy::Organ& o : b->anatomy->organs) hp[o.id] = ProbeOutput::value(o.hp);
  ProbeOutput::Record r = ProbeOutput::Record::object();
  r["who"] = who;
  r["hp"] = hp;
  s.out().report(s.time(), "organs", r);
}
