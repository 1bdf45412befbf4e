#include "game/health/wounds.h"

#include <cassert>
#include <cmath>
#include <utility>

#include "platform/physics/rigid_body.h"

namespace {

bool finite(const glm::vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

const std::shared_ptr<WoundRecord>& Wounds::operator[](size_t i) const {
  assert(i < list_.size() && "wound index out of range");
  return list_[i];
}

float Wounds::bleed_rate() const {
  float sum = 0.0f;
  for (const std::shared_ptr<WoundRecord>& w : list_)
    if (!w->detached) sum += w->rate;
  return sum;
}

const WoundRecord* Wounds::first_on(int part) const {
  for (const std::shared_ptr<WoundRecord>& w : list_)
    if (w->part == part && w->body.get()) return w.get();
  return nullptr;
}

std::shared_ptr<WoundRecord> Wounds::open_round(int part, RigidBody* body, const glm::vec3& local,
                                                const glm::vec3& normal, float rate, bool arterial,
                                                const std::string& organ, float bleed_mult) {
  if (!std::isfinite(rate) || rate < 0.0f || !finite(local) || !finite(normal)) return nullptr;
  if (list_.size() >= TUNING.round_max || !body) return nullptr;
  auto w = std::make_shared<WoundRecord>();
  w->body = body;
  w->local = local;
  w->normal = normal;
  w->rate = rate * bleed_mult;
  w->arterial = arterial;
  using S = WoundRecord::Severity;
  w->severity = arterial                       ? S::ARTERIAL
                : rate >= TUNING.heavy_rate    ? S::HEAVY
                : rate >= TUNING.moderate_rate ? S::MODERATE
                                               : S::LIGHT;
  w->part = part;
  w->organ = organ;
  w->t = 0.0f;
  list_.push_back(w);
  return w;
}

void Wounds::add(std::shared_ptr<WoundRecord> wound) {
  assert(wound && "a wound to add");
  list_.push_back(std::move(wound));
}

void Wounds::drop_spent() {
  std::erase_if(list_, [](const std::shared_ptr<WoundRecord>& w) { return w->rate <= TUNING.spent_rate; });
}

void Wounds::drop_on(const RigidBody* body) {
  std::erase_if(list_, [body](const std::shared_ptr<WoundRecord>& w) { return w->body.get() == body; });
}
