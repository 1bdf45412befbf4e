// Construction, the constant tables and the small queries.

#include "game/health/ragdoll_physiology.h"

#include <algorithm>
#include <cmath>

#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/core/sfx.h"
#include "game/health/anatomy.h"
#include "game/health/blood.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene.h"

const CaliberRecord RagdollPhysiology::BLADE = {"katana", 45.0f, 6.0f, 0.14f, 0.5f, 1.3f, 0.0f};

// In integrity, -1 marks a part without an entry; _start_life later raises those with tissue to 1,
// leaving the pelvis at -1.
RagdollPhysiology::RagdollPhysiology() {
  integrity.fill(-1.0f);
  _piece_blood.fill(-1.0f);
  _exit_skip.reserve(EXIT_RAY_TRIES);
  _met_room.reserve(Anatomy::MET_ROOM);
  last_hit.reserve(Anatomy::MET_ROOM);
}

RagdollPhysiology::~RagdollPhysiology() = default;

bool RagdollPhysiology::bleeds_out() {
  return GameSettings::bleeds_out();
}

// The full id is tried first, so "carotid_r" gives 70. "r_femoral" misses there, loses its side
// prefix and gives 45; an id in neither table gives 40.
float RagdollPhysiology::artery_bleed(std::string_view id) {
  for (const auto& [name, rate] : ARTERY_BLEED)
    if (name == id) return rate;
  if (id.starts_with("r_") || id.starts_with("l_")) id.remove_prefix(2);
  for (const auto& [name, rate] : ARTERY_BLEED_BY_KIND)
    if (name == id) return rate;
  return ARTERY_BLEED_OTHER;
}

bool RagdollPhysiology::_log_heard() {
  return Game::get().logged.connection_count() > 0;
}

void RagdollPhysiology::_log_line(const std::string& line) {
  Game::get().log_event(line);
}

namespace {
// The room of the last event line logged: lines are built one at a time on the ticking thread,
// so one buffer serves them all once it has held the longest.
std::string& line_room() {
  static std::string room;
  return room;
}
}  // namespace

std::string RagdollPhysiology::_tagged() const {
  // Moving the buffer out leaves the shared one free while this line is built; clear drops the old
  // text before the tag is appended.
  std::string line = std::move(line_room());
  line.clear();
  append_tag(line);
  return line;
}

void RagdollPhysiology::_keep_line_room(std::string&& line) {
  // The larger buffer wins, so a short line built in fresh storage cannot displace a roomier one.
  if (line.capacity() > line_room().capacity()) line_room() = std::move(line);
}

void RagdollPhysiology::tune(const PhysiologyTuning& t) {
  auto knob = [](float& kept, float value) {
    if (std::isfinite(value) && value >= 0.0f) kept = value;
  };
  knob(tissue_mult, t.tissue_mult);
  // The cap is applied before the check. With NaN as its first argument std::min returns NaN,
  // which the knob then rejects.
  knob(shred_at, std::min(t.shred_at, SHRED_AT));
  knob(bleed_mult, t.bleed_mult);
  knob(pain_mult, t.pain_mult);
}

void RagdollPhysiology::_start_life(float hp) {
  _vitals.set_health(hp);
  for (int i = 0; i < PART_COUNT; ++i)
    if (has_tissue(i)) integrity[size_t(i)] = 1.0f;
}

void RagdollPhysiology::_part_hurt(int part, float dmg) {
  if (part >= 0 && part < PART_COUNT) part_dmg[size_t(part)] += dmg;
}

float RagdollPhysiology::_pain() const {
  // At full adrenaline 0.4 of pain_mult remains.
  return (1.0f - ADRENALINE_DULL * _vitals.adrenaline()) * pain_mult;
}

void RagdollPhysiology::_rush(float amount) {
  _vitals.rush(amount * _rush_gain());
}

bool RagdollPhysiology::_wounded() const {
  return bleed_rate() > 2.0f || shock() > 0.3f;
}

void RagdollPhysiology::_build_anatomy() {
  anatomy = std::make_shared<Anatomy>();
  anatomy->build_visuals(parts());
}

void RagdollPhysiology::_anatomy_xray(bool on) {
  if (anatomy) anatomy->set_xray(on);
}

int64_t RagdollPhysiology::_game_ms() {
  const Scene* scene = Scene::main();
  // Multiplying before dividing keeps the fraction of a second that whole-number division would
  // lose.
  return scene ? int64_t(scene->ticks_done()) * 1000 / Scene::TICKS_PER_SECOND : 0;
}

void RagdollPhysiology::blunt_hit(RigidBody* body, const glm::vec3& impulse, const glm::vec3& at) {
  // One NaN or infinite component makes the whole sum non-finite, so a single test covers all
  // three.
  if (!body || !std::isfinite(impulse.x + impulse.y + impulse.z) || !std::isfinite(at.x + at.y + at.z))
    return;
  const int part = _part_of(body);
  const bool own_bit = part < 0 && _own_bit(body);
  if (part < 0 && !own_bit) return;
  body->apply_impulse(impulse, at - body->global_position());
  if (own_bit) return;  // a loose piece takes nothing more
  const float strength_of_blow = glm::length(impulse);
  const float blow = strength_of_blow * BLOW_STUN;
  const uint64_t frame = scene() ? scene()->ticks_done() : 0;
  // The stored frame starts at the largest uint64_t, so the first blow also resets the stun.
  if (frame != _blow_frame) {
    _blow_frame = frame;
    _blow_stun = 0.0f;
  }
  // Only the excess over the frame's strongest blow is passed on: 20 N s gives 0.24, then 50 N s
  // in the same frame adds 0.36, making 0.60 in total.
  if (blow > _blow_stun) {
    _daze(blow - _blow_stun);
    _blow_stun = blow;
  }
  _jiggle(part, impulse, strength_of_blow * JIGGLE_BLUNT);
  _set_limb_strength(part, BLOW_LIMP);
  _alarm(BLOW_ALERT);
  const int64_t now = _game_ms();
  // _grunt_ms starts far below zero, so the first blow can grunt even at game time 0.
  if (now - _grunt_ms >= GRUNT_GAP) {
    _grunt_ms = now;
    Sfx::get().play_at("grunt", at, GRUNT_DB,
                       _rng.randf_range(1.0f - GRUNT_PITCH_SPREAD, 1.0f + GRUNT_PITCH_SPREAD));
  }
  if (state() == State::STAND || state() == State::STAGGER) {
    // Exactly 60 N s still staggers; bodies in other states keep theirs here.
    if (strength_of_blow > BLOW_FELLS)
      _fall();
    else
      _enter(State::STAGGER);
  }
}

int RagdollPhysiology::_part_of(const RigidBody* body) const {
  // Without this test a null body would match a part slot that holds null.
  if (!body) return -1;
  for (int i = 0; i < PART_COUNT; ++i)
    if (part(i) == body) return i;
  return -1;
}

void RagdollPhysiology::_print_hand(const glm::vec3& point, const glm::vec3& normal, const glm::vec3& up,
                                    bool left, float alpha, Object* carrier) {
  Blood::get().hand_print(point, normal, up, left, alpha, carrier);
}
