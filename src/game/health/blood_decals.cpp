// Decals: placing every kind, merging splats, runs, the cap list, the floor index, wipes and
// clearing.
#include <algorithm>
#include <cmath>
#include <utility>

#include "game/body/ragdoll_body.h"
#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/core/layers.h"
#include "game/health/blood.h"
#include "game/health/blood_decal.h"
#include "game/health/blood_film.h"
#include "platform/math/math_util.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/instanced_mesh.h"
#include "platform/render/projected_decal.h"
#include "platform/scene/scene.h"
#include "platform/scene/tween.h"

namespace {
constexpr uint32_t WORLD_LAYER = Layers::R_WORLD;
constexpr uint32_t BODY_LAYER = Layers::R_BODY;
constexpr float NORMAL_FADE = 0.6f;
constexpr float EDGE_FADE = 0.2f;   // upper and lower fade
constexpr float RUN_START = 0.02f;  // m: a run's first length
constexpr float WIPE_FADE_S = 0.15f;
// A merged splat stops growing at this width, though its last step may carry it slightly past:
// 0.44 plus 0.02 gives 0.46.
constexpr float MERGE_MAX_WIDTH = 0.45f;
const glm::vec3 UP{0.0f, 1.0f, 0.0f};

uint64_t pack3(const glm::ivec3& c) {
  // 21 bits per axis: cells of 9 cm reach far beyond any arena.
  const uint64_t m = (uint64_t(1) << 21) - 1;
  // The mask keeps a negative index inside its own field: -1 becomes 21 set bits. `cell_of` clamps
  // first, so an index stays within about 50000 / 0.09 = 555,556, under the 1,048,576 that 21
  // signed bits reach, and two cells never share a key.
  return ((uint64_t(uint32_t(c.x)) & m) << 42) | ((uint64_t(uint32_t(c.y)) & m) << 21) |
         (uint64_t(uint32_t(c.z)) & m);
}

uint64_t pack2(int x, int z) {
  // Going through `uint32_t` stops a negative z from spreading its sign bits over the x half.
  // `wipe` splits the key with the reverse casts, so the two must change together.
  return (uint64_t(uint32_t(x)) << 32) | uint64_t(uint32_t(z));
}

// A coordinate within the world's bounds (a NaN at the low one), so that it can become an
// index: a decal on a prop flung far away, or a peer's replayed effect, cannot overflow one.
float in_world(float v) {
  // The negated comparison is what catches NaN: `v < -WORLD_HALF` would be false for it, and
  // converting NaN to an integer is undefined.
  if (!(v >= -Blood::WORLD_HALF)) return -Blood::WORLD_HALF;
  return std::min(v, Blood::WORLD_HALF);
}

uint64_t cell_of(const glm::vec3& p) {
  const glm::vec3 q(in_world(p.x), in_world(p.y), in_world(p.z));
  return pack3(glm::ivec3(glm::floor(q / Blood::MERGE_CELL)));
}

int bin_of(float v) {
  // Floor rather than truncation: -0.2 m falls in bin -1 and 0.2 m in bin 0, where a plain cast
  // would put both in bin 0.
  return int(std::floor(in_world(v) / Blood::FLOOR_BIN));
}

// A decal queued for freeing still exists until the queue runs, so a non-null pointer alone does
// not mean the mark is in use.
bool live(const ProjectedDecal* d) {
  return d && !d->is_queued_for_deletion();
}

BloodDecal* as_decal(Object* o) {
  auto* d = dynamic_cast<BloodDecal*>(o);
  return live(d) ? d : nullptr;
}
}  // namespace

// ---------------------------------------------------------------------- frames

Basis Blood::_basis_from_y(const glm::vec3& y) {
  // The reference must not be parallel to y, or the cross product vanishes. The x axis serves
  // until y comes within about 26 degrees of it, then -z takes over. For y = (0, 1, 0) this gives
  // z = (0, 0, 1) and x = (1, 0, 0).
  const glm::vec3 ref = std::abs(y.x) >= 0.9f ? glm::vec3(0.0f, 0.0f, -1.0f) : glm::vec3(1.0f, 0.0f, 0.0f);
  const glm::vec3 z = safe_normalized(glm::cross(ref, y), glm::vec3(0.0f, 0.0f, 1.0f));
  return Basis(glm::cross(y, z), y, z);
}

