/*
 * Walks the menu's visible controls and either prints them or moves one slider, found by the
 * caption in its row. An empty caption is what marks a read, so parse refuses an empty one for a
 * move. Both uses work on the same list: the open setup panel's controls, or those of the menu
 * when no panel is open.
 */
#include "probe_menu.h"

#include <vector>

#include "game/core/ui_style.h"
#include "game/modes/battle_setup.h"
#include "game/modes/halloween_setup.h"
#include "game/modes/sandbox_setup.h"
#include "game/shell/menu.h"
#include "platform/ui/button.h"
#include "platform/ui/h_slider.h"
#include "platform/ui/label.h"
#include "probe_output.h"
#include "probe_session.h"

namespace {
using Record = ProbeOutput::Record;

// Every shown control under `root`, in tree order.
void shown(const Node* root, std::vector<const Control*>& out) {
  for (const auto& c : root->children()) {
    const auto* ctl = dynamic_cast<const Control*>(c.get());
    // Skipping here drops the whole subtree, so a label inside a hidden panel is not listed even
    // if its own flag says visible. Nodes that are not controls are not listed, but their children
    // are still searched.
    if (ctl && !ctl->is_visible()) continue;
    if (ctl) out.push_back(ctl);
    shown(c.get(), out);
  }
}

// The open setup panel, or null when the menu shows its columns.
SetupPanel* open_panel(Menu* m) {
  for (SetupPanel* p :
       {static_cast<SetupPanel*>(m->sandbox_setup()), static_cast<SetupPanel*>(m->battle_setup()),
        static_cast<SetupPanel*>(m->halloween_setup())})
    if (p && p->is_visible()) return p;
  return nullptr;
}

// Where the listing starts when no panel is open: the node that holds the sandbox setup, or the
// menu itself if there is no such setup.
const Node* ui_root(Menu* m) {
  return m->sandbox_setup() ? m->sandbox_setup()->parent() : m;
}

// A slider's caption: the first label of its row.
std::string caption_of(const HSlider* s) {
  for (const auto& c : s->parent()->children())
    if (const auto* l = dynamic_cast<const Label*>(c.get())) return l->text();
  return "";
}

// A slider's value text: the last label of its row.
const Label* value_of(const HSlider* s) {
  // The row's first child is left out, so a row holding just a caption there gives null and not
  // the caption again. A row of label "Bots", slider, label "4" gives "4".
  const Label* out = nullptr;
  for (const auto& c : s->parent()->children())
    if (const auto* l = dynamic_cast<const Label*>(c.get()); l && c.get() != s->parent()->children()[0].get())
      out = l;
  return out;
}
}  // namespace

std::string ProbeMenu::Ui::parse(const nlohmann::json& v, Ui& out) {
  if (v.is_string()) return v == "read" ? "" : "must be \"read\" or {\"slider\": {...}}";
  StepReader r(v);
  if (const nlohmann::json* sl = r.raw("slider")) {
    StepReader q(*sl);
    q.text("caption", out.caption);
    q.number("value", out.value);
    if (const std::string why = q.finish(); !why.empty())
      r.fail("slider: " + why);
    else if (out.caption.empty())
      r.fail("slider: the caption must not be empty");
  }
  return r.finish();
}

void ProbeMenu::Ui::run(ProbeSession& s) const {
  Menu* m = s.menu();
  if (!m) return;
  SetupPanel* panel = open_panel(m);
  std::vector<const Control*> all;
  shown(panel ? static_cast<const Node*>(panel) : ui_root(m), all);
  if (!caption.empty()) {
    for (const Control* c : all)
      if (auto* sl = dynamic_cast<const HSlider*>(c); sl && caption_of(sl) == caption) {
        // The list holds const pointers because a read needs no more; this is the one place that
        // writes. The first match in tree order is moved, and nothing is printed.
        const_cast<HSlider*>(sl)->set_value(value);
        return;
      }
    std::fprintf(stderr, "zemro-probe: no shown slider \"%s\" in the menu\n", caption.c_str());
    return;
  }
  Record ui;
  ui["panel"] = panel ? panel->title() : "";
  Record texts = Record::array();
  Record chips = Record::array();
  Record sliders = Record::array();
  for (const Control* c : all) {
    if (auto* l = dynamic_cast<const Label*>(c)) texts.push_back(l->text());
    if (auto* b = dynamic_cast<const Button*>(c)) {
      // Toggle buttons are chips with a lit state; plain buttons join the labels in "texts", in
      // tree order.
      if (b->toggle_mode())
        chips.push_back({{"text", b->text()}, {"lit", b->is_pressed()}, {"disabled", b->is_disabled()}});
      else
        texts.push_back(b->text());
    }
    if (auto* sl = dynamic_cast<const HSlider*>(c)) {
      const Label* v = value_of(sl);
      sliders.push_back({{"caption", caption_of(sl)},
                         {"value", ProbeOutput::value(sl->value())},
                         {"text", v ? v->text() : ""},
                         {"white", v && v->color("font_color", UiStyle::WHITE) == UiStyle::WHITE}});
    }
  }
  ui["texts"] = texts;
  ui["chips"] = chips;
  ui["sliders"] = sliders;
  // With no panel open the cast of null gives null, so "settings" appears for the sandbox panel
  // only.
  if (auto* sandbox = dynamic_cast<SandboxSetup*>(panel)) ui["settings"] = sandbox->settings().to_json();
  s.out().report(s.time(), "ui", ui);
}
