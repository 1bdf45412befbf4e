// The touch layout store: the file, the globals, the overrides and where an item lands.

#include "game/touch/touch_layout.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "game/touch/battle_touch.h"
#include "game/touch/touch_controls.h"
#include "platform/storage/config_file.h"
#include "platform/storage/user_data.h"

namespace {
/// The size factor of one item never leaves this range (the product of the two ranges).
constexpr float SIZE_LO = float(TouchLayout::SCALE_MIN * TouchLayout::ITEM_SCALE_MIN);
constexpr float SIZE_HI = float(TouchLayout::SCALE_MAX * TouchLayout::ITEM_SCALE_MAX);
/// A stick vector shorter than this is no push at all.
constexpr float STILL = 0.0001f;
/// Hit margins beyond a target's edge: at least this much, else up to MIN_HIT across.
constexpr float RECT_SLACK = 6.0f;
constexpr float CIRCLE_SLACK = 10.0f;

// NaN and infinity are refused here because std::clamp would let a NaN through into the layout.
bool is_number(const nlohmann::json& v) {
  return v.is_number() && std::isfinite(v.get<double>());
}

// Clamped as a double, so that a stored 0.2 reads back as 0.2.
double clamped(const nlohmann::json& v, double lo, double hi) {
  return std::clamp(v.get<double>(), lo, hi);
}

// One axis of a clamp whose bounds may cross (an item larger than the area): below the lower
// bound it takes the lower one, else the upper one.
float clamp_axis(float v, float lo, float hi) {
  // The lower bound is tested first, so crossed bounds still give a defined result, which
  // std::clamp does not promise. For an item 140 wide in an area from 0 to 100 the bounds are 0
  // and -40: -10 gives 0, while 5 gives -40.
  if (v < lo) return lo;
  return v > hi ? hi : v;
}
}  // namespace

const std::array<TouchLayout::Screen, 2>& TouchLayout::screens() {
  static const std::array<Screen, 2> table = {{
      {"sandbox", "SANDBOX", &TouchControls::layout_items},
      {"battle", "ZEMRO VS ZEMRO", &BattleTouch::layout_items},
  }};
  return table;
}

// The pointer refers to the static table, so it stays valid for the life of the program.
const TouchLayout::Screen* TouchLayout::screen(std::string_view key) {
  for (const Screen& s : screens())
    if (s.key == key) return &s;
  return nullptr;
}

// ---------------------------------------------------------------- the file

std::string TouchLayout::file_path() {
  return path.empty() ? UserData::file(FILE_NAME) : path;
}

// Unsaved changes are lost. `path` is kept, so the next use reads the same file unless the caller
// sets another.
void TouchLayout::unload() {
  _loaded = false;
  _scale = 1.0f, _opacity = 1.0f, _dead_zone = 0.0f, _stick_fixed = false;
  _version = 0;
  _overrides.clear();
}

void TouchLayout::_ensure_loaded() {
  if (_loaded) return;
  // Set before reading, so a missing or empty file is not looked for again by every getter.
  _loaded = true;
  std::error_code ec;
  const std::string file = file_path();
  if (!std::filesystem::exists(file, ec)) return;
  // A damaged file keeps what could be read (the rest is moved aside by the reader).
  ConfigFile cfg;
  cfg.load(file);
  if (cfg.sections().empty()) return;
  // A missing or non-numeric value takes the fallback, while a number out of range is clamped: a
  // stored scale of 5 becomes 1.6, a stored "big" becomes 1.
  const auto number = [&](const char* key, float fallback, float lo, float hi) {
    const ConfigFile::Json* v = cfg.get(ALL, key);
    return v && is_number(*v) ? float(clamped(*v, lo, hi)) : fallback;
  };
  _scale = number("scale", 1.0f, SCALE_MIN, SCALE_MAX);
  _opacity = number("opacity", 1.0f, OPACITY_MIN, 1.0f);
  _dead_zone = number("dead_zone", 0.0f, 0.0f, DEAD_ZONE_MAX);
  _stick_fixed = cfg.get_bool(ALL, "stick_fixed", false);
  // Section names are not compared with screens(), so overrides of an unknown screen are kept and
  // written back by save().
  for (const std::string& section : cfg.sections()) {
    if (section == ALL) continue;
    for (const std::string& key : cfg.keys(section)) {
      const ConfigFile::Json* v = cfg.get(section, key);
      if (!v || !v->is_object()) continue;
      // The value passes through text to get from the config file's JSON type to the one the store
      // holds; save() does the reverse.
      nlohmann::json checked = _checked(nlohmann::json::parse(v->dump()));
      if (!checked.empty()) _overrides[section][key] = std::move(checked);
    }
  }
  _changed();
}

