// The probe's touch steps.
#include "probe_touch.h"

#include <cstdio>

#include "game/modes/battle.h"
#include "game/shell/main.h"
#include "game/touch/battle_touch.h"
#include "game/touch/touch_layout.h"
#include "game/touch/touch_layout_editor.h"
#include "platform/input/input.h"
#include "platform/input/input_event.h"
#include "platform/render/camera_3d.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui_root.h"
#include "probe_output.h"
#include "probe_session.h"
#include "step_reader.h"

namespace {
// Feeds finger events into the scene and reports the touch editor, the touch layout, the battle
// controls and the pressed actions. Each step is first parsed from JSON, with problems returned as
// text, and later run on the session. Touch and TouchDrag share the last place of each finger, so
// a drag continues from where that finger's previous step left it. Events, and reads of the editor
// and battle controls, first bring the interface to the fixed VIEW size and lay it out, so that
// positions refer to the same view.
constexpr int MAX_FINGER = 9;
constexpr int MAX_STEPS = 1000;

bool read_point(StepReader& r, const nlohmann::json& v, const char* key, glm::vec2& out) {
  const nlohmann::json* p = r.raw(key);
  if (!p) return false;
  // The shape is checked before the numbers are taken, because get<float> throws on a value such
  // as a string.
  if (!p->is_array() || p->size() != 2 || !(*p)[0].is_number() || !(*p)[1].is_number())
    return r.fail(std::string("field \"") + key + "\" must be [x, y], got " + StepReader::shown(*p));
  out = {(*p)[0].get<float>(), (*p)[1].get<float>()};
  // Each coordinate may be negative but must stay within the limit: [1200, 640] passes and
  // [100001, 0] fails.
  if (!std::isfinite(out.x) || !std::isfinite(out.y) || std::abs(out.x) > 1e5f || std::abs(out.y) > 1e5f)
    return r.fail(std::string("field \"") + key + "\" must lie within 100000 px");
  (void)v;
  return true;
}

UiRoot& view_of(ProbeSession& s) {
  UiRoot& ui = UiRoot::of(s.scene());
  // The size is set only when it differs, but the layout is updated on every call, so callers see
  // current places.
  if (ui.window_size() != ProbeTouch::VIEW) ui.set_window_size(ProbeTouch::VIEW);
  ui.update_layout();
  return ui;
}

// Routes a finger event as the window's loop does: nodes first, then the interface.
TouchLayoutEditor* editor_in(ProbeSession& s);

void route(ProbeSession& s, InputEvent& e) {
  // Layout comes before dispatch, so the event meets controls where they now stand. An open editor
  // is laid out after the view that holds it.
  view_of(s);
  if (TouchLayoutEditor* ed = editor_in(s)) ed->relayout();
  Input::get().dispatch(e, &s.scene());
}

// Indexed by finger from 0 to 9, hence the extra slot. It is shared by all steps and not cleared
// when a finger lifts; a finger that has not touched yet starts at (0, 0).
glm::vec2 last_at[MAX_FINGER + 1];

ProbeOutput::Record spot_record(const TouchSpot& spot) {
  // A circle is written as [[x, y], radius] and a rectangle as [x, y, width, height], so a reader
  // can tell them apart by length, 2 or 4.
  if (spot.circle)
    return ProbeOutput::Record::array({ProbeOutput::Record::array({ProbeOutput::value(spot.centre_at.x),
                                                                   ProbeOutput::value(spot.centre_at.y)}),
                                       ProbeOutput::value(spot.radius)});
  return ProbeOutput::Record::array(
      {ProbeOutput::value(spot.rect.position.x), ProbeOutput::value(spot.rect.position.y),
       ProbeOutput::value(spot.rect.size.x), ProbeOutput::value(spot.rect.size.y)});
}

TouchLayoutEditor* editor_in(ProbeSession& s) {
  // Gives null when no editor is open, which callers must check.
  return dynamic_cast<TouchLayoutEditor*>(s.scene().root()->find_child("TouchLayoutEditor"));
}

// Every pressed action of the action map with its strength, by name.
void report_actions(ProbeSession& s) {
  const ActionMap& map = Input::get().actions();
  ProbeOutput::Record r = ProbeOutput::Record::object();
  // Actions that are not pressed are left out, so an idle input reports an empty object.
  for (const std::string& name : map.names())
    if (map.is_pressed(name)) r[name] = ProbeOutput::value(map.strength(name));
  s.out().report(s.time(), "actions", r);
}

// Reports the actions in every physics update, ticking first of the whole scene.
class ActionsWatch : public Node {
 public:
  // Actions::run searches for this name to avoid adding a second watch.
  static constexpr const char* NAME = "ProbeActionsWatch";
  explicit ActionsWatch(ProbeSession& s) : Node(NAME), s_(s) {
    set_ticking(true);
    set_process_mode(ProcessMode::ALWAYS);
  }

 protected:
  void tick(double) override { report_actions(s_); }

 private:
  // Held by reference, so the session must outlive this node, which belongs to the scene's root.
  ProbeSession& s_;
};
}  // namespace

