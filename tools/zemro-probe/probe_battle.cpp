// The battle's probe step: driving the setup, the keys and clicks outside a fighter, following
// and taking over, the end's buttons, and reading the battle's state.
#include "probe_battle.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "game/modes/advanced_panel.h"
#include "game/modes/battle.h"
#include "game/modes/battle_setup.h"
#include "game/modes/battle_setup_panel.h"
#include "game/modes/capture_bar.h"
#include "game/modes/kit_panel.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/shell/main.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/input/input.h"
#include "platform/input/input_event.h"
#include "platform/render/camera_3d.h"
#include "platform/render/label_3d.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/scene/scene.h"
#include "platform/scene/spatial_node.h"
#include "platform/ui/button.h"
#include "platform/ui/h_slider.h"
#include "platform/ui/label.h"
#include "platform/ui/ui_root.h"
#include "probe_output.h"
#include "probe_session.h"
#include "step_reader.h"

namespace {

using Record = ProbeOutput::Record;

// Returned for an unknown word as well as an unknown key, so a new form has to be added here and
// to BARE or parse_object.
constexpr const char* USAGE =
    "\"battle\" must be one of \"toggle_point\", \"clear\", \"repeat\", \"start\", \"unfollow\", \"let_go\", "
    "\"keep_watching\", \"end_battle\", \"read\", or {\"team\"}, {\"kit\"}, {\"adv\"}, {\"place\": {\"at\", "
    "\"as\"}}, {\"point\"}, {\"remove\"}, {\"key\", \"hold\"}, {\"click\": {\"at\", \"button\"}}, "
    "{\"follow\"}, "
    "{\"next\"}, {\"take\"}, {\"results\"}, {\"score\": [red, blue]}, {\"kill\": {\"who\", \"cause\"}}";

// The steps without a value. Each has its branch in Step::run except "read", which matches none
// there and so goes straight to the report.
constexpr const char* BARE[] = {"toggle_point", "clear",         "repeat",     "start", "unfollow",
                                "let_go",       "keep_watching", "end_battle", "read"};

// Components are written as they are checked, so `out` may be partly changed when this returns
// false. The callers refuse the step in that case.
bool finite_point(const nlohmann::json& v, glm::vec3& out) {
  if (!v.is_array() || v.size() != 3) return false;
  for (size_t i = 0; i < 3; ++i) {
    if (!v[i].is_number() || !std::isfinite(v[i].get<double>())) return false;
    out[int(i)] = v[i].get<float>();
  }
  return true;
}

const char* phase_name(Battle::Phase p) {
  switch (p) {
    case Battle::Phase::SETUP:
      return "SETUP";
    case Battle::Phase::FIGHT:
      return "FIGHT";
    case Battle::Phase::OVER:
      return "OVER";
  }
  return "";
}

// Walks the setup's specs and pairs spec i with fighter i. The spec's text form is parsed into the
// output's record type, and the live values are then set on top of it. A slot without a fighter,
// or a fighter without a gun, gets nulls, so every record has these keys.
Record records_of(const Battle& b, const ProbeSession& s) {
  Record out = Record::array();
  const std::vector<ActiveRagdoll*> zemros = b.zemros();
  for (size_t i = 0; i < b.specs().size(); ++i) {
    Record r = Record::parse(b.specs()[i].dump());
    const ActiveRagdoll* z = i < zemros.size() ? zemros[i] : nullptr;
    const WeaponPickup* g = z ? z->gun.get() : nullptr;
    r["gun"] = g ? Record(g->weapon().name) : Record();
    r["rounds"] = g ? Record(g->ammo) : Record();
    r["spare"] = g ? Record(g->reserve) : Record();
    r["tag"] = z ? Record(z->tag()) : Record();
    r["name"] = z ? Record(s.name_of(z)) : Record();
    r["dead"] = z ? Record(z->is_dead()) : Record();
    r["at"] = z ? ProbeOutput::vec(z->center()) : Record();
    out.push_back(r);
  }
  return out;
}

// Asks for visibility through the whole tree: a label that is itself visible inside a hidden panel
// counts as not shown and gives null.
Record shown_text(const Label* l) {
  return l && l->is_visible_in_tree() ? Record(l->text()) : Record();
}

// The widgets are tested one by one since each may be absent; missing texts become "" and hidden
// panels become null. The title and reason are read only behind a visible plate, and the results
// title only behind visible results.
Record hud_of(const Battle& b) {
  Record h;
  h["shown"] = b.fight_hud() && b.fight_hud()->is_visible();
  h["labels"] = {b.team_label(0) ? b.team_label(0)->text() : "",
                 b.team_label(1) ? b.team_label(1)->text() : ""};
  h["clock"] = b.clock() ? b.clock()->text() : "";
  h["status"] = b.status_line() ? b.status_line()->text() : "";
  h["bar"] = b.capture_bar() ? Record(ProbeOutput::value(b.capture_bar()->value)) : Record();
  h["won_note"] = shown_text(b.won_note());
  h["plate"] = b.win_plate() && b.win_plate()->is_visible()
                   ? Record{{"title", b.win_title()->text()}, {"reason", b.win_reason()->text()}}
                   : Record();
  h["results"] = b.results() && b.results()->is_visible() ? Record(b.results_title()->text()) : Record();
  return h;
}

// The script's name wins, and the tag stands in for fighters the script never named, so a living
// pointer always gives some label.
Record name_or_tag(const ProbeSession& s, const ActiveRagdoll* r) {
  if (!r) return Record();
  const std::string name = s.name_of(r);
  return name.empty() ? Record(r->tag()) : Record(name);
}

/// The squad director's and the deathmatch's state: scores, slot timers, corpses, every slot's
/// order, the halves, the moving halves and the flanks.
void director_of(const Battle& b, const ProbeSession& s, Record& o) {
  o["score"] = {b.score()[0], b.score()[1]};
  Record dead = Record::array(), down = Record::array();
  for (double t : b.dead_t()) dead.push_back(ProbeOutput::value(float(t)));
  for (double t : b.down_t()) down.push_back(ProbeOutput::value(float(t)));
  o["dead_t"] = dead;
  o["down_t"] = down;
  Record corpses = Record::array();
  for (const ActiveRagdoll* c : b.corpses()) corpses.push_back(name_or_tag(s, c));
  o["corpses"] = corpses;
  Record orders = Record::array(), halves = Record::array();
  // One entry is pushed to both lists for each slot, null for an empty one in "orders", so index i
  // means the same slot in "orders" and "halves".
  for (const ActiveRagdoll* r : b.zemros()) {
    halves.push_back(b.half_of(r));
    if (!r) {
      orders.push_back(Record());
      continue;
    }
    // The goal is optional: an order without a place to go prints a null goal.
    const std::optional<glm::vec3> goal = r->order_goal();
    orders.push_back({{"who", name_or_tag(s, r)},
                      {"order", ActiveRagdoll::order_name(r->order())},
                      {"goal", goal ? ProbeOutput::vec(*goal) : Record()},
                      {"done", r->order_done()}});
  }
  o["orders"] = orders;
  o["halves"] = halves;
  o["moving"] = {b.moving()[0], b.moving()[1]};
  o["flanker"] = {name_or_tag(s, b.flanker(0)), name_or_tag(s, b.flanker(1))};
  Record flank = Record::array();
  for (int t = 0; t < 2; ++t) flank.push_back(b.flank_at(t) ? ProbeOutput::vec(*b.flank_at(t)) : Record());
  o["flank_at"] = flank;
}

// Without a UI root the size falls back to 1 by 1, which keeps it from being zero when a click is
// projected to the screen.
glm::vec2 window_size(const Scene& scene) {
  const UiRoot* root = UiRoot::find(&scene);
  return root ? root->window_size() : glm::vec2(1.0f);
}

// Takes the event by value, so a caller can change one event and send it again, as the key and
// click steps do for press and release.
void send(Scene& scene, InputEvent e) {
  Input::get().dispatch(e, &scene);
}

/// The fighter of the battle that a script name stands for, or null (with a note on stderr).
ActiveRagdoll* fighter_named(ProbeSession& s, const Battle& b, const std::string& who) {
  ActiveRagdoll* r = s.body(who);
  if (!r) return nullptr;
  // A script name can also belong to a ragdoll outside the battle, and the battle's methods must
  // not be handed one, hence the search through its fighters.
  for (ActiveRagdoll* z : b.zemros())
    if (z == r) return r;
  std::fprintf(stderr, "zemro-probe: battle: \"%s\" is no fighter of the battle; step skipped\n",
               who.c_str());
  return nullptr;
}

/// A fighter's name given by an earlier step, into `out.who`.
std::string known_name(const nlohmann::json& v, const std::set<std::string>& names, ProbeBattle::Step& out) {
  if (!v.is_string()) return "\"who\" must be a fighter's name or a slot";
  out.who = v.get<std::string>();
  // `names` holds what earlier steps introduced, so the order of steps matters: a fighter has to
  // be placed under a name before another step uses it.
  if (!names.count(out.who)) return "no earlier step named \"" + out.who + "\"";
  return "";
}

// Checks the value of a one-key step and stores it in the fields that Step::run reads for that
// key. It returns "" on success; a key that matches no branch gets the usage text. Whatever can be
// known without a running battle is refused here, and the rest is checked when the step runs.
std::string parse_object(const std::string& key, const nlohmann::json& value,
                         const std::set<std::string>& names, ProbeBattle::Step& out) {
  auto known = [&](const char* field) -> std::string {
    if (!value.is_string()) return "\"" + key + "\" must be a fighter's name";
    out.who = value.get<std::string>();
    if (!names.count(out.who))
      return std::string("\"") + field + "\": no earlier step named \"" + out.who + "\"";
    return "";
  };
  if (key == "team") {
    if (!StepReader::whole_within(value, 0, 1)) return "\"team\" must be 0 or 1";
    out.team = value.get<int>();
    return "";
  }
  if (key == "kit") {
    if (!value.is_array() || value.empty()) return "\"kit\" must be a list of chip texts";
    // A panel of its own, made just to ask which chip texts exist, so a misspelt chip is refused
    // before the battle runs. The live panel is asked again in run(), because it may not show
    // every chip at that moment.
    const KitPanel probe;
    for (const auto& p : value) {
      if (!p.is_string()) return "\"kit\" must be a list of chip texts";
      if (!probe.chip(p.get<std::string>()))
        return "\"kit\": the kit panel has no chip \"" + p.get<std::string>() + "\"";
      out.picks.push_back(p.get<std::string>());
    }
    return "";
  }
  if (key == "adv") {
    if (!value.is_object() || value.empty()) return "\"adv\" must be {key: value} of the tuning values";
    // A throwaway panel that supplies the sliders' limits, so the ranges are not written down a
    // second time here.
    const AdvancedPanel probe(nlohmann::json::object(), false);
    for (const auto& [k, v] : value.items()) {
      if (k == "ai" || !AdvancedPanel::DEFAULTS.contains(k)) return "\"adv\": no tuning value \"" + k + "\"";
      const HSlider* slider = probe.slider(k);
      if (!v.is_number() || !std::isfinite(v.get<double>()) || !slider)
        return "\"adv\": \"" + k + "\" must be a number";
      // The "tissue" slider holds the base-10 logarithm of the value: 10 sits at 1 and 0.1 at -1.
      // The floor of 1e-9 keeps the logarithm defined for zero and negative input, which then sits
      // at -9 and is compared with the slider's limits like any other.
      const double pos = k == "tissue" ? std::log10(std::max(v.get<double>(), 1e-9)) : v.get<double>();
      // The small margin lets a value exactly at an end of the slider pass in spite of rounding in
      // the logarithm.
      if (pos < slider->min_value() - 1e-9 || pos > slider->max_value() + 1e-9)
        return "\"adv\": \"" + k + "\" lies outside its slider";
    }
    out.adv = value;
    return "";
  }
  if (key == "place") {
    if (!value.is_object() || !value.contains("at") || !finite_point(value["at"], out.at))
      return "\"place\" must be {\"at\": [x, y, z], \"as\": name} with finite numbers";
    if (value.contains("as")) {
      if (!value["as"].is_string() || value["as"].get<std::string>().empty())
        return "\"place\": \"as\" must be a name";
      out.who = value["as"].get<std::string>();
      // The opposite of the other steps' rule: this name must still be free, or later steps could
      // not tell which fighter is meant.
      if (names.count(out.who)) return "\"place\": an earlier step named \"" + out.who + "\" already";
    }
    for (const auto& [k, v] : value.items())
      if (k != "at" && k != "as") return "\"place\": no field \"" + k + "\"";
    return "";
  }
  if (key == "point")
    return finite_point(value, out.at) ? "" : "\"point\" must be [x, y, z] with finite numbers";
  if (key == "remove") {
    // A whole number is a slot and anything else has to be a known name. The bound of 1000 only
    // keeps the number sane; whether the slot exists is decided when the step runs.
    if (StepReader::whole_within(value, 0, 1000)) {
      out.slot = value.get<int>();
      return "";
    }
    return known("remove");
  }
  if (key == "follow" || key == "take") return known(key.c_str());
  if (key == "next") {
    // The range check alone would let 0 through, which is no direction.
    if (!StepReader::whole_within(value, -1, 1) || value.get<int>() == 0) return "\"next\" must be 1 or -1";
    out.step = value.get<int>();
    return "";
  }
  if (key == "results") {
    if (!value.is_string()) return "\"results\" must be a button text";
    out.text = value.get<std::string>();
    if (out.text != Battle::REMATCH && out.text != Battle::NEW_SETUP && out.text != Battle::MAIN_MENU)
      return "\"results\" must be \"REMATCH\", \"NEW SETUP\" or \"MAIN MENU\"";
    return "";
  }
  if (key == "score") {
    if (!value.is_array() || value.size() != 2 ||
        !StepReader::whole_within(value[0], 0, BattleSetup::DM_SCORE) ||
        !StepReader::whole_within(value[1], 0, BattleSetup::DM_SCORE))
      return "\"score\" must be [red, blue], each a whole number from 0 to 50";
    out.score = {value[0].get<int>(), value[1].get<int>()};
    return "";
  }
  if (key == "kill") {
    if (!value.is_object() || !value.contains("who"))
      return "\"kill\" must be {\"who\": name | slot, \"cause\"}";
    for (const auto& [k, v] : value.items())
      if (k != "who" && k != "cause") return "\"kill\": no field \"" + k + "\"";
    const nlohmann::json& who = value["who"];
    // As for "remove", a number is a slot. The name is looked at only when the value is not one,
    // and `who` stays empty for a slot, which is how run() tells the two apart.
    if (StepReader::whole_within(who, 0, 1000)) {
      out.slot = who.get<int>();
    } else if (std::string problem = known_name(who, names, out); !problem.empty()) {
      return "\"kill\": " + problem;
    }
    if (value.contains("cause")) {
      if (!value["cause"].is_string()) return "\"kill\": \"cause\" must be a cause of death";
      out.text = value["cause"].get<std::string>();
      // Step::run dereferences the result of the same parse without a test, so an unknown cause
      // has to be refused here. An empty text passes and means a death without a stated cause.
      if (!out.text.empty() && !RagdollPhysiology::parse_death_cause(out.text))
        return "\"kill\": \"" + out.text + "\" is no cause of death";
    }
    return "";
  }
  if (key == "click") {
    if (!value.is_object() || !value.contains("at") || !finite_point(value["at"], out.at))
      return "\"click\" must be {\"at\": [x, y, z], \"button\": 1 | 3}";
    if (value.contains("button")) {
      if (!StepReader::whole_within(value["button"], 1, 3)) return "\"click\": \"button\" must be 1, 2 or 3";
      out.button = value["button"].get<int>();
    }
    return "";
  }
  return USAGE;
}

}  // namespace