std::string TouchLayout::save() {
  // Without this, saving before the first read would replace the user's file with defaults.
  _ensure_loaded();
  ConfigFile cfg;
  cfg.set(ALL, "scale", _scale);
  cfg.set(ALL, "opacity", _opacity);
  cfg.set(ALL, "dead_zone", _dead_zone);
  cfg.set(ALL, "stick_fixed", _stick_fixed);
  for (const auto& [section, items] : _overrides)
    for (const auto& [id, o] : items)
      if (!o.empty()) cfg.set(section, id, ConfigFile::Json::parse(o.dump()));
  return cfg.save(file_path());
}

// ---------------------------------------------------------------- globals and overrides

float TouchLayout::scale() {
  _ensure_loaded();
  return _scale;
}

float TouchLayout::opacity() {
  _ensure_loaded();
  return _opacity;
}

float TouchLayout::dead_zone() {
  _ensure_loaded();
  return _dead_zone;
}

bool TouchLayout::stick_fixed() {
  _ensure_loaded();
  return _stick_fixed;
}

// Loading comes first so that the number returned already includes the load's own increment;
// otherwise a later getter could raise it without any edit.
uint64_t TouchLayout::version() {
  _ensure_loaded();
  return _version;
}

// The result is built from nothing, so unknown keys vanish and one malformed key does not cost the
// others: {"scale": 9, "hidden": false, "x": 1} becomes {"scale": 2.0}.
nlohmann::json TouchLayout::_checked(const nlohmann::json& item) {
  nlohmann::json out = nlohmann::json::object();
  if (!item.is_object()) return out;
  if (const auto pos = item.find("pos"); pos != item.end() && pos->is_array() && pos->size() == 4 &&
                                         std::all_of(pos->begin(), pos->end(), is_number)) {
    // The first two numbers are the anchor as a share of the area, the last two an offset in
    // interface units. The offset has no range here because place() clamps the final spot into the
    // area.
    out["pos"] = {clamped((*pos)[0], 0.0f, 1.0f), clamped((*pos)[1], 0.0f, 1.0f), (*pos)[2].get<double>(),
                  (*pos)[3].get<double>()};
  }
  if (const auto s = item.find("scale"); s != item.end() && is_number(*s))
    out["scale"] = clamped(*s, ITEM_SCALE_MIN, ITEM_SCALE_MAX);
  if (const auto o = item.find("opacity"); o != item.end() && is_number(*o))
    out["opacity"] = clamped(*o, OPACITY_MIN, 1.0f);
  // Stored only when true, so place() need only test that the key exists.
  if (const auto h = item.find("hidden"); h != item.end() && h->is_boolean() && h->get<bool>())
    out["hidden"] = true;
  return out;
}

// Returns a copy; editing it does not touch the store until it is written back.
nlohmann::json TouchLayout::item(std::string_view screen, std::string_view id) {
  _ensure_loaded();
  const auto s = _overrides.find(screen);
  if (s == _overrides.end()) return nlohmann::json::object();
  const auto i = s->second.find(id);
  return i == s->second.end() ? nlohmann::json::object() : i->second;
}

