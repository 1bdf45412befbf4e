// The gun steps: boxes and world guns to shoot at, the player placed as a target, and shots
// through the bullet ray with everything each pellet met.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "game/core/game.h"
#include "game/core/layers.h"
#include "game/modes/level.h"
#include "game/player/player.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/shell/main.h"
#include "game/weapons/ballistics.h"
#include "game/weapons/guns.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/math/math_util.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/static_body.h"
#include "platform/random/rng.h"
#include "platform/scene/scene.h"
#include "platform/scene/world3d.h"
#include "probe_output.h"
#include "probe_session.h"
#include "probe_steps.h"
#include "step_reader.h"

namespace {

// What a ragdoll's rounds meet: the player's capsule too.
constexpr uint32_t NPC_MASK = Layers::WORLD | Layers::PLAYER | Layers::RAGDOLL | Layers::PROPS;
constexpr float MAX_MASS_KG = 100000.0f;
constexpr float MAX_SIZE_M = 1000.0f;

// Reads the name a step gives to what it makes. It must be new among both ragdolls (cx.names) and
// other objects (cx.objects), since later steps find things by name alone. It is not registered
// here; the caller does that once the whole step has been read.
bool read_as(StepReader& r, const ProbeSteps::ReadContext& cx, std::string& out) {
  if (!r.text("as", out)) return false;
  if (out.empty()) return r.fail("field \"as\" must not be empty");
  if (out == "player") return r.fail("\"player\" is the player's name");
  if (cx.names.count(out) || cx.objects.count(out))
    return r.fail("an earlier step spawned \"" + out + "\" already");
  return true;
}

// A name of a ragdoll, a box, a gun or the placed player.
bool read_known(StepReader& r, const ProbeSteps::ReadContext& cx, const std::string& name) {
  // A reader that has already failed returns false here without a second message about the name.
  if (!r.ok() || cx.names.count(name) || cx.objects.count(name)) return r.ok();
  return r.fail("no earlier step made \"" + name + "\"");
}

// Turns an empty name into a JSON null, so the output tells "nothing" from a name.
ProbeOutput::Record maybe_name(const std::string& name) {
  return name.empty() ? ProbeOutput::Record(nullptr) : ProbeOutput::Record(name);
}

}  // namespace

// ---- the session's objects ------------------------------------------------------------------

void ProbeSession::name_object(const std::string& as, Node* node) {
  // A name already in the list has its handle replaced in place, which keeps one entry per name;
  // object() relies on that when it stops at the first match.
  for (auto& [n, h] : objects_)
    if (n == as) {
      h = Handle<Node>(node);
      return;
    }
  objects_.emplace_back(as, Handle<Node>(node));
}

// Returns null, with a note on stderr, both for a name that was never given and for an object that
// has since been freed. Callers must check the result.
Node* ProbeSession::object(const std::string& name) {
  for (auto& [n, h] : objects_) {
    if (n != name) continue;
    if (Node* o = h.get()) return o;
    break;
  }
  std::fprintf(stderr, "zemro-probe: step %d: \"%s\" is gone at t = %.4f s; step skipped\n", step_index_,
               name.c_str(), time());
  return nullptr;
}

// The test for a null node matters: a freed object's handle also yields null, and without the test
// a null node would be given that object's name.
std::string ProbeSession::object_name(const Node* node) const {
  for (const auto& [n, h] : objects_)
    if (node && h.get() == node) return n;
  return "";
}

// Lists the guns that are direct children of the level; a gun parented elsewhere is passed over.
// One without a session name is registered under its node name first, so the names returned can be
// given to object().
std::vector<std::string> ProbeSession::arena_guns() {
  std::vector<std::string> names;
  for (Node* n : scene_->nodes_in_group("weapon")) {
    if (!n->parent() || n->parent() != main_->level) continue;
    if (object_name(n).empty()) name_object(n->name(), n);
    names.push_back(object_name(n));
  }
  return names;
}

// Any node can be sampled, with fallbacks for what it lacks: a static box reports zero velocity
// and counts as sleeping, and a node that is no physics body has no "layer" or "mask" at all.
ProbeOutput::Record ProbeSession::object_sample(Node& node) {
  ProbeOutput::Record r = ProbeOutput::Record::object();
  auto* spatial = dynamic_cast<SpatialNode*>(&node);
  auto* body = dynamic_cast<PhysicsBody*>(&node);
  auto* rigid = dynamic_cast<RigidBody*>(&node);
  r["pos"] = ProbeOutput::vec(spatial ? spatial->global_position() : glm::vec3(0.0f));
  r["vel"] = ProbeOutput::vec(rigid ? rigid->linear_velocity() : glm::vec3(0.0f));
  r["sleeping"] = rigid ? rigid->is_sleeping() : true;
  if (body) {
    r["layer"] = body->collision_layer();
    r["mask"] = body->collision_mask();
  }
  if (auto* gun = dynamic_cast<WeaponPickup*>(&node)) {
    r["ammo"] = gun->ammo;
    r["reserve"] = gun->reserve;
    r["swing_inertia"] = ProbeOutput::value(gun->swing_inertia);
    r["held"] = bool(gun->holder);
  }
  return r;
}

