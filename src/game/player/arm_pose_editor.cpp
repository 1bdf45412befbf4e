/*
 * Holds a hand pose as scene nodes and finger settings that can be moved, and lays the arms from
 * them frame by frame. Entering the tree creates the arms and the gun model, then lays a pose from
 * memory, the pose table or contact. From there a frame reads the handles into a stance and passes
 * it to the arms as a pose, while applying a pose runs the other way. One stance is on the handles
 * and the other waits in _other, so code that flips _aimed must read the handles before and show
 * the new stance after.
 */
#include "game/player/arm_pose_editor.h"

#include <algorithm>
#include <cmath>

#include "game/core/game.h"
#include "game/core/weapon_record.h"
#include "game/player/arm_poses.h"
#include "game/player/view_arms.h"
#include "game/weapons/gun_parts.h"
#include "game/weapons/guns.h"
#include "platform/math/math_util.h"
#include "platform/render/camera_3d.h"

namespace {
// The eye camera's lens: as the player's view at its usual field of view, near enough for hands.
constexpr float EYE_FOV = 75.0f;
constexpr float EYE_NEAR = 0.01f;

// Side values are stored for the right; the left is their mirror in x, so (0.2, -0.1, 0) becomes
// (-0.2, -0.1, 0).
glm::dvec3 mirrored(const glm::vec3& v, int side) {
  return {side == 0 ? v.x : -v.x, v.y, v.z};
}
bool near_identity(const Transform3D& t, float eps) {
  if (glm::length(t.origin) > eps) return false;
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r)
      if (std::abs(t.basis.m[c][r] - (c == r ? 1.0f : 0.0f)) > eps) return false;
  return true;
}
}  // namespace

std::unique_ptr<ArmPoseEditor> ArmPoseEditor::scene() {
  auto root = std::make_unique<ArmPoseEditor>();
  auto* gun = root->make_child<SpatialNode>("Gun");
  for (int side = 0; side < 2; ++side) {
    gun->make_child<SpatialNode>(std::string(SIDES[size_t(side)]) + "Hand");
    // Elbows hang from the root, not the gun, so moving the gun leaves the pole directions alone.
    auto* elbow = root->make_child<SpatialNode>(std::string(SIDES[size_t(side)]) + "Elbow");
    elbow->set_position(_shoulder(side) + glm::vec3(mirrored(ViewArms::POLE, side)) * POLE_SHOWN);
  }
  auto* eye = root->make_child<Camera3D>("Eye");
  eye->fov_deg = EYE_FOV;
  eye->near = EYE_NEAR;
  return root;
}

ArmPoseEditor::ArmPoseEditor() : SpatialNode("ArmPoseEditor") {
  for (size_t k = 0; k < SETTINGS.size(); ++k) _settings[k] = SETTINGS[k].start;
  for (int side = 0; side < 2; ++side) _last_pole[size_t(side)] = mirrored(ViewArms::POLE, side);
  set_frame_updating(true);
  // The rig belongs to the screen's stage, which runs while the game is paused.
  set_process_mode(ProcessMode::ALWAYS);
}

// --- Settings -----------------------------------------------------------------------------

void ArmPoseEditor::set_gun(int g) {
  if (!Guns::is_valid(g)) return;
  if (g == _gun && _model) return;
  // Saved before _gun changes, since both the name and the values are taken through it.
  if (_model) _kept[_gun_name()] = _values();
  _gun = g;
  _sight.clear();
  if (is_inside_tree()) _build();
}

void ArmPoseEditor::set_sight(const std::string& s) {
  _sight = s;
  if (is_inside_tree() && _model) _remodel();
}

void ArmPoseEditor::set_aimed(bool on) {
  // 1., 2.
  if (on == _aimed) return;
  if (!is_inside_tree() || !_model) {
    _aimed = on;
    return;
  }
  // 3.
  const Stance shown = _stance();
  // The flip comes between reading and showing because _stance drops the eye when aimed and _show
  // places it by the same flag.
  _aimed = on;
  const Stance next = _other ? *_other : on ? _aim_from(shown) : _hip_from(shown);
  _other = shown;
  _show(next);
}

