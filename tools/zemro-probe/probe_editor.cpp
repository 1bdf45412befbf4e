/*
 * Plays scripted input into the game's views and prints what came of it. A step is first parsed
 * from JSON into a small struct; run then builds input events from it, which route sends through
 * Input to the scene, while a press step finds its button in the node tree and presses it
 * directly. ProbeEditor::open must come first, since it registers the views and connects the
 * interface to the scene's input. The pointer position lives in Input, so clicks, drags and the
 * wheel act where the pointer was last left. Steps that act end in follow_view, which steps the
 * scene and prints a changed view.
 */
#include "probe_editor.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "game/core/sfx.h"
#include "game/core/view_paths.h"
#include "game/modes/map_editor.h"
#include "game/modes/map_pieces.h"
#include "game/shell/game_views.h"
#include "platform/input/input.h"
#include "platform/input/input_event.h"
#include "platform/render/camera_3d.h"
#include "platform/scene/scene.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas_layer.h"
#include "platform/ui/line_edit.h"
#include "platform/ui/ui_root.h"
#include "probe_output.h"
#include "probe_session.h"
#include "step_reader.h"

namespace {
// Steps taken after an input, so a view change asked for in it is made and the new view built.
constexpr int SETTLE_STEPS = 2;
// Pointer motions a drag is cut into.
constexpr int DRAG_MOTIONS = 8;

// Null whenever the current view is not the editor, which is normal after a step has led to
// another view, so callers must check.
MapEditor* editor_of(ProbeSession& s) {
  return dynamic_cast<MapEditor*>(s.scene().current_view());
}

// Brings the window size and the layout up to date before the interface is used. With an old
// layout, a pointer event could be matched against places where the controls no longer are.
UiRoot& view_of(ProbeSession& s) {
  UiRoot& ui = UiRoot::of(s.scene());
  if (ui.window_size() != ProbeEditor::VIEW) ui.set_window_size(ProbeEditor::VIEW);
  ui.update_layout();
  return ui;
}

// Prints the view whenever it is not the one last printed.
void follow_view(ProbeSession& s) {
  // Kept for the whole process and empty at first, so the first call prints the view it finds.
  // Later calls print only when the path differs from the last one printed.
  static std::string shown;
  for (int i = 0; i < SETTLE_STEPS; ++i) s.scene().step();
  const std::string& now = s.scene().current_view_path();
  if (now == shown) return;
  shown = now;
  ProbeOutput::Record r = ProbeOutput::Record::object();
  r["view"] = now;
  s.out().fields(s.time(), r);
}

void route(ProbeSession& s, InputEvent& e) {
  view_of(s);
  Input::get().dispatch(e, &s.scene());
}

glm::vec2 pointer_now() {
  return Input::get().pointer_position();
}

void motion(ProbeSession& s, glm::vec2 to) {
  InputEvent e;
  e.type = InputEventType::MOUSE_MOTION;
  // Worked out before the event is dispatched, while Input still holds the old position: from
  // (100, 50) to (130, 40) gives (30, -10).
  e.relative = to - pointer_now();
  e.position = to;
  route(s, e);
}

void mouse_button(ProbeSession& s, int b, bool down) {
  InputEvent e;
  e.type = InputEventType::MOUSE_BUTTON;
  e.button = b;
  e.pressed = down;
  e.position = pointer_now();
  route(s, e);
}

// "A".."Z", "0".."9", "Escape", "Delete", "Enter", "Up", "Down", "Left", "Right", with an
// optional "ctrl+" before it.
std::optional<Key> key_of(std::string name, bool& ctrl) {
  // Only a leading "ctrl+" counts. "ctrl+z" sets the flag and leaves "z", which becomes Key::A +
  // 25. The flag is written even when the rest turns out to be unknown.
  ctrl = name.rfind("ctrl+", 0) == 0;
  if (ctrl) name = name.substr(5);
  // Letters match in either case. The cast matters because isalpha and toupper are undefined for a
  // negative char.
  if (name.size() == 1 && std::isalpha(static_cast<unsigned char>(name[0])))
    return Key(int(Key::A) + (std::toupper(static_cast<unsigned char>(name[0])) - 'A'));
  // "0" has its own line because its key comes after the one for 9, not before the one for 1; the
  // range test in key relies on the same order.
  if (name.size() == 1 && name[0] >= '1' && name[0] <= '9') return Key(int(Key::DIGIT_1) + (name[0] - '1'));
  if (name == "0") return Key::DIGIT_0;
  if (name == "Escape") return Key::ESCAPE;
  if (name == "Delete") return Key::DELETE;
  if (name == "Enter") return Key::RETURN;
  if (name == "Up") return Key::UP;
  if (name == "Down") return Key::DOWN;
  if (name == "Left") return Key::LEFT;
  if (name == "Right") return Key::RIGHT;
  return std::nullopt;
}

void key(ProbeSession& s, Key k, bool ctrl, bool down) {
  InputEvent e;
  e.type = InputEventType::KEY;
  e.key = e.symbol = k;
  e.ctrl = ctrl;
  e.pressed = down;
  // Letters and digits count as printable, but not with ctrl held, and named keys such as Escape
  // never do.
  e.printable = !ctrl && ((k >= Key::A && k <= Key::Z) || (k >= Key::DIGIT_1 && k <= Key::DIGIT_0));
  route(s, e);
}

void read_editor(ProbeSession& s) {
  // With another view open the report is null, so a script can tell that the editor is not there.
  MapEditor* e = editor_of(s);
  if (!e) {
    s.out().report(s.time(), "editor", nullptr);
    return;
  }
  ProbeOutput::Record r = ProbeOutput::Record::object();
  r["page"] = e->page() == MapEditor::Page::MAPS ? "maps" : "main";
  r["map"] = e->map().to_json();
  r["selected"] = e->selected();
  r["rot"] = e->rot();
  r["gun_kind"] = e->gun_kind();
  r["erase"] = e->erase();
  r["dirty"] = e->dirty();
  r["undo"] = e->undo_steps();
  r["status"] = e->status();
  r["warning"] = e->warning();
  ProbeOutput::Record cam = ProbeOutput::Record::object();
  cam["focus"] = ProbeOutput::vec(e->focus());
  cam["distance"] = ProbeOutput::value(e->distance());
  cam["yaw"] = ProbeOutput::value(e->yaw_deg());
  cam["pos"] = ProbeOutput::vec(e->camera()->global_position());
  r["camera"] = cam;
  ProbeOutput::Record ghost = ProbeOutput::Record::object();
  // The ghost may not exist; it is then reported as not shown, with a null position.
  ghost["shown"] = e->ghost() && e->ghost()->is_visible();
  ghost["pos"] = e->ghost() ? ProbeOutput::vec(e->ghost()->global_position()) : nullptr;
  r["ghost"] = ghost;
  r["rows"] = e->rows();
  r["name"] = e->name_field()->text();
  s.out().report(s.time(), "editor", r);
}

// Searches depth first in child order and keeps the first match. `out` is both the result and the
// stop sign, so it must be null on entry. Whatever lies under a hidden control is skipped with it.
void find_button(Node* n, const std::string& text, Button*& out) {
  for (const auto& c : n->children()) {
    if (out) return;
    if (auto* control = dynamic_cast<Control*>(c.get()); control && !control->is_visible()) continue;
    // A hidden screen (a layer of its own) hides every button on it.
    if (auto* layer = dynamic_cast<CanvasLayer*>(c.get()); layer && !layer->is_visible()) continue;
    // A disabled button with the right text is passed over and the search goes on, so an enabled
    // one further along can still match.
    if (auto* b = dynamic_cast<Button*>(c.get()); b && b->text() == text && !b->is_disabled()) {
      out = b;
      return;
    }
    find_button(c.get(), text, out);
  }
}
}  // namespace

