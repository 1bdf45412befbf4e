// The arm_bench step: drives the session's "ARM POSES" screen and prints its state.
#include "probe_arm_bench.h"

#include <cmath>
#include <map>

#include "game/player/arm_pose_editor.h"
#include "game/player/arm_poses.h"
#include "game/player/arm_presets.h"
#include "game/player/arms_bench.h"
#include "game/player/player.h"
#include "game/shell/input_actions.h"
#include "game/shell/main.h"
#include "game/shell/pause_menu.h"
#include "game/weapons/guns.h"
#include "platform/input/input.h"
#include "platform/input/input_event.h"
#include "platform/scene/scene.h"
#include "platform/ui/button.h"
#include "platform/ui/h_slider.h"
#include "platform/ui/label.h"
#include "platform/ui/line_edit.h"
#include "platform/ui/option_button.h"
#include "platform/ui/ui_root.h"
#include "probe_output.h"
#include "probe_session.h"
#include "step_reader.h"

namespace {
using Json = nlohmann::json;
using Record = ProbeOutput::Record;
using Op = ProbeArmBench::Step::Op;

// The largest window the size step takes (px).
constexpr int MAX_SIDE = 16384;

// A number too large for a float, such as 1e300, passes the type test but becomes infinite and is
// refused by the last line. By then `out` has been written, so a caller must not use it after
// false.
bool point_of(const Json& v, glm::vec2& out) {
  if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) return false;
  out = {v[0].get<float>(), v[1].get<float>()};
  return std::isfinite(out.x) && std::isfinite(out.y);
}

// "1" to "6", "A" to "Z", "ESCAPE", each after any of "CTRL+" and "SHIFT+".
bool key_of(std::string name, ProbeArmBench::Step& out) {
  // Strips one prefix per turn, so the order of the modifiers does not matter: "SHIFT+CTRL+Z" sets
  // shift, then ctrl, and leaves "Z". The flags stay set even if the remaining name is refused.
  for (;;) {
    if (name.rfind("CTRL+", 0) == 0) {
      out.ctrl = true;
      name.erase(0, 5);
    } else if (name.rfind("SHIFT+", 0) == 0) {
      out.shift = true;
      name.erase(0, 6);
    } else {
      break;
    }
  }
  if (name == "ESCAPE") {
    out.key = Key::ESCAPE;
  } else if (name.size() == 1 && name[0] >= '1' && name[0] <= '9') {
    // Counts on from the first key, so the digits must be consecutive in Key: "3" gives DIGIT_1 +
    // 2. The letters below rely on the same.
    out.key = Key(int(Key::DIGIT_1) + (name[0] - '1'));
  } else if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') {
    out.key = Key(int(Key::A) + (name[0] - 'A'));
  } else {
    return false;
  }
  return true;
}

Record px(const std::optional<glm::vec2>& p) {
  // A missing point is written as null, so a list of points keeps its places.
  if (!p) return nullptr;
  return Record::array({ProbeOutput::value(p->x), ProbeOutput::value(p->y)});
}

// The session's screen, made as the pause menu makes it when it has none, and handed to the
// pause menu, which closes it on the cancel action.
ArmsBench* screen(ProbeSession& s) {
  // Without a Main there is no screen, and `run` then returns without a report.
  Main* m = s.main();
  if (!m) return nullptr;
  // The window's interface keys (Esc is the cancel action), as the game binds them.
  InputActions::bind_interface();
  // The pause menu's own screen comes first, so that a script and the menu work on the same one.
  if (m->pause_menu && m->pause_menu->arms_bench) return m->pause_menu->arms_bench;
  auto* b = m->get_node_as<ArmsBench>("ArmPoses");
  if (!b) {
    auto made = std::make_unique<ArmsBench>();
    // The name lets the next step find this screen again; without it each step would start a new
    // one and lose the tab, selection and history of the last.
    made->set_name("ArmPoses");
    b = m->add_child(std::move(made));
  }
  if (m->pause_menu) m->pause_menu->arms_bench = b;
  return b;
}

