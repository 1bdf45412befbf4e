// Fitting parts to a gun: the assembled record and layout, attach points, slot points.
#include <algorithm>
#include <cmath>

#include "game/weapons/gun_parts.h"
#include "game/weapons/guns.h"

namespace {
// Turns a catalogue row and a set of parts into a finished gun: a copied record with the parts'
// changes applied, and a layout in which stock boxes give way to those of the fitted parts.
// _assemble drives this: _slot_places settles the attach points, _part_boxes and _eye shape each
// part, and apply edits the record. Guns::weapon caches the result under the key stored in the
// record, and layout uses that key to find it again. slot_points reads the same places and layout,
// so its points follow the fitted parts.
bool listed(std::string_view key, const auto& keys) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// The record's optional real for a key, null for a key that is not an optional real.
std::optional<float>* optional_real(WeaponRecord& r, std::string_view key) {
  if (key == "handling") return &r.handling;
  if (key == "loud") return &r.loud;
  if (key == "scope_fov") return &r.scope_fov;
  if (key == "aim_z") return &r.aim_z;
  if (key == "hip_turn") return &r.hip_turn;
  return nullptr;
}

// These fields have no absent state, so apply leaves them alone when a mod asks for removal.
float* real(WeaponRecord& r, std::string_view key) {
  if (key == "spread") return &r.spread;
  if (key == "recoil") return &r.recoil;
  if (key == "kick") return &r.kick;
  if (key == "reload") return &r.reload;
  if (key == "mass") return &r.mass;
  if (key == "rate") return &r.rate;
  if (key == "aim_y") return &r.aim_y;
  return nullptr;
}

std::optional<bool>* optional_flag(WeaponRecord& r, std::string_view key) {
  if (key == "scope") return &r.scope;
  if (key == "shoulder") return &r.shoulder;
  return nullptr;
}

// One change of a part: a factor for a key of MULT, an amount for a key of ADD, removal, or
// the value set. The catalogue's mods only touch keys that parts may change.
void apply(WeaponRecord& r, const PartMod& m) {
  const bool mult = listed(m.key, GunParts::MULT);
  const bool add = listed(m.key, GunParts::ADD);
  if (m.key == "mag") {
    // Rounds to the nearest whole round, so 9.6 adds 10 where a plain cast would add 9.
    if (add && m.kind == PartMod::Kind::NUMBER) r.mag += int(std::lround(m.number));
    return;
  }
  if (m.key == "sound") {
    if (m.kind == PartMod::Kind::TEXT) r.sound = m.text;
    return;
  }
  if (std::optional<bool>* f = optional_flag(r, m.key)) {
    if (m.kind == PartMod::Kind::REMOVE) f->reset();
    if (m.kind == PartMod::Kind::FLAG) *f = m.flag;
    return;
  }
  const float v = float(m.number);
  if (std::optional<float>* o = optional_real(r, m.key)) {
    if (m.kind == PartMod::Kind::REMOVE) {
      o->reset();
    } else if (m.kind == PartMod::Kind::NUMBER) {
      *o = mult ? o->value_or(1.0f) * v : add ? o->value_or(0.0f) + v : v;
    }
    return;
  }
  if (float* x = real(r, m.key); x && m.kind == PartMod::Kind::NUMBER) *x = mult ? *x * v : add ? *x + v : v;
}

glm::vec3 place_of(const std::vector<std::pair<std::string, glm::vec3>>& places, std::string_view slot) {
  for (const auto& [s, p] : places)
    if (s == slot) return p;
  return glm::vec3(0.0f);
}
}  // namespace

LookBlock Guns::_block(const glm::vec3& size, const glm::vec3& at, std::string material, float tilt,
                       float top, float shear, std::string slot) {
  LookBlock b;
  b.size = size;
  // A point goes to at + R(tilt) (x, y, z + shear y): the shear is the basis's y column.
  const Basis shear_basis({1, 0, 0}, {0, 1, shear}, {0, 0, 1});
  // The right-hand factor acts first, so a block leans in its own frame and is tilted afterwards.
  // With shear -0.1 and a height of 0.04, the top face (y 0.02) slides 0.002 towards the muzzle,
  // which is -z, and the bottom face 0.002 back.
  b.placement = Transform3D(Basis::from_axis_angle({1, 0, 0}, tilt) * shear_basis, at);
  b.material = std::move(material);
  b.hi = {1.0f, top};
  b.slot = std::move(slot);
  return b;
}