// Reads the key's name after an optional "Shift+", which is reported through `shift`. Names are
// case-sensitive, and an unknown one gives Key::UNKNOWN, which Step::parse refuses.
Key ProbeBattle::key_named(const std::string& full, bool& shift) {
  const std::string prefix = "Shift+";
  // rfind with position 0 can match only at the very start, so this is a prefix test.
  shift = full.rfind(prefix, 0) == 0;
  const std::string name = shift ? full.substr(prefix.size()) : full;
  // Relies on the letter keys being consecutive in Key: "C" is 2 past 'A' and gives Key::A + 2.
  // The function keys below need the same, with "F5" giving Key::F1 + 4.
  if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') return Key(int(Key::A) + (name[0] - 'A'));
  for (int n = 1; n <= 12; ++n)
    if (name == "F" + std::to_string(n)) return Key(int(Key::F1) + n - 1);
  if (name == "Tab") return Key::TAB;
  if (name == "Enter") return Key::RETURN;
  if (name == "KP_Enter") return Key::KP_ENTER;
  if (name == "Escape") return Key::ESCAPE;
  return Key::UNKNOWN;
}

// Tries the bare words first, then the key step with its optional second field, and leaves the
// one-key forms to parse_object. The key step has to be handled before the test for a single
// field, which would refuse {"key", "hold"}.
std::string ProbeBattle::Step::parse(const nlohmann::json& v, const std::set<std::string>& names, Step& out) {
  if (v.is_string()) {
    out.what = v.get<std::string>();
    for (const char* w : BARE)
      if (out.what == w) return "";
    return USAGE;
  }
  if (!v.is_object() || v.empty()) return USAGE;
  // {"key": name, "hold": s} is the one step of two fields.
  if (v.contains("key")) {
    out.what = "key";
    if (!v["key"].is_string() ||
        (out.key = key_named(v["key"].get<std::string>(), out.shift)) == Key::UNKNOWN)
      return "\"key\" must name a key: A..Z, F1..F12, Tab, Enter, KP_Enter or Escape, with an optional "
             "Shift+";
    if (v.contains("hold")) {
      const nlohmann::json& h = v["hold"];
      // Written as the negation of "inside the range" so that a NaN, which fails every comparison,
      // is refused too.
      if (!h.is_number() || !(h.get<double>() >= 0.0 && h.get<double>() <= MAX_HOLD_S))
        return "\"hold\" must be seconds from 0 to 600";
      out.hold = h.get<double>();
    }
    for (const auto& [k, value] : v.items())
      if (k != "key" && k != "hold") return "\"key\": no field \"" + k + "\"";
    return "";
  }
  if (v.size() != 1) return USAGE;
  // The one key and its value, read off an iterator of `v` itself (the items() view is a
  // temporary, and a reference into it would not outlive this line).
  const auto only = v.begin();
  out.what = only.key();
  return parse_object(out.what, only.value(), names, out);
}