std::string ProbeEditor::open(ProbeSession& s) {
  Scene& scene = s.scene();
  // Sounds and views are set up before change_view asks for the editor, which can only be found by
  // its path once it is registered.
  Sfx::install(scene);
  GameViews::register_all(scene);
  UiRoot& ui = UiRoot::of(scene);
  ui.set_window_size(VIEW);
  // The lambda holds a reference to the interface root, so that root must live as long as the
  // scene may call it.
  scene.interface_input = [&ui](InputEvent& e) { ui.handle_event(e); };
  scene.change_view(ViewPaths::MAP_EDITOR);
  // The view change takes effect while the scene steps, so this has to run before the check below
  // can find the editor.
  follow_view(s);
  return editor_of(s) ? "" : "the editor did not open";
}

std::string ProbeEditor::EditorStep::parse(const nlohmann::json& v, EditorStep& out) {
  // "read" is the one step given as plain text; all others are objects, told apart by the field
  // they hold.
  if (v.is_string() && v.get<std::string>() == "read") {
    out.what = Do::READ;
    return "";
  }
  StepReader r(v);
  if (r.has("at")) {
    out.what = Do::AT;
    r.vec3("at", out.at, true, 1000.0f);
  } else if (r.has("pointer")) {
    out.what = Do::POINTER;
    const nlohmann::json* p = r.raw("pointer");
    if (!p->is_array() || p->size() != 2 || !(*p)[0].is_number() || !(*p)[1].is_number())
      return "field \"pointer\" must be [px, py]";
    out.px = {(*p)[0].get<float>(), (*p)[1].get<float>()};
  } else if (r.has("click")) {
    out.what = Do::CLICK;
    // The reader fills a 64-bit value; the range 1 to 3 makes the cast to int below lossless.
    int64_t b = 1;
    r.whole("click", b, true, 1, 3);
    out.button = int(b);
  } else if (r.has("drag")) {
    out.what = Do::DRAG;
    const nlohmann::json* d = r.raw("drag");
    if (!d->is_object()) return "field \"drag\" must be {\"by\": [dx, dy], \"button\"}";
    // A missing "by" becomes a null value, which then fails the array test. The object check has
    // to come first, because value() throws on anything else.
    const nlohmann::json by = d->value("by", nlohmann::json());
    if (!by.is_array() || by.size() != 2 || !by[0].is_number() || !by[1].is_number())
      return "field \"drag\" needs \"by\": [dx, dy]";
    out.px = {by[0].get<float>(), by[1].get<float>()};
    out.button = d->value("button", 1);
    if (out.button < 1 || out.button > 3) return "field \"button\" must be 1, 2 or 3";
  } else if (r.has("wheel")) {
    out.what = Do::WHEEL;
    r.number("wheel", out.wheel, true, -100.0f, 100.0f);
  } else if (r.has("key")) {
    out.what = Do::KEY;
    r.text("key", out.key);
    r.number("hold", out.hold, false, 0.0, 600.0);
    bool ctrl = false;
    // run uses the result of key_of without a check, so an unknown name must be caught here.
    if (r.ok() && !key_of(out.key, ctrl)) r.fail("unknown key \"" + out.key + "\"");
  } else if (r.has("type")) {
    out.what = Do::TYPE;
    r.text("type", out.text);
  } else {
    return "an editor step needs \"at\", \"pointer\", \"click\", \"drag\", \"wheel\", \"key\" or \"type\"";
  }
  return r.finish();
}

