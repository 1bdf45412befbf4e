// The store and bench steps: the workbench's store of builds and presets, and the column of
// the session's workbench.
#include <algorithm>
#include <cmath>

#include "game/player/player.h"
#include "game/player/slot_card.h"
#include "game/player/workbench.h"
#include "game/shell/hud.h"
#include "game/shell/input_actions.h"
#include "game/shell/main.h"
#include "game/weapons/gun_parts.h"
#include "game/weapons/guns.h"
#include "platform/input/input.h"
#include "platform/input/input_event.h"
#include "platform/scene/scene.h"
#include "platform/ui/button.h"
#include "platform/ui/line_edit.h"
#include "probe_session.h"
#include "probe_steps.h"
#include "step_reader.h"

namespace {
using Record = ProbeOutput::Record;

// A step that is one word or an object of one key; "" and the key's value.
bool one_key(const nlohmann::json& v, std::string& key, const nlohmann::json*& value) {
  // A bare word leaves `value` null and an object sets it, which is how both readers below tell
  // the forms apart: "read" gives the key "read" and null, {"tab": 2} gives "tab" and a pointer to
  // the 2.
  if (v.is_string()) {
    key = v.get<std::string>();
    value = nullptr;
    return true;
  }
  // Exactly one key is required, so begin() below has an entry to point at. The pointer reaches
  // into `v` and is good only as long as the caller's JSON value lives.
  if (!v.is_object() || v.size() != 1) return false;
  key = v.begin().key();
  value = &v.begin().value();
  return true;
}

// The colour word printed beside each figure in the bench record. SAME breaks out of the switch
// and ends at "white", as would any tone without a case of its own.
const char* tone_name(Workbench::StatTone t) {
  switch (t) {
    case Workbench::StatTone::BETTER:
      return "green";
    case Workbench::StatTone::WORSE:
      return "red";
    case Workbench::StatTone::SAME:
      break;
  }
  return "white";
}

// The keys the bench step can press, by the names it takes.
bool key_named(const std::string& name, Key& out) {
  // One table serves both the check at reading and the lookup at running, so a name accepted from
  // the script is found again later. Names match exactly, case included: "enter" is refused.
  static const std::pair<const char*, Key> keys[] = {
      {"Enter", Key::RETURN}, {"KP_Enter", Key::KP_ENTER}, {"V", Key::V},       {"Escape", Key::ESCAPE},
      {"1", Key::DIGIT_1},    {"2", Key::DIGIT_2},         {"3", Key::DIGIT_3}, {"4", Key::DIGIT_4},
      {"5", Key::DIGIT_5},    {"6", Key::DIGIT_6},
  };
  for (const auto& [n, k] : keys)
    if (name == n) {
      out = k;
      return true;
    }
  return false;
}

// A key pressed and let go as the platform delivers it: named by the bound actions, routed
// through the whole scene (the pause menu before the workbench).
void tap(Scene* scene, Key k) {
  // The actions have to be bound before apply() meets the key, and this step cannot count on
  // anything else having bound them.
  InputActions::bind_interface();
  for (const bool down : {true, false}) {
    // Each pass builds a fresh event, so nothing that apply() or a handler leaves in the press
    // carries over into the release.
    InputEvent e;
    e.type = InputEventType::KEY;
    e.pressed = down;
    e.key = k;
    Input::get().actions().apply(e);
    Input::get().dispatch(e, scene);
  }
}

// A slot id of any gun's slot table.
bool known_slot(const std::string& slot) {
  return std::find(GunParts::SLOT_ORDER.begin(), GunParts::SLOT_ORDER.end(), slot) !=
         GunParts::SLOT_ORDER.end();
}

std::string slot_names() {
  std::string out;
  // The separator goes before every name but the first, when `out` is still empty. The names come
  // from the table known_slot() searches, so a message lists exactly what is accepted.
  for (std::string_view s : GunParts::SLOT_ORDER) out += (out.empty() ? "" : ", ") + std::string(s);
  return out;
}

// "" (the stock part) or the id of a part that some gun holds in that slot.
bool known_part(const std::string& slot, const std::string& id) {
  if (id.empty()) return true;
  // Any gun will do, because the gun on the bench is not known while the script is read. A gun
  // without this slot gives null and is passed over.
  for (int i = 0; i < Guns::COUNT; ++i)
    if (const GunSlotRecord* s = GunParts::slot(Guns::WEAPONS[size_t(i)].name, slot); s && s->part(id))
      return true;
  return false;
}

// Motion and wheel events keep the defaults of no button and not pressed; the caller then fills in
// `relative` or `wheel` itself.
InputEvent pointer(InputEventType type, int button = 0, bool pressed = false) {
  InputEvent e;
  e.type = type;
  e.button = button;
  e.pressed = pressed;
  return e;
}
}  // namespace

