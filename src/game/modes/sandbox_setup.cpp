/*
 * Fills the sandbox menu panel with its rows and keeps the choices in static members, so they
 * outlive the panel object. The constructor builds the widgets from those choices and widget
 * callbacks write changes back. On START or closing, the base class calls _save, which writes them
 * to the file. settings builds the start record from the count and, for a chosen loadout, the kit
 * panel's current state. load_saved has to run before construction for the saved loadout and kit
 * to show, since _on_open puts only the count back into its widgets.
 */
#include "game/modes/sandbox_setup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/core/game_settings.h"
#include "game/core/ui_style.h"
#include "game/modes/kit_panel.h"
#include "game/modes/map_row.h"
#include "game/weapons/guns.h"
#include "platform/storage/config_file.h"
#include "platform/storage/user_data.h"
#include "platform/ui/button.h"
#include "platform/ui/h_slider.h"
#include "platform/ui/hbox_container.h"
#include "platform/ui/label.h"

namespace {
bool truth(const nlohmann::json& kit, const char* key) {
  const auto it = kit.find(key);
  return it != kit.end() && it->is_boolean() && it->get<bool>();
}

// A whole number from a file, clamped while still a double so that 1e300 reads as the top.
int clamped_whole(const nlohmann::json& v, int lo, int hi, int fallback) {
  if (!v.is_number()) return fallback;
  // Unsigned is tested first because is_number_integer is true for it as well: a value above the
  // int64 range would turn negative there and clamp to lo instead of hi.
  if (v.is_number_unsigned()) return int(std::min<uint64_t>(v.get<uint64_t>(), uint64_t(hi)));
  if (v.is_number_integer()) return int(std::clamp<int64_t>(v.get<int64_t>(), lo, hi));
  // Fractions are cut toward zero after the clamp: with 0..40, 12.7 gives 12 and -3.5 gives 0.
  return int(std::trunc(std::clamp(v.get<double>(), double(lo), double(hi))));
}

// A whole-number kit value inside lo..hi, or nothing.
std::optional<int> whole_in(const nlohmann::json& kit, const char* key, int lo, int hi) {
  const auto it = kit.find(key);
  // Only JSON integers pass. 2.0 is stored as a floating-point number and gives nothing, although
  // its value is whole.
  if (it == kit.end() || !it->is_number_integer()) return std::nullopt;
  // Non-negative integers parsed from text are unsigned, while those set from an int are signed,
  // so both branches are needed. The unsigned one assumes lo is 0 or less, as it is for belt (0)
  // and weapon (-1).
  if (it->is_number_unsigned())
    return it->get<uint64_t>() <= uint64_t(hi) && lo <= 0 ? std::optional<int>(int(it->get<uint64_t>()))
                                                          : std::nullopt;
  const int64_t x = it->get<int64_t>();
  return x >= lo && x <= hi ? std::optional<int>(int(x)) : std::nullopt;
}

Label* note(Node* parent, const std::string& text) {
  Label* l = parent->add_child(UiStyle::label(text, SetupPanel::NOTE_SIZE, SetupPanel::NOTE_COLOR));
  l->set_autowrap(true);
  return l;
}
}  // namespace

SandboxSetup::SandboxSetup() : SetupPanel("SandboxSetup", "SANDBOX", "S E T   U P   T H E   H A L L") {
  _build_count();
  _map = rows()->add_child(map_row([] { return map_id; }, [](const std::string& id) { map_id = id; }));
  rows()->add_child(play_as_row());
  _build_loadout();
}

// ---- the file ------------------------------------------------------------------------------

