// The spawn panel: opening it over a paused game, the spot ahead of the player, the preview in
// the chosen kit, spawning it with the tuning, throwing it away, and the keys it takes first.
#include "game/modes/zemro_spawner.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/core/ui_style.h"
#include "game/modes/advanced_panel.h"
#include "game/modes/blade_zemro.h"
#include "game/modes/kit_panel.h"
#include "game/modes/mode_host.h"
#include "game/player/player.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/weapons/gun_parts.h"
#include "game/weapons/guns.h"
#include "game/weapons/melee.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/input/input_event.h"
#include "platform/math/math_util.h"
#include "platform/physics/physics_query.h"
#include "platform/physics/physics_world.h"
#include "platform/render/camera_3d.h"
#include "platform/ui/button.h"
#include "platform/ui/hbox_container.h"
#include "platform/ui/label.h"
#include "platform/ui/panel_container.h"
#include "platform/ui/style_box.h"
#include "platform/ui/vbox_container.h"

namespace {

constexpr float BUTTON_SIZE = 20;
// The three buttons side by side within the panel's width.
constexpr glm::vec2 BUTTON_MIN{130, 46};
// The values close copies from the tuning panel into `last`, which _build_panel hands to the next
// panel.
constexpr const char* TUNING_KEYS[] = {"health", "tissue", "shred", "bleed", "pain", "ai"};

std::string upper(std::string s) {
  // The parameter is unsigned char because toupper is undefined for negative values, which a plain
  // char may hold.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return s;
}

bool truth(const nlohmann::json& o, const char* key) {
  const auto it = o.find(key);
  return it != o.end() && it->is_boolean() && it->get<bool>();
}

nlohmann::json build_json(const GunBuild& b) {
  nlohmann::json out = nlohmann::json::object();
  for (const GunBuild::Entry& e : b) out[e.first] = e.second;
  return out;
}

// Any valid index into Melee::WEAPONS counts; an index outside it, such as -1, means no blade.
bool is_katana(int melee) {
  return melee >= 0 && melee < int(Melee::WEAPONS.size());
}

}  // namespace

ZemroSpawner::ZemroSpawner(ModeHost* host) : ScreenPanel("Spawner", TITLE, host), _mode_host(host) {
  _titled = false;
  set_layer(LAYER);
  set_input_handling(true);
}

ZemroSpawner::~ZemroSpawner() = default;

ActiveRagdoll* ZemroSpawner::preview() const {
  // A ragdoll given to free_later exists until its deletion, so the handle alone could still
  // return one that is on its way out.
  ActiveRagdoll* r = _preview.get();
  return r && !r->is_queued_for_deletion() ? r : nullptr;
}

// ---- the panel --------------------------------------------------------------------------------

void ZemroSpawner::on_enter_tree() {
  ScreenPanel::on_enter_tree();
  // The widgets are built once; entering the tree again keeps them and their picks.
  if (!_kit) _build_panel();
  set_visible(is_open());
}

