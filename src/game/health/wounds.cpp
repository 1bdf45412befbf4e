/*
 * Keeps the open wounds in one list and the records of closed ones in another, so that records
 * circulate between the two. Opening a round's wound takes a free spare before allocating; closing
 * moves the record back while there is room. Records are shared, so a holder outside may keep one
 * alive after it leaves the list.
 */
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
  std::shared_ptr<WoundRecord> w = take_spare();
  if (!w) w = std::make_shared<WoundRecord>();
  w->body = body;
  w->local = local;
  w->normal = normal;
  // Severity below uses the unmultiplied rate: a rate of 10 with a `bleed_mult` of 2 bleeds at 20
  // yet stays MODERATE.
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

Wounds::Wounds() {
  list_.reserve(TUNING.round_max);
  spare_.reserve(TUNING.round_max);
  for (size_t i = 0; i < TUNING.round_max; ++i) spare_.push_back(std::make_shared<WoundRecord>());
}

void Wounds::drop_spent() {
  // `keep` takes its pointer by value, so a closed entry is left null even when the spares are
  // full. The erase then removes the nulls without disturbing the order of the rest.
  for (std::shared_ptr<WoundRecord>& w : list_)
    if (w->rate <= TUNING.spent_rate) keep(std::move(w));
  std::erase(list_, nullptr);
}

void Wounds::drop_on(const RigidBody* body) {
  for (std::shared_ptr<WoundRecord>& w : list_)
    if (w->body.get() == body) keep(std::move(w));
  std::erase(list_, nullptr);
}

void Wounds::clear() {
  for (std::shared_ptr<WoundRecord>& w : list_) keep(std::move(w));
  list_.clear();
}

void Wounds::keep(std::shared_ptr<WoundRecord> closed) {
  if (spare_.size() < TUNING.round_max) spare_.push_back(std::move(closed));
}

std::shared_ptr<WoundRecord> Wounds::take_spare() {
  for (size_t i = spare_.size(); i-- > 0;) {
    // A count of 1 means that only this list holds the record; resetting one still shared would
    // change a wound under its other holder.
    if (spare_[i].use_count() != 1) continue;
    std::shared_ptr<WoundRecord> w = std::move(spare_[i]);
    // Erasing the emptied slot keeps null pointers out of the spares.
    spare_.erase(spare_.begin() + std::ptrdiff_t(i));
    *w = WoundRecord();
    return w;
  }
  return nullptr;
}