Basis Blood::_decal_basis(const glm::vec3& normal, const glm::vec3& tangent) {
  const glm::vec3 y = safe_normalized(normal, UP);
  glm::vec3 x = tangent - y * glm::dot(tangent, y);
  // A tangent that is zero or runs along the normal leaves no direction to orient by, and
  // normalizing it would divide by almost nothing. The roll about the normal also varies marks
  // that share a texture.
  if (glm::length(x) < 0.01f) {
    const Basis b = _basis_from_y(y);
    const float roll = _rng.randf_range(0.0f, kTau);
    x = Basis::from_axis_angle(y, roll).xform(b.x());
  }
  x = glm::normalize(x);
  return Basis(x, y, glm::cross(x, y));
}

Basis Blood::_print_basis(const glm::vec3& normal, const glm::vec3& dir) const {
  const glm::vec3 y = safe_normalized(normal, UP);
  // The minus sign lays the fingers or toe toward local -z. Where `dir` runs nearly along the
  // normal, the fallback is a fixed frame, not a random roll, so a print draws nothing from the
  // generator.
  glm::vec3 z = -(dir - y * glm::dot(dir, y));
  if (glm::length(z) < 0.05f)
    z = _basis_from_y(y).z();
  else
    z = glm::normalize(z);
  return Basis(glm::cross(y, z), y, z);
}

// ---------------------------------------------------------------------- making and tracking

Node* Blood::_parent_for(Object* collider) {
  // Only a rigid body carries its marks with it; a mark on another collider, or on none, hangs
  // under the root.
  if (auto* body = dynamic_cast<RigidBody*>(collider)) return body;
  return decal_root();
}

// Builds the mark but does not register it: the caller sets its kind, ids and cell and then calls
// `_track`, without which the cap, the floor index and `clear` would not know of it. Null means
// nothing was placed.
BloodDecal* Blood::_make_decal(Node* parent, std::shared_ptr<Image> texture, const glm::vec3& size,
                               uint32_t layer, const Basis& basis, const glm::vec3& pos) {
  if (!parent || !parent->is_inside_tree()) return nullptr;
  // A spare from the pool when there is one: a stream of marks at the cap builds no nodes.
  std::unique_ptr<Node> made;
  if (!_spare.empty()) {
    made = std::move(_spare.back());
    _spare.pop_back();
  } else {
    made = std::make_unique<BloodDecal>();
  }
  // The raw pointer stays good after `made` is moved into the tree, since only ownership changes
  // hands. The static cast relies on `_spare` holding nothing but BloodDecals.
  auto* d = static_cast<BloodDecal*>(made.get());
  // Must come before the fields below, because it resets the look and would wipe them out.
  d->reuse();
  d->texture = std::move(texture);
  d->size = size;
  d->cull_mask = layer;
  d->normal_fade = NORMAL_FADE;
  d->upper_fade = EDGE_FADE;
  d->lower_fade = EDGE_FADE;
  d->albedo_mix = 1.0f;
  parent->add_child(std::move(made));
  // Set once the decal has its parent, so that `pos` and `basis` count as world values whether it
  // hangs on a moving body or the root.
  d->set_global_transform(Transform3D(basis, pos));
  return d;
}

