// The blood on the blade and the blade trail.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "game/core/game.h"
#include "game/health/blood.h"
#include "game/weapons/katana_model.h"
#include "game/weapons/melee.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/shader.h"
#include "platform/scene/spatial_node.h"

namespace {

nlohmann::json bins_arg(const Melee::Bins& b) {
  return nlohmann::json(std::vector<float>(b.begin(), b.end()));
}

// Fills a 24-value list uniform in place: the values clamped to 0..1, or 24 zeros for a list of
// another length.
void fill_bins(Material& m, const std::string& name, std::span<const float> v) {
  UniformValue* u = m.uniform(name);
  auto* list = u ? std::get_if<std::vector<float>>(u) : nullptr;
  if (!list) {
    m.set_uniform(name, std::vector<float>(size_t(Melee::BLOOD_BINS), 0.0f));
    list = std::get_if<std::vector<float>>(m.uniform(name));
  }
  list->assign(size_t(Melee::BLOOD_BINS), 0.0f);
  if (v.size() != list->size()) return;
  // Tested for finiteness first because std::clamp lets NaN through.
  for (size_t i = 0; i < list->size(); ++i)
    (*list)[i] = std::isfinite(v[i]) ? std::clamp(v[i], 0.0f, 1.0f) : 0.0f;
}

}  // namespace

float Melee::bin_z(int i) {
  return BLOOD_Z[0] + (BLOOD_Z[1] - BLOOD_Z[0]) * float(i) / float(BLOOD_BINS - 1);
}

// With k = 1 the blood at z itself grows by 0.55 and 0.08 m away by 0.33; bins more than about
// 0.245 m away would gain less than 0.005 and are skipped.
void Melee::bloody(float z, float k) {
  // 1. and 2. A Gaussian of blood around z; new blood is fully wet, mixed in by amount.
  for (int i = 0; i < BLOOD_BINS; ++i) {
    const float d = (bin_z(i) - z) / BLOOD_SPREAD;
    const float add = BLOOD_HIT * k * std::exp(-d * d / 2.0f);
    // Written so that NaN is skipped as well. What passes is at least 0.005, so the division below
    // has a divisor above zero.
    if (!(add >= 0.005f)) continue;
    float& amount = blood[size_t(i)];
    float& wet = blood_wet[size_t(i)];
    // Uses the old amount, so it comes before the amount grows. Amount 0.4 at wetness 0.5 plus 0.2
    // new blood gives (0.2 + 0.2) / 0.6 = 0.67.
    wet = (amount * wet + add) / (amount + add);
    amount = std::min(amount + add, 1.0f);
  }
  // 3. and 4.
  _drip = std::max(_drip, k);
  _show_blood();
  _announce_blood();
}

void Melee::clean() {
  blood.fill(0.0f);
  blood_wet.fill(0.0f);
  _drip = 0.0f;
  _show_blood();
  _announce_blood();
}

// Sends both complete lists, and only while a physical katana is held. Drying is not announced;
// _blood_tick just redraws.
void Melee::_announce_blood() {
  if (RigidBody* body = held.get())
    Game::get().net_fx(
        "kblood", nlohmann::json::array({Blood::object_arg(body), bins_arg(blood), bins_arg(blood_wet)}));
}

// The decay is exponential, so one long step equals many short ones: 1 falls to 0.37 in 50 s. The
// cut to zero at 0.01 ends it after about 230 s, and _blood_tick can then stop redrawing.
Melee::Bins Melee::dried(const Bins& wet, float delta) {
  const float factor = std::exp(-delta / BLOOD_DRY);
  Bins out = wet;
  for (float& v : out)
    if (v > 0.0f) v = v > 0.01f ? v * factor : 0.0f;
  return out;
}

void Melee::_blood_tick(float delta) {
  // 1.
  const bool wet = std::any_of(blood_wet.begin(), blood_wet.end(), [](float v) { return v > 0.0f; });
  // wet was taken before drying, so the tick that dries the last bin still redraws.
  if (wet) blood_wet = dried(blood_wet, delta);
  // 2.
  if (_drip > 0.0f) {
    _drip = _drip > 0.03f ? _drip * std::exp(-delta / BLOOD_DRIP) : 0.0f;
    SpatialNode* m = model.get();
    // At most one drop a tick, with the chance scaled by delta: at full urge and 1/120 s it is 7 /
    // 120 = 0.058. A hidden model lets none fall, but its urge still fades.
    if (m && m->is_visible_in_tree() && _rng.randf() < _drip * BLOOD_DRIPS * delta) _drop();
  }
  // 3.
  if (wet) _show_blood();
}

void Melee::_drop() {
  SpatialNode* m = model.get();
  if (!m) return;
  // 1. A bin chosen by its share of the blood.
  float sum = 0.0f;
  for (float a : blood) sum += a;
  float r = _rng.randf() * sum;
  int i = 0;
  // Walks the bins until r is used up. Amounts 0.2, 0.6 and 0.2 with r = 0.5: passing bin 0 leaves
  // 0.3, which fits in bin 1. The bound on i keeps a rounding remainder inside the array.
  while (i < BLOOD_BINS - 1 && r > blood[size_t(i)]) {
    r -= blood[size_t(i)];
    ++i;
  }
  // 2. to 4. From the lower of the edge and the spine there.
  const float z = std::clamp(bin_z(i), KatanaModel::BLADE[1], KatanaModel::BLADE[0]);
  // The last bin lies beyond the tip, so z was clamped to the blade's length before the width and
  // the curve are asked for.
  const float w = KatanaModel::w_blade_at(z);
  const Transform3D& xf = m->global_transform();
  const glm::vec3 edge = xf.xform({0.0f, KatanaModel::yc(z) - w / 2.0f, z});
  const glm::vec3 spine = xf.xform({0.0f, KatanaModel::yc(z) + w / 2.0f, z});
  Blood::get().drip(edge.y <= spine.y ? edge : spine, _rng.randf_range(0.007f, 0.012f));
}

