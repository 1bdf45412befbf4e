/*
 * Turns JSON values from a script into writes on a live ragdoll. One table ties a field's name to
 * a kind, a range and an accessor that returns a reference into the body, so a write is a plain
 * assignment through that reference. The order is `find` for the name, `check` for the value, then
 * `write` only when `check` gave an empty string, since `write` converts without testing. The
 * table is built once and serves both the lookup and the list of names.
 */
#include "body_fields.h"

#include <cmath>
#include <cstdio>

#include "game/modes/blade_zemro.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "game/weapons/weapon_pickup.h"
#include "step_reader.h"

namespace {
// Marks an open end of a range. `range_text` compares against it with ==, so an open bound must be
// this very constant and not just some large number.
constexpr float ANY = StepReader::ANY;
// The largest multiplier of bleeding, pain or tissue strength (1 is the body as it comes): far
// above any tuning, and a wound's rate times it stays a finite number.
constexpr float MAX_MULT = 100.0f;
// The most cartridges a script may give a gun: far above any magazine and reserve.
constexpr float MAX_ROUNDS = 100000.0f;
using K = BodyFields::Kind;
using F = BodyFields::Field;

// The table reaches every field through a function of the body: `member` for a field the body
// shows; `inspected`, `steering`, `vitals` and the named functions below for what it keeps to
// itself, reached through the inspector.
template <auto M>
auto& member(ActiveRagdoll& b) {
  // The reference must match the kind's pointer type exactly: a bool member handed to `number`
  // does not compile, so a row cannot pair a field with the wrong kind.
  return b.*M;
}
template <auto M>
auto& steering(ActiveRagdoll& b) {
  return RagdollInspector::steering(b).*M;
}
template <auto M>
auto& vitals(ActiveRagdoll& b) {
  return RagdollInspector::vitals(b).*M;
}
BySide<float>& sole_wet(ActiveRagdoll& b) {
  return RagdollInspector::sole_wet(b);
}
template <auto F>
auto& inspected(ActiveRagdoll& b) {
  // F is the template argument here, a function taking the body, and hides the alias F for Field.
  return F(b);
}

F number(const char* name, float& (*m)(ActiveRagdoll&), float lo, float hi) {
  F f{name, K::NUMBER, lo, hi};
  f.number = m;
  return f;
}
// No range is passed, so lo and hi keep their defaults; `check` does not read them for a flag.
F flag(const char* name, bool& (*m)(ActiveRagdoll&)) {
  F f{name, K::FLAG};
  f.flag = m;
  return f;
}
F sides(const char* name, BySide<float>& (*m)(ActiveRagdoll&), float lo, float hi) {
  F f{name, K::SIDES, lo, hi};
  f.sides = m;
  return f;
}

// The limits are floats as in the other kinds. A float holds whole numbers exactly up to 16777216,
// so MAX_ROUNDS loses nothing.
F whole(const char* name, int& (*m)(ActiveRagdoll&), float lo, float hi) {
  F f{name, K::WHOLE, lo, hi};
  f.whole = m;
  return f;
}
F per_part(const char* name, float& (*m)(ActiveRagdoll&, int), float lo, float hi) {
  F f{name, K::PARTS, lo, hi};
  f.parts = m;
  return f;
}

// The held gun's cartridges; a body without a gun has none, and a write to them is lost.
int& gun_ammo(ActiveRagdoll& b) {
  static int none = 0;
  WeaponPickup* g = b.gun.get();
  // The accessor must return a reference even without a gun, hence a static. Setting it to 0 on
  // each such call drops what an earlier write left: after writing 30 to a body without a gun, the
  // next read still gives 0.
  return g ? g->ammo : (none = 0);
}
int& gun_reserve(ActiveRagdoll& b) {
  static int none = 0;
  WeaponPickup* g = b.gun.get();
  return g ? g->reserve : (none = 0);
}

// The part is an index from `RagdollBody::part_index`, passed on untested; `check` has refused
// names that give a negative one.
float& limb_cap(ActiveRagdoll& b, int part) {
  return RagdollInspector::limb_cap(b, part);
}

// A katana fighter's mind switch; a body of another kind has none, and a write to it is lost.
bool& mind_on(ActiveRagdoll& b) {
  static bool none = false;
  auto* f = dynamic_cast<BladeZemro*>(&b);
  return f ? f->mind_on : none;
}

std::string range_text(float lo, float hi) {
  char buf[64];
  // The range open at both ends is tested first, because the next branch would match it too and
  // print the lower bound as a limit. A range of 0 to 100 gives "between 0 and 100".
  if (hi == ANY && lo == -ANY) {
    std::snprintf(buf, sizeof buf, "a finite number");
  } else if (hi == ANY) {
    std::snprintf(buf, sizeof buf, "at least %g (and finite)", double(lo));
  } else {
    std::snprintf(buf, sizeof buf, "between %g and %g", double(lo), double(hi));
  }
  return buf;
}

// Within the field's range and finite as the float the body keeps (1e300 is not).
bool in_range(const nlohmann::json& v, float lo, float hi) {
  // `get<double>` throws on a value that is not a number, so the type is tested first.
  if (!v.is_number()) return false;
  const double x = v.get<double>();
  // The bounds are compared in double, before rounding to float: with a top of 1, the value
  // 1.00000001 is refused although it would round to 1.0f.
  return x >= double(lo) && x <= double(hi) && std::isfinite(float(x));
}
}  // namespace

