/*
 * Turns the state of the player's view arms into a sample record, and what the hands and foot do
 * into printed lines. Sampling is on demand: add_sample copies the arm values, works out how far a
 * carried body is from its goal, and lets ProbeArmPoses add the pose part to the same record. The
 * lines are driven by events: watch connects to the player's `handled` signal, and each report
 * becomes one "player" line stamped with the session's time. Bodies in those lines are named
 * through name_of, which prefers the names the script gave.
 */
#include "probe_arms.h"

#include <algorithm>
#include <vector>

#include "game/player/player.h"
#include "game/player/player_arms.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/weapons/guns.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera_3d.h"
#include "probe_arm_poses.h"
#include "probe_session.h"

using Record = ProbeOutput::Record;

void ProbeArms::add_sample(const Player& p, Record& r) {
  const PlayerArms* a = p.view();
  if (!a) return;
  Record arms;
  arms["wall"] = ProbeOutput::value(a->wall);
  arms["wall_want"] = ProbeOutput::value(a->_wall_want);
  arms["wall_up"] = a->_wall_up;
  arms["kick"] = ProbeOutput::value(a->kick);
  arms["crouch"] = ProbeOutput::value(a->crouch);
  arms["bob_t"] = ProbeOutput::value(a->bob_t);
  const RigidBody* g = a->grabbed.get();
  // A null record means empty hands. "carry" below is left out, not null, when nothing is held or
  // the player has no camera.
  arms["grabbed"] = g ? Record(g->name()) : Record();
  if (g && p.cam()) {
    // The goal as the carry step reads it, from the eye of the last tick.
    const Transform3D cam = p.cam()->global_transform();
    // The camera looks along its negative Z axis, so the third basis column is negated.
    const glm::vec3 fwd = -glm::normalize(cam.basis.m[2]);
    const glm::vec3 eye = p.eye_now();
    // The goal uses the clamped distance, while "dist" prints grab_dist as stored. With the eye at
    // the origin looking along -Z and a distance of 2 within the limits, the goal is (0, 0, -2); a
    // grab point at (0, 0, -1.5) then gives a gap of 0.5.
    const glm::vec3 goal = eye + fwd * std::clamp(a->grab_dist, PlayerArms::HOLD_MIN, PlayerArms::HOLD_MAX);
    const glm::vec3 at = g->global_transform().xform(a->grab_local);
    arms["carry"] = {{"dist", ProbeOutput::value(a->grab_dist)},
                     {"gap", ProbeOutput::value(glm::distance(at, goal))}};
  }
  if (p.holder()) {
    Record h;
    h["pos"] = ProbeOutput::vec(p.holder()->position());
    h["rot"] = ProbeOutput::vec(p.holder()->transform().basis.euler());
    arms["holder"] = h;
    arms["visible"] = p.holder()->is_visible();
  }
  // Has to come before `arms` is copied into the sample; it adds nothing when the view has no arm
  // rig.
  ProbeArmPoses::add_arms_sample(p, arms);
  r["arms"] = arms;
}

std::string ProbeArms::name_of(const ProbeSession& s, const PhysicsBody* body) {
  if (!body) return "";
  const std::string own = s.object_name(body);
  if (!own.empty()) return own;
  // A ragdoll part carries its ragdoll in the "ragdoll" meta. The ragdoll's script name is used if
  // it has one and its tag otherwise, so the part before the slash tells apart the same limb of
  // two ragdolls.
  if (const auto* owner = body->has_meta("ragdoll") ? body->meta_object<ActiveRagdoll>("ragdoll") : nullptr) {
    std::string who = s.name_of(owner);
    if (who.empty()) who = owner->tag();
    return who + "/" + body->name();
  }
  return body->name();
}

void ProbeArms::watch(ProbeSession& s, Player& p) {
  // Static, so it outlives a single call and a second watch of the same player does not print each
  // line twice. Ids are compared, not addresses, because a new player may be given the address of
  // a deleted one.
  static std::vector<ObjectId> watched;
  if (std::find(watched.begin(), watched.end(), p.id()) != watched.end()) return;
  watched.push_back(p.id());
  // The handler keeps this address, so the session has to outlive the connection.
  ProbeSession* session = &s;
  p.handled.connect(&p, [session](const Player::HandReport& h) {
    using Kind = Player::HandReport::Kind;
    // Grabbing, letting go and throwing concern the first body only; a kick walks the whole list
    // below. The number paired with a body is a distance for a grab and an impulse for a throw or
    // a kick.
    const PhysicsBody* first = h.bodies.empty() ? nullptr : h.bodies.front().first;
    const float amount = h.bodies.empty() ? 0.0f : h.bodies.front().second;
    Record line;
    switch (h.kind) {
      case Kind::GRAB:
        line["grab"] = {{"name", name_of(*session, first)}, {"dist", ProbeOutput::value(amount)}};
        break;
      case Kind::LET_GO:
        line["let_go"] = {{"name", name_of(*session, first)}};
        break;
      case Kind::THROW:
        line["prop_thrown"] = {{"name", name_of(*session, first)}, {"impulse", ProbeOutput::value(amount)}};
        break;
      case Kind::SWAP: {
        Record swap;
        swap["from"] = h.from >= 0 ? Record(Guns::WEAPONS[size_t(h.from)].name) : Record();
        swap["to"] = Guns::is_valid(h.to) ? Record(Guns::WEAPONS[size_t(h.to)].name) : Record();
        // The cast gives null both when nothing was dropped and when the dropped object is no gun,
        // and "dropped" then prints as null.
        const auto* gun = dynamic_cast<const WeaponPickup*>(h.dropped);
        Record dropped;
        if (gun) {
          // The gun's muzzle end, its farthest point ahead: where it would first meet a wall.
          float front = 0.0f;
          // Forward is -Z, so the front is the smallest value of centre minus half the depth. A
          // box centred at z = -0.3 with a depth of 0.4 reaches -0.5. The start value of 0 keeps
          // the point from lying behind the gun's origin.
          for (const Guns::Box& b : Guns::boxes(Guns::weapon(gun->gun_index(), gun->build)))
            front = std::min(front, b.second.z - b.first.z * 0.5f);
          dropped = {{"pos", ProbeOutput::vec(gun->global_position())},
                     {"ammo", gun->ammo},
                     {"front", ProbeOutput::vec(gun->global_transform().xform({0.0f, 0.0f, front}))}};
        }
        swap["dropped"] = dropped;
        line["swap"] = swap;
        break;
      }
      case Kind::KICK: {
        // Made an object at once so that a kick without bodies prints {} and not null.
        Record kicked = Record::object();
        for (const auto& [b, impulse] : h.bodies) kicked[name_of(*session, b)] = ProbeOutput::value(impulse);
        line["kick"] = kicked;
        break;
      }
    }
    session->out().report(session->time(), "player", line);
  });
}