// Acts on the live battle by the word in `what` and then prints the battle's whole state, so the
// printed line shows the step's result. Some actions replace the session root; those branches
// fetch the battle again before the report and return without one if it is gone.
void ProbeBattle::Step::run(ProbeSession& s) const {
  Main* main = s.main();
  Battle* b = main ? main->battle : nullptr;
  // The script cannot work without a battle, so the probe stops with an error status instead of
  // skipping the step.
  if (!b) {
    std::fprintf(stderr, "zemro-probe: battle: this session runs no battle (script key \"battle\")\n");
    std::exit(1);
  }
  // From the first battle step on, every line of the battle log is printed as it comes.
  static bool watching = false;
  // The flag is static, so only the first battle step connects; a second connection would print
  // each log line twice.
  if (!watching) {
    watching = true;
    Battle::log_shown.connect(
        [&s](const std::string& line) { s.out().report(s.time(), "battle_log", line); });
  }
  Scene& scene = s.scene();
  if (what == "team") {
    b->_pick_team(team);
  } else if (what == "kit") {
    if (KitPanel* kit = b->setup_panel() ? b->setup_panel()->kit() : nullptr) {
      for (const std::string& p : picks) {
        // Each chip is looked up just before its press, so a pick is judged by what the panel
        // shows after the earlier presses. The order of the list therefore matters, and a chip not
        // shown is skipped with a note.
        if (Button* chip = kit->chip(p)) {
          chip->press();
        } else {
          std::fprintf(stderr, "zemro-probe: battle: the kit shows no chip \"%s\" now\n", p.c_str());
        }
      }
    }
  } else if (what == "adv") {
    if (AdvancedPanel* panel = b->setup_panel() ? b->setup_panel()->advanced() : nullptr) {
      // LIMB TOUGHNESS's slider is logarithmic.
      for (const auto& [k, v] : adv.items())
        if (HSlider* slider = panel->slider(k))
          slider->set_value(k == "tissue" ? std::log10(v.get<double>()) : v.get<double>());
    }
  } else if (what == "place") {
    // Whether the placement was accepted is read from the number of fighters: going from 3 to 4
    // means that a new one stands last in the list, and that one gets the name. After a refused
    // placement the name stands for nobody.
    const size_t before = b->zemros().size();
    b->_try_place(at);
    if (!who.empty() && b->zemros().size() > before) s.name_body(who, b->zemros().back());
  } else if (what == "point") {
    b->_try_place_point(at);
  } else if (what == "toggle_point") {
    b->_toggle_point();
  } else if (what == "remove") {
    // The list is held locally while a fighter is removed. In the slot form the index is compared
    // as size_t, so a negative one would become huge and fail the test; a slot beyond the end does
    // nothing.
    const std::vector<ActiveRagdoll*> z = b->zemros();
    if (!who.empty()) {
      if (ActiveRagdoll* r = fighter_named(s, *b, who)) b->_remove(r);
    } else if (size_t(slot) < z.size()) {
      b->_remove(z[size_t(slot)]);
    }
  } else if (what == "clear") {
    b->_clear_all();
  } else if (what == "repeat") {
    b->_repeat_last();
  } else if (what == "start") {
    b->_start_fight();
  } else if (what == "key") {
    InputEvent e;
    e.type = InputEventType::KEY;
    e.key = key;
    e.shift = shift;
    e.pressed = true;
    send(scene, e);
    // The session runs on between press and release, so the key is seen as held for that long.
    // With no hold, press and release follow each other directly.
    if (hold > 0.0) s.wait(hold);
    // The hold may have ended the session (F5 reloads it): the key goes up in whatever runs.
    e.pressed = false;
    // The scene is asked for again because the reference taken before the wait may belong to a
    // session that has been replaced. The battle is fetched anew for the same reason.
    send(s.scene(), e);
    b = s.main() ? s.main()->battle : nullptr;
    if (!b) return;
  } else if (what == "click") {
    // Without a camera the world point has no place on the screen, so the step ends here and
    // prints no report.
    if (!b->camera()) return;
    // The step names a point in the world; the events need the window position where the battle's
    // camera shows it.
    const glm::vec2 p = b->camera()->unproject_position(at, window_size(scene));
    InputEvent e;
    // The pointer is moved there first, so whatever follows the mouse is at the spot before the
    // button goes down. Press and release then reuse the event with the same position.
    e.type = InputEventType::MOUSE_MOTION;
    e.position = p;
    send(scene, e);
    e.type = InputEventType::MOUSE_BUTTON;
    e.button = button;
    for (bool down : {true, false}) {
      e.pressed = down;
      send(scene, e);
    }
  } else if (what == "follow") {
    if (ActiveRagdoll* r = fighter_named(s, *b, who)) b->_follow(r);
  } else if (what == "unfollow") {
    b->_unfollow();
  } else if (what == "next") {
    b->_follow_next(step);
  } else if (what == "take") {
    if (ActiveRagdoll* r = fighter_named(s, *b, who)) b->_take_control(r);
  } else if (what == "let_go") {
    b->_release_control();
  } else if (what == "keep_watching") {
    // The call is made only while the plate is visible, as its button could be pressed only then.
    if (b->win_plate() && b->win_plate()->is_visible()) b->_keep_watching();
  } else if (what == "end_battle") {
    b->_show_results();
  } else if (what == "score") {
    b->set_score(score[0], score[1]);
  } else if (what == "kill") {
    const std::vector<ActiveRagdoll*> z = b->zemros();
    // Stays null for a name that is no fighter and for a slot beyond the end; both leave a note or
    // nothing and kill nobody.
    ActiveRagdoll* r = nullptr;
    if (!who.empty()) {
      r = fighter_named(s, *b, who);
    } else if (size_t(slot) < z.size()) {
      r = z[size_t(slot)];
    } else {
      std::fprintf(stderr, "zemro-probe: battle: the battle has no slot %d; \"kill\" skipped\n", slot);
    }
    // A fighter already dead is left alone, so repeating the step does not make it die twice.
    if (r && !r->is_dead()) {
      if (text.empty())
        r->_die();
      else
        r->die_of(*RagdollPhysiology::parse_death_cause(text));
    }
  } else if (what == "results") {
    // Null when the results are hidden or hold no button with this text; the step then prints a
    // note and still reports the state.
    Button* button_ = b->results() && b->results()->is_visible() ? b->end_button(text) : nullptr;
    if (!button_) {
      std::fprintf(stderr, "zemro-probe: battle: the results do not show; \"%s\" skipped\n", text.c_str());
    } else {
      button_->press();
      // Rebuilding is needed only when the scene has no view path to reload from. "MAIN MENU" is
      // left out because it leaves the battle and does not start another.
      if (s.scene().current_view_path().empty() && text != Battle::MAIN_MENU) {
        // The probe's session is no view that the scene could reload: the probe builds the
        // session root again as the reload would, after the restart's own clean-up.
        main->parent()->remove_child(main).reset();
        // Runs after the old root is destroyed, so two session roots never stand side by side.
        // From here on `main` and `b` point to deleted objects and must not be used until `b` is
        // fetched again. An empty string means success.
        if (const std::string why = s.build_root(); !why.empty()) {
          std::fprintf(stderr, "zemro-probe: battle: the session could not be built again: %s\n",
                       why.c_str());
          std::exit(1);
        }
      }
      // 2/120 s, about 0.017 s, lets the session run on before the battle is looked up. After
      // "MAIN MENU" there may be none, and the step then ends without a report.
      s.wait(2.0 / 120.0);
      b = s.main() ? s.main()->battle : nullptr;
      if (!b) return;
    }
  }
  Record o;
  o["phase"] = phase_name(b->phase());
  o["control"] = ProbeOutput::value(b->control());
  o["on_point"] = {b->on_point()[0], b->on_point()[1]};
  // Only the number of entries on each side is printed, not who they are.
  o["fit"] = {b->fit()[0].size(), b->fit()[1].size()};
  o["fight_t"] = ProbeOutput::value(b->fight_t());
  o["out_t"] = {ProbeOutput::value(b->out_t()[0]), ProbeOutput::value(b->out_t()[1])};
  o["labels"] = {b->labels()[0], b->labels()[1]};
  o["point"] = ProbeOutput::vec(b->point());
  o["records"] = records_of(*b, s);
  // The camera, setup, marker and ghost blocks are left out when their object does not exist,
  // while most other fields print as null or "". A reader has to test for these keys.
  if (const Camera3D* cam = b->camera())
    o["camera"] = {{"pos", ProbeOutput::vec(cam->global_position())},
                   {"yaw", ProbeOutput::value(b->yaw())},
                   {"pitch", ProbeOutput::value(b->pitch())},
                   {"current", cam->is_current()}};
  o["help"] = b->help_line() ? b->help_line()->text() : "";
  if (const BattleSetupPanel* p = b->setup_panel())
    o["setup"] = {{"shown", p->is_visible()},
                  {"team", b->sel_team()},
                  {"count", p->count_line()->text()},
                  {"start_enabled", !p->start_button()->is_disabled()},
                  {"repeat_shown", p->repeat_button()->is_visible()},
                  {"placing_point", b->placing_point()}};
  if (const Label3D* l = b->marker_label())
    o["marker"] = {{"shown", b->marker()->is_visible()},
                   {"text", l->text},
                   {"pos", ProbeOutput::vec(b->marker()->global_position())}};
  if (const MeshInstance3D* g = b->ghost()) {
    // There are two ghosts and one record: the point's ghost is reported while it is visible, the
    // fighter's otherwise. With neither visible the record reads kind "fighter" and shown false.
    const MeshInstance3D* shown = b->point_ghost()->is_visible() ? b->point_ghost() : g;
    o["ghost"] = {{"shown", shown->is_visible()},
                  {"kind", shown == g ? "fighter" : "point"},
                  {"pos", ProbeOutput::vec(shown->global_position())}};
  }
  Record log = Record::array();
  for (const BattleLog::Line& l : b->log().lines()) log.push_back(l.text);
  o["log"] = log;
  const ActiveRagdoll* f = b->follow();
  // A followed fighter goes by its script name, or its tag if it has none; null means that nobody
  // is followed.
  o["follow"] = f ? Record(s.name_of(f).empty() ? f->tag() : s.name_of(f)) : Record();
  o["playing"] = b->playing;
  o["you_out_t"] = ProbeOutput::value(b->you_out_t());
  o["hud"] = hud_of(*b);
  // Adds its keys to the same record, so it has to run before the report below.
  director_of(*b, s, o);
  o["info"] = b->info_panel() && b->info_panel()->is_visible() ? Record(b->info()->text()) : Record();
  s.out().report(s.time(), "battle", o);
}