// Takes the event by value, so a caller can change its copy and send it again, as for a press
// followed by its release.
void send(ProbeSession& s, InputEvent e) {
  // The scene's interface takes what no node used, as under a window.
  Scene& scene = s.scene();
  UiRoot& ui = UiRoot::of(scene);
  // Installed only when the scene has no handler yet, so one already in place is kept. The lambda
  // holds a reference to the interface, which must live as long as the handler can be called.
  if (!scene.interface_input) scene.interface_input = [&ui](InputEvent& ev) { ui.handle_event(ev); };
  // The layout is refreshed before the event goes out, so that it meets the widgets where they now
  // stand.
  ui.update_layout();
  Input::get().dispatch(e, &s.scene());
}

// A widget of the screen by its node name, null when it has none of that kind.
template <class T>
T* widget(const ArmsBench& b, const std::string& name) {
  return dynamic_cast<T*>(b.find_child(name, true));
}

// A mouse press or release of the left button at the middle of a widget, through the interface
// at window pixels as a window delivers it.
std::string click_half(ProbeSession& s, ArmsBench& b, const std::string& name, bool down) {
  // Found as a Control, the base kind, so that a press can go to widgets other than buttons.
  Control* c = widget<Control>(b, name);
  if (!c) return "no widget \"" + name + "\"";
  // A hidden widget is refused, because an event at its place would reach something else or
  // nothing.
  if (!c->is_visible_in_tree()) return "the widget \"" + name + "\" is hidden";
  UiRoot& ui = UiRoot::of(s.scene());
  ui.update_layout();
  const Rect2 r = c->global_rect();
  InputEvent e;
  e.type = InputEventType::MOUSE_BUTTON;
  e.button = 1;
  e.pressed = down;
  // The rectangle is in interface units and the event in window pixels. At a content scale of 2, a
  // widget at (10, 20) of size (100, 40) has its middle at (60, 40) and is pressed at (120, 80).
  e.position = (r.position + r.size * 0.5f) * ui.content_scale();
  send(s, e);
  return "";
}

// The slider's value set as a track click or a key sets it (committed at once), or as a grabber
// drag through the interface from where it stands (committed once, when the drag ends).
std::string set_slider(ProbeSession& s, ArmsBench& b, const std::string& setting, double value, bool drag) {
  auto* sl = widget<HSlider>(b, "Slider_" + setting);
  if (!sl) return "no slider \"Slider_" + setting + "\"";
  if (!drag) {
    // This path sends no events and does not need the slider to be visible, unlike the drag below.
    sl->set_value(value);
    return "";
  }
  if (!sl->is_visible_in_tree()) return "the slider \"Slider_" + setting + "\" is hidden";
  UiRoot& ui = UiRoot::of(s.scene());
  ui.update_layout();
  const Rect2 r = sl->global_rect();
  const float k = ui.content_scale();
  // Gives the window pixel where the grabber stands for a value: the slider's own x for it, half
  // its height, then the content scale.
  const auto at = [&](double v) { return glm::vec2(r.position.x + sl->x_of(v), r.position.y + r.size.y / 2) * k; };
  InputEvent e;
  e.type = InputEventType::MOUSE_BUTTON;
  e.button = 1;
  e.pressed = true;
  // The press lands on the grabber at its present value, so the change comes from the motion that
  // follows and not from the press.
  e.position = at(sl->value());
  send(s, e);
  InputEvent m;
  m.type = InputEventType::MOUSE_MOTION;
  m.position = at(value);
  m.relative = m.position - e.position;
  send(s, m);
  // The same event is sent again as the release, moved to the end of the drag, so the slider is
  // let go at the new value and not where it was taken.
  e.pressed = false;
  e.position = m.position;
  send(s, e);
  return "";
}