nlohmann::json SandboxSetup::clean_kit(const nlohmann::json& kit) {
  // The result is built up from known keys instead of editing the input, so unknown keys in the
  // file fall away.
  nlohmann::json k = nlohmann::json::object();
  if (!kit.is_object()) return k;
  // All gear keys but "belt" are yes or no; "belt" is a whole number from 0 to 2. The string_view
  // makes the comparison go by text, not by pointer.
  for (const char* key : KitPanel::GEAR_KEYS)
    if (std::string_view(key) != "belt") k[key] = truth(kit, key);
  k["belt"] = whole_in(kit, "belt", 0, 2).value_or(0);
  const auto p = kit.find("personality");
  k["personality"] = RagdollBody::personality_name(p == kit.end() ? KitPanel::Personality::CURIOUS
                                                                  : KitPanel::personality_of(*p));
  k["random_personality"] = truth(kit, "random_personality");
  if (const auto w = whole_in(kit, "weapon", -1, Guns::COUNT - 1)) k["weapon"] = *w;
  // The kit panel clamps the melee index itself; only its kind is checked here.
  if (const auto m = kit.find("melee"); m != kit.end() && m->is_number_integer()) k["melee"] = *m;
  const auto parts = kit.find("parts");
  k["parts"] = parts != kit.end() && parts->is_string() ? parts->get<std::string>() : "";
  return k;
}

void SandboxSetup::load_saved() {
  if (_loaded) return;
  // Set before the read, so a missing or damaged file is not tried again and a later call cannot
  // overwrite choices made meanwhile.
  _loaded = true;
  ConfigFile cfg;
  cfg.load(UserData::file(FILE));  // a damaged file still gives what it could read
  // A stored 55 gives 40, a string gives 10, and a missing key leaves count as it is.
  if (const auto* c = cfg.get(SECTION, "count")) count = clamped_whole(*c, 0, MAX_COUNT, DEFAULT_COUNT);
  // Any name other than "chosen" reads as random.
  loadout = cfg.get_string(SECTION, "loadout", LOADOUT_NAMES[0]) == LOADOUT_NAMES[1] ? Loadout::CHOSEN
                                                                                     : Loadout::RANDOM;
  map_id = cfg.get_string(SECTION, "map", "");
  const auto* kit = cfg.get(SECTION, "kit");
  kit_picks = kit ? clean_kit(*kit) : nlohmann::json::object();
}

std::string SandboxSetup::save() {
  const std::string path = UserData::file(FILE);
  ConfigFile cfg;
  cfg.load(path);  // other sections of the file stay as they are
  cfg.set(SECTION, "count", count);
  // The enum value is the index into the names, so LOADOUT_NAMES and LOADOUT_TEXTS must keep the
  // order of Loadout.
  cfg.set(SECTION, "loadout", LOADOUT_NAMES[size_t(loadout)]);
  cfg.set(SECTION, "map", map_id);
  cfg.set(SECTION, "kit", kit_picks);
  return cfg.save(path);
}

void SandboxSetup::init() {
  // Only the statics are reset; the widgets of a panel already built keep what they show.
  count = DEFAULT_COUNT;
  loadout = Loadout::RANDOM;
  map_id.clear();
  kit_picks = nlohmann::json::object();
  _loaded = false;
}

// ---- the rows ------------------------------------------------------------------------------

void SandboxSetup::_build_count() {
  auto* row = rows()->add_child(std::make_unique<HBoxContainer>("Zemros"));
  Label* caption = row->add_child(UiStyle::label("ZEMROS", TEXT_SIZE));
  caption->set_custom_minimum_size({CAPTION_W, 0});
  caption->set_vertical_alignment(VAlign::CENTER);
  _count = row->add_child(UiStyle::slider(0, MAX_COUNT, 1));
  _count->set_value_no_signal(count);
  _count_text = row->add_child(UiStyle::label(std::to_string(count), TEXT_SIZE));
  _count_text->set_custom_minimum_size({NUMBER_W, 0});
  _count_text->set_vertical_alignment(VAlign::CENTER);
  // The slider reports a double; rounding turns 11.9999 into 12, where a plain cast would give 11.
  _count->value_changed.connect(this, [this](double v) {
    count = int(std::lround(v));
    _count_text->set_text(std::to_string(count));
  });
  char buf[96];
  std::snprintf(buf, sizeof buf, COUNT_NOTE, MAX_COUNT);
  note(rows(), buf);
}

