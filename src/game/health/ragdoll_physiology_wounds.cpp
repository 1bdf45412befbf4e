// Opening wounds and the hands that go to them.

#include <cmath>
#include <vector>

#include "game/health/ragdoll_physiology.h"
#include "platform/physics/rigid_body.h"

namespace {

bool finite(const glm::vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A corpse's wound bleeding this little (ml/s) or less is as good as closed.
constexpr float SPENT_RATE = 0.3f;

// How far from the wound point a clutching hand still covers it (m).
constexpr float CLUTCH_COVERS = 0.12f;

}  // namespace

std::shared_ptr<WoundRecord> RagdollPhysiology::_add_wound(int part, RigidBody* body, const glm::vec3& local,
                                                           const glm::vec3& normal, float rate, bool arterial,
                                                           const std::string& organ) {
  if (!std::isfinite(rate) || rate < 0.0f || !finite(local) || !finite(normal)) return nullptr;
  if (_wounds.size() >= ROUND_WOUNDS_MAX || !body) return nullptr;
  auto w = std::make_shared<WoundRecord>();
  w->body = body;
  w->local = local;
  w->normal = normal;
  w->rate = rate * bleed_mult;
  w->arterial = arterial;
  using S = WoundRecord::Severity;
  w->severity = arterial ? S::ARTERIAL : rate >= 15.0f ? S::HEAVY : rate >= 3.0f ? S::MODERATE : S::LIGHT;
  w->part = part;
  w->organ = organ;
  w->t = 0.0f;
  _wounds.push_back(w);
  return w;
}

void RagdollPhysiology::_drop_spent_wounds() {
  std::erase_if(_wounds, [](const std::shared_ptr<WoundRecord>& w) { return w->rate <= SPENT_RATE; });
}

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

void RagdollPhysiology::_hold_wound() {
  if (clutch().active() || _hands_w > 0.1f) return;
  const WoundRecord* best = nullptr;
  for (const std::shared_ptr<WoundRecord>& w : _wounds) {
    if (w->detached || !w->body.get() || w->rate < 1.0f || !_clutchable(w->part)) continue;
    if (!best || w->rate > best->rate) best = w.get();
  }
  if (best) _clutch_wound(*best);
}

void RagdollPhysiology::_down_clutch(float delta) {
  if (clutch().active() || _crawling || _wounds.empty()) return;
  if (_rng.randf() > 0.6f * delta) return;
  const int pick = int(_rng.randi_range(0, int64_t(_wounds.size()) - 1));
  const WoundRecord& w = *_wounds[size_t(pick)];
  if (_clutchable(_part_of(w.body.get()))) _clutch_wound(w);
}