void ZemroSpawner::_build_panel() {
  const nlohmann::json& l = last;
  auto* panel = make_child<PanelContainer>("Panel");
  panel->set_panel_style(StyleBox::flat(PANEL_COLOR, glm::vec4(PANEL_MARGIN)));
  panel->set_anchors_preset(Control::Preset::LEFT_WIDE);
  panel->set_offsets(0, 0, PANEL_W, 0);
  auto* column = panel->add_child(std::make_unique<VBoxContainer>("Column"));
  UiStyle::heading(column, TITLE, SUBTITLE);
  const auto weapon = l.find("weapon");
  const auto parts = l.find("parts");
  _kit = column->add_child(std::make_unique<KitPanel>(
      KitPanel::personality_of(l.value("personality", nlohmann::json())),
      weapon != l.end() && weapon->is_number_integer() ? weapon->get<int>() : -1, truth(l, "vest"),
      truth(l, "helmet"), parts != l.end() && parts->is_string() ? parts->get<std::string>() : "", l));
  // 540 less a margin of 24 on both sides leaves 492 for the kit.
  _kit->fit_width(PANEL_W - 2.0f * PANEL_MARGIN);
  _kit->changed.connect(this, [this] { _on_kit_changed(); });
  column->add_child(UiStyle::caption("ADVANCED"));
  _tuning = column->add_child(std::make_unique<AdvancedPanel>(l, true, false));
  _tuning->set_v_size_flags(Control::SIZE_EXPAND_FILL);
  auto* buttons = column->add_child(std::make_unique<HBoxContainer>("Buttons"));
  buttons->add_child(UiStyle::button(
      "SPAWN", [this] { confirm(); }, BUTTON_SIZE, BUTTON_MIN));
  buttons->add_child(UiStyle::button(
      "CANCEL", [this] { cancel(); }, BUTTON_SIZE, BUTTON_MIN));
  buttons->add_child(UiStyle::button(
      AdvancedPanel::RESET, [this] { _tuning->reset(); }, BUTTON_SIZE, BUTTON_MIN));
  _help = add_child(UiStyle::label(HELP, HELP_SIZE, HELP_COLOR));
  _help->set_anchors_preset(Control::Preset::BOTTOM_WIDE);
  // The line spans from the panel's right edge at 540 to the right edge of the screen, and from 56
  // to 40 units above the bottom, which is its own height of 16.
  _help->set_offsets(PANEL_W, -HELP_UP - HELP_SIZE, 0, -HELP_UP);
  _help->set_horizontal_alignment(HAlign::CENTER);
  _help->set_visible(!GameSettings::phone);
}

// ---- opening and closing ----------------------------------------------------------------------

void ZemroSpawner::open() {
  // The order matters: _build_preview stands the ragdoll at the spot chosen first, and it runs
  // after ScreenPanel::open so that the ragdoll enters a game already paused.
  if (is_open()) return;
  // 1.
  _choose_spot();
  // 2.
  if (_kit) _kit->show_parts();
  // 3., 4. The panel keeps running while the game it paused stands still.
  ScreenPanel::open();
  // 5.
  _build_preview();
}

void ZemroSpawner::close() {
  // cancel and confirm have each dealt with the preview before they call this. The picks are
  // copied in both cases, so a cancelled panel is remembered too.
  if (!is_open()) return;
  if (_tuning)
    for (const char* key : TUNING_KEYS) last[key] = _tuning->adv()[key];
  if (_kit) {
    // stored() must hold every key read below, since operator[] on a const JSON object is
    // undefined for a missing one.
    const nlohmann::json picks = _kit->stored();
    for (const char* key : {"personality", "weapon", "melee", "parts"}) last[key] = picks[key];
    for (const char* key : KitPanel::GEAR_KEYS) last[key] = picks[key];
  }
  ScreenPanel::close();
}

void ZemroSpawner::cancel() {
  if (!is_open()) return;
  _remove_preview();
  close();
}

// Hands over the preview itself instead of building a second ragdoll. The handle is emptied first,
// so neither a kit change nor _remove_preview can reach the ragdoll once it is let loose.
void ZemroSpawner::confirm() {
  ActiveRagdoll* r = preview();
  if (!is_open() || !r || !_tuning || !_kit) return;
  // 1.
  _preview = {};
  // 2.
  _tuning->apply(r);
  const bool ai = _tuning->adv()["ai"].get<bool>();
  // 3.
  if (auto* b = dynamic_cast<BladeZemro*>(r)) {
    // Runs after apply, so these two values stand whatever apply has set. A BladeZemro gets the AI
    // choice through mind_on and has ai_enabled off either way.
    b->mind_on = ai;
    b->ai_enabled = false;
  }
  // 4.
  Player* p = _mode_host ? _mode_host->host_player() : nullptr;
  // Without a host there is no player to walk to, and walking and hunting are both off.
  r->set_walk_target(Handle<SpatialNode>(p));
  r->set_walk_enabled(_mode_host && _mode_host->npcs_walking());
  r->hunting = _mode_host && _mode_host->npcs_hunting();
  // 5.
  r->add_to_group("npc");
  // 6.
  Game::get().log_event(r->tag() + " spawned: " + loadout_words(*r, *_kit, ai));
  // 7.
  close();
}