std::optional<double> ArmPoseEditor::setting(std::string_view name) const {
  for (size_t k = 0; k < SETTINGS.size(); ++k)
    if (SETTINGS[k].name == name) return _settings[k];
  return std::nullopt;
}

std::string ArmPoseEditor::set_setting(std::string_view name, double v) {
  for (size_t k = 0; k < SETTINGS.size(); ++k) {
    if (SETTINGS[k].name != name) continue;
    // Checked before the clamp, which would let NaN through.
    if (!std::isfinite(v)) return "setting \"" + std::string(name) + "\" takes only finite numbers";
    _settings[k] = std::clamp(v, SETTINGS[k].lo, SETTINGS[k].hi);
    return "";
  }
  return "no setting \"" + std::string(name) + "\"";
}

// --- The gun ------------------------------------------------------------------------------

SpatialNode* ArmPoseEditor::gun_node() const {
  return get_node_as<SpatialNode>("Gun");
}
SpatialNode* ArmPoseEditor::_hand(int side) const {
  return get_node_as<SpatialNode>("Gun/" + std::string(SIDES[size_t(side)]) + "Hand");
}
SpatialNode* ArmPoseEditor::_thumb(int side) const {
  SpatialNode* hand = _hand(side);
  return hand ? hand->get_node_as<SpatialNode>(std::string(SIDES[size_t(side)]) + "Thumb") : nullptr;
}
SpatialNode* ArmPoseEditor::_elbow(int side) const {
  return get_node_as<SpatialNode>(std::string(SIDES[size_t(side)]) + "Elbow");
}
Camera3D* ArmPoseEditor::_eye() const {
  return get_node_as<Camera3D>("Eye");
}

std::string ArmPoseEditor::_gun_name() const {
  return std::string(Gun::name_of(Gun::Id(_gun)));
}

std::vector<std::string> ArmPoseEditor::_sights() const {
  const GunSlotRecord* slot = GunParts::slot(_gun_name(), "sight");
  if (!slot) return {"-"};
  std::vector<std::string> out{slot->stock};
  for (const auto& [id, part] : slot->parts) out.push_back(id);
  return out;
}

const WeaponRecord& ArmPoseEditor::_weapon() const {
  const GunSlotRecord* slot = GunParts::slot(_gun_name(), "sight");
  // A sight that is not a part of this gun's slot is ignored and the gun's plain record is used.
  if (slot && !_sight.empty() && slot->part(_sight)) return Guns::weapon(_gun, GunBuild{{"sight", _sight}});
  return Guns::weapon(_gun);
}

glm::vec3 ArmPoseEditor::_hip_place() const {
  return _weapon().hip.value_or(WeaponRecord::DEFAULT_HIP);
}

glm::vec3 ArmPoseEditor::_hip_turn_deg() const {
  // The record holds radians; poses and handles here use degrees.
  return {0.0f, glm::degrees(_weapon().hip_turn.value_or(0.0f)), 0.0f};
}

glm::vec3 ArmPoseEditor::_shoulder(int side) {
  return glm::vec3(mirrored(ViewArms::SHOULDER, side));
}

const ArmPose* ArmPoseEditor::_entries(int gun) {
  return ArmPoses::find(Gun::Id(gun));
}

void ArmPoseEditor::_remodel() {
  SpatialNode* holder = gun_node();
  if (_model) {
    // Taking the old model out hands over its ownership, so it is destroyed at the end of this
    // block; the hand handles are its siblings and stay.
    std::unique_ptr<Node> old = holder->remove_child(_model);
    _model = nullptr;
  }
  _model = holder->add_child(Guns::build_model(_weapon(), true));
}

