// The explosive steps: a grenade or C4 thrown into the arena, a C4 planted as the player plants
// it, the samples of the charges and the report of every blast.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "game/core/game.h"
#include "game/health/gib.h"
#include "game/player/player.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/shell/main.h"
#include "game/weapons/c4.h"
#include "game/weapons/grenade.h"
#include "platform/physics/physics_query.h"
#include "platform/physics/physics_world.h"
#include "platform/random/rng.h"
#include "probe_session.h"
#include "probe_steps.h"
#include "step_reader.h"

namespace {

// The player's plant: the ray's reach and what it sees, and the throw when it meets nothing.
constexpr float PLANT_REACH = 2.5f;  // m
constexpr uint32_t PLANT_MASK = Player::MASK_SHOOT;
constexpr float PLANT_AHEAD = 0.5f;  // m ahead of the eye the thrown charge starts
constexpr float PLANT_DROP = 0.1f;   // m below it
constexpr float PLANT_SPEED = 9.0f;  // m/s along the view
constexpr float PLANT_LIFT = 2.0f;   // m/s up
constexpr float PLANT_SPIN = 3.0f;   // rad/s at most per axis
constexpr float MOST_SPEED = 1000.0f;
constexpr float MOST_SPIN = 1000.0f;
// How far below a charge its sample looks for the surface it lies on (m).
constexpr float SURFACE_REACH = 0.3f;

// How far out a point lies in a square arena centred on the origin: the larger of |x| and |z|.
float square_reach(const glm::vec3& p) {
  return std::max(std::abs(p.x), std::abs(p.z));
}

Rng& plant_rng() {
  static Rng rng = [] {
    Rng r;
    Game::get().randomize_rng(r);
    return r;
  }();
  return rng;
}

// The named charges of the running session.
struct Charges {
  ProbeSession* session = nullptr;
  std::vector<std::pair<std::string, Handle<Grenade>>> named;
  std::map<std::string, std::string> kinds;
};

std::string name_of(ProbeSession& s, const Charges& c, const Node* n);

ProbeOutput::Record charge_sample(ProbeSession& s, const Charges& c, const std::string& name) {
  ProbeOutput::Record r;
  r["charge"] = c.kinds.at(name);
  Grenade* g = nullptr;
  for (const auto& [n, h] : c.named)
    if (n == name) g = h.get();
  if (!g) {
    r["gone"] = true;
    return r;
  }
  const Transform3D t = g->global_transform();
  r["pos"] = ProbeOutput::vec(t.origin);
  r["basis"] = ProbeOutput::Record::array(
      {ProbeOutput::vec(t.basis.x()), ProbeOutput::vec(t.basis.y()), ProbeOutput::vec(t.basis.z())});
  auto* c4 = dynamic_cast<C4*>(g);
  r["stuck"] = c4 && c4->stuck;
  r["time_left"] = ProbeOutput::value(g->time_left());
  r["speed"] = ProbeOutput::value(glm::length(g->linear_velocity()));
  if (c4 && c4->stuck) {
    r["on"] = name_of(s, c, g->parent());
    // The surface under it, along its own -Y: a fixed charge touches nothing, so the ray meets
    // what it lies on.
    RayHit hit;
    RayQuery q;
    q.from = t.origin;
    q.to = t.origin - glm::normalize(t.basis.y()) * SURFACE_REACH;
    q.mask = PLANT_MASK;
    if (PhysicsWorld* space = g->physics_world(); space && space->intersect_ray(q, hit))
      r["surface"] = ProbeOutput::value(glm::distance(hit.position, t.origin));
    else
      r["surface"] = nullptr;
  }
  return r;
}

Charges& charges(ProbeSession& s) {
  static Charges c;
  if (c.session != &s) {
    c = Charges{};
    c.session = &s;
    s.other_samples.push_back([&s](const std::string& name, ProbeOutput::Record& out) {
      if (!c.kinds.count(name)) return false;
      out = charge_sample(s, c, name);
      return true;
    });
  }
  return c;
}

// A script name for what a blast met: a spawned ragdoll (a part as "name/part"), a charge, else
// the node's own name.
std::string name_of(ProbeSession& s, const Charges& c, const Node* n) {
  if (!n) return "";
  if (n->has_meta("ragdoll")) {
    const auto* owner = n->meta_object<ActiveRagdoll>("ragdoll");
    std::string who = owner ? s.name_of(owner) : "";
    if (owner && who.empty()) who = owner->tag();
    const MetaValue& part = n->get_meta("part");
    const auto* text = std::get_if<std::string>(&part);
    return who + "/" + (text ? *text : std::string("piece"));
  }
  if (const auto* r = dynamic_cast<const ActiveRagdoll*>(n)) {
    const std::string who = s.name_of(r);
    return who.empty() ? r->tag() : who;
  }
  for (const auto& [name, h] : c.named)
    if (h.get() == n) return name;
  return n->name();
}

// A key not yet in the object: "name", else "name#2", "name#3" ...
std::string fresh_key(const ProbeOutput::Record& o, const std::string& key) {
  if (!o.contains(key)) return key;
  for (int i = 2;; ++i)
    if (!o.contains(key + "#" + std::to_string(i))) return key + "#" + std::to_string(i);
}

void report_blast(ProbeSession& s, const std::string& as, const BlastReport& b) {
  const Charges& c = charges(s);
  ProbeOutput::Record r;
  r["as"] = as;
  r["kind"] = b.kind;
  r["center"] = ProbeOutput::vec(b.center);
  ProbeOutput::Record caught = ProbeOutput::Record::object();
  for (const BlastReport::Caught& k : b.caught)
    if (const RagdollPhysiology* who = k.ragdoll.get())
      caught[fresh_key(caught, name_of(s, c, who))] = ProbeOutput::value(k.k);
  r["caught"] = caught;
  ProbeOutput::Record pushed = ProbeOutput::Record::object();
  for (const BlastReport::Pushed& p : b.pushed)
    if (const RigidBody* body = p.body.get())
      pushed[fresh_key(pushed, name_of(s, c, body))] = ProbeOutput::vec(p.dv);
  r["pushed"] = pushed;
  ProbeOutput::Record fragments = ProbeOutput::Record::array();
  for (const BlastReport::Fragment& f : b.fragments) {
    ProbeOutput::Record e;
    e["dir"] = ProbeOutput::vec(f.dir);
    e["what"] = BlastReport::fragment_hit_name(f.what);
    if (const PhysicsBody* body = f.body.get())
      e["name"] = name_of(s, c, body);
    else
      e["name"] = nullptr;
    fragments.push_back(e);
  }
  r["fragments"] = fragments;
  ProbeOutput::Record scorch = ProbeOutput::Record::array();
  for (const BlastReport::Scorch& sc : b.scorches)
    scorch.push_back(ProbeOutput::Record::array({ProbeOutput::vec(sc.point), ProbeOutput::value(sc.size)}));
  r["scorch"] = scorch;
  ProbeOutput::Record heard = ProbeOutput::Record::object();
  for (const BlastReport::Heard& h : b.heard)
    if (const auto* who = dynamic_cast<const ActiveRagdoll*>(h.ragdoll.get())) {
      const std::string key = fresh_key(heard, name_of(s, c, who));
      if (std::isfinite(h.threat.x))
        heard[key] = ProbeOutput::vec(h.threat);
      else
        heard[key] = nullptr;
    }
  r["heard"] = heard;
  s.out().report(s.time(), "blast", r);
}

// Makes a charge under the session root, known by `as`, with its blast reported.
template <class T>
T* make_charge(ProbeSession& s, const std::string& as, const char* kind, const glm::vec3& pos) {
  auto g = std::make_unique<T>();
  g->set_position(pos);
  T* out = s.main()->add_child(std::move(g));
  Charges& c = charges(s);
  c.named.emplace_back(as, Handle<Grenade>(out));
  c.kinds[as] = kind;
  ProbeSession* session = &s;
  out->exploded.connect([session, as](const BlastReport& b) { report_blast(*session, as, b); });
  return out;
}

// The player as thrower, from its eye at `eye`; its capsule and the charge never collide.
void thrown_by_player(ProbeSession& s, Grenade& g, const glm::vec3& eye) {
  Player* p = s.main()->player;
  if (p) g.add_collision_exception_with(p);
  g.set_thrower(p, eye);
}

bool read_new_name(StepReader& r, const ProbeSteps::ReadContext& cx, std::string& out) {
  if (!r.text("as", out)) return false;
  if (out.empty()) return r.fail("field \"as\" must not be empty");
  if (cx.names.count(out)) return r.fail("an earlier step named \"" + out + "\" already");
  return true;
}

}  // namespace