void TouchLayout::set_item(std::string_view screen, std::string_view id, std::string_view key,
                           const nlohmann::json& value) {
  _ensure_loaded();
  nlohmann::json o = item(screen, id);
  o[std::string(key)] = value;
  // A value that fails the check removes its key, as does false for "hidden". If nothing is left,
  // the entry is erased and the item is back at its defaults.
  o = _checked(o);
  auto& items = _overrides[std::string(screen)];
  if (o.empty()) {
    items.erase(std::string(id));
  } else {
    items[std::string(id)] = std::move(o);
  }
  _changed();
}

// In an area 900 wide starting at 0, x = 200 gives 0, 450 gives 0.5 and 700 gives 1. An axis
// without extent gives 0.5 instead of dividing by zero.
glm::vec2 TouchLayout::_anchor(glm::vec2 p, const Rect2& area) {
  glm::vec2 a;
  for (int i = 0; i < 2; ++i) {
    const float f = area.size[i] > 0.0f ? (p[i] - area.position[i]) / area.size[i] : 0.5f;
    a[i] = f < 1.0f / 3.0f ? 0.0f : f > 2.0f / 3.0f ? 1.0f : 0.5f;
  }
  return a;
}

// Anchoring keeps an item near its edge when the area changes. In an area 900 wide, a centre at
// 850 is stored as anchor 1 and offset -50; in one 1200 wide, place() puts it at 1150.
void TouchLayout::move(std::string_view screen, std::string_view id, glm::vec2 centre, const Rect2& area) {
  _ensure_loaded();
  const glm::vec2 a = _anchor(centre, area);
  const glm::vec2 off = centre - (area.position + area.size * a);
  nlohmann::json o = item(screen, id);
  o["pos"] = {a.x, a.y, off.x, off.y};
  _overrides[std::string(screen)][std::string(id)] = _checked(o);
  _changed();
}

void TouchLayout::reset_item(std::string_view screen, std::string_view id) {
  _ensure_loaded();
  if (const auto s = _overrides.find(screen); s != _overrides.end()) {
    if (const auto i = s->second.find(id); i != s->second.end()) s->second.erase(i);
  }
  // The version rises even when there was nothing to erase.
  _changed();
}

void TouchLayout::reset_screen(std::string_view screen) {
  _ensure_loaded();
  if (const auto s = _overrides.find(screen); s != _overrides.end()) _overrides.erase(s);
  _changed();
}

// A value of the wrong type is ignored, but the version rises in every case.
void TouchLayout::set_global(std::string_view key, const nlohmann::json& value) {
  _ensure_loaded();
  if (key == "stick_fixed" && value.is_boolean()) {
    _stick_fixed = value.get<bool>();
  } else if (is_number(value)) {
    if (key == "scale") _scale = float(clamped(value, SCALE_MIN, SCALE_MAX));
    if (key == "opacity") _opacity = float(clamped(value, OPACITY_MIN, 1.0f));
    if (key == "dead_zone") _dead_zone = float(clamped(value, 0.0f, DEAD_ZONE_MAX));
  }
  _changed();
}

void TouchLayout::reset_globals() {
  _ensure_loaded();
  _scale = 1.0f, _opacity = 1.0f, _dead_zone = 0.0f, _stick_fixed = false;
  _changed();
}

// ---------------------------------------------------------------- placing and hitting

float TouchLayout::size_of(std::string_view screen, std::string_view id) {
  const nlohmann::json o = item(screen, id);
  const float own = o.contains("scale") ? float(o["scale"].get<double>()) : 1.0f;
  // Both factors are already in their own ranges, so the clamp matters only for float rounding.
  return std::clamp(_scale * own, SIZE_LO, SIZE_HI);
}

float TouchLayout::alpha(std::string_view screen, std::string_view id) {
  const nlohmann::json o = item(screen, id);
  return _opacity * (o.contains("opacity") ? float(o["opacity"].get<double>()) : 1.0f);
}