void ArmPoseEditor::_build() {
  _remodel();
  const std::string name = _gun_name();
  // The pose kept when the gun was last left wins over the table, so edits survive a change of
  // gun.
  if (const auto it = _kept.find(name); it != _kept.end()) {
    _apply(ArmPose(it->second));
  } else if (const ArmPose* p = _entries(_gun)) {
    _apply(*p);
  } else {
    _lay();
  }
}

// --- Entering and every frame -------------------------------------------------------------

void ArmPoseEditor::on_enter_tree() {
  SpatialNode::on_enter_tree();
  // 1.
  if (!_arms) {
    _arms = make_child<ViewArms>();
    for (int side = 0; side < 2; ++side) {
      SpatialNode* hand = _hand(side);
      if (!hand || _thumb(side)) continue;
      // Where the hand's own thumb root lies, at the size the hand is drawn.
      const SpatialNode* root = _arms->_thumbs[size_t(side)];
      auto* marker = hand->make_child<SpatialNode>(std::string(SIDES[size_t(side)]) + "Thumb");
      marker->set_transform(Transform3D(root->transform().basis, root->position() * ViewArms::HAND_SCALE));
    }
  }
  // 2.
  if (_posed != _gun) {
    // On first entry _posed is still -1, so this builds the starting gun as well as one chosen
    // while outside the tree.
    _build();
    return;
  }
  // 3. Reopened with this gun posed: the handles keep their transforms.
  _remodel();
  const ArmPose* entry = _entries(_gun);
  _start[_gun_name()] = entry ? ArmPoses::entry(_gun_name(), *entry) : "";
  for (int side = 0; side < 2; ++side) {
    const ArmPose::Hand* h = nullptr;
    if (entry) h = _aimed && entry->aim ? &entry->aim->hands[size_t(side)] : &entry->hands[size_t(side)];
    if (h && h->palm) continue;
    const size_t at = size_t(side * PER_SIDE);
    double sum = 0.0;
    for (size_t f = 0; f < 4; ++f) sum += _settings[at + f];
    // Right-hand start curls 0.3, 0.7, 0.7 and 0.7 sum to 2.4, which gives a palm of 0.3.
    _settings[at + PALM_AT] = sum / 8.0;
  }
}

void ArmPoseEditor::frame_update(double dt) {
  (void)dt;
  // 1.
  if (!_model || !_arms) return;
  const WeaponRecord& w = _weapon();
  // 2. The aimed gun stays on the sight line; only its distance along the view may change.
  if (_aimed) {
    SpatialNode* g = gun_node();
    // Runs before the stance is read, so a sideways drag or a turn does not reach the arms: x goes
    // to 0, y to aim_y, and z stays where it was dragged.
    g->set_transform(Transform3D(Basis(), {0.0f, w.aim_y, g->position().z}));
  }
  // 3.
  if (_laying > 0) {
    --_laying;
    _arms->pose(_model, 0.0f, 1.0f, 0.0f, w.name, nullptr);
    // The last frame of the count reads the hands the arms have reached, after pose has run; until
    // then the handles are not read.
    if (_laying == 0) _apply(_arms->_seed(_hip_place(), _hip_turn_deg()));
    return;
  }
  // 4.
  const ArmPose p = _as_pose(_stance());
  // The shown stance goes in as the hip hold even when aimed, since _as_pose sets no aimed stance.
  _arms->pose(_model, 0.0f, 1.0f, 0.0f, w.name, &p);
}

glm::dvec3 ArmPoseEditor::_degrees_of(const SpatialNode& n) const {
  const auto it = _turns.find(n.id().packed());
  // An exact match means the node still has the turn _place gave it, so the degrees it was laid
  // with come back unchanged; otherwise they are worked out from the float rotation.
  if (it != _turns.end() && it->second.basis == n.transform().basis) return it->second.deg;
  return glm::dvec3(glm::degrees(n.rotation()));
}