// Sorts the step into a bare word or a keyed object and fills `out` for run(). Returns "" when the
// step is accepted, otherwise the message for the script's author.
std::string ProbeSteps::Store::read(const nlohmann::json& v, ReadContext&, Store& out) {
  std::string key;
  const nlohmann::json* value = nullptr;
  if (!one_key(v, key, value))
    return "takes \"load\", \"read\" or an object of one key, got " + StepReader::shown(v);
  if (!value && key == "load") {
    out.op = Op::LOAD;
    return "";
  }
  if (!value && key == "read") {
    out.op = Op::READ;
    return "";
  }
  // The null test also guards the `*value` below. An object such as {"load": 1} ends here too,
  // since the two words are accepted only without a value.
  if (!value || (key != "save_preset" && key != "delete_preset"))
    return "takes \"load\", \"read\", {\"save_preset\": ...} or {\"delete_preset\": ...}, got " +
           StepReader::shown(v);
  out.op = key == "save_preset" ? Op::SAVE_PRESET : Op::DELETE_PRESET;
  StepReader r(*value);
  // Stays -1 as long as no gun has been read, and the name lookup below is skipped then, so
  // WEAPONS is never indexed with it. For a missing field raw() has already recorded the problem.
  int gun = -1;
  if (const nlohmann::json* g = r.raw("gun")) read_gun(r, *g, "gun", gun);
  if (gun >= 0) out.gun = Guns::WEAPONS[size_t(gun)].name;
  r.text("name", out.name);
  // Only save_preset asks for "build", so finish() refuses a "build" given to delete_preset as an
  // unknown field. It is optional: without it `out.build` keeps its default.
  if (out.op == Op::SAVE_PRESET)
    if (const nlohmann::json* b = r.raw("build", false)) read_fitted_build(r, *b, gun, out.build);
  // One check at the end is enough, because reads after the first problem do nothing. A save
  // without a name comes back as: save_preset: missing field "name".
  const std::string problem = r.finish();
  return problem.empty() ? "" : key + ": " + problem;
}

// Carries out the one operation, then prints the whole store whatever it was, so each step shows
// the state it left behind. `result` stays empty for load and read.
void ProbeSteps::Store::run(ProbeSession& s) const {
  std::string result;
  switch (op) {
    case Op::LOAD:
      Workbench::load_saved();
      break;
    case Op::READ:
      break;
    case Op::SAVE_PRESET:
      result = Workbench::save_preset(gun, name, build);
      break;
    case Op::DELETE_PRESET:
      result = Workbench::delete_preset(gun, name);
      break;
  }
  Record info;
  info["result"] = result;
  Record builds = Record::object();
  // Player::builds runs parallel to Guns::WEAPONS: the same index gives a gun's name and its
  // build.
  for (int i = 0; i < Guns::COUNT; ++i)
    builds[Guns::WEAPONS[size_t(i)].name] = Player::builds[size_t(i)].to_json();
  info["builds"] = builds;
  // An array and not an object keyed by name, so the presets keep their stored order and two guns
  // can each have one of the same name.
  Record presets = Record::array();
  for (const GunPreset& p : Workbench::presets)
    presets.push_back({{"gun", p.gun}, {"name", p.name}, {"build", p.build.to_json()}});
  info["presets"] = presets;
  s.out().report(s.time(), "store", info);
}