std::string ProbeSteps::Throw::read(const nlohmann::json& v, ReadContext& cx, Throw& out) {
  StepReader r(v);
  read_new_name(r, cx, out.as);
  std::string kind;
  if (r.text("kind", kind)) {
    if (kind == "c4")
      out.c4 = true;
    else if (kind != "grenade")
      r.fail("field \"kind\" must be \"grenade\" or \"c4\", got " + StepReader::shown(v["kind"]));
  }
  r.vec3("pos", out.pos, true, MAX_COORD_M);
  r.vec3("vel", out.vel, true, MOST_SPEED);
  r.vec3("spin", out.spin, false, MOST_SPIN);
  out.has_eye = r.vec3("thrower_eye", out.eye, false, MAX_COORD_M) && r.has("thrower_eye");
  std::string problem = r.finish();
  if (problem.empty()) cx.names.insert(out.as);
  return problem;
}

void ProbeSteps::Throw::run(ProbeSession& s) const {
  Grenade* g = c4 ? static_cast<Grenade*>(make_charge<C4>(s, as, "c4", pos))
                  : static_cast<Grenade*>(make_charge<Grenade>(s, as, "grenade", pos));
  g->set_linear_velocity(vel);
  g->set_angular_velocity(spin);
  if (auto* charge = dynamic_cast<C4*>(g); charge && glm::length(vel) > 1e-6f)
    charge->_fly_dir = glm::normalize(vel);
  if (has_eye) thrown_by_player(s, *g, eye);
}