// Enters a finished mark into the cap list and, for floor blood, into the wipe index, then retires
// the oldest marks beyond the cap. Parent, transform and kind must be set already, since they
// decide whether it is indexed.
void Blood::_track(BloodDecal* d) {
  // Newer decals are drawn over older ones.
  d->sort_order = int(_serial);
  ++_serial;
  _decals.push_back(d);
  const DecalKind kind = d->kind();
  // Only marks under the root are indexed, because a body's marks move away from their bin. Holes
  // and scorches are left out, so a sliding body cannot wipe them.
  if (d->parent() == _root.get() && kind != DecalKind::HOLE && kind != DecalKind::SCORCH) {
    const Transform3D& t = d->global_transform();
    // The decal's y axis is the surface normal, so this takes floors and slopes up to about 45
    // degrees.
    if (safe_normalized(t.basis.y(), glm::vec3(0.0f)).y > 0.7f)
      _floor[pack2(bin_of(t.origin.x), bin_of(t.origin.z))].push_back(d);
  }
  const size_t cap = size_t(GameSettings::BLOOD_DECALS[size_t(GameSettings::blood)]);
  if (_decals.size() <= cap) return;
  // Entries of decals already freed count toward the cap too. With a cap of 300 and 302 entries,
  // the first two leave the list, and whichever of them is still live is retired.
  const size_t over = _decals.size() - cap;
  for (size_t i = 0; i < over; ++i) {
    auto* old = dynamic_cast<BloodDecal*>(_decals[i].get());
    if (!live(old)) continue;
    _release_cell(*old);
    if (old->parent() == _root.get()) {
      // Its floor bin lets go of it too, so the index does not fill with freed entries.
      const glm::vec3 p = old->global_position();
      auto bin = _floor.find(pack2(bin_of(p.x), bin_of(p.z)));
      if (bin != _floor.end()) {
        std::erase(bin->second, Handle<ProjectedDecal>(old));
        if (bin->second.empty()) _floor.erase(bin);
      }
    }
    _retire(*old);
  }
  _decals.erase(_decals.begin(), _decals.begin() + std::ptrdiff_t(over));
}

// Freed as before, so that it reads as leaving at once; at the end of the tick or frame it goes
// to the spares instead, before the scene's free queue reaches it.
void Blood::_retire(BloodDecal& d) {
  Scene* scene = d.scene();
  d.free_later();
  if (!scene) return;
  _retired.push_back(Handle<BloodDecal>(&d));
  // One deferred call serves every mark retired before it runs; `_stow_retired` lowers the flag
  // again.
  if (_stow_queued) return;
  _stow_queued = true;
  scene->call_deferred([this, scene] { _stow_retired(*scene); });
}

void Blood::_stow_retired(Scene& scene) {
  _stow_queued = false;
  const size_t most = size_t(GameSettings::BLOOD_DECALS.back());
  for (const Handle<BloodDecal>& h : _retired) {
    BloodDecal* d = h.get();
    if (!d || !d->parent() || _spare.size() >= most) continue;  // freed as queued
    // `remove_child` hands over ownership, so the decal is out of the tree before `retire` gives
    // it a new id and cancels its pending free. A decal skipped above keeps that pending free and
    // is destroyed by it.
    _spare.push_back(d->parent()->remove_child(d));
    d->retire();
  }
  _retired.clear();
  if (_spare.size() >= SPARES_AT_CAP) return;
  // The floor has just reached its cap (or a tick took more marks than it let go of).
  while (_spare.size() < SPARES_AT_CAP) _spare.push_back(std::make_unique<BloodDecal>());
  scene.ready_tweens(FADES_AT_CAP);
}

void Blood::_release_cell(BloodDecal& d) {
  const std::optional<uint64_t> key = d.cell();
  if (!key) return;
  auto it = _cells.find(*key);
  // The cell may have passed to a newer splat after this one stopped being live, so the entry goes
  // only if it still names this decal.
  if (it != _cells.end() && it->second == &d) _cells.erase(it);
}

int Blood::live_decal_count() const {
  int n = 0;
  for (const Handle<ProjectedDecal>& h : _decals) n += live(h.get()) ? 1 : 0;
  return n;
}

std::string Blood::decal_kind(const ProjectedDecal& d) {
  const auto* mark = dynamic_cast<const BloodDecal*>(&d);
  const char* name = mark ? kind_name(mark->kind()) : "";
  return *name ? name : "splat";
}

int Blood::foot_level_of(const ProjectedDecal& d) const {
  for (int side = 0; side < 2; ++side)
    for (int l = 0; l < 4; ++l)
      if (d.texture == _tex.foot[size_t(side)][size_t(l)]) return l;
  return -1;
}

// Each level reaches 0.12 below its own value, giving thresholds of 0.88, 0.58, 0.33 and 0.13. A
// wetness of 0.6 misses the first and takes index 1; anything under 0.13 still gets the driest
// print.
int Blood::foot_level(float wet) {
  for (size_t i = 0; i < FOOT_LEVELS.size(); ++i)
    if (wet >= FOOT_LEVELS[i] - 0.12f) return int(i);
  return int(FOOT_LEVELS.size()) - 1;
}

