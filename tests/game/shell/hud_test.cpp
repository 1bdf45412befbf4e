/*
 * Tests the HUD at three depths: its static text functions with no scene, a Hud alone in a scene
 * driven by whole wall-clock frames, and the Hud of a full Main session that reads the real player
 * and ragdolls. The last test lays out the text at several window sizes. Timer tests use
 * scene.iterate with FRAME, session tests use scene.step, which advances one fixed tick of 1/120
 * s. Labels are updated by such a frame or step, so most checks run one between the change and the
 * reading. Sizes and rectangles are read after update_layout.
 */
#include "game/shell/hud.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "game/core/calibers.h"
#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/player/player.h"
#include "game/player/player_inspector.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/shell/main.h"
#include "platform/render/camera_3d.h"
#include "platform/scene/scene.h"
#include "platform/ui/color_rect.h"
#include "platform/ui/label.h"
#include "platform/ui/ui_root.h"
#include "support/temp_dir.h"

namespace {
constexpr double FRAME = 1.0 / 60.0;

// A HUD on its own in a scene, stepped by wall-clock frames: the timers need nothing of a
// session, and wall time is what they promise to keep.
struct HudTimers : ::testing::Test {
  void SetUp() override {
    Game::get().reset();
    UiRoot::of(scene).set_window_size({1280, 720});
    hud = scene.root()->make_child<Hud>(nullptr);
  }
  /// Runs whole frames of wall time.
  void run(double seconds) {
    // Rounding to whole frames keeps a quotient such as 83.999 from losing a frame, but the time
    // run can differ from the time asked for: 1/7 s becomes 9 frames, or 0.15 s.
    for (int n = int(std::lround(seconds / FRAME)); n > 0; --n) scene.iterate(FRAME);
  }
  float alpha(const Label* l) const { return l->modulate.w; }

