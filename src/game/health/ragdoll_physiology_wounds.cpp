// Opening wounds and the hands that go to them.

#include <vector>

#include "game/health/ragdoll_physiology.h"
#include "platform/physics/rigid_body.h"

namespace {

// How far from the wound point a clutching hand still covers it (m).
constexpr float CLUTCH_COVERS = 0.12f;

}  // namespace

std::shared_ptr<WoundRecord> RagdollPhysiology::_add_wound(int part, RigidBody* body, const glm::vec3& local,
                                                           const glm::vec3& normal, float rate, bool arterial,
                                                           const std::string& organ) {
  return _wounds.open_round(part, body, local, normal, rate, arterial, organ, bleed_mult);
}

const WoundRecord* RagdollPhysiology::_wound_to_clutch(int part) const {
  return _wounds.first_on(part);
}

// The hand must be on the same body and within CLUTCH_COVERS of the wound, measured in that body's
// frame. While this holds, the physiology step lets only CLUTCH_SHARE of the wound's rate flow.
bool RagdollPhysiology::_clutched(const WoundRecord& w) const {
  return clutch().active() && clutch().body() == w.body && w.body.get() &&
         glm::distance(clutch().local(), w.local) <= CLUTCH_COVERS;
}

bool RagdollPhysiology::_clutchable(int part) {
  return part == CHEST || part == ABDOMEN || part == PELVIS || part == R_THIGH || part == L_THIGH;
}

void RagdollPhysiology::_clutch_wound(const WoundRecord& w) {
  RigidBody* body = w.body.get();
  if (body) _start_clutch(body, body->global_transform().xform(w.local));
}

// Sends a free hand to the fastest bleeding wound within reach, ignoring severed pieces and rates
// below 1. On equal rates the earlier wound wins.
void RagdollPhysiology::_hold_wound() {
  if (clutch().active() || hands_weight() > 0.1f) return;
  const WoundRecord* best = nullptr;
  for (const std::shared_ptr<WoundRecord>& w : _wounds) {
    if (w->detached || !w->body.get() || w->rate < 1.0f || !_clutchable(w->part)) continue;
    if (!best || w->rate > best->rate) best = w.get();
  }
  if (best) _clutch_wound(*best);
}

void RagdollPhysiology::_down_clutch(float delta) {
  if (clutch().active() || crawling() || _wounds.empty()) return;
  // The chance scales with the tick length: at delta = 1/60 it is 0.01 per call, so about 0.6
  // tries per second at any tick rate.
  if (_rng.randf() > 0.6f * delta) return;
  // The empty check above keeps the upper bound from becoming -1.
  const int pick = int(_rng.randi_range(0, int64_t(_wounds.size()) - 1));
  const WoundRecord& w = *_wounds[size_t(pick)];
  // The pick ignores the bleeding rate, and one out of reach uses up this try without another
  // draw.
  if (_clutchable(_part_of(w.body.get()))) _clutch_wound(w);
}