std::string ProbeTouch::Touch::parse(const nlohmann::json& v, Touch& out) {
  StepReader r(v);
  int64_t f = 0;
  // The upper bound keeps finger a valid index into last_at, which run uses unchecked.
  if (r.whole("finger", f, true, 0, MAX_FINGER)) out.finger = int(f);
  read_point(r, v, "at", out.at);
  r.flag("up", out.up, false);
  return r.finish();
}

void ProbeTouch::Touch::run(ProbeSession& s) const {
  InputEvent e;
  e.type = InputEventType::TOUCH;
  e.finger = finger;
  e.position = at;
  e.pressed = !up;
  // Recorded for a lift as well as a press, before the event is routed.
  last_at[finger] = at;
  route(s, e);
}

std::string ProbeTouch::TouchDrag::parse(const nlohmann::json& v, TouchDrag& out) {
  StepReader r(v);
  int64_t f = 0, n = 1;
  if (r.whole("finger", f, true, 0, MAX_FINGER)) out.finger = int(f);
  read_point(r, v, "to", out.to);
  // At least one step is required, because run divides by the count.
  if (r.whole("steps", n, false, 1, MAX_STEPS)) out.steps = int(n);
  return r.finish();
}

void ProbeTouch::TouchDrag::run(ProbeSession& s) const {
  // Copied before the loop, since last_at moves with every event.
  const glm::vec2 from = last_at[finger];
  for (int i = 1; i <= steps; ++i) {
    // Each place is measured from the fixed start, so rounding does not build up. From (100, 0) to
    // (200, 0) in 4 steps, the events fall at x 125, 150, 175 and 200, each with a relative move
    // of (25, 0).
    const glm::vec2 p = from + (to - from) * (float(i) / float(steps));
    InputEvent e;
    e.type = InputEventType::DRAG;
    e.finger = finger;
    e.position = p;
    // Must be worked out before last_at is overwritten, or the move would be zero.
    e.relative = p - last_at[finger];
    last_at[finger] = p;
    route(s, e);
  }
}

std::string ProbeTouch::TouchEditor::parse(const nlohmann::json& v, TouchEditor& out) {
  StepReader r(v);
  // The step has two forms: with "do" it reads the editor that is open, otherwise it opens one on
  // the given screen.
  if (r.has("do")) {
    std::string what;
    if (r.text("do", what) && what != "read") r.fail("field \"do\" must be \"read\", got \"" + what + "\"");
    out.read_only = true;
  } else {
    r.text("screen", out.screen);
  }
  return r.finish();
}

void ProbeTouch::TouchEditor::run(ProbeSession& s) const {
  view_of(s);
  if (!read_only) {
    TouchLayoutEditor::open_on(s.scene(), screen)->relayout();
    // The view is laid out again because the editor has just been added or changed.
    view_of(s);
    return;
  }
  ProbeOutput::Record r;
  TouchLayoutEditor* e = editor_in(s);
  if (e) e->relayout();
  if (!e) {
    // A null record tells that no editor is open, so the step still leaves a trace in the output.
    s.out().report(s.time(), "touch_editor", nullptr);
    return;
  }
  r["screen"] = e->screen();
  r["selected"] = e->selected();
  const Rect2 p = e->panel_rect();
  r["panel"] = ProbeOutput::Record::array({ProbeOutput::value(p.position.x), ProbeOutput::value(p.position.y),
                                           ProbeOutput::value(p.size.x), ProbeOutput::value(p.size.y)});
  ProbeOutput::Record items = ProbeOutput::Record::object();
  // Items that get no place are left out here, whereas the touch_layout record keeps their id with
  // an empty value.
  for (const auto& [id, spec] : e->items())
    if (const auto spot = TouchLayout::place(e->screen(), id, spec.spot, e->area(), true))
      items[id] = spot_record(*spot);
  r["items"] = items;
  r["texts"] = e->texts();
  s.out().report(s.time(), "touch_editor", r);
}

std::string ProbeTouch::TouchLayoutStep::parse(const nlohmann::json& v, TouchLayoutStep& out) {
  StepReader r(v);
  // This check is what lets run dereference TouchLayout::screen without testing it.
  if (r.text("screen", out.screen) && !TouchLayout::screen(out.screen))
    r.fail("field \"screen\" must be \"sandbox\" or \"battle\", got \"" + out.screen + "\"");
  return r.finish();
}

void ProbeTouch::TouchLayoutStep::run(ProbeSession& s) const {
  // Places are worked out for the whole VIEW from its origin, so neither an editor nor a battle
  // has to be open.
  const Rect2 area({0, 0}, VIEW);
  ProbeOutput::Record r;
  r["screen"] = screen;
  r["scale"] = ProbeOutput::value(TouchLayout::scale());
  r["opacity"] = ProbeOutput::value(TouchLayout::opacity());
  r["dead_zone"] = ProbeOutput::value(TouchLayout::dead_zone());
  r["stick_fixed"] = TouchLayout::stick_fixed();
  r["version"] = TouchLayout::version();
  ProbeOutput::Record overrides = ProbeOutput::Record::object();
  ProbeOutput::Record spots = ProbeOutput::Record::object();
  for (const auto& [id, spec] : TouchLayout::screen(screen)->layout_items(area)) {
    const nlohmann::json o = TouchLayout::item(screen, id);
    // Only items with stored changes are listed. The dump and parse carry the value over from
    // nlohmann::json into the output's record type.
    if (!o.empty()) overrides[id] = ProbeOutput::Record::parse(o.dump());
    const auto spot = TouchLayout::place(screen, id, spec.spot, area);
    spots[id] = spot ? spot_record(*spot) : ProbeOutput::Record();
  }
  r["overrides"] = overrides;
  r["spots"] = spots;
  s.out().report(s.time(), "touch_layout", r);
}