// ---------------------------------------------------------------------- splats

void Blood::splat(const glm::vec3& pos, const glm::vec3& normal, float size, const glm::vec3& dir,
                  Object* collider) {
  // Announced before anything is placed, so peers hear of the splat even when it merges into an
  // older one here or finds no scene.
  _announce(Effect::SPLAT, [&] {
    return nlohmann::json{vec_arg(pos), vec_arg(normal), size, vec_arg(dir), object_arg(collider)};
  });
  _splat(pos, normal, size, dir, collider);
}

void Blood::_splat(const glm::vec3& pos, const glm::vec3& normal, float size, const glm::vec3& dir,
                   Object* collider) {
  if (!node()) return;
  const glm::vec3 n = safe_normalized(normal, UP);
  glm::vec3 tangent(0.0f);
  bool streak = false;
  const float speed = glm::length(dir);
  if (speed > 0.1f) {
    tangent = dir - n * glm::dot(dir, n);
    // A streak needs a speed above 2 and a path more than about 33 degrees off the normal. A `dir`
    // of length 4 with 3 of it along the surface passes, as 3 > 2.2; a head-on hit stays round.
    streak = glm::length(tangent) > 0.55f * speed && speed > 2.0f;
  }
  const bool on_body = dynamic_cast<RigidBody*>(collider) != nullptr;
  const uint64_t cell = cell_of(pos);
  // Small splats landing in an occupied cell widen the old mark instead of adding one: a size of
  // 0.08 adds 0.02 to both sides. Once the mark is at full width, further hits are absorbed
  // without a change. Bodies are left out because cells are fixed in the world while bodies move.
  if (size < 0.3f && !on_body) {
    auto it = _cells.find(cell);
    if (it != _cells.end()) {
      if (ProjectedDecal* old = it->second.get(); live(old)) {
        if (old->size.x < MERGE_MAX_WIDTH) {
          old->size.x += size * 0.25f;
          old->size.z += size * 0.25f;
        }
        return;
      }
    }
  }
  Node* parent = _parent_for(collider);
  std::shared_ptr<Image> tex =
      streak ? _tex.streak[size_t(_rng.randi_range(0, 2))] : _tex.round[size_t(_rng.randi_range(0, 2))];
  const float width = streak ? 1.8f * size : size;
  BloodDecal* d = _make_decal(parent, std::move(tex), glm::vec3(width, 0.25f, size), WORLD_LAYER,
                              _decal_basis(n, tangent), pos);
  if (!d) return;
  const float dark = 1.0f - _rng.randf_range(0.0f, 0.3f);
  d->modulate = glm::vec4(dark, dark, dark, 1.0f);
  // Only root marks claim a cell. Writing the entry also replaces one left by a decal that is no
  // longer live.
  if (parent == _root.get()) {
    _cells[cell] = d;
    d->set_cell(cell);
  }
  _track(d);

  // On steep surfaces, more than about 63 degrees from level, half of the larger splats also start
  // a run. A size of 0.2 gives one 0.3 to 0.8 m long, starting 0.03 m below the centre.
  if (std::abs(n.y) < 0.45f && size >= 0.1f && _rng.randf() < 0.5f) {
    // Gravity's direction with its part along the normal removed, which leaves the steepest way
    // down the surface.
    const glm::vec3 down = safe_normalized(glm::vec3(0.0f, -1.0f, 0.0f) - n * (-n.y), glm::vec3(0.0f));
    if (down == glm::vec3(0.0f)) return;
    const float width_run = size * _rng.randf_range(0.1f, 0.18f);
    // Unannounced, the run gets no LAN id, so the `set_run_length` calls of its tween send nothing
    // either.
    Object* r = _run(parent, pos + down * (size * 0.15f), n, down, width_run, int(WORLD_LAYER), false);
    if (auto* rd = as_decal(r)) {
      const float length = size * _rng.randf_range(1.5f, 4.0f);
      const float time = _rng.randf_range(1.5f, 4.0f);
      // The tween holds a handle, not a pointer: decals are pooled, and after a retirement the
      // same memory may serve another mark, which must not be stretched by this run's tween.
      Handle<ProjectedDecal> held(rd);
      rd->scene()
          ->create_tween(rd)
          ->tween_float(
              [this, held](float len) {
                if (ProjectedDecal* x = held.get()) set_run_length(x, len);
              },
              RUN_START, length, time)
          .set_trans(TransitionType::QUAD)
          .set_ease(EaseType::OUT);
    }
  }
}