// An explicit height wins; otherwise the line runs through the middle of the red dot's window or
// the scope's tube. A window 0.03 high on its 0.01 base gives 0.025, a tube 0.03 thick gives 0.04.
float Guns::_eye(const GunPartRecord& part) {
  if (part.eye) return *part.eye;
  if (part.dot) return 0.01f + part.dot->y / 2.0f;
  if (part.scope) return 0.025f + part.scope->x / 2.0f;
  return 0.0f;
}

std::vector<PartBox> Guns::_part_boxes(const GunPartRecord& part) {
  if (part.dot) {
    const float w = part.dot->x, h = part.dot->y, eye = _eye(part);
    // The posts stand outside the opening, so it stays exactly w wide, and they reach up to the
    // top of the upper bar. For h = 0.03 they are 0.036 high and centred at 0.028.
    const float post_x = w / 2.0f + 0.003f, post_y = 0.01f + (h + 0.006f) / 2.0f;
    return {
        {{w + 0.012f, 0.01f, 0.04f}, {0, 0.005f, 0}},
        {{0.006f, h + 0.006f, 0.02f}, {-post_x, post_y, -0.005f}},
        {{0.006f, h + 0.006f, 0.02f}, {post_x, post_y, -0.005f}},
        {{w + 0.012f, 0.006f, 0.02f}, {0, 0.01f + h + 0.003f, -0.005f}},
        {{0.003f, 0.003f, 0.001f}, {0, eye, -0.012f}, "dot"},
    };
  }
  if (part.scope) {
    // Both mounts rise from the attach point to the tube's centre line, so they sink into the tube
    // and leave no gap. The glass sits just ahead of the front bell's face.
    const float d = part.scope->x, l = part.scope->y, yc = _eye(part);
    return {
        {{0.02f, yc, 0.016f}, {0, yc / 2.0f, -l / 4.0f}},
        {{0.02f, yc, 0.016f}, {0, yc / 2.0f, l / 4.0f}},
        {{d, d, l}, {0, yc, 0}},
        {{1.45f * d, 1.45f * d, 0.05f}, {0, yc, -l / 2.0f + 0.025f}},
        {{1.25f * d, 1.25f * d, 0.04f}, {0, yc, l / 2.0f - 0.02f}},
        {{1.3f * d, 1.3f * d, 0.004f}, {0, yc, -l / 2.0f - 0.002f}, "glass"},
    };
  }
  return part.boxes;
}

std::vector<std::pair<std::string, glm::vec3>> Guns::_slot_places(std::string_view wname,
                                                                  const GunBuild& fitted) {
  std::vector<std::pair<std::string, glm::vec3>> places;
  for (const auto& [id, s] : GunParts::slots(wname)) places.emplace_back(id, s.at);
  for (const auto& [slot, id] : fitted) {
    const GunSlotRecord* s = GunParts::slot(wname, slot);
    const GunPartRecord* part = s ? s->part(id) : nullptr;
    if (!part) continue;
    // A move replaces the attach point instead of adding to it, so when two parts move the same
    // slot, the later one in fitted order wins.
    for (const auto& [moved, to] : part->moves)
      for (auto& [name, at] : places)
        if (name == moved) at = to;
  }
  return places;
}