void ArmPoseEditor::_place(SpatialNode& n, const glm::dvec3& pos, const glm::dvec3& rot_deg) {
  const Basis b = Basis::from_euler(glm::radians(glm::vec3(rot_deg)));
  n.set_transform(Transform3D(b, glm::vec3(pos)));
  // The basis is read back from the node so that the later comparison is with what the node itself
  // holds.
  _turns[n.id().packed()] = Turn{n.transform().basis, rot_deg};
}

// --- Stances ------------------------------------------------------------------------------

glm::dvec3 ArmPoseEditor::_pole(int side) const {
  const SpatialNode* elbow = _elbow(side);
  glm::dvec3& last = _last_pole[size_t(side)];
  if (!elbow) return last;
  const glm::dvec3 d = glm::dvec3(elbow->position()) - glm::dvec3(_shoulder(side));
  const double l = glm::length(d);
  // Written with the negation so that a NaN length also falls back to the last pole.
  if (!(l >= POLE_MIN)) return last;
  last = d / l;
  return last;
}

ArmPoseEditor::Stance ArmPoseEditor::_stance() const {
  Stance s;
  // 1.
  const SpatialNode* g = gun_node();
  s.gun = glm::dvec3(g->position());
  s.gun_rot = _degrees_of(*g);
  // 2.
  const Camera3D* eye = _eye();
  // An aimed stance has no eye, and one left at the identity is noted as absent.
  if (!_aimed && eye && !near_identity(eye->transform(), EYE_STILL)) {
    s.eye = glm::dvec3(eye->position());
    s.eye_rot = _degrees_of(*eye);
  }
  // 3.
  for (int side = 0; side < 2; ++side) {
    ArmPose::Hand& h = s.hands[size_t(side)];
    const SpatialNode* hand = _hand(side);
    h.pos = glm::dvec3(hand->position());
    h.rot = _degrees_of(*hand);
    h.pole = _pole(side);
    // The left hand starts at 6: curls in 6 to 9, thumb bend in 10, palm in 11.
    const size_t at = size_t(side * PER_SIDE);
    for (size_t f = 0; f < 4; ++f) h.curl[f] = _settings[at + f];
    if (const SpatialNode* thumb = _thumb(side)) {
      h.thumb = _degrees_of(*thumb);
      h.thumb_pos = glm::dvec3(thumb->position());
    }
    h.thumb_bend = _settings[at + THUMB_BEND_AT];
    h.palm = _settings[at + PALM_AT];
  }
  return s;
}

void ArmPoseEditor::_show(const Stance& s) {
  // 1.
  if (Camera3D* eye = _eye()) {
    if (_aimed)
      eye->set_transform(Transform3D());
    else
      _place(*eye, s.eye.value_or(glm::dvec3(0.0)), s.eye_rot.value_or(glm::dvec3(0.0)));
  }
  // 2.
  _place(*gun_node(), s.gun, s.gun_rot);
  // 3.
  for (int side = 0; side < 2; ++side) {
    const ArmPose::Hand& h = s.hands[size_t(side)];
    _place(*_hand(side), h.pos, h.rot);
    const glm::vec3 pole = glm::vec3(mirrored(ViewArms::POLE, side));
    // A pole of zero length has no direction, so the side's default stands in.
    const glm::vec3 dir = safe_normalized(glm::vec3(h.pole), glm::normalize(pole));
    _elbow(side)->set_position(_shoulder(side) + dir * POLE_SHOWN);
    _last_pole[size_t(side)] = glm::dvec3(dir);
    const size_t at = size_t(side * PER_SIDE);
    for (size_t f = 0; f < 4; ++f) _settings[at + f] = h.curl[f];
    if (SpatialNode* thumb = _thumb(side)) {
      // The model's own root is stored for the right hand at model size, hence the mirror and the
      // scale.
      const glm::dvec3 own = mirrored(ViewArms::THUMB.pivot, side) * double(ViewArms::HAND_SCALE);
      _place(*thumb, h.thumb_pos.value_or(own), h.thumb);
    }
    _settings[at + THUMB_BEND_AT] = h.thumb_bend;
    // The setting needs a number, so a palm left absent is resolved here and read back as a set
    // one.
    _settings[at + PALM_AT] = ViewArms::palm(h);
  }
}

