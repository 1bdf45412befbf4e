/*
 * Keeps a katana copy's trail and blood up to date from a swing's timing and the blood lists.
 * swing() only stores a time window; step() tests each frame against it and passes the result to
 * the trail. set_blood() replaces both bin arrays, which step() then dries, and both redraw
 * through _show().
 */
#include "game/lan/lan_katana_copy.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/rigid_body.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"

namespace {
/// 24 finite numbers, or none.
bool read_bins(const nlohmann::json& v, Melee::Bins& out) {
  if (!v.is_array() || v.size() != Melee::BLOOD_BINS) return false;
  for (size_t i = 0; i < out.size(); ++i) {
    if (!v[i].is_number()) return false;
    out[i] = v[i].get<float>();
    // Tested after narrowing: 1e39 is finite as a double but not as a float. A failure here leaves
    // out partly overwritten, so set_blood() clears both arrays.
    if (!std::isfinite(out[i])) return false;
  }
  return true;
}
}  // namespace

LanKatanaCopy::LanKatanaCopy(RigidBody* body) : _body(body) {
  if (!body) return;
  for (const auto& c : body->children()) {
    if (auto* trail = dynamic_cast<MeshInstance3D*>(c.get()); trail && trail->name() == "BladeTrail")
      _trail = Handle<MeshInstance3D>(trail);
    else if (auto* s = dynamic_cast<SpatialNode*>(c.get()); s && !_model.get())
      _model = Handle<SpatialNode>(s);
  }
}

LanKatanaCopy::~LanKatanaCopy() = default;
LanKatanaCopy::LanKatanaCopy(LanKatanaCopy&&) noexcept = default;
LanKatanaCopy& LanKatanaCopy::operator=(LanKatanaCopy&&) noexcept = default;

void LanKatanaCopy::swing(Melee::Swing kind, double now_s, double delay_s) {
  if (kind == Melee::Swing::NONE) return;
  const glm::vec2 cut = Melee::record(kind).cut;
  // With now 10, delay 0.1 and a cut from 0.2 to 0.35, the window is [10.28, 10.45]. A later swing
  // overwrites it.
  _window[0] = now_s + delay_s + double(cut[0]) - TRAIL_LEAD;
  _window[1] = now_s + delay_s + double(cut[1]);
}

void LanKatanaCopy::set_blood(const nlohmann::json& blood, const nlohmann::json& wet) {
  if (!read_bins(blood, _blood) || !read_bins(wet, _wet)) {
    _blood.fill(0.0f);
    _wet.fill(0.0f);
  }
  _show();
}

void LanKatanaCopy::_show() {
  _material = Melee::show_blood_on(_model.get(), _material, _blood, _wet);
}

void LanKatanaCopy::step(double now_s, double frame_s) {
  RigidBody* body = _body.get();
  if (!body) return;
  // 1. The frame [now - frame time, now] overlaps the window.
  _cutting = now_s >= _window[0] && now_s - frame_s <= _window[1];
  // 2.
  if (MeshInstance3D* trail = _trail.get()) {
    const SpatialNode* model = _model.get();
    const Transform3D xf = model ? model->global_transform() : body->global_transform();
    // Runs outside the window too, with _cutting false, so the trail is still updated after the
    // cut ends.
    Melee::trail_step(*trail, _points, xf, float(frame_s), _cutting);
    if (_points.size() >= 2) _trailed = true;
  }
  // 3. So the blood darkens between the host's updates.
  if (std::any_of(_wet.begin(), _wet.end(), [](float v) { return v > 0.0f; })) {
    _wet = Melee::dried(_wet, float(frame_s));
    _show();
  }
}