void Blood::pool(const glm::vec3& pos, const glm::vec3& normal, float final_size, float time) {
  // The final size and time go out once; the growth itself sends nothing.
  _announce(Effect::POOL, [&] { return nlohmann::json{vec_arg(pos), vec_arg(normal), final_size, time}; });
  BloodDecal* d =
      _make_decal(decal_root(), _tex.round[size_t(_rng.randi_range(0, 2))], glm::vec3(0.05f, 0.3f, 0.05f),
                  WORLD_LAYER, _decal_basis(normal, glm::vec3(0.0f)), pos);
  if (!d) return;
  _track(d);
  Handle<ProjectedDecal> held(d);
  d->scene()
      ->create_tween(d)
      ->tween_float(
          [held](float s) {
            if (ProjectedDecal* x = held.get()) x->size.x = x->size.z = s;
          },
          0.05f, final_size, std::max(double(time), 0.0))
      .set_trans(TransitionType::SINE)
      .set_ease(EaseType::OUT);
}

Object* Blood::puddle(const glm::vec3& pos, const glm::vec3& normal, float size) {
  const bool networked = Game::get().has_net_hook();
  // Ids start at 1 and are drawn only when a hook listens. One is used up even if no decal can be
  // made, since the announcement has already gone out with it.
  const int64_t id = networked ? ++_net_serial : 0;
  if (networked)
    _announce(Effect::PUDDLE, [&] { return nlohmann::json{vec_arg(pos), vec_arg(normal), size, id}; });
  BloodDecal* d =
      _make_decal(decal_root(), _tex.round[size_t(_rng.randi_range(0, 2))], glm::vec3(size, 0.3f, size),
                  WORLD_LAYER, _decal_basis(normal, glm::vec3(0.0f)), pos);
  if (!d) return nullptr;
  d->set_kind(DecalKind::PUDDLE);
  if (networked) d->set_net_id(id);
  _track(d);
  return d;
}

void Blood::grow_puddle(Object* decal, float size) {
  BloodDecal* d = as_decal(decal);
  if (!d) return;
  d->size.x = d->size.z = size;
  // Only a mark announced with an id reports its new size; a purely local puddle grows silently.
  if (const std::optional<int64_t> id = d->net_id())
    _announce(Effect::DSIZE, [&] { return nlohmann::json{*id, size}; });
}

// ---------------------------------------------------------------------- body marks and runs

void Blood::wound(RigidBody* body, const glm::vec3& pos, const glm::vec3& normal, float size) {
  _announce(Effect::WOUND, [&] {
    return nlohmann::json{object_arg(body), vec_arg(pos), vec_arg(normal), size};
  });
  if (!body || !node()) return;
  BloodDecal* d = _make_decal(body, _tex.wound, glm::vec3(size, 0.12f, size), BODY_LAYER,
                              _decal_basis(normal, glm::vec3(0.0f)), pos);
  if (!d) return;
  d->normal_fade = 0.0f;  // also marks the faces a steep angle away
  d->set_kind(DecalKind::WOUND);
  _track(d);
}

Object* Blood::run(Object* parent, const glm::vec3& pos, const glm::vec3& normal, const glm::vec3& down,
                   float width, int layer) {
  return _run(parent, pos, normal, down, width, layer, true);
}