// Walks the tree below n depth first, so a disabled button comes before its own children. The node
// n itself is not tested.
void disabled_buttons(const Node& n, Record& out) {
  for (const auto& c : n.children()) {
    if (const auto* btn = dynamic_cast<const Button*>(c.get()); btn && btn->is_disabled()) out.push_back(btn->name());
    disabled_buttons(*c, out);
  }
}

Record presets(const ArmsBench& b) {
  Record out = Record::array();
  // Without a rig the list is empty, and the tab is not used as an index into the weapons.
  if (!b.rig()) return out;
  const std::string& gun = Guns::WEAPONS[size_t(b.tab)].name;
  const auto it = ArmPresets::active.find(gun);
  const std::string lit = it == ArmPresets::active.end() ? "" : it->second;
  for (const ArmPresets::Preset& p : ArmPresets::presets_for(gun))
    out.push_back({{"name", p.name}, {"lit", p.name == lit}});
  return out;
}

// Takes the record begun by `report` and adds the widgets' part. A missing widget gives an empty
// text and a missing history 0, so a script finds the same keys whether or not the screen is open.
Record widgets(ProbeSession& s, const ArmsBench& b, Record r) {
  r["save"] = b.save_text();
  r["note"] = b.note();
  const Label* title = widget<Label>(b, "PresetTitle");
  r["title"] = title ? title->text() : "";
  r["presets"] = presets(b);
  const ArmsBench::History* h = b.history();
  r["undo"] = h ? int(h->undo.size()) : 0;
  r["redo"] = h ? int(h->redo.size()) : 0;
  const Label* joint = widget<Label>(b, "JointTitle");
  r["joint_title"] = joint ? joint->text() : "";
  r["side"] = b.side() == ArmsBench::Hand::RIGHT ? "right" : "left";
  const Control* fingers = widget<Control>(b, "Fingers");
  r["section"] = fingers && fingers->is_visible() ? "FINGERS" : "PRESETS";
  Record sliders = Record::object();
  if (b.rig())
    for (const char* hand : {"right", "left"})
      for (const char* key : {"index", "middle", "ring", "little", "thumb_bend", "palm"}) {
        // Builds names such as "right_index", the same ones the slider action takes, and looks for
        // the widget "Slider_right_index". A slider that is not there is left out rather than
        // reported with a made-up value.
        const std::string setting = std::string(hand) + "_" + key;
        if (const auto* sl = widget<HSlider>(b, "Slider_" + setting))
          sliders[setting] = ProbeOutput::value(sl->value());
      }
  r["sliders"] = sliders;
  r["name_field"] = b.name_edit() ? b.name_edit()->text() : "";
  const Control* focus = UiRoot::of(s.scene()).focused();
  r["focus"] = focus ? focus->name() : "";
  r["help"] = b.help_text();
  Record disabled = Record::array();
  disabled_buttons(b, disabled);
  r["disabled"] = disabled;
  return r;
}

