// The body's condition per part, as the body chart shows it.
#include <algorithm>

#include "game/ragdoll/active_ragdoll.h"

PartConditionMap ActiveRagdoll::part_conditions() const {
  PartConditionMap out;
  // A body started with more health has proportionally tougher parts.
  const float hp_k = _max_health / DEFAULT_MAX_HEALTH;
  for (int p = 0; p < PART_COUNT; ++p) {
    if (!_attached(p)) {
      out[p] = PartConditionMap::GONE;
      continue;
    }
    const float hp = tissue_row(p).part_hp * hp_k;
    // Damage past the part's hit points reads as ruined, never as a part that is gone.
    const float dmg = part_damage()[size_t(p)];
    const float tissue = tissue_integrity()[size_t(p)];
    float k = hp > 0.0f ? std::max(0.0f, 1.0f - dmg / hp) : (dmg > 0.0f ? 0.0f : 1.0f);
    if (tissue >= 0.0f) k = std::min(k, tissue);
    if (hanging(p)) k = std::min(k, HANGING_CONDITION);
    out[p] = k;
  }
  if (const Anatomy* body_organs = organs()) {
    for (const Anatomy::Organ& o : body_organs->organs) {
      if (o.part < 0 || o.part >= PART_COUNT || out[o.part] < 0.0f) continue;
      const float h = std::clamp(o.hp, 0.0f, 1.0f);
      if (h >= 1.0f) continue;
      float v = 0.15f + 0.85f * h;
      if (o.kind == Anatomy::Kind::BONE) v = h <= BROKEN_BONE ? BROKEN_BONE : 1.0f - (1.0f - h) * 0.5f;
      out[o.part] = std::min(out[o.part], v);
    }
  }
  std::array<float, PART_COUNT> bleed{};
  for (const std::shared_ptr<WoundRecord>& w : wounds())
    if (!w->detached && w->body.get() && w->part >= 0 && w->part < PART_COUNT)
      bleed[size_t(w->part)] += w->rate;
  for (int p = 0; p < PART_COUNT; ++p) {
    if (out[p] < 0.0f || bleed[size_t(p)] <= 0.0f) continue;
    out[p] = std::min(out[p], 1.0f - std::clamp(bleed[size_t(p)] / PART_BLEED, 0.0f, BLEED_CONDITION_MAX));
  }
  for (float& k : out.k)
    if (k >= 0.0f) k = std::min(k, 1.0f);
  return out;
}
