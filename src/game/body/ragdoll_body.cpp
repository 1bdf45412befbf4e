// The body's tables made into build data (rows in part order, the mirrored left side, parents,
// torque limits, contact radii and collision exceptions), its identity and log tag, and the body
// queries.

#include "game/body/ragdoll_body.h"

#include <cmath>
#include <cstdio>

#include "game/body/walk_target.h"
#include "platform/math/math_util.h"
#include "platform/nav/nav_map.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"

namespace {

// Room made up front in the neighbour and push-off lists: a crowd's refresh then fills them
// without growing them in the middle of a fight (a lying body that crawls into a group would
// otherwise grow them on some later tick). Forty bodies, the crowd the minds are made for, fit
// all within reach of one another; a bigger crowd grows them once and keeps the room.
constexpr size_t NEIGHBORS_KEPT = 40;

// A string shorter than the prefix simply compares unequal, because substr cuts the length to what
// is there.
bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// "r_x" -> "l_x"; anything else unchanged.
std::string to_left(const std::string& name) {
  return starts_with(name, "r_") ? "l_" + name.substr(2) : name;
}

}  // namespace

// Copies the shared tables into the body's own arrays, since some of these values change per body
// later: a held gun raises torque caps and adds to the mass, while the build data stays as it was
// made.
RagdollBody::RagdollBody() : SpatialNode("Ragdoll") {
  const BuildData& b = *_settings->build;
  _base_pose = _settings->stand_pose;
  for (int i = 0; i < PART_COUNT; ++i) {
    omega_[i] = b.rows[i].omega;
    dmg_mult_[i] = b.rows[i].dmg;
    max_torque_[i] = b.max_torque[i];
    _part_r[i] = b.part_r[i];
    _joint_local[i] = b.joint_local[i];
    _part_shape[i] = {b.rows[i].kind, b.rows[i].size};
  }
  // The quaternion arrays, the limb strengths and the last limits have no initialiser in the
  // class, so they must be filled here before anything reads them.
  targets_.fill(glm::quat(1, 0, 0, 0));
  _mj_q.fill(glm::quat(1, 0, 0, 0));
  _steering._path.reserve(NavMap::PATH_ROOM);
  limb_strength_.fill(1.0f);
  _last_limit.fill(-1.0f);
  total_mass_ = b.total_mass;
  _neighbors.reserve(NEIGHBORS_KEPT);
  _push_offs.reserve(NEIGHBORS_KEPT);
}

RagdollBody::~RagdollBody() = default;

// ------------------------------------------------------------------ tables

RagdollBody::BodyRow RagdollBody::row_of(const SpecRow& s) {
  // The values are matched to `BodyRow` by position. Neighbouring fields share a type (size,
  // centre, joint; lo, hi; omega, dmg), so reordering them there would still compile and mix them
  // up here.
  return {s.name, s.parent, s.group, s.kind, s.size, s.centre, s.joint, s.mass, s.lo, s.hi, s.omega, s.dmg};
}

RagdollBody::BodyRow RagdollBody::mirrored(const BodyRow& r) {
  BodyRow l = r;
  l.name = to_left(r.name);
  l.parent = to_left(r.parent);
  l.group = starts_with(r.group, "r_") ? "l_" + r.group.substr(2) : r.group;
  l.centre.x = -r.centre.x;
  l.joint.x = -r.joint.x;
  // Reversing the sense of y and z also swaps which bound is the lower one: the right upper arm's
  // z range of -0.3 to 1.5 becomes -1.5 to 0.3 on the left. The x range is the same on both sides.
  l.lo = {r.lo.x, -r.hi.y, -r.hi.z};
  l.hi = {r.hi.x, -r.lo.y, -r.lo.z};
  return l;
}