Record report(ProbeSession& s, const ArmsBench& b) {
  Record r;
  r["open"] = b.is_open();
  r["paused"] = s.scene().is_paused();
  r["tab"] = b.tab;
  r["sel"] = b.selected();
  r["mode"] = ArmsBench::text_of(b.mode);
  r["step"] = ArmsBench::text_of(b.step);
  r["drag"] = ArmsBench::text_of(b.drag());
  r["hover"] = ArmsBench::text_of(b.hover());
  r["eye_view"] = b.eye_view();
  r["cam"] = {{"focus", ProbeOutput::vec(b.view_focus())},
              {"yaw", ProbeOutput::value(b.view_yaw())},
              {"tilt", ProbeOutput::value(b.view_tilt())},
              {"dist", ProbeOutput::value(b.view_distance())},
              {"pos", ProbeOutput::vec(b.camera_position())}};
  Record handles = Record::array();
  // A handle without a screen point is kept as null, so place i in this list is the handle that
  // {"select": i} selects.
  for (int i = 0; i < int(ArmsBench::HANDLES.size()); ++i) handles.push_back(px(b.handle_at(i)));
  r["handles"] = handles;
  Record gizmo;
  // Without a rig no gizmo is computed, and the record stays without its keys.
  if (b.rig()) {
    const ArmsBench::Gizmo g = b._gizmo();
    gizmo["origin"] = px(b._screen(g.o));
    Record arrows = Record::array(), rings = Record::array();
    for (int k = 0; k < 3; ++k) {
      // The tip is the origin plus the axis times the length: from (0, 0, 0) with length 0.1 along
      // x it is (0.1, 0, 0), and that point is then brought to the screen.
      arrows.push_back(px(b._screen(g.o + g.axes.m[k] * g.l)));
      // Just the size of each ring's list is reported, not its points.
      rings.push_back(int(b._ring(g, k).size()));
    }
    gizmo["arrows"] = arrows;
    gizmo["rings"] = rings;
    gizmo["length"] = ProbeOutput::value(g.l);
  }
  r["gizmo"] = gizmo;
  r["scale"] = ProbeOutput::value(b.scale());
  // Both branches are wrapped in Record because a conditional needs one common type; without a rig
  // the entry is null.
  r["entry"] = b.rig()
                   ? Record(ArmPoses::entry(Guns::WEAPONS[size_t(b.rig()->gun())].name, b.rig()->_values()))
                   : Record(nullptr);
  return widgets(s, b, std::move(r));
}
}  // namespace