std::string ProbeTouch::BattleTouchStep::parse(const nlohmann::json& v, BattleTouchStep& out) {
  (void)out;
  StepReader r(v);
  return r.finish();
}

void ProbeTouch::BattleTouchStep::run(ProbeSession& s) const {
  view_of(s);
  Main* main = s.main();
  // Without a main the pointer is null, and the test below then stops before main->battle is read.
  BattleTouch* touch = main ? main->battle_touch : nullptr;
  if (!touch || !main->battle) {
    std::fprintf(stderr,
                 "zemro-probe: battle_touch: no battle touch controls (a battle with \"phone\": true)\n");
    s.out().report(s.time(), "battle_touch", nullptr);
    return;
  }
  // Indexed by the number of the battle's phase, so the order must match that enum: phase 1 gives
  // "FIGHT".
  static constexpr const char* PHASES[] = {"SETUP", "FIGHT", "OVER"};
  const Battle& b = *main->battle;
  ProbeOutput::Record r;
  r["phase"] = PHASES[int(b.phase())];
  r["shown"] = touch->is_visible_in_tree() && touch->is_visible();
  r["following"] = b.follow() != nullptr;
  ProbeOutput::Record buttons = ProbeOutput::Record::array();
  for (const BattleTouch::Drawn& d : touch->drawn()) {
    // The stick gets a field of its own and skips the button list, so d.button is used as an index
    // only for the remaining entries.
    if (d.what == BattleTouch::Drawn::What::STICK) {
      ProbeOutput::Record stick;
      stick["spot"] = spot_record(d.spot);
      stick["knob"] =
          ProbeOutput::Record::array({ProbeOutput::value(d.knob.x), ProbeOutput::value(d.knob.y)});
      stick["held"] = d.lit;
      r["stick"] = stick;
      continue;
    }
    ProbeOutput::Record one;
    one["id"] = std::string(BattleTouch::BUTTONS[size_t(d.button)].id);
    one["label"] = std::string(d.label);
    one["rect"] = spot_record(d.spot);
    one["lit"] = d.lit;
    buttons.push_back(one);
  }
  // Keeps the "stick" key in the record even when no stick was drawn.
  if (!r.contains("stick")) r["stick"] = ProbeOutput::Record();
  r["buttons"] = buttons;
  r["fly_stick"] =
      ProbeOutput::Record::array({ProbeOutput::value(b.fly_stick.x), ProbeOutput::value(b.fly_stick.y)});
  r["fly_rise"] = ProbeOutput::value(b.fly_rise);
  // The camera's place is added only when the battle has a camera.
  if (const Camera3D* cam = b.camera()) {
    const glm::vec3 p = cam->global_position();
    r["camera"] = ProbeOutput::Record::array(
        {ProbeOutput::value(p.x), ProbeOutput::value(p.y), ProbeOutput::value(p.z)});
  }
  s.out().report(s.time(), "battle_touch", r);
}

std::string ProbeTouch::Actions::parse(const nlohmann::json& v, Actions& out) {
  StepReader r(v);
  const nlohmann::json* every = r.has("every") ? r.raw("every") : nullptr;
  if (every && every->is_string() && every->get<std::string>() == "tick") {
    // Marks the every-tick mode. A number cannot clash with it, as the reader's lowest allowed
    // value is 0.
    out.every = -1.0;
  } else if (r.number("every", out.every, false, 0.0) && out.every > 0.0 && out.every < Scene::TICK) {
    // An interval shorter than a tick is refused: 0.005 s fails, as a tick is about 0.0083 s,
    // while 0.01 s passes.
    r.fail("field \"every\" must be 0 (once), \"tick\" or at least one tick (1/120 s), got " +
           StepReader::shown(v["every"]));
  }
  return r.finish();
}

void ProbeTouch::Actions::run(ProbeSession& s) const {
  // Zero and positive intervals go to the session's own timer, and only the tick mode needs a node
  // in the scene.
  if (every >= 0.0) {
    s.every(every, [&s] { report_actions(s); });
    return;
  }
  Node* root = s.scene().root();
  // A repeated step adds no second watch, which would report the actions twice in each tick.
  if (root->find_child(ActionsWatch::NAME)) return;
  Node* w = root->add_child(std::make_unique<ActionsWatch>(s));
  // The first place among the root's children lets the watch report before its siblings tick.
  root->move_child(w, 0);
}