const RagdollBody::BuildData& RagdollBody::build_data() {
  static const BuildData data = [] {
    BuildData b{};
    int n = 0;
    // Writing each left row straight after its right twin yields the order of the `Part` enum, by
    // which every array here is indexed. A new row in `SPEC` needs its place in that enum and in
    // `PART_NAMES` too.
    for (const SpecRow& s : SPEC) {
      b.rows[n++] = row_of(s);
      if (starts_with(s.name, "r_")) {
        b.rows[n] = mirrored(b.rows[n - 1]);
        ++n;
      }
    }
    b.total_mass = 0.0f;
    for (int i = 0; i < PART_COUNT; ++i) {
      const BodyRow& r = b.rows[i];
      // The pelvis names an empty parent, which matches no part and so gives -1, the mark of the
      // root that the loops up the chain stop at. A misspelt parent would turn its part into a
      // root as well.
      b.parent[i] = part_index(r.parent);
      b.total_mass += r.mass;
      switch (r.kind) {
        case PartShape::SPHERE:
          b.part_r[i] = 0.05f;
          break;
        case PartShape::CAPSULE:
          b.part_r[i] = r.size.x;
          break;
        case PartShape::BOX:
          b.part_r[i] = 0.5f * std::min(r.size.x, r.size.z);
          break;
      }
      // The right hand's joint, for example, sits 0.075 m above its centre (0.965 - 0.89).
      b.joint_local[i] = b.parent[i] < 0 ? glm::vec3(0.0f) : r.joint - r.centre;
    }
    // A part is below joint j when j's part lies on its chain up to the pelvis.
    auto below = [&](int part, int j) {
      // The walk starts at the part itself, so a joint's moment includes the part it moves.
      for (int p = part; p >= 0; p = b.parent[p])
        if (p == j) return true;
      return false;
    };
    for (int j = 0; j < PART_COUNT; ++j) {
      if (b.parent[j] < 0) {
        b.max_torque[j] = 0.0f;
        continue;
      }
      float moment = 0.0f;
      for (int p = 0; p < PART_COUNT; ++p)
        if (below(p, j)) moment += b.rows[p].mass * glm::distance(b.rows[p].centre, b.rows[j].joint);
      // For the right forearm the moment is 1.5 * 0.135 + 0.5 * 0.345 = 0.375 kg m, its own share
      // plus the hand's. The constant 4 N m matters most for light ends such as the hand, whose
      // moment is only 0.0375.
      b.max_torque[j] = PhysicsWorld::GRAVITY * moment * 3.0f + 4.0f;
    }
    auto is_leg = [](const std::string& g) { return g == "r_leg" || g == "l_leg"; };
    for (int i = 0; i < PART_COUNT; ++i)
      for (int k = i + 1; k < PART_COUNT; ++k) {
        const std::string& gi = b.rows[i].group;
        const std::string& gk = b.rows[k].group;
        const bool same = gi == gk;
        const bool core_leg = (gi == "core" && is_leg(gk)) || (gk == "core" && is_leg(gi));
        // Among the current rows this test adds just the chest with each upper arm; other parent
        // and child pairs already share a group or join the core to a leg.
        const bool family = b.parent[i] == k || b.parent[k] == i;
        if (same || core_leg || family) b.exceptions.push_back({i, k});
      }
    return b;
  }();
  return data;
}

const RagdollBody::Settings& RagdollBody::default_settings() {
  static const Settings settings{.build = &build_data(), .stand_pose = &POSE_STAND, .muscles = MUSCLES};
  return settings;
}

std::pair<glm::vec3, glm::vec3> RagdollBody::joint_limits(int part) {
  assert(valid_part(part));
  const BodyRow& r = build_data().rows[size_t(part)];
  // Negating reverses the order, so the bounds trade places and lower stays below upper: the
  // shin's x range of -2.4 to 0.05 becomes -0.05 to 2.4.
  return {-r.hi, -r.lo};
}

const RagdollBody::LookRow* RagdollBody::look_row(std::string_view key) {
  for (const LookRow& r : LOOK)
    if (key == r.key) return &r;
  return nullptr;
}

// The result points into `tune` itself, so it is valid only as long as that set lives.
const GetupTune::PhaseRow* RagdollBody::tune_row(const GetupTune& tune, GetupPhase phase) {
  for (const auto& [name, row] : GETUP_TUNE_PHASE)
    if (phase == name) return &(tune.*row);
  return nullptr;
}

int RagdollBody::part_index(std::string_view name) {
  for (int i = 0; i < PART_COUNT; ++i)
    if (name == PART_NAMES[i]) return i;
  return -1;
}

// ------------------------------------------------------------------ identity

const char* RagdollBody::personality_name(Personality p) {
  switch (p) {
    case Personality::COWARD:
      return "COWARD";
    case Personality::AGGRESSIVE:
      return "AGGRESSIVE";
    case Personality::CURIOUS:
      return "CURIOUS";
  }
  return "CURIOUS";
}

std::string RagdollBody::personality_name() const {
  return personality_name(personality_);
}

// Goes through the virtual `append_tag`, so a derived body that overrides it changes this text
// too.
std::string RagdollBody::tag() const {
  std::string out;
  append_tag(out);
  return out;
}

void RagdollBody::append_tag(std::string& out) const {
  const char* team_name = team_ >= 0 && team_ < int(TEAM_NAMES.size()) ? TEAM_NAMES[team_] : nullptr;
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s%sZemro #%02d [%s]", team_name ? team_name : "", team_name ? " " : "",
                specimen_id_, personality_name(personality_));
  out += buf;
}

glm::vec3 RagdollBody::_shirt_color() const {
  if (_outfit.shirt_override.w > 0.0f) return glm::vec3(_outfit.shirt_override);
  if (team_ >= 0 && team_ < int(TEAM_COLORS.size())) return TEAM_COLORS[team_];
  return PERSONALITY_SHIRTS[size_t(personality_)];
}

// ------------------------------------------------------------------ queries