  Scene scene;
  Hud* hud = nullptr;
};

// At 0.25 scale, timers on scene time would last four times as long, 10 s for the notice; the
// running total below counts wall time.
TEST_F(HudTimers, SlowMotionShowsItsScaleAndKeepsNoticesAndLinesToWallTime) {
  scene.set_time_scale(0.25);
  hud->notice("Zemros follow you");
  hud->log_event("Zemro #01 [CURIOUS] trips");
  run(1.4);
  EXPECT_EQ(hud->time_label()->text(), "TIME  0.25x");
  EXPECT_EQ(hud->notice_label()->text(), "Zemros follow you");
  EXPECT_FLOAT_EQ(alpha(hud->notice_label()), 1.0f) << "full for the first 1.5 s";
  run(0.6);
  // 2.0 s in: half a second of the 2.5 s is left, and the fade takes the last second, so alpha is
  // 0.5.
  EXPECT_NEAR(alpha(hud->notice_label()), 0.5f, 0.02f) << "fading over the last second";
  run(0.45);
  EXPECT_GT(hud->notice_time(), 0.0);
  run(0.1);
  EXPECT_EQ(hud->notice_time(), 0.0) << "gone after 2.5 s of wall time, not 10";
  EXPECT_EQ(alpha(hud->notice_label()), 0.0f);

  ASSERT_EQ(hud->log().size(), 1u);
  EXPECT_FLOAT_EQ(alpha(hud->log_label(0)), 1.0f);
  run(3.4);  // 5.95 s in
  ASSERT_EQ(hud->log().size(), 1u);
  // At 5.95 s, 0.05 s of the 1.5 s fade remains, an alpha of about 0.03.
  EXPECT_LT(alpha(hud->log_label(0)), 0.1f) << "fading over the last 1.5 s";
  run(0.1);
  EXPECT_TRUE(hud->log().empty()) << "a line lives 6 s of wall time";
  EXPECT_FALSE(hud->log_label(0)->is_visible());
}

TEST_F(HudTimers, SevenLinesInOneSecondShowTheSixNewestEachForItsOwnSixSeconds) {
  for (int i = 1; i <= 7; ++i) {
    hud->log_event("line " + std::to_string(i));
    run(1.0 / 7.0);
  }
  ASSERT_EQ(hud->log().size(), 6u);
  for (int i = 0; i < Hud::LOG_LINES; ++i) {
    EXPECT_TRUE(hud->log_label(i)->is_visible());
    EXPECT_EQ(hud->log_label(i)->text(), "line " + std::to_string(i + 2));
  }
  // Line 2 arrived 1/7 s after line 1 and leaves that much before line 3.
  run(6.0 - 1.0 + 1.0 / 7.0 + 0.05);
  ASSERT_EQ(hud->log().size(), 5u);
  EXPECT_EQ(hud->log_label(0)->text(), "line 3");
  EXPECT_FALSE(hud->log_label(5)->is_visible());
}

// A line wider than the 440 px column keeps its start and is cut at its end with an ellipsis,
// inside the column; a short one stays whole and centred.
TEST_F(HudTimers, ALongLogLineFitsItsColumnFromItsStart) {
  const std::string long_line =
      "Zemro #17 [CURIOUS]: RIGHT HUMERUS, RIGHT BRACHIAL ARTERY, RIGHT LUNG (5.56)";
  hud->log_event(long_line);
  hud->log_event("Zemro #02 [COWARD] trips");
  run(FRAME);
  UiRoot::of(scene).update_layout();
  const Label* l = hud->log_label(0);
  ASSERT_LE(l->size().x, Hud::CENTRE_WIDTH + 0.5f);
  const Label::ShownLine cut = l->shown_line(0);
  EXPECT_GE(cut.x, 0.0f);
  EXPECT_LE(cut.x + cut.width, l->size().x);
  EXPECT_EQ(cut.text.rfind("Zemro #17 [CURIOUS]: RIGHT HUMERUS", 0), 0u) << cut.text;
  // The ellipsis takes three bytes in UTF-8, hence the last three of the text.
  EXPECT_EQ(cut.text.substr(cut.text.size() - 3), "\u2026") << cut.text;
  EXPECT_LT(cut.text.size(), long_line.size());

  const Label::ShownLine whole = hud->log_label(1)->shown_line(0);
  EXPECT_EQ(whole.text, "Zemro #02 [COWARD] trips");
  EXPECT_NEAR(whole.x + whole.width * 0.5f, hud->log_label(1)->size().x * 0.5f, 1.0f);
}

TEST_F(HudTimers, ANewNoticeReplacesTheOldAndStartsOver) {
  hud->notice("Zemros follow you");
  run(2.0);
  hud->notice("Zemros roam freely");
  run(2.0);
  EXPECT_EQ(hud->notice_label()->text(), "Zemros roam freely");
  // Two seconds of the new 2.5 s have gone. A notice that kept the old timer would have ended 1.5
  // s ago.
  EXPECT_NEAR(hud->notice_time(), 0.5, 1e-6);
}

TEST_F(HudTimers, XrayShowsTheLegendTheNoticeAndTheStatusMark) {
  // The flag lives in Game, not in the HUD; one frame is enough for the HUD to take it up, and
  // both directions raise a notice.
  Game::get().set_xray(true);
  run(FRAME);
  EXPECT_TRUE(hud->legend_label()->is_visible());
  EXPECT_EQ(hud->notice_label()->text(), "X-ray on: organs and vessels shown");
  EXPECT_NE(hud->status_label()->text().find("  ·  X-RAY"), std::string::npos);
  EXPECT_EQ(hud->status_label()->text().rfind("ACTIVE RAGDOLL  ·  ", 0), 0u);
  Game::get().set_xray(false);
  run(FRAME);
  EXPECT_FALSE(hud->legend_label()->is_visible());
  EXPECT_EQ(hud->notice_label()->text(), "X-ray off");
  EXPECT_EQ(hud->status_label()->text().find("X-RAY"), std::string::npos);
}

TEST_F(HudTimers, ModesChangeTheSubtitleTheHelpAndThePanels) {
  // Before halloween_mode there is no label to write to, and the call must not create one; the
  // score is set again afterwards.
  hud->set_score("PUMPKINS SLAIN  3");
  EXPECT_EQ(hud->score_label(), nullptr) << "no score before the night mode";
  hud->halloween_mode();
  EXPECT_EQ(hud->subtitle(), "HALLOWEEN  ·  THE CEMETERY");
  EXPECT_EQ(hud->help_label()->text(), Hud::help_text(Hud::HELP_NIGHT, false));
  ASSERT_NE(hud->score_label(), nullptr);
  hud->set_score("PUMPKINS SLAIN  3");
  EXPECT_EQ(hud->score_label()->text(), "PUMPKINS SLAIN  3");

  hud->lan_mode("LAN  ·  HOSTING");
  run(FRAME);
  EXPECT_FALSE(hud->time_label()->is_visible());
  ASSERT_NE(hud->lan_players, nullptr);
  // The player list shares the parent of the hidden time label, taking its place in the panel.
  EXPECT_EQ(hud->lan_players->parent(), hud->time_label()->parent());
  EXPECT_EQ(hud->help_label()->text().rfind("WASD move", 0), 0u);
  EXPECT_NE(hud->help_label()->text().find("Esc menu"), std::string::npos);

  hud->battle_view();
  EXPECT_FALSE(hud->counter_label()->is_visible_in_tree());
  EXPECT_FALSE(hud->notice_label()->is_visible_in_tree());
  EXPECT_FALSE(hud->title_label()->is_visible_in_tree());
}

TEST(HudTexts, TelemetryLines) {
  // Seven wounds, stored oldest first, overflow the five lines shown: w7 to w3 are printed, then
  // "+2 more". Numbers are rounded on the way: 41.6 gives 42%, 12.34 gives 12.3 and 55.6 gives
  // 56%.
  const nlohmann::json full = {
      {"id", 7},
      {"personality", "COWARD"},
      {"state", "DEAD"},
      {"blood", 41.6},
      {"oxygen", 12.0},
      {"shock", 88.0},
      {"effort", 3.0},
      {"bleed", 12.34},
      {"adrenaline", 90.0},
      {"legs", {0, 55.6}},
      {"wounds", {"w1", "w2", "w3", "w4", "w5", "w6", "w7"}},
      {"last_hit", {"HEAD", "NECK"}},
      {"cause", "BLED OUT"},
      {"paralyzed", true},
      {"suspicion", 50.0},
      {"fear", 100.0},
      {"gun", "Pistol 9+24"},
  };
  EXPECT_EQ(Hud::telemetry_text(full, true),
            "HUMANOID TELEMETRY\n"
            "#07 [COWARD]  /  DEAD\n"
            "BLOOD  42%   SHOCK  88%   EFFORT   3%   FEAR 100%\n"
            "OXYGEN  12%   BLEED 12.3 ml/s   WARINESS  50%   ADRENALINE  90%\n"
            "LEG SUPPORT  L   0%  R  56%  (PARALYSED)\n"
            "ARMED: Pistol 9+24\n"
            "LAST HIT: HEAD, NECK\n"
            "  w7\n  w6\n  w5\n  w4\n  w3\n"
            "  +2 more\n"
            "CAUSE OF DEATH: BLED OUT");

  // A LAN client's replica: no personality, fear, suspicion, adrenaline or gun.
  const nlohmann::json replica = {{"id", 3},      {"state", "WALKING"}, {"blood", 100}, {"oxygen", 100},
                                  {"shock", 0},   {"effort", 20},       {"bleed", 0},   {"legs", {100, 100}},
                                  {"wounds", {}}, {"last_hit", {}},     {"cause", ""},  {"paralyzed", false}};
  // Missing keys must not fail: the name falls back to ZEMRO and the missing levels to 0%, while
  // the lines for weapon, last hit and cause are left out.
  EXPECT_EQ(Hud::telemetry_text(replica, false),
            "HUMANOID TELEMETRY\n"
            "#03 [ZEMRO]  /  WALKING\n"
            "BLOOD 100%   SHOCK   0%   EFFORT  20%   FEAR   0%\n"
            "OXYGEN 100%   BLEED  0.0 ml/s   WARINESS   0%   ADRENALINE   0%\n"
            "LEG SUPPORT  L 100%  R 100%");

  // The record as a ragdoll gives it, its keys in their own order, reads the same; entries of a
  // list that are not text are left out, and the newest wounds still come first.
  EXPECT_EQ(Hud::telemetry_text(nlohmann::ordered_json(full), true), Hud::telemetry_text(full, true));
  nlohmann::ordered_json mixed = replica;
  // Of four entries, 5 and null are skipped, and the remaining two read newest first as w2, w1.
  // The last hit keeps its stored order.
  mixed["wounds"] = {"w1", 5, "w2", nullptr};
  mixed["last_hit"] = {1, "ARM", "LEG"};
  EXPECT_EQ(Hud::telemetry_text(mixed, false),
            "HUMANOID TELEMETRY\n"
            "#03 [ZEMRO]  /  WALKING\n"
            "BLOOD 100%   SHOCK   0%   EFFORT  20%   FEAR   0%\n"
            "OXYGEN 100%   BLEED  0.0 ml/s   WARINESS   0%   ADRENALINE   0%\n"
            "LEG SUPPORT  L 100%  R 100%\n"
            "LAST HIT: ARM, LEG\n"
            "  w2\n  w1");
}

TEST(HudTexts, ReadoutsAndHelpWording) {
  // -1 stands for an unlimited supply; 0 is a real count and is printed as such.
  EXPECT_EQ(Hud::throwables_text(-1, -1), "  ·  FRAG ∞  ·  C4 ∞");
  EXPECT_EQ(Hud::throwables_text(2, 0), "  ·  FRAG 2  ·  C4 0");
  EXPECT_EQ(Hud::counter_text(7), "SPECIMENS 07 / 40");
  EXPECT_EQ(Hud::time_text(1.0), "TIME  1.00x");
  EXPECT_EQ(Hud::status_text("ACTIVE RAGDOLL", 60, false), "ACTIVE RAGDOLL  ·  60 FPS");

  const std::string arms = Hud::help_text(Hud::HELP_SANDBOX, true);
  EXPECT_EQ(arms.find("E left hand (held)"), std::string::npos);
  EXPECT_NE(arms.find("E grab (LMB throw) · F kick"), std::string::npos);
  // Swapping the one grab phrase must turn the arms wording into the plain one, so the two help
  // texts may differ nowhere else.
  EXPECT_EQ(Hud::replaced(arms, Hud::HELP_ARMS_GRAB, Hud::HELP_BODY_GRAB),
            Hud::help_text(Hud::HELP_SANDBOX, false));

  // The bar keeps its pale colour above 62.5 % health and is fully red at none.
  EXPECT_EQ(Hud::health_color(0.7f), glm::vec4(Hud::HEALTH_FULL, 1));
  EXPECT_EQ(Hud::health_color(0.0f), glm::vec4(Hud::HEALTH_EMPTY, 1));
}

// The HUD of a headless sandbox session in the hall, reading the real player and ragdolls.
struct HudSession : ::testing::Test {
  void SetUp() override {
    GameSettings::init();
    UiRoot::of(scene).set_window_size({1280, 720});
    main = scene.root()->add_child(std::make_unique<Main>());
    scene.step();
    hud = main->hud;
    player = main->player;
    // A failed ASSERT in SetUp makes gtest skip the test body, so the tests can use both pointers
    // unchecked.
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(player, nullptr);
  }
  static std::string upper(std::string s) {
    // The cast matters: toupper is undefined for a negative char, which bytes beyond ASCII can be.
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }

  // Declared before the scene, so it is made first and destroyed last, after the session has gone.
  TempDir temp;
  Scene scene;
  Main* main = nullptr;
  Hud* hud = nullptr;
  Player* player = nullptr;
};

TEST_F(HudSession, CounterAndWeaponPanelFollowThePlayer) {
  ASSERT_GT(main->living_specimens(), 0);
  EXPECT_EQ(hud->counter_label()->text(), Hud::counter_text(main->living_specimens()));

  const WeaponRecord& w = player->weapon();
  PlayerInspector::ammo(*player)[size_t(player->current())] = 5;
  // Longer than one tick, so the reload is still running when the panel is read after the step.
  PlayerInspector::reloading(*player) = 0.4f;
  scene.step();
  EXPECT_EQ(hud->weapon_name_label()->text(),
            upper(w.name) + "  ·  " + upper(std::string(WeaponRecord::name_of(w.action))));
  EXPECT_EQ(hud->weapon_count_label()->text(), "05 / " + std::to_string(w.mag));
  EXPECT_EQ(hud->weapon_detail_label()->text(),
            w.cal->name + "  ·  RELOADING" + Hud::throwables_text(player->grenades(), player->c4s()));

  // The ammo and the running reload are left as they are; the blade's text must hide both.
  PlayerInspector::melee_on(*player) = true;
  PlayerInspector::grenades(*player) = -1;
  PlayerInspector::c4s(*player) = -1;
  scene.step();
  EXPECT_EQ(hud->weapon_name_label()->text(), "KATANA  ·  MELEE");
  EXPECT_EQ(hud->weapon_count_label()->text(), "—");
  EXPECT_EQ(hud->weapon_detail_label()->text(), "LMB  CUT ACROSS  ·  RMB  CUT DOWN  ·  FRAG ∞  ·  C4 ∞");
}

TEST_F(HudSession, HealthPainAndDeath) {
  // Rounds that stop in the capsule below the eye (it takes them as "ARMS").
  player->set_arms_view(true);
  // Damage lands unscaled along this path: 30 takes health from 100 to 70.
  const auto hit = [&](float damage) {
    CaliberRecord round;
    round.name = "test";
    round.damage = damage;
    player->bullet_hit_player(player->global_position() + glm::vec3(0, 0.8f, 0), {0, 0, -1}, round);
  };
  hit(30);
  // Read before any step, since pain fades with time: 0.15 + 30/120 = 0.4.
  EXPECT_FLOAT_EQ(hud->pain(), 0.15f + 30.0f / 120.0f);
  scene.step();
  EXPECT_EQ(hud->health_label()->text(), "HEALTH  70");
  UiRoot::of(scene).update_layout();
  EXPECT_NEAR(hud->health_bar()->size().x, 220 * 0.7f, 0.01f);
  // One tick takes 0.8/120 off the pain, leaving about 0.393. The wound's own share, 0.054 at this
  // health, is not added on top.
  EXPECT_NEAR(hud->tint()->rect_color().w, 0.4f - 0.8f / 120.0f, 1e-4) << "pain fades in real time";
  // One second; pain of 0.4 fading at 0.8 a second is gone after half of it.
  for (int i = 0; i < 120; ++i) scene.step();
  EXPECT_NEAR(hud->tint()->rect_color().w, 0.3f * 0.18f, 1e-4)
      << "the wound alone tints once the pain is gone";
  EXPECT_FALSE(hud->death_label()->is_visible());

  hit(100);
  scene.step();
  EXPECT_TRUE(hud->death_label()->is_visible());
  EXPECT_EQ(hud->death_label()->text(), "YOU WERE KILLED\nback in 3");
  EXPECT_FLOAT_EQ(hud->tint()->rect_color().w, 0.45f);
  PlayerInspector::no_respawn(*player) = true;
  scene.step();
  EXPECT_EQ(hud->death_label()->text(), "YOU WERE KILLED");
}

TEST_F(HudSession, TheArmsEmbodimentRewordsTheGrabKey) {
  player->set_arms_view(true);
  scene.step();
  EXPECT_NE(hud->help_label()->text().find("E grab (LMB throw) · F kick"), std::string::npos);
  EXPECT_EQ(hud->help_label()->text().find("E left hand (held)"), std::string::npos);
  player->set_arms_view(false);
  scene.step();
  EXPECT_EQ(hud->help_label()->text(), Hud::help_text(Hud::HELP_SANDBOX, false));
}

TEST_F(HudSession, TelemetryFollowsTheRagdollInViewAndStaysSixSeconds) {
  // A fresh ragdoll 2.5 m ahead, the view on its chest.
  const glm::vec3 ahead = player->flat_forward();
  ActiveRagdoll* r = main->spawn_npc(player->global_position() + ahead * 2.5f, player->yaw());
  const float drop = Player::HEAD_Y - 1.2f;
  // Pitch is negative downward: the eye is drop metres above a point 1.2 m up, and atan2 over the
  // 2.5 m distance gives the angle to it.
  player->set_look(player->yaw(), -std::atan2(drop, 2.5f));
  scene.step();
  ASSERT_EQ(hud->focus.get(), r);
  EXPECT_TRUE(hud->telemetry_panel()->is_visible());
  char head[64];
  std::snprintf(head, sizeof head, "HUMANOID TELEMETRY\n#%02d [", r->specimen_id());
  EXPECT_EQ(hud->telemetry_label()->text().rfind(head, 0), 0u);

  // Looking away at the ceiling keeps the panel for 6 s, then hides it.
  player->set_look(player->yaw(), Player::PITCH_LIMIT);
  // 700 ticks are 5.83 s, inside the six seconds; 25 more make 6.04 s, past them.
  for (int i = 0; i < 700; ++i) scene.step();
  EXPECT_TRUE(hud->telemetry_panel()->is_visible());
  for (int i = 0; i < 25; ++i) scene.step();
  EXPECT_FALSE(hud->telemetry_panel()->is_visible());

  // A ragdoll just hit becomes the focus without being looked at.
  PlayerInspector::last_target(*player) = r;
  // Zero marks the hit as fresh. The view still points at the ceiling, so the panel can come back
  // through the hit alone.
  PlayerInspector::last_target_t(*player) = 0;
  scene.step();
  EXPECT_TRUE(hud->telemetry_panel()->is_visible());
  // The step that took the focus has already used one tick of the full time.
  EXPECT_NEAR(hud->focus_time(), Hud::FOCUS_S - Scene::TICK, 1e-6);
}
}  // namespace