// Tries the forms in turn and returns at the first that fits. Operations share fields: `gun` holds
// a gun index, a tab or wheel notches, and `text` a slot, a part id, a key name or a preset name.
// run() must therefore read them by `op`.
std::string ProbeSteps::Bench::read(const nlohmann::json& v, ReadContext&, Bench& out) {
  std::string key;
  const nlohmann::json* value = nullptr;
  if (!one_key(v, key, value))
    return "takes \"read\", \"cancel\" or an object of one key, got " + StepReader::shown(v);
  if (!value && (key == "read" || key == "cancel" || key == "apply" || key == "as_it_comes")) {
    out.op = key == "read"     ? Op::READ
             : key == "cancel" ? Op::CANCEL
             : key == "apply"  ? Op::APPLY
                               : Op::AS_IT_COMES;
    return "";
  }
  // Dereferences `value`, so each caller tests it first. `op` and `text` are written only once the
  // type is right.
  const auto text_value = [&](Op op) -> std::string {
    if (!value->is_string()) return key + ": takes a text, got " + StepReader::shown(*value);
    out.op = op;
    out.text = value->get<std::string>();
    return "";
  };
  if (value && key == "open") {
    StepReader r(nlohmann::json::object());
    out.op = Op::OPEN;
    return read_gun(r, *value, "open", out.gun) ? "" : r.finish();
  }
  const auto whole = [&](Op op, int lo, int hi) -> std::string {
    // A number written as 2.0 is refused as well, since JSON holds it as a float.
    if (!value->is_number_integer()) return key + ": takes a whole number, got " + StepReader::shown(*value);
    // The bounds are tested before get<int>() narrows the number, so what lands in `gun` is what
    // the script wrote.
    if (!StepReader::whole_within(*value, lo, hi))
      return key + ": must be between " + std::to_string(lo) + " and " + std::to_string(hi) + ", got " +
             StepReader::shown(*value);
    out.op = op;
    out.gun = value->get<int>();
    return "";
  };
  // A slot some gun has; which gun's tab is open is known only when the step runs.
  const auto slot_value = [&](Op op) -> std::string {
    // One return serves two outcomes: a wrong type hands back its message, and a known slot hands
    // back the empty `problem`.
    const std::string problem = text_value(op);
    if (!problem.empty() || known_slot(out.text)) return problem;
    return key + ": no gun has a slot \"" + out.text + "\" (slots: " + slot_names() + ")";
  };
  // The bounds keep the tab a valid index into Guns::WEAPONS, which run() relies on.
  if (value && key == "tab") return whole(Op::TAB, 0, Guns::COUNT - 1);
  if (value && key == "wheel") return whole(Op::WHEEL, -MAX_WHEEL_NOTCHES, MAX_WHEEL_NOTCHES);
  if (value && key == "card") return slot_value(Op::CARD);
  if (value && key == "card_right") return slot_value(Op::CARD_RIGHT);
  // Unlike a slot, this id is not checked here; run() looks for its button and presses nothing if
  // there is none.
  if (value && key == "popup") return text_value(Op::POPUP);
  if (value && key == "key") {
    // `k` only proves that the name is known. The step keeps the text, and run() looks the key up
    // again.
    Key k = Key::UNKNOWN;
    if (!value->is_string() || !key_named(value->get<std::string>(), k))
      return "key: takes \"Enter\", \"KP_Enter\", \"V\", \"Escape\" or \"1\" to \"6\", got " +
             StepReader::shown(*value);
    return text_value(Op::KEY);
  }
  if (value && key == "drag") {
    if (!value->is_array() || value->size() != 2 || !(*value)[0].is_number() || !(*value)[1].is_number())
      return "drag: takes [dx, dy], got " + StepReader::shown(*value);
    for (const nlohmann::json& d : *value)
      if (!(std::fabs(d.get<double>()) <= double(MAX_DRAG_PX)))
        return "drag: each of [dx, dy] must lie within " + std::to_string(int(MAX_DRAG_PX)) + " px, got " +
               StepReader::shown(*value);
    out.op = Op::DRAG;
    out.dx = (*value)[0].get<float>();
    out.dy = (*value)[1].get<float>();
    return "";
  }
  if (value && key == "save_as") return text_value(Op::SAVE_AS);
  if (value && key == "load_preset") return text_value(Op::LOAD_PRESET);
  if (value && key == "delete") return text_value(Op::DELETE);
  // "pick" takes an object with both "slot" and "id"; an empty id asks for the stock part.
  if (value && key == "pick") {
    out.op = Op::PICK;
    StepReader r(*value);
    if (r.text("slot", out.slot) && !known_slot(out.slot))
      r.fail("no gun has a slot \"" + out.slot + "\" (slots: " + slot_names() + ")");
    // After a bad slot this read returns false, so the id is checked only against a slot that
    // exists and the slot's message stands.
    if (r.text("id", out.text) && !known_part(out.slot, out.text))
      r.fail("no gun has a part \"" + out.text + "\" in its slot \"" + out.slot + "\"");
    const std::string problem = r.finish();
    return problem.empty() ? "" : "pick: " + problem;
  }
  return "takes \"read\", \"cancel\", \"apply\", \"as_it_comes\" or one of {\"open\"}, {\"pick\"}, "
         "{\"save_as\"}, {\"load_preset\"}, {\"delete\"}, {\"tab\"}, {\"card\"}, {\"card_right\"}, "
         "{\"popup\"}, {\"drag\"}, {\"wheel\"}, {\"key\"}, got " +
         StepReader::shown(v);
}

