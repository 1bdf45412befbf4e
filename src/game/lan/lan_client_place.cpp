// The client's time base and placing: snapshot chunks into samples, the time offset to the
// host, the adaptive render delay, interpolation and the short extrapolation, the own player's
// capsule and eye, and the name tags.
#include <algorithm>
#include <cmath>

#include "game/lan/lan_client.h"
#include "game/lan/lan_host.h"
#include "game/modes/mode_host.h"
#include "game/player/player.h"
#include "platform/math/transform3d.h"
#include "platform/render/label_3d.h"

namespace {

/// A block's bodies are all finite and within `FAR` of the origin.
bool block_ok(const LanSnapshotChunk::Read& read, const LanSnapshotChunk::Block& block) {
  // `first` and `count` pick the block's stretch of the chunk's shared list: first 4 and count 3
  // cover the bodies 4, 5 and 6. One bad body turns down the whole block, so an entity is never
  // moved in part.
  for (size_t b = block.first; b < block.first + block.count; ++b) {
    const LanSnapshotChunk::Body& body = read.bodies[b];
    const glm::vec3& p = body.position;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    if (glm::length(p) > LanClient::FAR) return false;
    const glm::quat& q = body.rotation;
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w))
      return false;
  }
  return true;
}

}  // namespace

double LanClient::_interval() const {
  // With 3 ticks to a snapshot and 60 ticks a second, for example, this is 0.05 s.
  return double(LanHost::SNAP_TICKS) / double(_rate);
}

// ---- chunks --------------------------------------------------------------------------------

void LanClient::on_snap(const std::vector<uint8_t>& bytes) {
  if (!LanSnapshotChunk::read(bytes, _read, _dropped)) {
    ++_refused.chunks;
    return;
  }
  // 1.
  const double t = double(_read.tick) / double(_rate);
  const double local = now();
  // Host time less local time: the later a chunk arrives, the smaller it is. With host time 10.00
  // arriving at 4.00 the sample is 6.00; 10.05 arriving at 4.08 gives 5.97. With an ease of 0.001
  // the offset is then 5.999 and the lateness 0.029. As the offset is never below the sample,
  // lateness is never negative.
  const double sample = t - local;
  // 2. The offset jumps to the least-delayed chunk and otherwise relaxes slowly toward later ones.
  _offset = std::isinf(_offset) ? sample : std::max(sample, _offset - OFFSET_EASE);
  // 3. Only the first chunk of a snapshot can be newer: one lateness sample a snapshot.
  if (t > _newest) {
    _newest = t;
    // After a slow frame the chunk may have waited for this client and not for the network, so its
    // lateness is left out of the delay.
    if (_frame_s < SLOW_FRAME) _late.push_back({local, _offset - sample});
  }
  // 4.–7.
  for (const LanSnapshotChunk::Block& block : _read.blocks) _take_block(_read, block, t);
}

void LanClient::_take_block(const LanSnapshotChunk::Read& read, const LanSnapshotChunk::Block& block,
                            double t) {
  // 5.
  const auto it = _entities.find(block.id);
  // A block for an entity without a copy here is dropped and not counted as refused.
  if (it == _entities.end()) return;
  if (!block_ok(read, block)) {
    ++_refused.blocks;
    return;
  }
  Entity& e = it->second;
  // Needs at least one sample in the list; `_place_entity` relies on the same.
  const Sample& newest = e.samples.back();
  // Duplicates and chunks that arrive out of order stop here, which keeps the samples in rising
  // time.
  if (!(t > newest.t)) return;
  _xf.resize(block.count * LanEntity::XF_NUMBERS);
  for (size_t b = 0; b < block.count; ++b) {
    const LanSnapshotChunk::Body& body = read.bodies[block.first + b];
    float* v = _xf.data() + b * LanEntity::XF_NUMBERS;
    v[0] = body.position.x, v[1] = body.position.y, v[2] = body.position.z;
    v[3] = body.rotation.x, v[4] = body.rotation.y, v[5] = body.rotation.z, v[6] = body.rotation.w;
  }
  // 6. One that stood still (and was not sent) stays still until one interval before it moves.
  if (!newest.is_spawn() && t - newest.t > HOLD_AFTER * _interval()) {
    // A copy, since `_push` may move the samples and `newest` refers into them. With an interval
    // of 0.05, a last sample at 8.00 and a new one at 10.00, the hold lands at 9.95: the body
    // moves within the last 0.05 s instead of gliding for two seconds.
    Sample hold = newest;
    hold.t = t - _interval();
    _push(e, hold.t, hold.xf, hold.mask);
  }
  // 7.
  _push(e, t, _xf, block.mask);
}