std::optional<TouchSpot> TouchLayout::place(std::string_view screen, std::string_view id,
                                            const TouchSpot& def, const Rect2& area, bool show_hidden) {
  const nlohmann::json o = item(screen, id);
  if (o.contains("hidden") && !show_hidden) return std::nullopt;
  const float k = size_of(screen, id);
  glm::vec2 centre;
  if (o.contains("pos")) {
    const nlohmann::json& p = o["pos"];
    centre = area.position + area.size * glm::vec2(p[0].get<float>(), p[1].get<float>()) +
             glm::vec2(p[2].get<float>(), p[3].get<float>());
  } else {
    // Only the global size spreads a default about its anchor point.
    const glm::vec2 c = def.centre();
    // With a global size of 1.5 and an area 900 wide, a default centre at 800 has its anchor at
    // 900 and moves to 900 - 100 * 1.5 = 750, so gaps grow with the buttons. The item's own size
    // is left out, so resizing it does not shift its centre here.
    const glm::vec2 anchor = area.position + area.size * _anchor(c, area);
    centre = anchor + (c - anchor) * _scale;
  }
  // Clamping comes last and uses the scaled size, so a position stored for a larger area still
  // lands inside a smaller one. A box is clamped by its corner, a circle by its centre.
  const glm::vec2 lo = area.position, hi = area.end();
  if (!def.circle) {
    const glm::vec2 size = def.rect.size * k;
    const glm::vec2 corner = centre - size * 0.5f;
    return TouchSpot::box(
        {{clamp_axis(corner.x, lo.x, hi.x - size.x), clamp_axis(corner.y, lo.y, hi.y - size.y)}, size});
  }
  const float r = def.radius * k;
  return TouchSpot::round(
      {clamp_axis(centre.x, lo.x + r, hi.x - r), clamp_axis(centre.y, lo.y + r, hi.y - r)}, r);
}

// The rest of the range is stretched so that output starts at zero at the zone's edge instead of
// jumping: with a zone of 0.2, length 0.6 gives (0.6 - 0.2) / 0.8 = 0.5. Direction is kept and
// length is capped at 1.
glm::vec2 TouchLayout::dead(glm::vec2 v) {
  const float l = glm::length(v);
  const float dz = dead_zone();
  // A zero vector returns here, before the division by its length.
  if (l <= dz || l < STILL) return {0.0f, 0.0f};
  return v / l * std::min(1.0f, (l - dz) / (1.0f - dz));
}

float TouchLayout::reach(const TouchSpot& spot, glm::vec2 p) {
  float out, slack;
  if (spot.circle) {
    out = std::max(0.0f, glm::distance(p, spot.centre_at) - spot.radius);
    // Radius 30 gets a margin of 50 - 30 = 20, making the target 100 across; radius 45 gets the
    // minimum of 10.
    slack = std::max(CIRCLE_SLACK, MIN_HIT * 0.5f - spot.radius);
  } else {
    // For a point inside the box the nearest point is itself, so `out` is 0.
    const glm::vec2 nearest = glm::clamp(p, spot.rect.position, spot.rect.end());
    out = glm::distance(p, nearest);
    // The shorter side sets the margin for all four edges: a box of 160 by 60 gets (100 - 60) / 2
    // = 20.
    slack = std::max(RECT_SLACK, (MIN_HIT - std::min(spot.rect.size.x, spot.rect.size.y)) * 0.5f);
  }
  // _button_at starts from infinity and compares with <, so a miss can never be chosen.
  if (out > slack) return std::numeric_limits<float>::infinity();
  // Distance outside the edge outweighs distance to the centre: a point inside one spot, 40 from
  // its centre, scores 40, while 1 outside another and 30 from its centre scores 1030. Where spots
  // overlap, the nearer centre wins.
  return out * 1000.0f + glm::distance(p, spot.centre());
}