void ZemroSpawner::input(InputEvent& event) {
  // Key repeats are skipped, otherwise holding the N that opened the panel would cancel it at
  // once.
  if (!is_open() || event.handled || !event.pressed || event.echo) return;
  if (event.is_action_pressed("ui_cancel")) {
    event.set_handled();
    cancel();
  } else if (event.type == InputEventType::KEY && (event.key == Key::RETURN || event.key == Key::KP_ENTER)) {
    event.set_handled();
    confirm();
  } else if (event.type == InputEventType::KEY && event.key == Key::N) {
    event.set_handled();
    cancel();
  }
}

// ---- the spot ---------------------------------------------------------------------------------

std::pair<glm::vec3, float> ZemroSpawner::spot_ahead(PhysicsWorld& world, const glm::vec3& feet,
                                                     glm::vec3 forward) {
  // 1.
  forward = horizontal(forward);
  // A forward this short has no usable direction, and normalizing a zero vector would divide by
  // zero, so -Z stands in.
  forward = glm::length(forward) < FLAT_MIN ? glm::vec3(0.0f, 0.0f, -1.0f) : glm::normalize(forward);
  // 2., 3.
  RayQuery ray;
  ray.from = feet + glm::vec3(0.0f, EYE_UP, 0.0f);
  // The ray reaches 4.1 m, past the preferred 3.5, because a wall just behind the spot must also
  // push it nearer: one at 4.0 m gives 3.4.
  ray.to = ray.from + forward * (DIST + WALL_GAP);
  ray.mask = Layers::WORLD;
  RayHit hit;
  float dist = DIST;
  // A wall at 3.0 m gives 2.4. One at 1.0 m would give 0.4 and is held at 0.8, so close to a wall
  // the full gap is not kept.
  if (world.intersect_ray(ray, hit))
    dist = std::clamp(glm::distance(ray.from, hit.position) - WALL_GAP, NEAREST, DIST);
  // 4.
  glm::vec3 at = feet + forward * dist;
  RayQuery down;
  // Starting 1 m above the feet finds floors up to that much higher, and the ray ends 4 m below
  // them.
  down.from = at + glm::vec3(0.0f, EYE_UP, 0.0f);
  down.to = at - glm::vec3(0.0f, FLOOR_DOWN, 0.0f);
  down.mask = Layers::WORLD;
  // With no floor in reach the height of the feet stays. A floor at -2 returns a spot at -1.95.
  // For forward (0, 0, -1) the yaw is atan2(0, -1), half a turn, which points the ragdoll's -Z
  // axis back at the player.
  if (world.intersect_ray(down, hit)) at.y = hit.position.y;
  // 5.
  return {at + glm::vec3(0.0f, SPOT_UP, 0.0f), std::atan2(forward.x, forward.z)};
}

void ZemroSpawner::_choose_spot() {
  Player* p = _mode_host ? _mode_host->host_player() : nullptr;
  World3D* w = p ? p->world3d() : nullptr;
  // Without a player in a world, the spot and yaw of the previous opening stay.
  if (!p || !w) return;
  // The camera's view direction is its negative Z axis; it is preferred to the body's heading so
  // that the preview stands where the player looks.
  glm::vec3 forward = p->cam() ? -p->cam()->global_transform().basis.z() : p->flat_forward();
  if (glm::length(horizontal(forward)) < FLAT_MIN) forward = p->flat_forward();
  const auto [at, yaw] = spot_ahead(w->service<PhysicsWorld>(), p->global_position(), forward);
  _spot = at;
  _yaw = yaw;
}

// ---- the preview ------------------------------------------------------------------------------

void ZemroSpawner::_build_preview() {
  // 1.
  _remove_preview();
  // The ragdoll becomes a child of the panel's parent, not of the panel, so it does not hang on
  // the panel after confirm.
  Node* root = parent();
  if (!root || !_kit) return;
  // 2.
  std::unique_ptr<ActiveRagdoll> made;
  // The blade fighter is a class of its own, so switching the katana on or off takes a new
  // ragdoll.
  if (is_katana(_kit->melee())) {
    auto fighter = std::make_unique<BladeZemro>();
    fighter->view_yaw = _yaw;
    made = std::move(fighter);
  } else {
    made = std::make_unique<ActiveRagdoll>();
  }
  // Place, character and gear are set before add_child, so the ragdoll enters the tree complete.
  // Ownership moves to the tree there, and the gun is then given through the returned pointer.
  made->set_position(_spot);
  made->set_rotation({0.0f, _yaw, 0.0f});
  // 3.
  made->set_random_personality(false);
  made->set_personality(_kit->personality());
  // 4.
  KitPanel::dress(made.get(), _kit->gear());
  // 5. It enters while the game is paused: it stands frozen and gets its number.
  ActiveRagdoll* r = root->add_child(std::move(made));
  _preview = r;
  // 6.
  if (Guns::is_valid(_kit->weapon())) KitPanel::arm(r, _kit->weapon(), true, build_json(_kit->build()));
}

