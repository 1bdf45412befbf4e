/*
 * Works the LAN menu page from a script: text goes through the input system into the focused
 * field, buttons are pressed only when shown and enabled, and sliders are set directly.
 * `Step::parse` turns a step into one act with optional fields, and `Step::run` prepares the page,
 * fills in the name and address and then does the act. A press or a typing that cannot be done
 * prints a message, and the step goes on. Opening the page also starts the pacing, after which
 * `before_tick` holds the ticks to the wall clock.
 */
#include "probe_lan_page.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "game/lan/lan_menu.h"
#include "game/lan/lan_session.h"
#include "game/shell/menu.h"
#include "platform/input/input.h"
#include "platform/input/input_event.h"
#include "platform/scene/scene.h"
#include "platform/system/system.h"
#include "platform/ui/button.h"
#include "platform/ui/h_slider.h"
#include "platform/ui/label.h"
#include "platform/ui/line_edit.h"
#include "platform/ui/ui_root.h"
#include "probe_lan.h"
#include "probe_output.h"
#include "probe_session.h"
#include "step_reader.h"

namespace {
using Record = ProbeOutput::Record;
using Do = ProbeLanPage::Do;

/// The window the page is seen in (px).
constexpr glm::vec2 VIEW{1600, 900};

// The script's words for the acts. A new one also needs its case in `run` and its name in the
// error text of `parse`, which lists them by hand.
constexpr std::pair<const char*, Do> ACTS[] = {
    {"open", Do::OPEN}, {"close", Do::CLOSE}, {"cancel", Do::CANCEL},         {"create", Do::CREATE},
    {"back", Do::BACK}, {"join", Do::JOIN},   {"join_entry", Do::JOIN_ENTRY}, {"start", Do::START},
    {"read", Do::READ},
};

// Typing as the keyboard does: the field takes the focus, what it holds is selected and
// deleted, then each character arrives as typed text.
void type(ProbeSession& s, LineEdit* field, const std::string& text) {
  if (!field->is_visible_in_tree()) {
    std::fprintf(stderr, "zemro-probe: lan_page: the field is not shown; nothing typed\n");
    return;
  }
  field->grab_focus();
  // Clearing the field first makes the new text replace the old one instead of being added to it.
  field->select_all();
  field->delete_backward();
  // Whole UTF-8 sequences, one character at a time.
  for (size_t i = 0; i < text.size();) {
    // Bytes of the form 10xxxxxx continue a character: "é" is C3 A9, and A9 & C0 is 80, so both
    // bytes go out as one event.
    size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    InputEvent e;
    e.type = InputEventType::TEXT;
    e.text = text.substr(i, n);
    // The event reaches the field through the scene's `interface_input`, so `wire_interface` has
    // to run before any typing.
    Input::get().dispatch(e, &s.scene());
    i += n;
  }
}

// The interface takes input as in the game's window: typed text and keys reach the focused
// control once the scene's own nodes have passed on them.
void wire_interface(Scene& scene) {
  // A handler already in place is kept, so this may be called at every step.
  if (scene.interface_input) return;
  UiRoot& ui = UiRoot::of(scene);
  // Only a size of zero is replaced; a window that already has one keeps it.
  if (ui.window_size() == glm::vec2(0)) ui.set_window_size(VIEW);
  scene.interface_input = [&ui](InputEvent& e) { ui.handle_event(e); };
}

void press(Button* b) {
  // `press()` is called without a pointer, so what a click would need is checked here: the button
  // exists, is shown and is enabled.
  if (!b || !b->is_visible_in_tree() || b->is_disabled()) {
    std::fprintf(stderr, "zemro-probe: lan_page: the button is not shown or not enabled; not pressed\n");
    return;
  }
  b->press();
}

void cancel(ProbeSession& s) {
  InputEvent e;
  e.type = InputEventType::KEY;
  e.pressed = true;
  // The event carries the action alone, with no key code, and no release follows it.
  e.actions = {"ui_cancel"};
  Input::route(e, s.scene());
}

const char* page_name(const LanMenu& page) {
  // Visibility is asked first, because `page()` names one of the two pages whether or not the menu
  // is shown.
  if (!page.is_visible()) return "closed";
  return page.page() == LanMenu::Page::LIST ? "list" : "create";
}

Record page_record(const LanMenu& page) {
  Record r = Record::object();
  r["page"] = page_name(page);
  r["busy"] = page.busy();
  r["status"] = page.status_line()->text();
  Record entries = Record::array();
  // Labels in the list are reported as disabled entries, since they cannot be pressed; children of
  // other kinds are left out.
  for (const auto& c : page.games_list()->children()) {
    if (const auto* b = dynamic_cast<const Button*>(c.get()))
      entries.push_back({{"text", b->text()}, {"disabled", b->is_disabled()}});
    else if (const auto* l = dynamic_cast<const Label*>(c.get()))
      entries.push_back({{"text", l->text()}, {"disabled", true}});
  }
  r["entries"] = entries;
  r["note"] = page.note()->text();
  return r;
}

// The first enabled entry of the game named `game` (any game when absent).
Button* entry_of(const LanMenu& page, const std::optional<std::string>& game) {
  for (const auto& c : page.games_list()->children()) {
    auto* b = dynamic_cast<Button*>(c.get());
    if (!b || b->is_disabled()) continue;
    // The separator is part of the match, so "Ann" does not find a game named "Anna".
    if (!game || b->text().rfind(*game + "   ·   ", 0) == 0) return b;
  }
  return nullptr;
}

// The `lan` line of a match about to start, printed once per page.
void watch(ProbeSession& s, LanMenu& page) {
  // The mark on the page keeps a second step from connecting again, which would print the line
  // twice for one start.
  if (page.has_meta("probe_watched")) return;
  page.set_meta("probe_watched", true);
  page.start_match.connect(&page, [&s](LanMode m) {
    s.out().report(s.time(), "lan",
                   {{"event", "start_match"}, {"as", m == LanMode::HOST ? "host" : "client"}});
  });
}

void fill_create_page(ProbeSession& s, LanMenu& page, const ProbeLanPage::Step& st) {
  // Fields the step does not name leave the page as it is. The name is typed, so the create page
  // has to be showing by then.
  if (st.game) type(s, page.game_field(), *st.game);
  if (st.players) page.players_slider()->set_value(*st.players);
  if (st.bots) page.bots_slider()->set_value(*st.bots);
  if (st.mode) press(page.mode_chip(*st.mode == "halloween" ? 1 : 0));
}
}  // namespace