void LanClient::_push(Entity& e, double t, std::span<const float> xf, uint32_t mask) {
  // Beyond `KEEP` the oldest goes; its storage is taken for the new one.
  if (e.samples.size() < KEEP) {
    e.samples.emplace_back();
  } else {
    // The oldest moves to the back and the rest keep their order in time, which the search in
    // `_place_entity` needs.
    std::rotate(e.samples.begin(), e.samples.begin() + 1, e.samples.end());
  }
  Sample& s = e.samples.back();
  s.t = t;
  s.xf.assign(xf.begin(), xf.end());
  s.mask = mask;
}

// ---- the delay -----------------------------------------------------------------------------

void LanClient::_adapt_delay(double frame_s) {
  _countdown -= frame_s;
  if (_countdown <= 0.0) {
    _countdown = DELAY_EVERY;
    _target_from_lateness();
  }
  // The delay creeps toward its target and stops on it. A jump would shift the render time, and
  // with it every body, at once.
  if (_delay < _target) {
    _delay = std::min(_target, _delay + DELAY_UP * frame_s);
  } else if (_delay > _target) {
    _delay = std::max(_target, _delay - DELAY_DOWN * frame_s);
  }
}

void LanClient::_target_from_lateness() {
  const double now_s = now();
  std::erase_if(_late, [&](const Late& l) { return now_s - l.at > LATE_WINDOW; });
  _late_sorted.clear();
  for (const Late& l : _late) _late_sorted.push_back(l.late);
  double late = 0.0;
  if (!_late_sorted.empty()) {
    // With 25 samples and a share of 0.9 the index is floor(22.5) = 22, the 23rd smallest
    // lateness. The upper bound keeps a share of 1 inside the list.
    const size_t at =
        std::min(size_t(std::floor(double(_late_sorted.size()) * LATE_SHARE)), _late_sorted.size() - 1);
    std::nth_element(_late_sorted.begin(), _late_sorted.begin() + long(at), _late_sorted.end());
    late = _late_sorted[at];
  }
  // One interval is the base, because blending needs a sample on the far side of the render time;
  // lateness and margin come on top.
  _target = std::clamp(_interval() + late + DELAY_MARGIN, DELAY_MIN, DELAY_MAX);
}

// ---- placing -------------------------------------------------------------------------------

void LanClient::place(double now_s) {
  if (std::isinf(_offset)) return;  // nothing moves before the first chunk
  // 1.
  _adapt_delay(_frame_s);
  // 2.
  _rt = now_s + _offset - _delay;
  // Measured against the newest snapshot of the whole stream, not against one entity's samples.
  _starving = _rt > _newest;
  ++_placings;
  if (_starving) ++_starved;
  // 3.–4.
  for (auto& [id, e] : _entities)
    if (e.node.get()) _place_entity(e, _rt);
  // 5.–6.
  _place_own_and_tags();
  // 7.
  _katana_step(now_s);
}