void Melee::_show_blood() {
  SpatialNode* m = model.get();
  if (!m) return;
  // Handing the material in and taking it back means it is made once and moves on to a replaced
  // model.
  _blood_mat = show_blood_on(m, _blood_mat, blood, blood_wet);
}

std::shared_ptr<Material> Melee::show_blood_on(SpatialNode* model, std::shared_ptr<Material> mat,
                                               std::span<const float> amount, std::span<const float> wet) {
  // 1.
  auto* mesh = model ? dynamic_cast<MeshInstance3D*>(model->find_child("Model")) : nullptr;
  if (!mesh) return mat;
  // 2. Clear where the shader does not say otherwise, so a missing program shows nothing.
  if (!mat) {
    mat = Material::lit({1.0f, 1.0f, 1.0f, 0.0f});
    mat->transparency = Transparency::ALPHA;
    std::string err;
    // The program's bins and the blade's curve are the C++ side's own.
    mat->shader = Shader::load(
        "shaders/katana_blood",
        {Shader::define("BLOOD_BINS", BLOOD_BINS), Shader::define("CURVE_Z2", KatanaModel::CURVE_Z2),
         Shader::define("CURVE_Z3", KatanaModel::CURVE_Z3)},
        &err);
    // After a failed load the clear material stays in use, so later calls with it neither load nor
    // print again.
    if (!mat->shader) std::fprintf(stderr, "katana blood: %s\n", err.c_str());
    mat->set_uniform("z_from", BLOOD_Z[0]);
    mat->set_uniform("z_to", BLOOD_Z[1]);
  }
  // 3. to 5.
  if (mesh->overlay_material() != mat) mesh->set_overlay_material(mat);
  fill_bins(*mat, "amount", amount);
  fill_bins(*mat, "wet", wet);
  return mat;
}

void Melee::trail(const Transform3D& xf, float delta) {
  // 1.
  MeshInstance3D* node = _trail.get();
  if (!node) {
    SpatialNode* cam = player.melee_fields().cam;
    if (!cam) return;
    // Parented to the camera because xf, and so the stored points, are in the camera's frame.
    node = cam->add_child(trail_mesh());
    _trail = node;
  }
  // 2. From just before the cut window opens to its end (without a held katana's extension).
  bool cutting = false;
  if (swing != Swing::NONE && _bounce < 0.0f) {
    const SwingRecord& r = record(swing);
    cutting = t >= r.cut[0] - 0.02f - CLOCK_EPS && t <= r.cut[1] + CLOCK_EPS;
  }
  // 3.
  trail_step(*node, _trail_pts, xf, delta, cutting);
}

std::unique_ptr<MeshInstance3D> Melee::trail_mesh() {
  auto node = std::make_unique<MeshInstance3D>("BladeTrail", std::make_shared<Mesh>());
  node->set_cast_shadow(false);
  auto m = Material::unshaded(glm::vec4(1.0f));
  m->transparency = Transparency::ALPHA;
  m->cull = CullMode::NONE;
  m->vertex_color = true;
  node->set_material_override(m);
  return node;
}

void Melee::trail_step(MeshInstance3D& mi, std::vector<TrailPoint>& pts, const Transform3D& xf, float delta,
                       bool cutting) {
  // 1.
  for (TrailPoint& p : pts) p.age += delta;
  std::erase_if(pts, [](const TrailPoint& p) { return p.age >= TRAIL_T; });
  // 2.
  if (cutting && xf.is_finite()) {
    const TrailPoint p{0.0f, xf.xform({0.0f, KatanaModel::yc(TRAIL_FROM), TRAIL_FROM}),
                       xf.xform({0.0f, KatanaModel::yc(KatanaModel::BLADE[1]), KatanaModel::BLADE[1]})};
    pts.insert(pts.begin(), p);
  }
  // 3.
  std::shared_ptr<Mesh> mesh = mi.mesh();
  if (!mesh) {
    mesh = std::make_shared<Mesh>();
    mi.set_mesh(mesh);
  }
  // Cleared before the early return, otherwise the last strip would stay in the mesh after its
  // points have expired.
  mesh->clear_surfaces();
  if (pts.size() < 2) return;
  // 4. A strip, newest point first, inner edge faint and the tip strong.
  SurfaceArrays s;
  for (const TrailPoint& p : pts) {
    // Falls linearly with age: 0.55 when new, 0.275 at 0.045 s. The inner edge gets 15% of it.
    const float a = TRAIL_A * (1.0f - p.age / TRAIL_T);
    s.positions.push_back(p.inner);
    s.colors.emplace_back(TRAIL_COLOR, a * 0.15f);
    s.positions.push_back(p.tip);
    s.colors.emplace_back(TRAIL_COLOR, a);
  }
  // Two vertices a point and two triangles for each neighbouring pair: 3 points give 6 vertices, i
  // = 0 and 2, and 4 triangles.
  for (uint32_t i = 0; i + 3 < uint32_t(s.positions.size()); i += 2) {
    s.indices.insert(s.indices.end(), {i, i + 1, i + 2, i + 2, i + 1, i + 3});
  }
  mesh->add_surface(std::move(s));
}