Object* Blood::_run(Object* parent, const glm::vec3& pos, const glm::vec3& normal, const glm::vec3& down,
                    float width, int layer, bool announce) {
  // Only runs on the body layer are announced, and only these carry an id by which later lengths
  // can be sent.
  const bool networked = announce && layer == int(BODY_LAYER) && Game::get().has_net_hook();
  const int64_t id = networked ? ++_net_serial : 0;
  if (networked)
    _announce(Effect::RUN, [&] {
      return nlohmann::json{object_arg(parent), vec_arg(pos), vec_arg(normal), vec_arg(down), width, id};
    });
  auto* p = dynamic_cast<SpatialNode*>(parent);
  if (!p || p->is_queued_for_deletion() || !node()) return nullptr;
  const glm::vec3 n = safe_normalized(normal, UP);
  BloodDecal* d = _make_decal(p, _tex.run[size_t(_rng.randi_range(0, 2))], glm::vec3(width, 0.2f, RUN_START),
                              uint32_t(std::max(layer, 0)), _decal_basis(n, down), pos);
  if (!d) return nullptr;
  d->normal_fade = 0.45f;
  d->set_kind(DecalKind::RUN);
  const Transform3D inv = p->global_transform().inverse();
  // Start, normal and downhill direction are kept in the parent's frame, so a later lengthening
  // still fits after the body has moved or turned. It must be stored before `_lay_run`, which does
  // nothing without it.
  d->set_run_frame({inv.xform(pos), safe_normalized(inv.basis.xform(n), UP), inv.basis.xform(down)});
  if (networked) d->set_net_id(id);
  _lay_run(*d, RUN_START);
  _track(d);
  return d;
}

void Blood::set_run_length(Object* decal, float length) {
  BloodDecal* d = as_decal(decal);
  if (!d) return;
  _lay_run(*d, length);
  if (const std::optional<int64_t> id = d->net_id())
    _announce(Effect::DLEN, [&] { return nlohmann::json{*id, length}; });
}

void Blood::_lay_run(BloodDecal& d, float length) {
  const std::optional<BloodDecal::RunFrame>& frame = d.run_frame();
  if (!frame) return;
  const glm::vec3* o = &frame->origin;
  const glm::vec3* n = &frame->normal;
  const glm::vec3* dn = &frame->down;
  glm::vec3 z = *dn - *n * glm::dot(*dn, *n);
  // With the downhill direction almost along the normal there is no way to run, so the decal keeps
  // the transform and length it had.
  if (glm::length(z) < 0.05f) return;
  z = glm::normalize(z);
  // A decal is centred on its origin, so the centre moves half the length downhill and the top
  // stays at the start: at 0.4 m it sits 0.2 m along. Using the local transform lets the run ride
  // on its parent.
  d.set_transform(Transform3D(Basis(glm::cross(*n, z), *n, z), *o + z * (length * 0.5f)));
  d.size.z = length;
}

// ---------------------------------------------------------------------- prints, holes, scorches

void Blood::hand_print(const glm::vec3& point, const glm::vec3& normal, const glm::vec3& up, bool left,
                       float alpha, Object* carrier) {
  _announce(Effect::HAND, [&] {
    return nlohmann::json{vec_arg(point), vec_arg(normal), vec_arg(up), left, alpha, object_arg(carrier)};
  });
  // Recorded before the decal is made, so a print is listed even where none can be placed. Past
  // the limit the oldest entry goes first.
  prints.push_back({point, normal, up, left, alpha, Handle<Object>(carrier)});
  if (prints.size() > MAX_PRINTS) prints.erase(prints.begin());
  BloodDecal* d = _make_decal(_parent_for(carrier), _tex.hand[left ? 1 : 0], glm::vec3(0.19f, 0.12f, 0.21f),
                              WORLD_LAYER, _print_basis(normal, up), point);
  if (!d) return;
  d->modulate.w *= alpha;
  d->set_kind(DecalKind::HAND);
  _track(d);
}

void Blood::foot_print(const glm::vec3& pos, const glm::vec3& normal, const glm::vec3& forward, bool left,
                       float wet) {
  _announce(Effect::FOOT, [&] {
    return nlohmann::json{vec_arg(pos), vec_arg(normal), vec_arg(forward), left, wet};
  });
  BloodDecal* d =
      _make_decal(decal_root(), _tex.foot[left ? 1 : 0][size_t(foot_level(wet))],
                  glm::vec3(0.115f, 0.1f, 0.27f), WORLD_LAYER, _print_basis(normal, forward), pos);
  if (!d) return;
  d->set_kind(DecalKind::FOOT);
  _track(d);
}