// Acts on the workbench, then prints its state. Without a workbench the action is skipped and each
// field gets an empty or neutral value, so the record has the same fields either way.
void ProbeSteps::Bench::run(ProbeSession& s) const {
  Workbench* w = s.main() ? s.main()->workbench : nullptr;
  if (w) {
    switch (op) {
      case Op::READ:
        break;
      case Op::CANCEL:
        w->cancel();
        break;
      case Op::OPEN:
        w->open_on(gun);
        break;
      case Op::PICK:
        w->pick(slot, text);
        break;
      case Op::SAVE_AS:
        // save_as() takes no name, so the text is put in the edit field before the call.
        if (w->name_edit()) w->name_edit()->set_text(text);
        w->save_as();
        break;
      case Op::LOAD_PRESET:
        w->load_preset(text);
        break;
      case Op::DELETE:
        w->delete_shown_preset(text);
        break;
      case Op::APPLY:
        w->apply();
        break;
      case Op::AS_IT_COMES:
        // Skipped while the bench is closed, as TAB is; the record is printed all the same.
        if (w->is_open()) w->as_it_comes();
        break;
      case Op::TAB:
        if (w->is_open()) w->show_tab(gun);
        break;
      case Op::CARD:
        if (SlotCard* c = w->card(text)) c->press();
        break;
      case Op::CARD_RIGHT:
        if (SlotCard* c = w->card(text)) {
          // Only the press is sent, straight to the card and not through the scene as tap() does.
          InputEvent e = pointer(InputEventType::MOUSE_BUTTON, 3, true);
          c->gui_input(e);
        }
        break;
      case Op::POPUP:
        // A disabled button is left alone, so a script cannot press what the popup does not offer.
        if (Button* b = w->pop_button(text); b && !b->is_disabled()) b->press();
        break;
      case Op::DRAG: {
        // The order matters: button down, one motion carrying the whole offset, button up, so that
        // the motion arrives while the button is held.
        InputEvent down = pointer(InputEventType::MOUSE_BUTTON, 1, true);
        w->stage_input(down);
        InputEvent motion = pointer(InputEventType::MOUSE_MOTION);
        motion.relative = {dx, dy};
        w->stage_input(motion);
        InputEvent up = pointer(InputEventType::MOUSE_BUTTON, 1, false);
        w->stage_input(up);
        break;
      }
      case Op::WHEEL: {
        // `gun` carries the notches here: 2 gives a wheel y of -2, and -1 gives 1. With 0 no event
        // is sent.
        InputEvent e = pointer(InputEventType::MOUSE_WHEEL);
        e.wheel = {0, -float(gun)};  // positive notches turn downward
        if (gun != 0) w->stage_input(e);
        break;
      }
      case Op::KEY: {
        Key k = Key::UNKNOWN;
        if (key_named(text, k)) tap(s.main() ? s.main()->scene() : nullptr, k);
        break;
      }
    }
  }
  Record info;
  info["open"] = w && w->is_open();
  // -1 marks a missing workbench, since 0 is a real tab.
  info["tab"] = w ? w->tab : -1;
  Record stats = Record::object();
  if (w)
    for (const Workbench::StatRow& row : Workbench::stat_rows(w->weapon()))
      stats[row.name] = Record::array({w->stat_text(row.name), tone_name(w->stat_tone(row.name))});
  info["stats"] = stats;
  info["presets_title"] = w ? w->presets_title() : "";
  Record presets = Record::array();
  if (w) {
    for (const GunPreset* p : Workbench::presets_for(Guns::WEAPONS[size_t(w->tab)].name)) {
      // The preset comes from the store, its pressed state and tooltip from its chip. A preset
      // without a chip is still listed, as not pressed and with an empty tooltip.
      const Button* chip = w->preset_chip(p->name);
      presets.push_back({{"name", p->name},
                         {"pressed", chip && chip->is_pressed()},
                         {"tooltip", chip ? chip->tooltip_text() : ""}});
    }
  }
  info["presets"] = presets;
  info["note"] = w ? w->note() : "";
  info["field"] = w && w->name_edit() ? w->name_edit()->text() : "";
  Record cards = Record::array();
  Record tabs = Record::array();
  Record popup = Record::array();
  if (w) {
    for (const auto& [slot, rec] : GunParts::slots(Guns::WEAPONS[size_t(w->tab)].name)) {
      const SlotCard* c = w->card(slot);
      if (!c) continue;
      // Each card must carry a bool under "top": std::get throws on a value of another type.
      cards.push_back({{"slot", slot},
                       {"caption", c->caption()},
                       {"part", c->part()},
                       {"top", std::get<bool>(c->get_meta("top"))},
                       {"x", c->position().x}});
    }
    // A missing chip still adds an empty text, so position i in the list stays gun i.
    for (int i = 0; i < Guns::COUNT; ++i) tabs.push_back(w->tab_chip(i) ? w->tab_chip(i)->text() : "");
    // A gun without the popup's slot gives null here, and the popup list stays empty.
    if (const GunSlotRecord* rec = GunParts::slot(Guns::WEAPONS[size_t(w->tab)].name, w->_pop_slot)) {
      // The empty id leads, for the stock part, and the record's own ids follow. An id without a
      // button is left out.
      std::vector<std::string> ids{""};
      for (const auto& [id, part] : rec->parts) ids.push_back(id);
      for (const std::string& id : ids)
        if (const Button* b = w->pop_button(id))
          popup.push_back({{"id", id},
                           {"text", b->text()},
                           {"disabled", b->is_disabled()},
                           {"pressed", b->is_pressed()}});
    }
  }
  info["cards"] = cards;
  info["tabs"] = tabs;
  info["popup"] = popup;
  info["title"] = w ? w->title_text() : "";
  info["yaw"] = w ? w->_yaw : 0.0f;
  info["tilt"] = w ? w->_tilt : 0.0f;
  info["zoom"] = w ? w->_zoom : 0.0f;
  info["lit"] = w ? w->lit_meshes().size() : 0u;
  info["paused"] = s.main() && s.main()->scene() && s.main()->scene()->is_paused();
  info["hud"] = s.main() && s.main()->hud && s.main()->hud->is_visible();
  Record builds = Record::object();
  // Read from Player and not from the bench, so comparing them with the cards' parts shows whether
  // a choice has reached the player's builds.
  for (int i = 0; i < Guns::COUNT; ++i)
    builds[Guns::WEAPONS[size_t(i)].name] = Player::builds[size_t(i)].to_json();
  info["builds"] = builds;
  s.out().report(s.time(), "bench", info);
}