void ProbeEditor::EditorStep::run(ProbeSession& s) const {
  // Only AT needs the editor, to turn a world point into a screen point; in another view that step
  // moves nothing. The other inputs work in any view.
  MapEditor* e = editor_of(s);
  switch (what) {
    case Do::READ:
      read_editor(s);
      // Leaves before follow_view, so reading neither steps the scene nor prints a view.
      return;
    case Do::AT:
      if (e) motion(s, e->screen_of(at));
      break;
    case Do::POINTER:
      motion(s, px);
      break;
    case Do::CLICK:
      mouse_button(s, button, true);
      mouse_button(s, button, false);
      break;
    case Do::DRAG: {
      // The start is fixed before the first motion, and each target is counted from it. A drag by
      // (80, 0) goes to +10, +20 and so on up to +80, ending exactly at the full distance.
      const glm::vec2 from = pointer_now();
      mouse_button(s, button, true);
      for (int i = 1; i <= DRAG_MOTIONS; ++i) motion(s, from + px * (float(i) / DRAG_MOTIONS));
      mouse_button(s, button, false);
      break;
    }
    case Do::WHEEL: {
      InputEvent w;
      w.type = InputEventType::MOUSE_WHEEL;
      w.wheel = {0.0f, wheel};
      w.position = pointer_now();
      route(s, w);
      break;
    }
    case Do::KEY: {
      bool ctrl = false;
      // Safe to dereference because parse accepted the same text with the same function.
      const Key k = *key_of(key, ctrl);
      ::key(s, k, ctrl, true);
      // A single character typed without ctrl also sends its text, with its case kept: "A" and "a"
      // are the same key but different text. Names such as "Enter" send the key alone.
      if (!ctrl && key.size() == 1) {
        InputEvent t;
        t.type = InputEventType::TEXT;
        t.text = key;
        route(s, t);
      }
      // The wait lies between press and release, so the key stays down while session time passes.
      if (hold > 0.0) s.wait(hold);
      ::key(s, k, ctrl, false);
      break;
    }
    case Do::TYPE:
      for (char c : text) {
        InputEvent t;
        t.type = InputEventType::TEXT;
        t.text = std::string(1, c);
        route(s, t);
      }
      break;
  }
  follow_view(s);
}

std::string ProbeEditor::PressStep::parse(const nlohmann::json& v, PressStep& out) {
  StepReader r(v);
  r.text("text", out.text);
  return r.finish();
}

void ProbeEditor::PressStep::run(ProbeSession& s) const {
  view_of(s);
  Button* b = nullptr;
  // The current view is searched first, so its button wins over one with the same text elsewhere
  // under the root.
  if (Node* view = s.scene().current_view()) find_button(view, text, b);
  // The session's pause menu and screens hang off the root beside the view.
  if (!b) find_button(s.scene().root(), text, b);
  if (!b) {
    std::fprintf(stderr, "zemro-probe: press: no visible button \"%s\" in %s\n", text.c_str(),
                 s.scene().current_view_path().c_str());
    // Ends the whole probe with code 1, so no later step runs after a press that found nothing.
    std::exit(1);
  }
  // As a click does: a toggle turns first, then the press is raised.
  b->press();
  follow_view(s);
}