bool RagdollBody::_legs_ok() const {
  return leg_hp().r > 0.0f && leg_hp().l > 0.0f && !paralyzed();
}

bool RagdollBody::_attached(int p) const {
  assert(valid_part(p));
  const BuildData& b = *_settings->build;
  // A part is lost when anything above it is cut: a hand with an intact wrist is not attached once
  // its upper arm is severed.
  for (; p >= 0; p = b.parent[p])
    if (cut(p)) return false;
  return true;
}

bool RagdollBody::_usable(int p) const {
  assert(valid_part(p));
  const BuildData& b = *_settings->build;
  for (; p >= 0; p = b.parent[p])
    if (cut(p) || hanging(p)) return false;
  return true;
}

int RagdollBody::joint_count() const {
  int n = 0;
  for (const Joint6DOF* j : joints_)
    if (j) ++n;
  return n;
}

glm::vec3 RagdollBody::_quat_to_vec(const glm::quat& qin) {
  // q and -q are the same rotation. Choosing the one with w >= 0 keeps the angle at or below pi,
  // so a turn of 240 degrees becomes 120 degrees about the opposite axis.
  const glm::quat q = qin.w < 0.0f ? -qin : qin;
  const glm::vec3 v(q.x, q.y, q.z);
  const float s = glm::length(v);
  // With almost no rotation the axis is undefined and the division below would blow up.
  if (s < 0.000001f) return glm::vec3(0.0f);
  return v * (2.0f * std::atan2(s, q.w) / s);
}

void RagdollBody::_apply_force(RigidBody* body, const glm::vec3& force) {
  assert(is_finite(force) && "a finite force");
  body->apply_central_force(force);
}

void RagdollBody::_apply_torque(RigidBody* body, const glm::vec3& torque) {
  assert(is_finite(torque) && "a finite torque");
  body->apply_torque(torque);
}

void RagdollBody::_apply_impulse(RigidBody* body, const glm::vec3& impulse) {
  assert(is_finite(impulse) && "a finite impulse");
  body->apply_central_impulse(impulse);
}

void RagdollBody::_apply_torque_impulse(RigidBody* body, const glm::vec3& impulse) {
  assert(is_finite(impulse) && "a finite angular impulse");
  body->apply_torque_impulse(impulse);
}

// Entering the state the body is already in restarts its clock as well. Running lasts only while
// standing, so any other state ends it.
void RagdollBody::_enter(State s) {
  state_ = s;
  state_time_ = 0.0f;
  _sit_fire = false;
  if (s != State::STAND) _balancing.set_running(false);
}

// Without a target the result is the zero vector, which the threat queries read as no sighting. A
// target without a camera counts as seen 1.5 m above its position.
glm::vec3 RagdollBody::_player_eye() const {
  const SpatialNode* target = _steering.walk_target.get();
  if (!target) return glm::vec3(0.0f);
  if (const auto* wt = dynamic_cast<const WalkTarget*>(target))
    if (const SpatialNode* cam = wt->target_cam()) return cam->global_position();
  return target->global_position() + glm::vec3(0.0f, 1.5f, 0.0f);
}

// A remembered threat wins over the watched target while its time lasts. The target's eye is
// stored only while in sight, so once it is hidden the last sighting keeps being returned.
std::optional<glm::vec3> RagdollBody::_threat_pos() {
  if (_threat_memory_t > 0.0f && _last_threat_pos != glm::vec3(0.0f)) return _last_threat_pos;
  if (!_steering.walk_target) return std::nullopt;
  if (_sees_player) _player_seen = _player_eye();
  if (_player_seen == glm::vec3(0.0f)) return std::nullopt;
  return _player_seen;
}

// Follows the same order of choices as `_threat_pos`, and the two must be changed together to keep
// agreeing.
std::optional<glm::vec3> RagdollBody::threat_point() const {
  if (_threat_memory_t > 0.0f && _last_threat_pos != glm::vec3(0.0f)) return _last_threat_pos;
  if (!_steering.walk_target) return std::nullopt;
  const glm::vec3 seen = _sees_player ? _player_eye() : _player_seen;
  if (seen == glm::vec3(0.0f)) return std::nullopt;
  return seen;
}

void RagdollBody::_turn_to_threat(float delta) {
  const std::optional<glm::vec3> threat = _threat_pos();
  if (!threat) return;
  const glm::vec3 off = horizontal(*threat - _ps[PELVIS].pos);
  if (glm::length(off) <= 0.3f) return;
  // Yaw 0 faces -Z, hence the negated components: a threat toward +X gives -pi/2. A tick of 1/60 s
  // closes 0.025 of the remaining angle, and the clamp stops a long tick from overshooting.
  facing_ = lerp_angle(facing_, std::atan2(-off.x, -off.z), clampf(delta * 1.5f, 0.0f, 1.0f));
}