// ---- box --------------------------------------------------------------------------------------

std::string ProbeSteps::Box::read(const nlohmann::json& v, ReadContext& cx, Box& out) {
  StepReader r(v);
  read_as(r, cx, out.as);
  r.vec3("pos", out.pos, true, MAX_COORD_M);
  // The negated test refuses NaN as well as zero and negative sizes.
  if (r.vec3("size", out.size, true, MAX_SIZE_M) && !(out.size.x > 0 && out.size.y > 0 && out.size.z > 0))
    r.fail("field \"size\" must be above 0 on every axis, got " + StepReader::shown(v["size"]));
  r.number("yaw", out.yaw, false);
  r.number("mass", out.mass, false, 0.0f, MAX_MASS_KG);
  std::string problem = r.finish();
  // The name is registered only when every field was accepted, so a refused step does not reserve
  // it. From here on later steps may refer to it.
  if (problem.empty()) cx.objects.insert(out.as);
  return problem;
}

void ProbeSteps::Box::run(ProbeSession& s) const {
  std::unique_ptr<PhysicsBody> body;
  // The mass decides the kind of body: above 0 makes a loose prop that physics moves, exactly 0 a
  // fixed wall on the world layer.
  if (mass > 0.0f) {
    auto prop = std::make_unique<RigidBody>(as);
    prop->set_collision_layer(Level::L_PROPS);
    prop->set_collision_mask(Level::PROP_MASK);
    prop->set_mass(mass);
    body = std::move(prop);
  } else {
    auto wall = std::make_unique<StaticBody>(as);
    wall->set_collision_layer(Level::L_WORLD);
    wall->set_collision_mask(0);
    body = std::move(wall);
  }
  body->make_child<CollisionShape>(std::make_shared<BoxShape>(size));
  // Shape and transform are set before the body joins the scene, so it never stands there at the
  // origin.
  body->set_transform(Transform3D(Basis::from_axis_angle({0, 1, 0}, yaw), pos));
  // The scene takes ownership; the session keeps only a handle, which is why object() has to allow
  // for the box being gone.
  s.name_object(as, s.main()->add_child(std::move(body)));
}

// ---- gun --------------------------------------------------------------------------------------

std::string ProbeSteps::Gun::read(const nlohmann::json& v, ReadContext& cx, Gun& out) {
  StepReader r(v);
  read_as(r, cx, out.as);
  if (const nlohmann::json* gun = r.raw("gun")) read_gun(r, *gun, "gun", out.gun);
  // Comes after the gun, because the build is checked against the index just read.
  if (const nlohmann::json* build = r.raw("build", false)) read_fitted_build(r, *build, out.gun, out.build);
  // Only a ragdoll can hold a gun, so the name is looked up in cx.names and not among the objects.
  if (r.has("held_by") && r.text("held_by", out.held_by) && !cx.names.count(out.held_by))
    r.fail("no earlier step spawned \"" + out.held_by + "\"");
  // A position is required only when nobody holds the gun.
  r.vec3("pos", out.pos, out.held_by.empty(), MAX_COORD_M);
  r.number("yaw", out.yaw, false);
  r.flag("side", out.side, false);
  std::string problem = r.finish();
  if (problem.empty()) cx.objects.insert(out.as);
  return problem;
}

void ProbeSteps::Gun::run(ProbeSession& s) const {
  ActiveRagdoll* holder = nullptr;
  // The holder was known when the step was read but may be gone by now; then no gun is made at
  // all.
  if (!held_by.empty() && !(holder = s.body(held_by))) return;
  auto made = std::make_unique<WeaponPickup>(gun, build);
  made->set_name(as);
  Basis turn = Basis::from_axis_angle({0, 1, 0}, yaw);
  // On its side as the arena's gun points lay them: a quarter turn about +Z, then the yaw.
  if (side) turn = turn * Basis::from_axis_angle({0, 0, 1}, kHalfPi);
  made->set_transform(Transform3D(turn, pos));
  WeaponPickup* g = s.main()->add_child(std::move(made));
  // A holder takes it into its gun hand as a spawned kit would, quietly.
  if (holder) holder->_take_gun(g, true);
  s.name_object(as, g);
}