std::string ProbeLanPage::Step::parse(const nlohmann::json& v, Step& out) {
  StepReader r(v);
  std::string act;
  if (r.text("do", act)) {
    bool known = false;
    for (const auto& [name, d] : ACTS)
      if (act == name) out.act = d, known = true;
    if (!known)
      r.fail(
          "field \"do\" must be one of open, close, cancel, create, back, join, join_entry, start, read; got "
          "\"" +
          act + "\"");
  }
  // Each optional field is taken only when the script has it.
  const auto text = [&r](const char* key, std::optional<std::string>& out) {
    // The key is tested first, so an absent field stays empty as an optional and differs from one
    // given as "".
    std::string t;
    if (r.has(key) && r.text(key, t)) out = t;
  };
  text("name", out.name);
  text("address", out.address);
  text("game", out.game);
  int64_t n = 0;
  if (r.has("players") && r.whole("players", n, true, LanSession::MIN_PLAYERS, LanSession::MAX_PLAYERS))
    out.players = int(n);
  if (r.has("bots") && r.whole("bots", n, true, 0, LanSession::MAX_BOTS)) out.bots = int(n);
  text("mode", out.mode);
  if (out.mode && *out.mode != "pvp" && *out.mode != "halloween")
    r.fail("field \"mode\" must be \"pvp\" or \"halloween\", got \"" + *out.mode + "\"");
  return r.finish();
}

void ProbeLanPage::Step::run(ProbeSession& s) const {
  Menu* m = s.menu();
  LanMenu* page = m ? m->lan_menu() : nullptr;
  if (!page) {
    std::fprintf(stderr, "zemro-probe: lan_page: no LAN page (not the menu view, or a match started)\n");
    return;
  }
  // Whatever the page hosts advertises to this machine only.
  LanSession::advert_to = {ProbeLan::LOOPBACK};
  // Connected before the act, so a match started by this very step is reported too.
  watch(s, *page);
  wire_interface(s.scene());
  // Opening comes before the typing below, as a field that is not shown takes no text.
  if (act == Do::OPEN) {
    press(m->button(Menu::LAN));
    _start_pacing(s);
  }
  // Name and address go in ahead of the act, so a create or join in the same step already finds
  // them.
  if (name) type(s, page->name_field(), *name);
  if (address) type(s, page->address_field(), *address);
  switch (act) {
    case Do::OPEN:
    case Do::READ:
      break;
    case Do::CLOSE:
      press(page->back_button());
      break;
    case Do::CANCEL:
      cancel(s);
      break;
    case Do::CREATE:
      // The page is switched first; its fields can be filled only once they are shown.
      press(page->create_button());
      fill_create_page(s, *page, *this);
      break;
    case Do::BACK:
      // Each of the two pages has a back button of its own, and only the one on show can be
      // pressed.
      press(page->page() == LanMenu::Page::CREATE ? page->create_back_button() : page->back_button());
      break;
    case Do::JOIN:
      press(page->join_chip());
      break;
    case Do::JOIN_ENTRY:
      if (Button* b = entry_of(*page, game))
        press(b);
      else
        std::fprintf(stderr, "zemro-probe: lan_page: no enabled entry for that game; nothing joined\n");
      break;
    case Do::START:
      // The same fields may be given here, so one step can change the settings and start.
      fill_create_page(s, *page, *this);
      press(page->start_button());
      break;
  }
  // Read last, so the record shows a name or address step's effect on the page.
  if (act == Do::READ) s.out().report(s.time(), "lan_page", page_record(*page));
}

void ProbeLanPage::_start_pacing(const ProbeSession& s) {
  // Only the first opening sets the origin; opening the page again does not shift the schedule.
  if (_paced) return;
  _paced = true;
  _wall_start_usec = System::ticks_usec();
  _tick_start = s.scene().ticks_done();
}

void ProbeLanPage::before_tick(const ProbeSession& s) {
  if (!_paced) return;
  // The 1 counts the tick about to run. If TICK were 0.01 s, 50 ticks done since the start would
  // give 51, due 510000 µs after it.
  const uint64_t ticks = s.scene().ticks_done() - _tick_start + 1;
  const int64_t due = _wall_start_usec + int64_t(double(ticks) * Scene::TICK * 1e6);
  const int64_t now = System::ticks_usec();
  // The due time is counted from the origin and not from the last tick, so oversleeping does not
  // add up. When the run is behind, ticks follow without a pause until it has caught up.
  if (due > now) std::this_thread::sleep_for(std::chrono::microseconds(due - now));
}