void ZemroSpawner::_remove_preview() {
  ActiveRagdoll* r = preview();
  // The handle is emptied at once, so a second call finds no preview and cannot free the ragdoll
  // or release its number twice.
  _preview = {};
  if (!r) return;
  // The gun is freed by its own call, so that no pickup is left behind by a discarded preview.
  if (WeaponPickup* g = r->gun.get()) g->free_later();
  r->free_later();
  // free_later only queues the deletion, so the number can still be read here. Handing it back
  // keeps rebuilt previews from holding one each.
  Game::get().release_specimen_id(r->specimen_id());
}

bool ZemroSpawner::_preview_fits() const {
  const ActiveRagdoll* r = preview();
  if (!r || !_kit) return false;
  const WeaponPickup* g = r->gun.get();
  // No gun in hand and an invalid pick both count as -1, so an unarmed preview fits a kit without
  // a gun. The build is compared only when a gun is held.
  const int held = g ? g->kind : -1;
  const bool blade = dynamic_cast<const BladeZemro*>(r) != nullptr;
  return KitPanel::wears(r, _kit->gear()) && held == (Guns::is_valid(_kit->weapon()) ? _kit->weapon() : -1) &&
         blade == is_katana(_kit->melee()) && (!g || g->build == _kit->build());
}

void ZemroSpawner::_on_kit_changed() {
  // A change signal that comes while no preview stands is ignored; open builds one from the kit as
  // it is then.
  if (!preview()) return;
  // The character alone can change in place. Any other difference builds a new ragdoll at the same
  // spot and yaw.
  if (_preview_fits()) {
    preview()->set_personality(_kit->personality());
    return;
  }
  _build_preview();
}

// ---- the log line -----------------------------------------------------------------------------

std::string ZemroSpawner::loadout_words(const ActiveRagdoll& r, const KitPanel& kit, bool ai) {
  std::vector<std::string> words{RagdollBody::personality_name(r.personality())};
  if (const WeaponPickup* g = r.gun.get()) {
    // The name is kept in its own spelling for the part lookup below; only the printed copy is
    // upper case.
    const std::string name = g->weapon().name;
    std::string w = upper(name);
    const std::string given = kit.given();
    // A parts choice with a name goes in quotes after the gun; an empty one or YOURS is left out.
    // The parts themselves follow in brackets.
    if (!given.empty() && given != KitPanel::YOURS) w += " \"" + given + "\"";
    if (!g->build.empty()) {
      std::string list;
      for (const GunBuild::Entry& e : g->build) {
        if (!list.empty()) list += ", ";
        list += GunParts::part_name(name, e.first, e.second);
      }
      w += " [" + list + "]";
    }
    words.push_back(w);
  }
  // The blade is read from the kit, not from the ragdoll; is_katana also guards the index into
  // WEAPONS.
  if (is_katana(kit.melee())) words.push_back(upper(Melee::WEAPONS[size_t(kit.melee())].name));
  const Outfit& o = r.outfit();
  if (o.vest) words.push_back(o.vest_new ? "PLATE CARRIER" : "VEST");
  if (o.helmet) words.push_back(o.helmet_new ? "FAST HELMET" : "HELMET");
  if (o.belt != Belt::NONE) words.push_back("BATTLE BELT");
  if (o.backpack) words.push_back("BACKPACK");
  if (o.pads) words.push_back("PADS");
  if (!ai) words.push_back("NO AI");
  std::string out;
  // The comma goes before each word but the first: "VEST" and "PADS" after a character X give "X,
  // VEST, PADS".
  for (const std::string& w : words) out += (out.empty() ? "" : ", ") + w;
  return out;
}