void SandboxSetup::_build_loadout() {
  rows()->add_child(UiStyle::caption("LOADOUT"));
  auto* row = rows()->add_child(std::make_unique<HBoxContainer>("Loadout"));
  for (size_t i = 0; i < _loadout.size(); ++i)
    _loadout[i] = row->add_child(UiStyle::chip(LOADOUT_TEXTS[i], [this, i] { _pick_loadout(Loadout(i)); }));
  _random_note = note(rows(), RANDOM_NOTE);
  // kit_picks must be a JSON object even when nothing is picked, because value() throws on any
  // other kind.
  const nlohmann::json& k = kit_picks;
  const auto weapon = k.find("weapon");
  nlohmann::json more = k;
  more["any"] = true;
  _kit = rows()->add_child(std::make_unique<KitPanel>(
      KitPanel::personality_of(k.value("personality", nlohmann::json())),
      weapon != k.end() && weapon->is_number_integer() ? weapon->get<int>() : -1, truth(k, "vest"),
      truth(k, "helmet"), k.value("parts", nlohmann::json("")).is_string() ? k.value("parts", "") : "",
      more));
  _kit->changed.connect(this, [this] { _copy_kit(); });
  // Comes last because it shows and hides _random_note and _kit, which must exist by then.
  _pick_loadout(loadout);
}

void SandboxSetup::_pick_loadout(Loadout l) {
  loadout = l;
  for (size_t i = 0; i < _loadout.size(); ++i) _loadout[i]->set_pressed_no_signal(Loadout(i) == l);
  _random_note->set_visible(l == Loadout::RANDOM);
  _kit->set_visible(l == Loadout::CHOSEN);
}

void SandboxSetup::_copy_kit() {
  kit_picks = _kit->stored();
}

std::unique_ptr<MapRow> SandboxSetup::map_row(std::function<std::string()> get,
                                              std::function<void(const std::string&)> set) {
  return std::make_unique<MapRow>(std::move(get), std::move(set));
}

std::unique_ptr<Control> SandboxSetup::play_as_row() {
  auto column = std::make_unique<VBoxContainer>("PlayAs");
  column->add_child(UiStyle::caption(PLAY_AS_CAPTION));
  auto* row = column->add_child(std::make_unique<HBoxContainer>("PlayAsChips"));
  // The function is static and has no panel to keep the buttons in, so the chips' callbacks share
  // ownership of the array. It is filled as the loop runs, and a callback reads it only when its
  // chip is pressed, after both entries are set.
  auto chips = std::make_shared<std::array<Button*, 2>>();
  for (size_t i = 0; i < chips->size(); ++i) {
    (*chips)[i] = row->add_child(UiStyle::chip(PLAY_AS_TEXTS[i], [chips, i] {
      GameSettings::play_as = int(i);
      GameSettings::save();  // a failure is kept by the settings store and shown by its panel
      // Exactly one chip ends up pressed, also when the one already chosen is pressed again.
      for (size_t j = 0; j < chips->size(); ++j) (*chips)[j]->set_pressed_no_signal(j == i);
    }));
    (*chips)[i]->set_pressed_no_signal(GameSettings::play_as == int(i));
  }
  return column;
}

// ---- opening and starting ------------------------------------------------------------------

void SandboxSetup::_on_open() {
  _kit->show_parts();
  _count->set_value_no_signal(count);
  _count_text->set_text(std::to_string(count));
}

void SandboxSetup::_before_start() {
  // SetupPanel calls this before _save, so the file gets the kit as the panel now holds it even if
  // no change signal came.
  _copy_kit();
}

SandboxSetupRecord SandboxSetup::settings() const {
  SandboxSetupRecord r{.count = count};
  // kit_picks names the parts choice without its build, so the kit is taken from the panel's
  // live() instead.
  if (loadout == Loadout::CHOSEN) r.kit = _kit->live();
  return r;
}

const std::string& SandboxSetup::count_text() const {
  return _count_text->text();
}