// Returns "" when the action is understood, else the message. It goes from bare words to objects
// with one key, first those with a simple value and then those with named fields. On an error
// `out` may be partly filled and must not be run. Whether a widget or preset exists is left to
// `run`, which has a session to look in.
std::string ProbeArmBench::Step::parse(const Json& v, Step& out) {
  const std::string usage =
      "takes \"read\", \"close\" or one of {\"open\": gun}, {\"select\": i}, {\"mode\": m}, {\"step\": s}, "
      "{\"view\": v}, {\"nudge\": [axis, sign]}, {\"pad\": {axis, sign, down}}, {\"mouse\": {button, at, "
      "down}}, "
      "{\"motion\": {at, rel}}, {\"wheel\": notches}, {\"touch\": {finger, at, down}}, {\"finger\": {finger, "
      "at}}, "
      "{\"key\": name}, {\"size\": [w, h]}, \"undo\", \"redo\", \"reset_joint\", \"reset_pose\", "
      "{\"press\": widget}, {\"release\": widget}, {\"slider\": {name, value, drag}}, {\"type\": text}, "
      "{\"enter\": {}}, {\"save_as\": text}, {\"use\": name}, {\"delete\": name}, {\"stance\": s}, "
      "{\"sight\": item}, got " +
      StepReader::shown(v);
  if (v.is_string()) {
    static const std::map<std::string, Op> bare{{"read", Op::READ},
                                                {"close", Op::CLOSE},
                                                {"undo", Op::UNDO},
                                                {"redo", Op::REDO},
                                                {"reset_joint", Op::RESET_JOINT},
                                                {"reset_pose", Op::RESET_POSE}};
    const auto it = bare.find(v.get<std::string>());
    if (it == bare.end()) return usage;
    out.op = it->second;
    return "";
  }
  // Exactly one key is allowed, since a step holds one action: {"undo": 1, "redo": 1} is refused.
  if (!v.is_object() || v.size() != 1) return usage;
  const std::string key = v.begin().key();
  const Json& a = v.begin().value();
  // Returns "" after storing the number, or the message, so the callers can return its result as
  // their own.
  const auto whole = [&](int lo, int hi, int& to) {
    if (!StepReader::whole_within(a, lo, hi))
      return key + ": takes a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
             ", got " + StepReader::shown(a);
    to = a.get<int>();
    return std::string();
  };
  if (key == "open") {
    out.op = Op::OPEN;
    return whole(-1, 99, out.index);
  }
  if (key == "select") {
    out.op = Op::SELECT;
    return whole(0, int(ArmsBench::HANDLES.size()) - 1, out.index);
  }
  if (key == "mode" || key == "step" || key == "view") {
    const char* first = key == "mode" ? "MOVE" : key == "step" ? "FINE" : "EYE";
    const char* second = key == "mode" ? "TURN" : key == "step" ? "COARSE" : "ORBIT";
    // Comparing JSON with a text does not throw for other types; a number is just unequal to both
    // words and gets the message.
    if (a != first && a != second)
      return key + ": takes \"" + first + "\" or \"" + second + "\", got " + StepReader::shown(a);
    out.op = key == "mode" ? Op::MODE : key == "step" ? Op::STEP : Op::VIEW;
    // The flag means the first word of the pair: MOVE, FINE or EYE. {"step": "COARSE"} leaves it
    // false, and `run` then picks the coarse step.
    out.on = a == first;
    return "";
  }
  static const std::map<std::string, Op> texts{{"press", Op::PRESS},   {"release", Op::RELEASE},
                                               {"type", Op::TYPE},     {"save_as", Op::SAVE_AS},
                                               {"use", Op::USE},       {"delete", Op::DELETE}};
  if (const auto it = texts.find(key); it != texts.end()) {
    if (!a.is_string()) return key + ": takes a string, got " + StepReader::shown(a);
    out.op = it->second;
    out.text = a.get<std::string>();
    return "";
  }
  if (key == "enter") {
    if (!a.is_object() || !a.empty()) return "enter: takes {}, got " + StepReader::shown(a);
    out.op = Op::ENTER;
    return "";
  }
  if (key == "stance") {
    if (a != "HIP" && a != "AIMED") return "stance: takes \"HIP\" or \"AIMED\", got " + StepReader::shown(a);
    out.op = Op::STANCE;
    out.on = a == "AIMED";
    return "";
  }
  if (key == "sight") {
    // An item of the sight list by its text, or by its place in the list (0: none).
    if (a.is_string()) {
      out.text = a.get<std::string>();
      // A negative index tells `run` to look the item up by its text; a place in the list is never
      // negative here.
      out.index = -1;
    } else if (StepReader::whole_within(a, 0, 99)) {
      out.index = a.get<int>();
    } else {
      return "sight: takes an item's text or its place in the list, got " + StepReader::shown(a);
    }
    out.op = Op::SIGHT;
    return "";
  }
  if (key == "nudge") {
    // The shape is tested before the elements are read. The sign is compared as a number, so 1.0
    // passes as well as 1 and is stored as the integer 1.
    if (!a.is_array() || a.size() != 2 || !StepReader::whole_within(a[0], 0, 2) || !(a[1] == 1 || a[1] == -1))
      return "nudge: takes [axis 0 to 2, sign -1 or 1], got " + StepReader::shown(a);
    out.op = Op::NUDGE;
    out.index = a[0].get<int>();
    out.sign = a[1].get<int>();
    return "";
  }
  if (key == "wheel") {
    if (!a.is_number() || !std::isfinite(a.get<double>()) || a.get<double>() == 0.0)
      return "wheel: takes a number of notches (up positive), got " + StepReader::shown(a);
    out.op = Op::WHEEL;
    out.notches = a.get<float>();
    return "";
  }
  if (key == "key") {
    if (!a.is_string() || !key_of(a.get<std::string>(), out))
      return "key: takes \"1\" to \"9\", \"A\" to \"Z\" or \"ESCAPE\" after \"CTRL+\" or \"SHIFT+\", got " +
             StepReader::shown(a);
    out.op = Op::KEY;
    return "";
  }
  if (key == "size") {
    glm::vec2 size;
    if (!point_of(a, size) || size.x < 1 || size.y < 1 || size.x > MAX_SIDE || size.y > MAX_SIDE)
      return "size: takes [w, h] in pixels, got " + StepReader::shown(a);
    out.op = Op::SIZE;
    // The size travels in the point field `at`, from which `run` hands it to the window.
    out.at = size;
    return "";
  }
  if (!a.is_object()) return usage;
  // The remaining actions take several named fields. Problems are gathered in the reader, and its
  // `finish` at the end gives the result for the whole block.
  StepReader r(a);
  std::string why;
  const auto at = [&](const char* name, glm::vec2& to) {
    const Json* p = r.raw(name, true);
    if (p && !point_of(*p, to))
      r.fail(std::string("field \"") + name + "\" must be [x, y], got " + StepReader::shown(*p));
  };
  int64_t n = 0;
  if (key == "pad") {
    out.op = Op::PAD;
    r.whole("axis", n, true, 0, 2);
    out.index = int(n);
    // The range from -1 to 1 lets 0 through, so 0 is refused separately.
    if (r.whole("sign", n, true, -1, 1) && n == 0) r.fail("field \"sign\" must be -1 or 1");
    out.sign = n < 0 ? -1 : 1;
    r.flag("down", out.down, true);
  } else if (key == "mouse") {
    out.op = Op::MOUSE;
    r.whole("button", n, true, 1, 3);
    out.index = int(n);
    at("at", out.at);
    r.flag("down", out.down, true);
  } else if (key == "motion") {
    out.op = Op::MOTION;
    at("at", out.at);
    at("rel", out.rel);
  } else if (key == "touch" || key == "finger") {
    out.op = key == "touch" ? Op::TOUCH : Op::FINGER;
    r.whole("finger", n, true, 0, UiRoot::MAX_FINGERS - 1);
    out.index = int(n);
    at("at", out.at);
    // Only a touch says whether it goes down or up; a moving finger is down by nature, and `run`
    // marks it so.
    if (out.op == Op::TOUCH) r.flag("down", out.down, true);
  } else if (key == "slider") {
    out.op = Op::SLIDER;
    r.text("name", out.text, true);
    r.number("value", out.value, true);
    // The optional drag flag is kept in `down`, which `run` passes to `set_slider`.
    r.flag("drag", out.down, false);
  } else {
    return usage;
  }
  return r.finish();
}