// ---- fire -------------------------------------------------------------------------------------

std::string ProbeSteps::Fire::read(const nlohmann::json& v, ReadContext& cx, Fire& out) {
  StepReader r(v);
  if (const nlohmann::json* gun = r.raw("gun")) read_gun(r, *gun, "gun", out.gun);
  if (const nlohmann::json* build = r.raw("build", false)) read_fitted_build(r, *build, out.gun, out.build);
  r.vec3("from", out.from, true, MAX_COORD_M);
  out.has_dir = r.has("dir");
  // One comparison refuses both mistakes: giving "at" together with "dir", and giving neither.
  if (out.has_dir == r.has("at")) {
    r.fail("takes either \"at\" or \"dir\"");
  } else if (out.has_dir) {
    // run() normalizes this vector with no fallback direction, so a length near zero or NaN has to
    // be stopped here.
    if (r.vec3("dir", out.dir) && !(glm::length(out.dir) > 1e-6f)) r.fail("field \"dir\" must not be zero");
  } else if (const nlohmann::json* at = r.raw("at"); at && at->is_object()) {
    // The object form aims at something by name: "who", and for a ragdoll optionally "part". The
    // plain form further down is a fixed point.
    StepReader a(*at);
    if (a.text("who", out.at_who)) read_known(a, cx, out.at_who);
    // Settled while reading, as run() has no ReadContext; it picks between s.body() and s.object()
    // for the lookup.
    out.at_ragdoll = cx.names.count(out.at_who) > 0;
    std::string part;
    if (a.has("part") && a.text("part", part)) {
      out.at_part = RagdollBody::part_index(part);
      if (out.at_part < 0)
        a.fail("no part is named \"" + part + "\"");
      else if (!out.at_ragdoll)
        a.fail("only a ragdoll has parts");
    }
    const std::string problem = a.finish();
    if (!problem.empty()) r.fail("field \"at\": " + problem);
  } else {
    r.vec3("at", out.at, true, MAX_COORD_M);
  }
  std::string shooter = "npc";
  if (r.has("shooter") && r.text("shooter", shooter) && shooter != "npc" && shooter != "player")
    r.fail("field \"shooter\" must be \"npc\" or \"player\", got " + StepReader::shown(v["shooter"]));
  out.player = shooter == "player";
  r.number("spread", out.spread, false, 0.0f, 100.0f);
  // Ragdolls among the excluded names are also put in a list of their own, which is how run()
  // later knows to leave out all of their parts.
  if (r.has("exclude") && r.names("exclude", out.exclude))
    for (const std::string& n : out.exclude) {
      read_known(r, cx, n);
      if (cx.names.count(n)) out.exclude_ragdolls.push_back(n);
    }
  return r.finish();
}