ArmPoseEditor::Stance ArmPoseEditor::_aim_from(const Stance& hip) const {
  const WeaponRecord& w = _weapon();
  Stance out = hip;
  out.eye.reset();
  out.eye_rot.reset();
  out.gun = {0.0, double(w.aim_y), double(w.aim_z.value_or(WeaponRecord::DEFAULT_AIM_Z))};
  out.gun_rot = glm::dvec3(0.0);
  return out;
}

ArmPoseEditor::Stance ArmPoseEditor::_hip_from(const Stance& aimed) const {
  Stance out = aimed;
  out.gun = glm::dvec3(_hip_place());
  out.gun_rot = glm::dvec3(_hip_turn_deg());
  return out;
}

ArmPose ArmPoseEditor::_as_pose(const Stance& s) {
  ArmPose p;
  p.hip = s.gun;
  p.hip_rot = s.gun_rot;
  p.eye = s.eye;
  p.eye_rot = s.eye_rot;
  p.hands = s.hands;
  return p;
}

// --- Poses --------------------------------------------------------------------------------

ArmPose ArmPoseEditor::_values() const {
  // 1.
  std::optional<Stance> hip = _aimed ? _other : std::optional<Stance>(_stance());
  std::optional<Stance> aim = _aimed ? std::optional<Stance>(_stance()) : _other;
  // 2., 3.
  if (!hip && aim) hip = _hip_from(*aim);
  // The shown stance was filled above, so hip holds a value by now whichever one was missing.
  if (!aim) aim = _aim_from(*hip);
  // 4.
  ArmPose p = _as_pose(*hip);
  p.aim = ArmPose::Aim{aim->gun, aim->gun_rot, aim->hands};
  return p;
}

// The start text is taken from the handles afterwards, not from p, because showing fills in absent
// palms and thumb roots; an untouched rig then gives the same text again.
void ArmPoseEditor::_apply(const ArmPose& p) {
  // 1.
  Stance hip;
  hip.gun = p.hip;
  hip.gun_rot = p.hip_rot;
  hip.eye = p.eye;
  hip.eye_rot = p.eye_rot;
  hip.hands = p.hands;
  // 2.
  Stance aim;
  if (p.aim) {
    aim.gun = p.aim->gun;
    aim.gun_rot = p.aim->gun_rot;
    aim.hands = p.aim->hands;
  } else {
    aim = _aim_from(hip);
  }
  // 3.
  _other = _aimed ? hip : aim;
  _show(_aimed ? aim : hip);
  // 4.
  _start[_gun_name()] = ArmPoses::entry(_gun_name(), _values());
  _posed = _gun;
}

void ArmPoseEditor::_lay() {
  _aimed = false;
  // A stance kept from the earlier hold would not belong to the new one; without it the other
  // stance is derived.
  _other.reset();
  if (Camera3D* eye = _eye()) eye->set_transform(Transform3D());
  gun_node()->set_transform(
      Transform3D(Basis::from_euler({0.0f, _weapon().hip_turn.value_or(0.0f), 0.0f}), _hip_place()));
  _laying = LAY_FRAMES;
}

void ArmPoseEditor::_load() {
  const std::string name = _gun_name();
  // Drops the edits remembered from the last time this gun was left; leaving it again stores the
  // pose anew.
  _kept.erase(name);
  if (const ArmPose* p = _entries(_gun)) {
    _apply(*p);
    return;
  }
  Game::get().console("ArmPoseEditor: " + name + " has no entry in arm_poses - laid as the game lays them");
  _lay();
}
