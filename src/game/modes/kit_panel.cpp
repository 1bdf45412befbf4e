/*
 * Keeps a loadout in plain fields and mirrors them in rows of chips. A press goes to a pick
 * method, which changes the fields, relights the chips or rebuilds the PARTS row from them, and
 * emits `changed` last, so listeners read a finished state. The raw parts choice stays as picked,
 * and `given` decides on each call what it means for the current gun. Records leave through
 * `stored` and `live`; the static functions read them back with helpers that turn a missing or
 * mistyped value into a default.
 */
#include "game/modes/kit_panel.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "game/core/ui_style.h"
#include "game/player/player.h"
#include "game/player/workbench.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/weapons/gun_parts.h"
#include "game/weapons/guns.h"
#include "game/weapons/melee.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/ui/button.h"
#include "platform/ui/grid_container.h"
#include "platform/ui/hbox_container.h"
#include "platform/ui/label.h"

namespace {
// Strict about the type: a missing key, the number 1 or the string "true" all read as off, and a
// kit that is no object does too.
bool flag(const nlohmann::json& kit, const char* key) {
  if (!kit.is_object()) return false;
  const auto it = kit.find(key);
  return it != kit.end() && it->is_boolean() && it->get<bool>();
}

// A belt as the number it is, outside 0..2 none: narrowed to an int first, 4294967297 would
// read as 1.
Belt belt_of(const nlohmann::json& kit) {
  if (!kit.is_object()) return Belt::NONE;
  const auto it = kit.find("belt");
  if (it == kit.end() || !it->is_number_integer()) return Belt::NONE;
  // `is_number_integer` is true for unsigned values as well, so they are told apart here and
  // compared at full width.
  if (it->is_number_unsigned()) return it->get<uint64_t>() <= 2 ? Belt(it->get<uint64_t>()) : Belt::NONE;
  const int64_t b = it->get<int64_t>();
  return b >= 0 && b <= 2 ? Belt(b) : Belt::NONE;
}

// Saturates instead of wrapping: 4294967297 becomes 2147483647, which the caller's clamp then
// takes to its top value, where a plain cast would give 1. A fraction, even 1.0, gives the
// fallback.
int int_of(const nlohmann::json& more, const char* key, int fallback) {
  const auto it = more.find(key);
  if (it == more.end() || !it->is_number_integer()) return fallback;
  if (it->is_number_unsigned()) return int(std::min<uint64_t>(it->get<uint64_t>(), INT32_MAX));
  return int(std::clamp<int64_t>(it->get<int64_t>(), INT32_MIN, INT32_MAX));
}

std::string upper(std::string s) {
  // `toupper` is undefined for negative values other than EOF, and a plain char may be negative,
  // hence the cast to unsigned first.
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

KitPanel::KitPanel(Personality personality, int weapon, bool vest, bool helmet, std::string parts,
                   const nlohmann::json& more)
    : VBoxContainer("KitPanel"),
      _personality(personality),
      _weapon(Guns::is_valid(weapon) ? weapon : -1),
      _vest(vest),
      _helmet(helmet),
      _parts(std::move(parts)) {
  // Anything but an object is read as an empty one, so each optional key falls back to its
  // default.
  const nlohmann::json m = more.is_object() ? more : nlohmann::json::object();
  _vest_new = flag(m, "vest_new");
  _helmet_new = flag(m, "helmet_new");
  _belt = int(belt_of(m));
  _backpack = flag(m, "backpack");
  _pads = flag(m, "pads");
  // Ends inside the catalogue or at -1, which means no melee weapon: -5 becomes -1, and a number
  // past the end becomes the last index.
  _melee = std::clamp(int_of(m, "melee", -1), -1, int(Melee::WEAPONS.size()) - 1);
  // Gun and melee exclude each other, and melee wins when a kit names both.
  if (_melee >= 0) _weapon = -1;
  const bool any = flag(m, "any");
  // Without `any` there is no RANDOM chip to show or undo the state, so the flag is dropped.
  _random = any && flag(m, "random_personality");
  set_separation(ROW_GAP);
  _build_character(any);
  _build_weapon();
  _section("PARTS");
  _parts_row = add_child(std::make_unique<GridContainer>(WRAP_COLUMNS, "Parts"));
  _note = add_child(UiStyle::label("", NOTE_SIZE, NOTE_COLOR));
  _note->set_autowrap(true);
  _build_gear();
  // Has to follow the building steps: `_light` uses the character, gun, katana and gear chips
  // without a null check, and only the RANDOM chip may be absent.
  _light();
  show_parts();
}

// ---- building ------------------------------------------------------------------------------

Label* KitPanel::_section(const std::string& caption) {
  return add_child(UiStyle::caption(caption));
}

Button* KitPanel::_add_chip(Node* row, const std::string& text, std::function<void()> on_press) {
  return row->add_child(UiStyle::chip(text, std::move(on_press)));
}

void KitPanel::_build_character(bool any) {
  _section("CHARACTER");
  auto* row = add_child(std::make_unique<HBoxContainer>("Character"));
  // Passes the current personality along, so choosing RANDOM does not lose it and the records
  // still carry it.
  if (any) _random_chip = _add_chip(row, "RANDOM", [this] { _pick_character(true, _personality); });
  // The list sets the order on screen, while each chip is stored under its enum value, which
  // `_light` compares with.
  for (const Personality p : {Personality::COWARD, Personality::CURIOUS, Personality::AGGRESSIVE})
    _character[size_t(p)] =
        _add_chip(row, RagdollBody::personality_name(p), [this, p] { _pick_character(false, p); });
}

void KitPanel::_build_weapon() {
  _section("WEAPON");
  auto* first = add_child(std::make_unique<HBoxContainer>("Weapons"));
  auto* second = add_child(std::make_unique<HBoxContainer>("MoreWeapons"));
  const auto gun_chip = [this](Node* row, int w) {
    const std::string text = w < 0 ? "NONE" : upper(Guns::WEAPONS[size_t(w)].name);
    // Shifted by one so that NONE (-1) takes slot 0 and gun 0 takes slot 1. The calls below have
    // to fill all seven slots, since `_light` touches each of them.
    _guns[size_t(w + 1)] = _add_chip(row, text, [this, w] { _pick_gun(w, -1); });
  };
  gun_chip(first, -1);
  gun_chip(first, Gun::PISTOL);
  gun_chip(first, Gun::RIFLE);
  _katana = _add_chip(first, upper(Melee::WEAPONS[0].name), [this] { _pick_gun(-1, 0); });
  for (const int w : {Gun::SHOTGUN, Gun::SNIPER, Gun::AK74, Gun::M4A1}) gun_chip(second, w);
}

void KitPanel::_build_gear() {
  _section("GEAR");
  auto* row = add_child(std::make_unique<GridContainer>(WRAP_COLUMNS, "Gear"));
  _gear_row = row;
  // The order must match `GearChip`: the index is cast to that enum both on a press and when the
  // chips are lit.
  static constexpr std::array<const char*, 7> TEXTS{"VEST",        "HELMET",   "PLATE CARRIER", "FAST HELMET",
                                                    "BATTLE BELT", "BACKPACK", "PADS"};
  for (size_t i = 0; i < TEXTS.size(); ++i)
    _gear[i] = _add_chip(row, TEXTS[i], [this, i] { _switch_gear(GearChip(i)); });
}

// ---- picks ---------------------------------------------------------------------------------

void KitPanel::_pick_character(bool random, Personality p) {
  _random = random;
  _personality = p;
  _light();
  changed.emit();
}

// Leaves `_parts` alone. A preset the new gun does not have is ignored by `given`, and counts
// again once a gun that has it is picked.
void KitPanel::_pick_gun(int weapon, int melee) {
  _weapon = weapon;
  _melee = melee;
  _light();
  show_parts();
  changed.emit();
}

void KitPanel::_pick_parts(const std::string& choice) {
  _parts = choice;
  show_parts();
  changed.emit();
}

void KitPanel::_switch_gear(GearChip which) {
  // Taken before any field changes, because each case below turns the chip to the opposite of this
  // value.
  const bool lit = _gear_lit(which);
  switch (which) {
    case GearChip::VEST:
    case GearChip::PLATE_CARRIER:
      // Vest and plate carrier share one slot. With the vest on, the PLATE CARRIER chip is unlit,
      // so a press keeps `_vest` true and sets `_vest_new`: a swap in one press. Taking the piece
      // off leaves the variant flag as it was, and `gear` still reports it.
      _vest = !lit;
      if (!lit) _vest_new = which == GearChip::PLATE_CARRIER;
      break;
    case GearChip::HELMET:
    case GearChip::FAST_HELMET:
      _helmet = !lit;
      if (!lit) _helmet_new = which == GearChip::FAST_HELMET;
      break;
    case GearChip::BATTLE_BELT:
      // The chip stands for belt 1 only. A kit with belt 2 leaves it unlit, and a press then
      // replaces that belt with 1.
      _belt = lit ? 0 : 1;
      break;
    case GearChip::BACKPACK:
      _backpack = !lit;
      break;
    case GearChip::PADS:
      _pads = !lit;
      break;
  }
  _light_gear();
  changed.emit();
}

// ---- lighting ------------------------------------------------------------------------------

void KitPanel::_light() {
  if (_random_chip) _random_chip->set_pressed_no_signal(_random);
  // RANDOM puts out all the named chips, although `_personality` keeps its value.
  for (size_t p = 0; p < _character.size(); ++p)
    _character[p]->set_pressed_no_signal(!_random && size_t(_personality) == p);
  // Slot i stands for gun i - 1, so weapon 2 lights slot 3. With a melee weapon even NONE stays
  // dark, though `_weapon` is -1 then.
  for (size_t i = 0; i < _guns.size(); ++i)
    _guns[i]->set_pressed_no_signal(_melee < 0 && _weapon == int(i) - 1);
  _katana->set_pressed_no_signal(_melee == 0);
  _light_gear();
}

// Each pair of variants reads one worn flag and one variant flag, so at most one chip of the pair
// is lit.
bool KitPanel::_gear_lit(GearChip which) const {
  switch (which) {
    case GearChip::VEST:
      return _vest && !_vest_new;
    case GearChip::PLATE_CARRIER:
      return _vest && _vest_new;
    case GearChip::HELMET:
      return _helmet && !_helmet_new;
    case GearChip::FAST_HELMET:
      return _helmet && _helmet_new;
    case GearChip::BATTLE_BELT:
      return _belt == 1;
    case GearChip::BACKPACK:
      return _backpack;
    case GearChip::PADS:
      return _pads;
  }
  return false;
}

void KitPanel::_light_gear() {
  for (size_t i = 0; i < _gear.size(); ++i) _gear[i]->set_pressed_no_signal(_gear_lit(GearChip(i)));
}

// ---- parts ---------------------------------------------------------------------------------

std::string KitPanel::_gun_upper() const {
  return Guns::is_valid(_weapon) ? upper(Guns::WEAPONS[size_t(_weapon)].name) : "";
}

// The static empty build gives callers something to refer to after the call when no gun is picked;
// otherwise they see the player's current build itself, not a copy.
const GunBuild& KitPanel::_own_build() const {
  static const GunBuild NONE;
  return Guns::is_valid(_weapon) ? Player::builds[size_t(_weapon)] : NONE;
}

// Filters the raw choice without changing it. YOURS counts only while the player's build for this
// gun has parts, and a preset only while the workbench knows it for this gun.
std::string KitPanel::given() const {
  if (!Guns::is_valid(_weapon) || _melee >= 0 || _parts.empty()) return "";
  if (_parts == YOURS) return _own_build().empty() ? "" : YOURS;
  return Workbench::has_preset(Guns::WEAPONS[size_t(_weapon)].name, _parts) ? _parts : "";
}

GunBuild KitPanel::build() const {
  const std::string choice = given();
  if (choice.empty()) return {};
  // A choice that is not empty implies a valid gun, so `_weapon` can index the catalogue from here
  // on.
  if (choice == YOURS) return _own_build();
  return Workbench::preset_build(Guns::WEAPONS[size_t(_weapon)].name, choice);
}

void KitPanel::show_parts() {
  // Frees the chips of the rebuild before this one. Clearing after the loop instead would destroy
  // the chip whose press may still be running.
  _trash.clear();
  while (!_parts_row->children().empty())
    _trash.push_back(_parts_row->remove_child(_parts_row->children().back().get()));
  const bool gun = Guns::is_valid(_weapon) && _melee < 0;
  const std::string choice = given();
  const auto add = [this, &choice](const std::string& text, const std::string& value) {
    // The handler outlives this call, so it copies `value`; `choice` is needed only during the
    // rebuild and is held by reference.
    Button* c = _add_chip(_parts_row, text, [this, value] { _pick_parts(value); });
    c->set_name("Parts_" + text);
    c->set_pressed_no_signal(choice == value);
    return c;
  };
  add(AS_IT_COMES, "");
  Button* yours = add(YOURS, YOURS);
  // YOURS stays in the row when it cannot be used, so the first two chips are the same for every
  // gun and for none.
  if (!gun || _own_build().empty()) {
    yours->set_disabled(true);
    yours->set_color_override("font_disabled_color", UNAVAILABLE_TEXT);
  }
  if (gun)
    for (const GunPreset* p : Workbench::presets_for(Guns::WEAPONS[size_t(_weapon)].name))
      add(p->name, p->name);
  _note_parts();
  _fit_rows();
}

void KitPanel::fit_width(float width) {
  // A negative width counts as 0, which means no limit.
  _width = std::max(width, 0.0f);
  _fit_rows();
}

void KitPanel::_fit_rows() {
  for (GridContainer* row : {_parts_row, _gear_row}) {
    if (!row) continue;
    int columns = WRAP_COLUMNS;
    // Starts from the full count every time, so a row can widen again, then drops one column at a
    // time. If four columns need 400 px and three need 300, a width of 320 ends at three. One
    // column is kept even when it is too wide.
    row->set_columns(columns);
    while (_width > 0.0f && columns > 1 && row->combined_minimum_size().x > _width) row->set_columns(--columns);
  }
}

void KitPanel::_note_parts() {
  const bool gun = Guns::is_valid(_weapon) && _melee < 0;
  _note->set_visible(gun);  // an empty line would only push the gear down
  if (!gun) {
    _note->set_text("");
    return;
  }
  const std::string choice = given();
  // The hint shows only when nothing is chosen and nothing is built. With a build at hand but no
  // choice, the code below lists the player's own parts under YOURS, while the AS IT COMES chip is
  // the lit one.
  if (choice.empty() && _own_build().empty()) {
    char buf[160];
    std::snprintf(buf, sizeof buf, NOTE_UNBUILT, _gun_upper().c_str());
    _note->set_text(buf);
    return;
  }
  const GunBuild& shown = choice.empty() || choice == YOURS
                              ? _own_build()
                              : Workbench::preset_build(Guns::WEAPONS[size_t(_weapon)].name, choice);
  std::string names;
  for (const auto& [slot, id] : shown) {
    if (!names.empty()) names += ", ";
    names += GunParts::part_name(Guns::WEAPONS[size_t(_weapon)].name, slot, id);
  }
  _note->set_text((choice.empty() ? std::string(YOURS) : choice) + ": " +
                  (shown.empty() ? AS_IT_COMES : names));
}

const std::string& KitPanel::parts_note() const {
  return _note->text();
}

Button* KitPanel::chip(const std::string& text) const {
  // Walks the whole subtree with its own stack. The last child pushed is looked at first, so of
  // two buttons with the same text the later one is found.
  std::vector<const Node*> open{this};
  while (!open.empty()) {
    const Node* n = open.back();
    open.pop_back();
    if (const auto* b = dynamic_cast<const Button*>(n); b && b->text() == text) return const_cast<Button*>(b);
    for (const auto& c : n->children()) open.push_back(c.get());
  }
  return nullptr;
}

// ---- records -------------------------------------------------------------------------------

nlohmann::json KitPanel::gear() const {
  return {{"vest", _vest}, {"helmet", _helmet},     {"vest_new", _vest_new}, {"helmet_new", _helmet_new},
          {"belt", _belt}, {"backpack", _backpack}, {"pads", _pads}};
}

nlohmann::json KitPanel::stored() const {
  nlohmann::json k = gear();
  k["personality"] = RagdollBody::personality_name(_personality);
  k["random_personality"] = _random;
  k["weapon"] = _weapon;
  k["melee"] = _melee;
  // The raw choice, not `given`, so a choice that has no effect now survives saving.
  k["parts"] = _parts;
  return k;
}

nlohmann::json KitPanel::live() const {
  nlohmann::json k = gear();
  k["personality"] = RagdollBody::personality_name(_personality);
  k["random_personality"] = _random;
  k["weapon"] = _weapon;
  k["melee"] = _melee;
  // Resolved to actual parts, because a reader could not tell from the name YOURS which build was
  // meant.
  k["build"] = build().to_json();
  return k;
}

// Signed and unsigned numbers are tested apart, each at full width before the cast. Names must
// match exactly, including case; -1, 3 and an unknown name all end at CURIOUS.
KitPanel::Personality KitPanel::personality_of(const nlohmann::json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    const int64_t i = value.get<int64_t>();
    if (i >= 0 && i <= 2) return Personality(i);
  } else if (value.is_number_unsigned() && value.get<uint64_t>() <= 2) {
    return Personality(value.get<uint64_t>());
  } else if (value.is_string()) {
    for (const Personality p : {Personality::COWARD, Personality::AGGRESSIVE, Personality::CURIOUS})
      if (value.get<std::string>() == RagdollBody::personality_name(p)) return p;
  }
  return Personality::CURIOUS;
}

// ---- applying a kit to a ragdoll ---------------------------------------------------------

void KitPanel::dress(ActiveRagdoll* r, const nlohmann::json& kit) {
  // A kit that is no object leaves the outfit as it is, while an empty object takes all seven
  // pieces of gear off.
  if (!r || !kit.is_object()) return;
  Outfit o = r->outfit();
  o.vest = flag(kit, "vest");
  o.helmet = flag(kit, "helmet");
  o.vest_new = flag(kit, "vest_new");
  o.helmet_new = flag(kit, "helmet_new");
  o.belt = belt_of(kit);
  o.backpack = flag(kit, "backpack");
  o.pads = flag(kit, "pads");
  r->set_outfit(o);
}

// Reads the kit with the same helpers as `dress`, so odd values agree on both sides: a belt of 7
// is none in either. A kit that is no object compares as no gear at all.
bool KitPanel::wears(const ActiveRagdoll* r, const nlohmann::json& kit) {
  if (!r) return false;
  return r->outfit().vest == flag(kit, "vest") && r->outfit().helmet == flag(kit, "helmet") &&
         r->outfit().vest_new == flag(kit, "vest_new") && r->outfit().helmet_new == flag(kit, "helmet_new") &&
         r->outfit().belt == belt_of(kit) && r->outfit().backpack == flag(kit, "backpack") &&
         r->outfit().pads == flag(kit, "pads");
}

WeaponPickup* KitPanel::arm(ActiveRagdoll* r, int gun_index, bool quiet, const nlohmann::json& build) {
  if (!r) return nullptr;
  // A kit's build comes from a file or a peer: one that does not parse arms the gun as it comes.
  const auto parsed = GunBuild::from_json(build);
  return r->arm(gun_index, quiet, parsed ? *parsed : GunBuild());
}
