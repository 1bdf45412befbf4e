// The film's stains on bodies: soaking parts take stain slots, the GPU moves blood from the film
// into their atlas tiles, and parts found stained are dressed with the stain overlay.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/core/game.h"
#include "game/health/blood_film.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/image.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/shader.h"

namespace {
bool finite(const glm::vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool finite(const Transform3D& t) {
  return finite(t.basis.m[0]) && finite(t.basis.m[1]) && finite(t.basis.m[2]) && finite(t.origin);
}

// The albedo of a mesh's own look, when it is a standard lit material.
const Material* own_look(const MeshInstance3D& mesh) {
  const Material* m = mesh.material_override().get();
  if (!m && mesh.mesh() && mesh.mesh()->surface_count() > 0) m = mesh.mesh()->surface_material(0).get();
  return m && !m->shader && m->shading == ShadingMode::LIT ? m : nullptr;
}
}  // namespace

bool BloodFilm::soaking() const {
  return state_ == State::LIVE;
}

int BloodFilm::stain_slot(ObjectId body) const {
  const auto it = stain_slots_.find(body);
  return it == stain_slots_.end() ? -1 : it->second;
}

bool BloodFilm::dressed(int slot) const {
  return slot >= 0 && size_t(slot) < stains_.size() && stains_[size_t(slot)].dressed;
}

std::vector<float> BloodFilm::dipped(const RigidBody* body) const {
  if (state_ != State::LIVE || !body) return {};
  const int slot = stain_slot(body->id());
  if (slot < 0) return {};
  const auto from = dipped_.begin() + std::ptrdiff_t(slot) * 6;
  return {from, from + 6};
}

// Rows of the stain atlas up to and including the last one holding an owned slot.
int BloodFilm::_stain_rows() const {
  for (size_t s = stains_.size(); s-- > 0;)
    if (!stains_[s].owner.is_null()) return int(s) / STAIN_SLOTS_X + 1;
  return 0;
}

// A free slot first; else one whose part is not dressed before one that is, and among those the
// one soaked longest ago. Its previous part loses its overlay.
int BloodFilm::_take_stain_slot(ObjectId body) {
  int slot = -1;
  // A slot whose part is gone is as free as one never given out.
  for (size_t s = 0; s < stains_.size() && slot < 0; ++s)
    if (stains_[s].owner.is_null() || !Object::is_alive(stains_[s].owner)) slot = int(s);
  if (slot < 0) {
    slot = 0;
    for (size_t s = 1; s < stains_.size(); ++s) {
      const Stain& a = stains_[s];
      const Stain& best = stains_[size_t(slot)];
      if (a.dressed != best.dressed ? !a.dressed : a.soaked < best.soaked) slot = int(s);
    }
  }
  _undress(slot);
  stains_[size_t(slot)].owner = body;
  stain_slots_[body] = slot;
  fresh_stains_.push_back(slot);
  return slot;
}

void BloodFilm::soak(RigidBody* body, const Transform3D& box, const glm::vec3& half, float dt) {
  if (state_ != State::LIVE || !body || !finite(box) || !finite(half) || !std::isfinite(dt)) return;
  if (soakers_.size() >= size_t(MAX_SOAKERS) * SOAKER_FLOATS) return;
  const Transform3D world = body->global_transform() * box;
  if (!finite(world)) return;
  int slot = stain_slot(body->id());
  const bool first = slot < 0;
  if (first) {
    slot = _take_stain_slot(body->id());
    stains_[size_t(slot)].box = box;
    stains_[size_t(slot)].half = half;
  }
  stains_[size_t(slot)].soaked = steps_;
  const glm::mat3& m = world.basis.m;
  const float signed_slot = first ? -float(slot + 1) : float(slot + 1);
  // Rows of the 3 x 4 matrix: the k-th world component of the x, y and z axes and the origin.
  for (int k = 0; k < 3; ++k) soakers_.insert(soakers_.end(), {m[0][k], m[1][k], m[2][k], world.origin[k]});
  soakers_.insert(soakers_.end(), {half.x, half.y, half.z, signed_slot, dt, 0.0f, 0.0f, 0.0f});
}

// The stained flags of every slot as they were after the step that asked for them.
void BloodFilm::_on_stained(std::span<const uint8_t> bytes, const std::vector<ObjectId>& owners) {
  if (state_ != State::LIVE || bytes.size() < size_t(MAX_STAINS) * FLAGS_BYTES) return;
  std::fill(dipped_.begin(), dipped_.end(), 0.0f);
  for (size_t s = 0; s < stains_.size() && s < owners.size(); ++s) {
    Stain& stain = stains_[s];
    if (stain.owner.is_null() || stain.owner != owners[s]) continue;
    uint32_t stained = 0;
    float dips[6];
    std::memcpy(&stained, bytes.data() + s * FLAGS_BYTES, 4);
    std::memcpy(dips, bytes.data() + s * FLAGS_BYTES + 4, sizeof(dips));
    for (int f = 0; f < 6; ++f)
      dipped_[s * 6 + size_t(f)] = std::isfinite(dips[f]) ? std::max(dips[f], 0.0f) : 0.0f;
    if (!stain.dressed && stained != 0) _dress(int(s));
  }
}

void BloodFilm::_dress(int slot) {
  Stain& stain = stains_[size_t(slot)];
  auto* part = dynamic_cast<RigidBody*>(Object::from_id(stain.owner));
  if (!part || part->is_queued_for_deletion() || !stain_shader_) return;
  stain.dressed = true;
  const bool hidden = Game::get().xray;
  const Transform3D box_inverse = stain.box.affine_inverse();
  for (const auto& child : part->children()) {
    auto* mesh = dynamic_cast<MeshInstance3D*>(child.get());
    if (!mesh || !(mesh->layers() & 2u)) continue;
    const Transform3D* rest = std::get_if<Transform3D>(&mesh->get_meta("rest"));
    const Transform3D to_box = box_inverse * (rest ? *rest : mesh->transform());
    auto overlay = std::make_shared<Material>();
    overlay->transparency = Transparency::ALPHA;
    overlay->shader = stain_shader_;
    overlay->set_uniform("stains", stain_texture_);
    overlay->set_uniform("slot", glm::vec2(float((slot % STAIN_SLOTS_X) * 3 * STAIN_G),
                                           float((slot / STAIN_SLOTS_X) * 2 * STAIN_G)));
    overlay->set_uniform("to_box", glm::mat4(to_box.to_mat4()));
    overlay->set_uniform("half_size", stain.half);
    overlay->set_uniform("hidden", hidden ? 1 : 0);
    if (const Material* look = own_look(*mesh)) overlay->set_uniform("base_color", glm::vec3(look->albedo));
    mesh->set_overlay_material(std::move(overlay));
  }
}

void BloodFilm::_undress(int slot) {
  Stain& stain = stains_[size_t(slot)];
  if (auto* part = dynamic_cast<Node*>(Object::from_id(stain.owner))) {
    for (const auto& child : part->children()) {
      auto* mesh = dynamic_cast<MeshInstance3D*>(child.get());
      if (mesh && mesh->overlay_material() && mesh->overlay_material()->shader == stain_shader_)
        mesh->set_overlay_material(nullptr);
    }
  }
  if (!stain.owner.is_null()) stain_slots_.erase(stain.owner);
  stain.owner = {};
  stain.dressed = false;
}

void BloodFilm::_on_xray(bool on) {
  for (const Stain& stain : stains_) {
    if (!stain.dressed) continue;
    auto* part = dynamic_cast<Node*>(Object::from_id(stain.owner));
    if (!part) continue;
    for (const auto& child : part->children()) {
      auto* mesh = dynamic_cast<MeshInstance3D*>(child.get());
      if (mesh && mesh->overlay_material() && mesh->overlay_material()->shader == stain_shader_)
        mesh->overlay_material()->set_uniform("hidden", on ? 1 : 0);
    }
  }
}