void LanClient::_place_entity(Entity& e, double rt) {
  const std::vector<Sample>& s = e.samples;
  const size_t newest = s.size() - 1;
  // The walk back ends at the latest sample not after `rt`, or at the oldest if all are later.
  size_t i = newest;
  while (i > 0 && s[i].t > rt) --i;
  // Only an entity in the newest snapshot runs on; one not sent lately is taken to stand still.
  // With samples at 10.00 and 10.05 and `rt` at 10.07, k is 1 + 0.02 / 0.05 = 1.4, if `EXTRAP`
  // allows 0.02.
  if (i == newest && _starving && i > 0 && std::abs(s[i].t - _newest) <= NEWEST_EPS && !s[i - 1].is_spawn()) {
    // Motion goes on along the last step, for at most `EXTRAP`.
    const double k = 1.0 + std::min(rt - s[i].t, EXTRAP) / std::max(s[i].t - s[i - 1].t, EXTRAP_GAP_MIN);
    _blend(e, s[i - 1], s[i], k);
  } else if (i == newest || s[i].is_spawn()) {
    // Past a spawn sample the entity stands at the next one at once, with no glide from the spawn.
    const Sample& at = i == newest ? s[i] : s[i + 1];
    _blend(e, at, at, 0.0);
  } else {
    // The clamp gives 0 when `rt` lies before the oldest sample, so nothing runs backward.
    const double k = std::clamp((rt - s[i].t) / std::max(s[i + 1].t - s[i].t, LERP_GAP_MIN), 0.0, 1.0);
    _blend(e, s[i], s[i + 1], k);
  }
}

void LanClient::_blend(Entity& e, const Sample& a, const Sample& b, double k) {
  const size_t n =
      std::min({e.bodies.size(), a.xf.size() / LanEntity::XF_NUMBERS, b.xf.size() / LanEntity::XF_NUMBERS});
  const float kf = float(k);
  // Visibility cannot be blended, so the nearer sample's mask counts; beyond the newest sample
  // that is `b`.
  const uint32_t mask = k < 0.5 ? a.mask : b.mask;
  const bool parts_shown = e.type == LanEntityType::RAGDOLL;
  for (size_t i = 0; i < n; ++i) {
    SpatialNode* body = e.bodies[i].get();
    if (!body) continue;
    const float* va = a.xf.data() + i * LanEntity::XF_NUMBERS;
    const float* vb = b.xf.data() + i * LanEntity::XF_NUMBERS;
    const glm::vec3 pa(va[0], va[1], va[2]), pb(vb[0], vb[1], vb[2]);
    // The quaternion's constructor takes w first, while the samples store it last.
    const glm::quat qa(va[6], va[3], va[4], va[5]), qb(vb[6], vb[3], vb[4], vb[5]);
    const glm::vec3 p = pa + (pb - pa) * kf;
    const glm::quat q = kf == 0.0f ? qa : glm::normalize(glm::slerp(qa, qb, kf));
    body->set_global_transform(Transform3D(Basis(q), p));
    const bool shown = ((mask >> i) & 1u) != 0;
    if (parts_shown && body->is_visible() != shown) body->set_visible(shown);
  }
}

void LanClient::_place_own_and_tags() {
  // 5. The camera sits in the host-side player's head: its body's eye.
  if (_own) {
    const Entity* own = entity(_own);
    // Body 0 is the capsule and body 1 the head. This runs after the entities are placed, so both
    // positions are this frame's.
    SpatialNode* body = own && own->bodies.size() > 1 ? own->bodies[0].get() : nullptr;
    SpatialNode* head = own && own->bodies.size() > 1 ? own->bodies[1].get() : nullptr;
    Player* p = host() ? host()->host_player() : nullptr;
    if (p && body && head) p->set_net_pose(body->global_position(), head->global_position());
  }
  // 6.
  for (auto& [id, e] : _entities) {
    Label3D* tag = e.tag.get();
    if (!tag) continue;
    SpatialNode* head = e.bodies.size() > 1 ? e.bodies[1].get() : nullptr;
    if (head) tag->set_global_position(head->global_position() + glm::vec3(0.0f, TAG_UP, 0.0f));
    tag->set_visible(e.alive);
  }
}