void Blood::bullet_hole(const glm::vec3& pos, const glm::vec3& normal, Object* collider) {
  _announce(Effect::HOLE, [&] {
    return nlohmann::json{vec_arg(pos), vec_arg(normal), object_arg(collider)};
  });
  BloodDecal* d = _make_decal(_parent_for(collider), _tex.hole, glm::vec3(0.07f, 0.1f, 0.07f), WORLD_LAYER,
                              _decal_basis(normal, glm::vec3(0.0f)), pos);
  if (!d) return;
  // The kind has to be set before `_track`, which reads it to keep holes out of the wipe index.
  d->set_kind(DecalKind::HOLE);
  _track(d);
}

Object* Blood::scorch(const glm::vec3& pos, const glm::vec3& normal, float size, Object* collider) {
  _announce(Effect::SCORCH, [&] {
    return nlohmann::json{vec_arg(pos), vec_arg(normal), size, object_arg(collider)};
  });
  BloodDecal* d = _make_decal(_parent_for(collider), _tex.hole, glm::vec3(size, 0.6f, size), WORLD_LAYER,
                              _decal_basis(normal, glm::vec3(0.0f)), pos);
  if (!d) return nullptr;
  // The bullet hole's texture is reused, darkened and slightly transparent.
  d->modulate = glm::vec4(0.15f, 0.13f, 0.12f, 0.85f);
  d->set_kind(DecalKind::SCORCH);
  _track(d);
  return d;
}

// ---------------------------------------------------------------------- wiping and clearing

float Blood::_flat_dist(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b) {
  const glm::vec2 q(p.x, p.z), s(a.x, a.z), e(b.x, b.z);
  const glm::vec2 ab = e - s;
  const float len2 = glm::dot(ab, ab);
  // Clamping t measures to the nearer end beyond the segment: from (0, 0) to (2, 0), a point at
  // (3, 0) is 1 away. A segment of no length is treated as a point, avoiding a division by zero.
  const float t = len2 > 0.0f ? clampf(glm::dot(q - s, ab) / len2, 0.0f, 1.0f) : 0.0f;
  return glm::length(q - (s + ab * t));
}

void Blood::_fade_and_free(ProjectedDecal& d, double seconds) {
  Handle<ProjectedDecal> held(&d);
  Tween* t = d.scene()->create_tween(&d);
  t->tween_float(
      [held](float a) {
        if (ProjectedDecal* x = held.get()) x->modulate.w = a;
      },
      d.modulate.w, 0.0f, seconds);
  // Runs after the fade. If the mark was retired meanwhile, the handle reads as gone and whatever
  // reuses that decal is left alone. A faded mark is freed outright and does not go to the spares.
  t->tween_callback([held] {
    if (ProjectedDecal* x = held.get()) x->free_later();
  });
}

void Blood::wipe(const glm::vec3& a, const glm::vec3& b, float r) {
  BloodFilm* f = film.get();
  if (!f || _floor.empty()) return;
  // One NaN or infinity among the terms makes the whole sum non-finite, so a single test covers
  // all seven.
  if (!std::isfinite(a.x + a.y + a.z + b.x + b.y + b.z + r)) return;
  // The underside of the sliding part at its lower end, which is where floor marks are looked for.
  const float low = std::min(a.y, b.y) - r;
  // Decals are indexed by their centre but count by their width as well, so the search reaches
  // past the radius into neighbouring bins.
  const float reach = r + 0.25f;
  const int x0 = bin_of(std::min(a.x, b.x) - reach), x1 = bin_of(std::max(a.x, b.x) + reach);
  const int z0 = bin_of(std::min(a.z, b.z) - reach), z1 = bin_of(std::max(a.z, b.z) + reach);
  // A segment spanning more bins than hold decals (a replayed smear whose ends lie kilometres
  // apart) visits the bins that hold decals instead of every bin between its ends.
  std::vector<uint64_t> bins;
  // The products are 64-bit because clamped ends can lie some 200,000 bins apart on each axis, far
  // too many for an `int` once multiplied.
  if ((int64_t(x1) - x0 + 1) * (int64_t(z1) - z0 + 1) <= int64_t(_floor.size())) {
    for (int x = x0; x <= x1; ++x)
      for (int z = z0; z <= z1; ++z) bins.push_back(pack2(x, z));
  } else {
    for (const auto& [bin, list] : _floor) {
      const int x = int(int32_t(uint32_t(bin >> 32))), z = int(int32_t(uint32_t(bin)));
      if (x >= x0 && x <= x1 && z >= z0 && z <= z1) bins.push_back(bin);
    }
  }
  // The keys were collected first because `_wipe_bin` may erase a bin, which would break a running
  // loop over `_floor`.
  for (const uint64_t bin : bins) _wipe_bin(bin, a, b, r, low, *f);
}

