// The body chart and time-scale steps, and the menu view: the main menu built headless with
// its crawling backdrop.
#include "game/core/sfx.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/lan/lan_session.h"
#include "game/shell/body_chart.h"
#include "game/shell/game_views.h"
#include "game/shell/hud.h"
#include "game/shell/main.h"
#include "game/shell/menu.h"
#include "platform/scene/scene.h"
#include "probe_lan.h"
#include "probe_session.h"
#include "probe_steps.h"
#include "step_reader.h"

namespace {
constexpr double TICK_S = Scene::TICK;
// Slower than this stops the clock for every practical purpose; faster is not a time scale.
constexpr double MOST_TIME_SCALE = 16.0;
}  // namespace

std::string ProbeSession::_build_menu() {
  // A game the LAN page hosts advertises to this machine only.
  LanSession::advert_to = {ProbeLan::LOOPBACK};
  Sfx::install(*scene_);
  GameViews::register_all(*scene_);
  scene_->change_view(ViewPaths::MENU);
  scene_->step();  // the view is built at the end of this frame
  menu_ = dynamic_cast<Menu*>(scene_->current_view());
  if (!menu_ || !menu_->main) return "the menu built no backdrop";
  main_ = menu_->main;
  named_.emplace_back(CRAWLER, menu_->zemro);
  // A restart places a new crawler: the name follows it.
  menu_->backdrop_event.connect(menu_, [this](Menu::BackdropEvent e, Menu::BackdropWhy why) {
    if (e == Menu::BackdropEvent::PLACED)
      for (auto& [n, h] : named_)
        if (n == CRAWLER) h = menu_->zemro;
    ProbeOutput::Record r = ProbeOutput::Record::object();
    r["backdrop"] = Menu::event_name(e);
    r["why"] = Menu::why_name(why);
    out_.fields(time(), r);
  });
  // The crawler of the first frame was placed before anyone listened.
  ProbeOutput::Record r = ProbeOutput::Record::object();
  r["backdrop"] = Menu::event_name(Menu::BackdropEvent::PLACED);
  r["why"] = "";
  out_.fields(time(), r);
  return "";
}

std::string ProbeSteps::Chart::read(const nlohmann::json& v, ReadContext& cx, Chart& out) {
  StepReader r(v);
  if (r.text("who", out.who) && !cx.names.count(out.who))
    r.fail("no earlier step spawned \"" + out.who + "\"");
  if (r.number("every", out.every, false, 0.0) && out.every > 0.0 && out.every < TICK_S)
    r.fail("field \"every\" must be 0 (once) or at least one tick (1/120 s), got " +
           StepReader::shown(v["every"]));
  return r.finish();
}

void ProbeSteps::Chart::run(ProbeSession& s) const {
  Hud* hud = s.main() ? s.main()->hud : nullptr;
  ActiveRagdoll* b = s.body(who);
  if (!hud || !b) return;
  hud->chart_body = b;
  BodyChart* chart = hud->body_chart();
  chart->set_body(b);
  // The values of this very moment, without waiting for the next frame (no time passes); a
  // chart that showed another body (the player's own) starts over from this one's.
  chart->follow(0.0);
  const std::string name = who;
  s.every(every, [&s, chart, name] {
    ProbeOutput::Record shown = ProbeOutput::Record::object();
    ProbeOutput::Record flash = ProbeOutput::Record::object();
    if (chart->has_shown()) {
      for (int p = 0; p < RagdollBody::PART_COUNT; ++p) {
        shown[RagdollBody::PART_NAMES[size_t(p)]] = ProbeOutput::value(chart->shown(p));
        flash[RagdollBody::PART_NAMES[size_t(p)]] = ProbeOutput::value(chart->flash(p));
      }
    }
    ProbeOutput::Record r = ProbeOutput::Record::object();
    r["who"] = name;
    r["shown"] = shown;
    r["flash"] = flash;
    s.out().report(s.time(), "chart", r);
  });
}

std::string ProbeSteps::TimeScale::read(const nlohmann::json& v, ReadContext&, TimeScale& out) {
  StepReader r(v);
  r.number("scale", out.scale, true, 0.0, MOST_TIME_SCALE);
  return r.finish();
}

void ProbeSteps::TimeScale::run(ProbeSession& s) const {
  s.scene().set_time_scale(scale);
}