const std::vector<BodyFields::Field>& BodyFields::table() {
  // Built on the first call and never changed afterwards, so the pointers that `find` hands out
  // stay valid. The order of the rows is the order in which `names` lists them.
  static const std::vector<Field> fields = {
      // Steering.
      number("_goal_speed", &steering<&Steering::_goal_speed>, 0.0f, ANY),
      number("_goal_stop", &steering<&Steering::_goal_stop>, 0.0f, ANY),
      flag("_has_goal", &steering<&Steering::_has_goal>),
      flag("walk_enabled", &steering<&Steering::walk_enabled>),
      number("facing", &inspected<&RagdollInspector::facing>, -ANY, ANY),
      number("_crouch_w", &inspected<&RagdollInspector::crouch_w>, 0.0f, 1.0f),
      number("_hands_w", &inspected<&RagdollInspector::hands_w>, 0.0f, 1.0f),
      number("_lean", &inspected<&RagdollInspector::lean>, -1.0f, 1.0f),
      number("_drag_w", &inspected<&RagdollInspector::drag_w>, 0.0f, 1.0f),
      number("_alert", &inspected<&RagdollInspector::alert>, 0.0f, ANY),
      number("_settle_t", &inspected<&RagdollInspector::settle_t>, 0.0f, ANY),
      number("fear", &inspected<&RagdollInspector::fear>, 0.0f, 1.0f),
      // Body and health.
      number("health", &vitals<&VitalSigns::Levels::health>, 0.0f, ANY),
      number("vital", &inspected<&RagdollInspector::vital>, 0.0f, 1.0f),
      number("shock", &inspected<&RagdollInspector::shock>, 0.0f, 1.0f),
      number("stun", &inspected<&RagdollInspector::stun>, 0.0f, ANY),
      number("strength", &inspected<&RagdollInspector::strength>, 0.0f, 1.0f),
      number("balance", &inspected<&RagdollInspector::balance>, 0.0f, 1.0f),
      sides("leg_hp", &inspected<&RagdollInspector::leg_hp>, 0.0f, 1.0f),
      sides("_sole_wet", &sole_wet, 0.0f, 1.0f),
      sides("_bloody_hand", &inspected<&RagdollInspector::bloody_hand>, 0.0f, ANY),
      flag("paralyzed", &inspected<&RagdollInspector::paralyzed>),
      flag("conscious", &inspected<&RagdollInspector::conscious>),
      number("blood", &vitals<&VitalSigns::Levels::blood>, 0.0f, RagdollPhysiology::BLOOD_MAX),
      number("oxygen", &vitals<&VitalSigns::Levels::oxygen>, 0.0f, 100.0f),
      number("adrenaline", &vitals<&VitalSigns::Levels::adrenaline>, 0.0f, 1.0f),
      number("lung_func", &vitals<&VitalSigns::Levels::lung_func>, 0.0f, 1.0f),
      flag("heart_ok", &vitals<&VitalSigns::Levels::heart_ok>),
      number("bleed_mult", &RagdollInspector::bleed_mult, 0.0f, MAX_MULT),
      number("pain_mult", &RagdollInspector::pain_mult, 0.0f, MAX_MULT),
      number("tissue_mult", &RagdollInspector::tissue_mult, 0.0f, MAX_MULT),
      number("shred_at", &RagdollInspector::shred_at, 0.0f, RagdollPhysiology::SHRED_AT),
      number("max_health", &RagdollInspector::max_health, 0.0f, ANY),
      flag("ai_enabled", &member<&ActiveRagdoll::ai_enabled>),
      flag("hunting", &member<&ActiveRagdoll::hunting>),
      whole("gun_ammo", &gun_ammo, 0.0f, MAX_ROUNDS),
      whole("gun_reserve", &gun_reserve, 0.0f, MAX_ROUNDS),
      per_part("limb_cap", &limb_cap, 0.0f, 1.0f),
      // The mind.
      number("suspicion", &inspected<&RagdollInspector::suspicion>, 0.0f, 1.0f),
      number("_aimed_t", &inspected<&RagdollInspector::aimed_t>, 0.0f, ANY),
      number("_idle_t", &member<&ActiveRagdoll::_idle_t>, -ANY, ANY),
      number("_threat_memory_t", &inspected<&RagdollInspector::threat_memory_t>, 0.0f, ANY),
      flag("mind_on", &mind_on),
  };
  return fields;
}