std::string ProbeSteps::Plant::read(const nlohmann::json& v, ReadContext& cx, Plant& out) {
  StepReader r(v);
  read_new_name(r, cx, out.as);
  r.vec3("from", out.from, true, MAX_COORD_M);
  if (r.vec3("dir", out.dir) && !(glm::length(out.dir) > 1e-6f))
    r.fail("field \"dir\" must not be the zero vector");
  std::string problem = r.finish();
  if (problem.empty()) cx.names.insert(out.as);
  return problem;
}

void ProbeSteps::Plant::run(ProbeSession& s) const {
  const glm::vec3 fwd = glm::normalize(dir);
  C4* c = make_charge<C4>(s, as, "c4", from + fwd * PLANT_AHEAD - glm::vec3(0.0f, PLANT_DROP, 0.0f));
  c->_fly_dir = fwd;
  thrown_by_player(s, *c, from);
  RayQuery q;
  q.from = from;
  q.to = from + fwd * PLANT_REACH;
  q.mask = PLANT_MASK;
  // The player's own bodies, and the charge itself, which waits at the throw's start.
  std::vector<const PhysicsBody*> own;
  if (Player* p = s.main()->player) own = p->own_rids();
  own.push_back(c);
  q.exclude = own;
  RayHit hit;
  if (PhysicsWorld* space = c->physics_world(); space && space->intersect_ray(q, hit)) {
    c->set_global_position(hit.position);
    c->stick(hit.position, hit.normal, hit.body);
    return;
  }
  Rng& rng = plant_rng();
  c->set_linear_velocity(fwd * PLANT_SPEED + glm::vec3(0.0f, PLANT_LIFT, 0.0f));
  c->set_angular_velocity({rng.randf_range(-PLANT_SPIN, PLANT_SPIN), rng.randf_range(-PLANT_SPIN, PLANT_SPIN),
                           rng.randf_range(-PLANT_SPIN, PLANT_SPIN)});
}

std::string ProbeSteps::Joints::read(const nlohmann::json& v, ReadContext& cx, Joints& out) {
  StepReader r(v);
  if (r.text("who", out.who) && !cx.names.count(out.who))
    r.fail("no earlier step spawned \"" + out.who + "\"");
  return r.finish();
}

void ProbeSteps::Joints::run(ProbeSession& s) const {
  ActiveRagdoll* b = s.body(who);
  if (!b) return;
  const RagdollBody::BuildData& data = RagdollBody::build_data();
  ProbeOutput::Record gap = ProbeOutput::Record::object();
  ProbeOutput::Record severed = ProbeOutput::Record::array();
  float lowest = 1e9f, farthest = 0.0f;
  for (int i = 0; i < RagdollBody::PART_COUNT; ++i) {
    const RigidBody* part = b->part(i);
    if (part) {
      lowest = std::min(lowest, part->global_position().y);
      farthest = std::max(farthest, square_reach(part->global_position()));
    }
    const int p = data.parent[size_t(i)];
    if (p < 0) continue;
    const RigidBody* up = b->part(p);
    if (!b->joint(i) || !part || !up) {
      severed.push_back(RagdollBody::PART_NAMES[size_t(i)]);
      continue;
    }
    // The anchor as each of the two parts carries it from the rest pose.
    const glm::vec3 by_part = part->global_transform().xform(data.joint_local[size_t(i)]);
    const glm::vec3 by_parent =
        up->global_transform().xform(data.rows[size_t(i)].joint - data.rows[size_t(p)].centre);
    gap[RagdollBody::PART_NAMES[size_t(i)]] = ProbeOutput::value(glm::distance(by_part, by_parent));
  }
  float gibs_lowest = 1e9f, gibs_farthest = 0.0f;
  glm::vec3 gibs_far_at{0.0f};
  int gibs = 0;
  for (const Handle<Gib>& h : Gib::loose())
    if (const Gib* g = h.get()) {
      ++gibs;
      gibs_lowest = std::min(gibs_lowest, g->global_position().y);
      if (square_reach(g->global_position()) >= gibs_farthest) {
        gibs_farthest = square_reach(g->global_position());
        gibs_far_at = g->global_position();
      }
    }
  ProbeOutput::Record r;
  r["who"] = who;
  r["gap"] = gap;
  r["severed"] = severed;
  r["lowest"] = ProbeOutput::value(lowest);
  r["farthest"] = ProbeOutput::value(farthest);
  r["gibs"] = gibs;
  r["gibs_lowest"] =
      gibs > 0 ? ProbeOutput::Record(ProbeOutput::value(gibs_lowest)) : ProbeOutput::Record(nullptr);
  r["gibs_farthest"] = ProbeOutput::value(gibs_farthest);
  r["gibs_farthest_at"] = ProbeOutput::vec(gibs_far_at);
  s.out().report(s.time(), "joints", r);
}