void Blood::_wipe_bin(uint64_t bin, const glm::vec3& a, const glm::vec3& b, float r, float low,
                      BloodFilm& f) {
  auto it = _floor.find(bin);
  if (it == _floor.end()) return;
  auto& list = it->second;
  // Walking backward lets entries be erased without skipping any.
  for (size_t i = list.size(); i-- > 0;) {
    ProjectedDecal* d = list[i].get();
    if (!live(d)) {
      list.erase(list.begin() + long(i));
      continue;
    }
    const glm::vec3 p = d->global_position();
    const float width = d->size.x;
    // The mark must lie within 0.15 m of the underside's height and be touched well inside its
    // edge: with r = 0.1 and a width of 0.4, its centre may be up to 0.22 m from the segment.
    if (std::abs(p.y - low) > 0.15f || _flat_dist(p, a, b) > r + 0.3f * width) continue;
    // Leaving the index at once keeps the next wipe from pouring the same mark again while it
    // fades.
    list.erase(list.begin() + long(i));
    // A mark 0.2 m wide at full alpha gives 58 x 0.04 = 2.32 ml over a radius of 0.07 m; a
    // half-faded one gives half as much.
    f.pour(p, DECAL_ML * width * width * d->modulate.w, 0.35f * width);
    if (auto* mark = dynamic_cast<BloodDecal*>(d)) {
      // Giving up the cell lets new blood here lay a fresh splat instead of merging into one that
      // is vanishing.
      _release_cell(*mark);
      mark->forget_cell();
    }
    _fade_and_free(*d, WIPE_FADE_S);
  }
  if (list.empty()) _floor.erase(it);
}

bool Blood::_is_on_living_ragdoll(const ProjectedDecal& decal) {
  if (decal.is_queued_for_deletion()) return false;
  // Climbs from the decal's parent, and the first ancestor tied to a ragdoll decides, either
  // through its "ragdoll" metadata or by being the body itself.
  for (const Node* n = decal.parent(); n; n = n->parent()) {
    const RagdollBody* owner = nullptr;
    int part = -1;
    if (n->has_meta("ragdoll")) {
      owner = n->meta_object<RagdollBody>("ragdoll");
      if (const auto* name = std::get_if<std::string>(&n->get_meta("part")))
        part = RagdollBody::part_index(*name);
      if (!owner) return false;
    } else if (const auto* body = dynamic_cast<const RagdollBody*>(n)) {
      owner = body;
    } else {
      continue;
    }
    if (owner->is_queued_for_deletion() || owner->is_dead()) return false;
    // Without a known part there is no attachment to test, so a living owner is enough; a mark on
    // a severed part does not count.
    return part < 0 || owner->_attached(part);
  }
  return false;
}

void Blood::clear(bool keep_living) {
  ++clears;
  last_keep_living = keep_living;
  prints.clear();
  std::vector<Handle<ProjectedDecal>> kept;
  for (const Handle<ProjectedDecal>& h : _decals) {
    ProjectedDecal* d = h.get();
    if (!live(d)) continue;
    if (keep_living && _is_on_living_ragdoll(*d)) {
      // Appending in list order keeps the survivors oldest first, which the cap in `_track`
      // depends on.
      kept.push_back(h);
      continue;
    }
    if (auto* mark = dynamic_cast<BloodDecal*>(d)) _release_cell(*mark);
    d->free_later();
  }
  _decals = std::move(kept);
  _spare.clear();
  // Both tables can be emptied whole, as they index only marks hung directly under the root, not
  // those on bodies.
  _cells.clear();
  _floor.clear();
  // Dropping the count discards every flying drop, and the mesh is told as well so that it stops
  // showing them.
  _count = 0;
  if (InstancedMesh* mesh = _mesh.get()) mesh->set_visible_count(0);
  if (BloodFilm* f = film.get()) f->clear();
}