// Does one action on the screen and then prints the whole state, also when the action could not be
// taken. The one exception is a session without a screen, which prints nothing.
void ProbeArmBench::Step::run(ProbeSession& s) const {
  ArmsBench* b = screen(s);
  if (!b) return;
  InputEvent e;
  e.position = at;
  std::string why;  // what kept the action from being taken
  switch (op) {
    case Op::UNDO:
      b->undo();
      break;
    case Op::REDO:
      b->redo();
      break;
    case Op::RESET_JOINT:
      b->reset_joint();
      break;
    case Op::RESET_POSE:
      b->reset_pose();
      break;
    case Op::PRESS:
    case Op::RELEASE:
      why = click_half(s, *b, text, op == Op::PRESS);
      break;
    case Op::SLIDER:
      why = set_slider(s, *b, text, value, down);
      break;
    case Op::TYPE:
      e.type = InputEventType::TEXT;
      e.text = text;
      send(s, e);
      break;
    case Op::ENTER:
      e.type = InputEventType::KEY;
      e.key = e.symbol = Key::RETURN;
      e.pressed = true;
      send(s, e);
      // The key is released in the same step, so it is not left held for the steps that follow.
      e.pressed = false;
      send(s, e);
      break;
    case Op::SAVE_AS:
      // The text goes into the name field before the button is pressed, so that the save finds the
      // new name there.
      if (b->name_edit()) b->name_edit()->set_text(text);
      if (auto* save = widget<Button>(*b, "Save")) save->press();
      break;
    case Op::USE:
      b->use(text);
      break;
    case Op::DELETE:
      if (auto* x = widget<Button>(*b, "Delete_" + text)) {
        x->press();
      } else {
        why = "no preset \"" + text + "\"";
      }
      break;
    case Op::STANCE:
      if (auto* st = widget<Button>(*b, on ? "StanceAIMED" : "StanceHIP")) st->press();
      break;
    case Op::SIGHT: {
      int k = index;
      const auto& items = b->sight_items();
      // Runs only for a lookup by text and stops at the first match, since k is then no longer
      // negative. With the items "A" and "B", the text "B" gives 1; a text not in the list leaves
      // k at -1 and ends as the error below.
      for (size_t i = 0; k < 0 && i < items.size(); ++i)
        if (items[i] == text) k = int(i);
      if (k < 0 || k >= int(items.size())) {
        why = "no sight item " + (index < 0 ? "\"" + text + "\"" : std::to_string(index));
      } else {
        b->pick_sight(k);
      }
      break;
    }
    case Op::READ:
      break;
    case Op::CLOSE:
      b->close();
      break;
    case Op::OPEN:
      // The pause menu that opens the screen has blocked the player's input and freed the
      // pointer already.
      if (Player* p = s.main()->player) {
        p->block_inputs(true);
        p->release_mouse();
      }
      b->open_on(index);
      break;
    case Op::SELECT:
      b->select(index);
      break;
    case Op::MODE:
      b->set_mode(on ? ArmsBench::Mode::MOVE : ArmsBench::Mode::TURN);
      break;
    case Op::STEP:
      b->step = on ? ArmsBench::Step::FINE : ArmsBench::Step::COARSE;
      break;
    case Op::VIEW:
      b->set_eye_view(on);
      break;
    case Op::NUDGE:
      b->nudge(index, sign);
      break;
    case Op::PAD:
      // Press and release are separate steps, so a script can let time pass while the pad is held.
      // The release takes no axis or sign.
      if (down) {
        b->_nudge_down(index, sign);
      } else {
        b->_nudge_up();
      }
      break;
    case Op::MOUSE:
      e.type = InputEventType::MOUSE_BUTTON;
      e.button = index;
      e.pressed = down;
      send(s, e);
      break;
    case Op::MOTION:
      e.type = InputEventType::MOUSE_MOTION;
      e.relative = rel;
      send(s, e);
      break;
    case Op::WHEEL:
      e.type = InputEventType::MOUSE_WHEEL;
      e.wheel = {0.0f, notches};
      // The step names no position, so the wheel turns where the pointer was last.
      e.position = Input::get().pointer_position();
      send(s, e);
      break;
    case Op::TOUCH:
    case Op::FINGER: {
      const auto& held = Input::get().touches();
      // A finger not yet held starts from its own position and so moves by (0, 0). One held at
      // (100, 200) and now at (130, 190) has moved by (30, -10).
      glm::vec2 was = at;
      for (const auto& t : held)
        if (t.finger == index) was = t.position;
      e.type = op == Op::TOUCH ? InputEventType::TOUCH : InputEventType::DRAG;
      e.finger = index;
      // A drag counts as pressed whatever `down` holds; a touch follows the flag.
      e.pressed = op == Op::FINGER || down;
      e.relative = at - was;
      send(s, e);
      break;
    }
    case Op::KEY:
      e.type = InputEventType::KEY;
      e.key = key;
      e.ctrl = ctrl;
      e.shift = shift;
      e.pressed = true;
      send(s, e);
      e.pressed = false;
      send(s, e);
      break;
    case Op::SIZE:
      UiRoot::of(s.scene()).set_window_size(at);
      // The screen is fitted after the window has its new size, so that the report below shows the
      // new layout.
      b->_fit();
      break;
  }
  Record r = report(s, *b);
  // The key "error" is there only when an action was refused, so a script can test for its
  // presence.
  if (!why.empty()) r["error"] = why;
  s.out().report(s.time(), "arm_bench", r);
}