Guns::Built Guns::_assemble(int base, const GunBuild& fitted, const std::string& key) {
  // 1. A copy of the row; the calibre stays the shared constant.
  Built out{WEAPONS[size_t(base)], {}};
  WeaponRecord& w = out.weapon;
  w.base = base;
  w.parts = fitted;
  w.key = key;
  // 2.
  const GunSlotTable& slots = GunParts::slots(w.name);
  GunLayout layout = stock_layout(w.id);
  // Worked out from all fitted parts before any is placed, because a part may move a slot that
  // comes earlier in slot order.
  const auto places = _slot_places(w.name, fitted);
  // 3, 4. The stock parts of fitted slots go.
  std::vector<LayoutBox> kept;
  for (LayoutBox& b : layout.parts)
    if (b.slot.empty() || fitted.get(b.slot).empty()) kept.push_back(std::move(b));
  const std::vector<LookBlock>& own_look = _look(w.id);
  const bool has_look = !own_look.empty();
  std::vector<LookBlock> look;
  // The look is shared by every gun of this name, so the blocks that stay are copied, not moved
  // out.
  for (const LookBlock& b : own_look)
    if (b.slot.empty() || fitted.get(b.slot).empty()) look.push_back(b);
  // 5. The fitted parts in slot order.
  for (const auto& [slot, s] : slots) {
    const std::string& id = fitted.get(slot);
    const GunPartRecord* part = id.empty() ? nullptr : s.part(id);
    if (!part) continue;
    const glm::vec3 o = place_of(places, slot);
    const std::vector<PartBox> boxes = _part_boxes(*part);
    for (const PartBox& b : boxes) kept.push_back({b.size, o + b.offset, b.material, "", slot});
    if (has_look) {
      if (!part->look.empty()) {
        for (const PartLook& l : part->look)
          look.push_back(_block(l.size, o + l.offset, l.material, l.tilt, l.top, l.shear, slot));
      } else {
        // Without a look of its own, the part borrows its boxes as plain blocks; otherwise it
        // would be missing from a gun that is drawn from its look.
        for (const PartBox& b : boxes)
          look.push_back(_block(b.size, o + b.offset, b.material, 0, 1, 0, slot));
      }
    }
    // An attach point at y 0.05 with an eye height of 0.025 gives -0.075. This comes before the
    // part's mods, so a mod of aim_y works on the new value; a sight in a later slot overwrites
    // it.
    if (part->dot || part->scope || part->eye) w.aim_y = -(o.y + _eye(*part));
    for (const PartMod& m : part->mods) apply(w, m);
  }
  // 6.
  layout.parts = std::move(kept);
  layout.look = std::move(look);
  // 7. A moved muzzle slot carries the muzzle with it; a device longer than the gun's own
  // carries it forward by the difference.
  if (const GunSlotRecord* muzzle = GunParts::slot(w.name, "muzzle")) {
    float dev = 0.0f;
    // A part without a length counts as 0, so it pulls the muzzle back by the length of the gun's
    // own device. With lengths 0.12 and 0.08, dev is 0.04 and a muzzle_z of -0.7626 becomes
    // -0.8026.
    if (const GunPartRecord* part = muzzle->part(fitted.get("muzzle")))
      dev = part->len.value_or(0.0f) - muzzle->len.value_or(0.0f);
    layout.muzzle_z += place_of(places, "muzzle").z - muzzle->at.z - dev;
  }
  out.layout = std::move(layout);
  return out;
}

GunLayout Guns::layout(const WeaponRecord& w) {
  if (w.fitted())
    if (const auto it = _built.find(w.key); it != _built.end()) return it->second->layout;
  return stock_layout(w.id);
}

std::vector<std::pair<std::string, glm::vec3>> Guns::slot_points(const WeaponRecord& w) {
  auto points = _slot_places(w.name, w.parts);
  const GunLayout l = layout(w);
  for (auto& [slot, point] : points) {
    bool any = false;
    glm::vec3 lo(0.0f), hi(0.0f);
    for (const LayoutBox& b : l.parts) {
      if (b.slot != slot) continue;
      const glm::vec3 c = b.centre + l.rest_of(b.node);
      const glm::vec3 blo = c - b.size * 0.5f, bhi = c + b.size * 0.5f;
      // The first box sets both corners; starting from the zero vectors would stretch the bounds
      // to the origin. The result is the middle of the joint bounds, not the mean of the centres:
      // the pistol's two sight boxes give (0, 0.029, -0.1).
      lo = any ? glm::min(lo, blo) : blo;
      hi = any ? glm::max(hi, bhi) : bhi;
      any = true;
    }
    if (any) point = (lo + hi) * 0.5f;
  }
  return points;
}