// The HUD's text, laid out with a full log and the key help shown, at every window size the
// game supports: no two blocks overlap, and the lines of one block keep one line height.
TEST(HudLayout, TextBlocksNeverOverlapFromTheSmallestToTheLargestWindow) {
  Game::get().reset();
  Scene scene;
  Hud* hud = scene.root()->make_child<Hud>(nullptr);
  for (int i = 0; i < Hud::LOG_LINES; ++i)
    hud->log_event("Zemro #" + std::to_string(10 + i) + " [AGGRESSIVE] is shot in the left thigh and falls");
  hud->notice("Specimen limit reached (40 max)");
  // Six sizes at one frame each take 0.1 s, so the log lines and the notice have not run out by
  // the last one.
  const glm::ivec2 sizes[] = {{1024, 576}, {1280, 720}, {1366, 768}, {1600, 900}, {1920, 1080}, {2560, 1440}};
  for (const glm::ivec2 size : sizes) {
    // The interface scales down below its design size, as the game sets it.
    UiRoot::of(scene).set_window_size(size);
    UiRoot::of(scene).set_content_scale(GameSettings::interface_scale_for(size));
    scene.iterate(1.0 / 60.0);
    UiRoot::of(scene).update_layout();
    // Blocks are found through their labels' parents, so a change of nesting in the HUD changes
    // which rectangle is measured here.
    const std::pair<const char*, Control*> blocks[] = {
        {"title block", hud->help_label()->parent_control()},
        {"centre block", hud->counter_label()->parent_control()},
        {"time panel", hud->time_label()->parent_control()->parent_control()},
        {"weapon panel", hud->weapon_count_label()->parent_control()->parent_control()},
        {"health", hud->health_label()->parent_control()},
    };
    for (size_t a = 0; a < std::size(blocks); ++a) {
      const Rect2 ra = blocks[a].second->global_rect();
      EXPECT_GE(ra.position.x, 0.0f) << blocks[a].first << " at " << size.x;
      EXPECT_LE(ra.position.x + ra.size.x, UiRoot::of(scene).viewport_size().x)
          << blocks[a].first << " at " << size.x;
      for (size_t b = a + 1; b < std::size(blocks); ++b)
        EXPECT_FALSE(ra.intersects(blocks[b].second->global_rect()))
            << blocks[a].first << " and " << blocks[b].first << " at " << size.x << " x " << size.y;
    }
    // One line height down the centre block, in the window's pixels where the text is drawn,
    // and each line clear of the next.
    const float scale = UiRoot::of(scene).content_scale();
    // Positions are compared as whole window pixels, since equal steps in layout units can round
    // to steps that differ by a pixel.
    auto window_y = [&](int i) { return std::round(hud->log_label(i)->global_rect().position.y * scale); };
    for (int i = 1; i < Hud::LOG_LINES; ++i) {
      EXPECT_EQ(window_y(i) - window_y(i - 1), window_y(1) - window_y(0))
          << "log line " << i << " at " << size.x;
      // Strictly below the end of the line above, so touching lines fail too.
      EXPECT_GT(hud->log_label(i)->global_rect().position.y, hud->log_label(i - 1)->global_rect().end().y)
          << "log line " << i << " at " << size.x;
    }
  }
}