const BodyFields::Field* BodyFields::find(std::string_view name) {
  for (const Field& f : table())
    if (name == f.name) return &f;
  return nullptr;
}

// Must pass before `write` is called with the same field and value. It touches no body, so a
// script can be tested before a body exists.
std::string BodyFields::check(const Field& field, const nlohmann::json& value) {
  // Each message grows from a std::string: a literal in front of a temporary string makes
  // GCC 12 warn of overlapping copies (-Wrestrict) where there are none.
  const std::string got = std::string(", got ") + StepReader::shown(value);
  const std::string quoted = std::string("\"") + field.name + "\"";
  switch (field.kind) {
    case Kind::NUMBER:
      if (!value.is_number()) return quoted + " takes a number" + got;
      if (!in_range(value, field.lo, field.hi))
        return quoted + " must be " + range_text(field.lo, field.hi) + got;
      return "";
    case Kind::FLAG:
      if (!value.is_boolean()) return quoted + " takes true or false" + got;
      return "";
    case Kind::SIDES: {
      const std::string shape = quoted + " takes {\"r\": number, \"l\": number}";
      // An empty object is refused too, as it would write nothing without a word.
      if (!value.is_object() || value.empty()) return shape + got;
      for (const auto& [side, v] : value.items()) {
        if (!side_from(side)) return shape + ", not the side \"" + side + "\"";
        if (!v.is_number()) return shape + got;
        if (!in_range(v, field.lo, field.hi))
          return quoted + " sides must be " + range_text(field.lo, field.hi) + got;
      }
      return "";
    }
    case Kind::WHOLE:
      // JSON 3.0 is stored as a floating number and is refused; 3 is taken. The range also keeps
      // the value within an int for `write`.
      if (!value.is_number_integer() || !in_range(value, field.lo, field.hi))
        return quoted + " takes a whole number " + range_text(field.lo, field.hi) + got;
      return "";
    case Kind::PARTS: {
      const std::string shape = quoted + " takes {part name: number}";
      if (!value.is_object() || value.empty()) return shape + got;
      for (const auto& [part, v] : value.items()) {
        if (RagdollBody::part_index(part) < 0) return shape + ", not the part \"" + part + "\"";
        // There is no separate test for a number, since `in_range` refuses other types as well: a
        // string here gets the range message.
        if (!in_range(v, field.lo, field.hi))
          return quoted + " parts must be " + range_text(field.lo, field.hi) + got;
      }
      return "";
    }
  }
  // Each kind returns inside the switch; this line serves a kind outside the enum and gives every
  // path a value.
  return "";
}

// Relies on `check`: an unknown side would dereference an empty result, an unknown part would give
// a negative index, and a wrong type would throw from `get`.
void BodyFields::write(ActiveRagdoll& body, const Field& field, const nlohmann::json& value) {
  switch (field.kind) {
    case Kind::NUMBER:
      // A JSON integer converts as well, so a script may write 1 for 1.0.
      field.number(body) = value.get<float>();
      break;
    case Kind::FLAG:
      field.flag(body) = value.get<bool>();
      break;
    case Kind::SIDES:
      for (const auto& [side, v] : value.items()) field.sides(body)[*side_from(side)] = v.get<float>();
      break;
    case Kind::WHOLE:
      field.whole(body) = value.get<int>();
      break;
    case Kind::PARTS:
      // The accessor is called anew for each part named; the other parts keep their values.
      for (const auto& [part, v] : value.items()) field.parts(body, RagdollBody::part_index(part)) = v.get<float>();
      break;
  }
}

std::string BodyFields::names() {
  std::string out;
  for (const Field& f : table()) out += (out.empty() ? "" : ", ") + std::string(f.name);
  return out;
}