void ProbeSteps::Fire::run(ProbeSession& s) const {
  World3D* world = s.main()->world3d();
  if (!world) return;
  // What a name stands for: a ragdoll's parts, or one object.
  auto is_ragdoll = [this](const std::string& name) {
    return std::find(exclude_ragdolls.begin(), exclude_ragdolls.end(), name) != exclude_ragdolls.end();
  };
  // Gives every present part of a ragdoll, or the single body of another object. A name whose
  // owner is gone gives an empty list, so the shot still goes ahead with the remaining exclusions.
  auto bodies_of = [&](const std::string& name) {
    std::vector<const PhysicsBody*> out;
    if (!is_ragdoll(name)) {
      if (auto* body = dynamic_cast<PhysicsBody*>(s.object(name))) out.push_back(body);
    } else if (ActiveRagdoll* b = s.body(name)) {
      for (const RigidBody* part : b->parts())
        if (part) out.push_back(part);
    }
    return out;
  };
  // A named target is located when the shot is fired, not when the step is read, so the aim
  // follows whatever has moved in between. If the target is gone, the step ends without a shot or
  // a report.
  glm::vec3 aim = at;
  if (!at_who.empty()) {
    if (at_ragdoll) {
      ActiveRagdoll* b = s.body(at_who);
      if (!b) return;
      const RigidBody* part = at_part >= 0 ? b->part(at_part) : nullptr;
      // A part that was asked for but is missing cancels the shot instead of falling back to the
      // ragdoll's centre.
      if (at_part >= 0 && !part) return;
      aim = part ? part->global_position() : b->center();
    } else if (auto* o = dynamic_cast<SpatialNode*>(s.object(at_who))) {
      aim = o->global_position();
    } else {
      return;
    }
  }
  // Aiming at the muzzle point itself leaves no direction, and the shot then goes along -Z.
  const glm::vec3 b = has_dir ? glm::normalize(dir) : safe_normalized(aim - from, glm::vec3(0, 0, -1));
  // gx and gy span the plane across the shot, for the spread. With b = (0, 0, -1) they come out as
  // (1, 0, 0) and (0, 1, 0). Straight up or down the cross product vanishes, and +X stands in for
  // gx.
  const glm::vec3 gx = safe_normalized(glm::cross(b, glm::vec3(0, 1, 0)), glm::vec3(1, 0, 0));
  const glm::vec3 gy = glm::cross(gx, b);
  std::vector<const PhysicsBody*> own;
  for (const std::string& n : exclude)
    for (const PhysicsBody* body : bodies_of(n)) own.push_back(body);

  const WeaponRecord& w = Guns::weapon(gun, build);
  // The step's "spread" scales the weapon's own: 0.02 in the record times 0.5 gives 0.01, so a
  // random draw of 1 tilts a pellet by about 0.57 degrees. At 0 no random numbers are drawn and
  // the pellets all follow b.
  const float spread_rad = w.spread * spread;
  Rng rng;
  Game::get().randomize_rng(rng);
  PhysicsWorld& space = world->service<PhysicsWorld>();
  ProbeOutput::Record pellets = ProbeOutput::Record::array();
  for (int i = 0; i < w.pellets; ++i) {
    glm::vec3 d = b;
    if (spread_rad > 0.0f)
      d = glm::normalize(b + gx * rng.randfn() * spread_rad + gy * rng.randfn() * spread_rad);
    // Copied afresh for each pellet, so nothing done to the list during one trace can carry over
    // to the next.
    std::vector<const PhysicsBody*> excl = own;
    std::vector<TraceResult::Step> log;
    // The shooter's kind changes only the mask: a player's round uses the player's own, an NPC's
    // one that includes the player's layer.
    const TraceResult res =
        Ballistics::trace(space, from, d, *w.cal, excl, player ? Player::MASK : NPC_MASK, &log);
    Ballistics::tracer(s.main(), from, res.pos);

    ProbeOutput::Record steps = ProbeOutput::Record::array();
    for (const TraceResult::Step& e : log) {
      ProbeOutput::Record st = ProbeOutput::Record::object();
      // The body may be gone by the time the log is read; the name stored in the step then stands.
      PhysicsBody* met = e.body.get();
      std::string name = e.name;
      if (met) {
        // A ragdoll part carries its owner in its metadata, so it is reported under the ragdoll's
        // session name, or its tag if it has none. Another body takes its session name, or keeps
        // the logged one.
        auto* owner = met->has_meta("ragdoll") ? met->meta_object<ActiveRagdoll>("ragdoll") : nullptr;
        const std::string known = owner ? s.name_of(owner) : s.object_name(met);
        if (!known.empty())
          name = known;
        else if (owner)
          name = owner->tag();
      }
      st["what"] = TraceResult::what_name(e.what);
      st["name"] = name;
      st["part"] = e.part >= 0 ? ProbeOutput::Record(RagdollBody::PART_NAMES[size_t(e.part)])
                               : ProbeOutput::Record(nullptr);
      st["point"] = ProbeOutput::vec(e.point);
      st["damage"] = ProbeOutput::value(e.damage);
      st["impulse"] = ProbeOutput::value(e.impulse);
      st["pen"] = ProbeOutput::value(e.pen);
      st["exited"] = e.exited;
      st["splat"] = e.splat;
      st["sound"] = maybe_name(e.sound);
      steps.push_back(st);
    }
    ProbeOutput::Record p = ProbeOutput::Record::object();
    p["pos"] = ProbeOutput::vec(res.pos);
    p["killed"] = res.killed;
    std::string hit;
    // Stays empty, and so becomes null in the output, when the pellet's result holds no ragdoll.
    if (auto* r = dynamic_cast<ActiveRagdoll*>(res.ragdoll.get()))
      hit = s.name_of(r).empty() ? r->tag() : s.name_of(r);
    p["ragdoll"] = maybe_name(hit);
    // A player placed by a step goes by its session name, any other by plain "player".
    p["player"] = res.player ? ProbeOutput::Record(s.object_name(res.player.get()).empty()
                                                       ? "player"
                                                       : s.object_name(res.player.get()))
                             : ProbeOutput::Record(nullptr);
    p["steps"] = steps;
    pellets.push_back(p);
  }
  ProbeOutput::Record r = ProbeOutput::Record::object();
  r["gun"] = w.name;
  r["pellets"] = pellets;
  // One report covers the whole shot, with the pellets in firing order and each one's steps inside
  // it.
  s.out().report(s.time(), "fire", r);
}
