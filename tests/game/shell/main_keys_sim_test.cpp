// The session keys as pressed on the keyboard: their notices and state changes, the specimen
// limit, the quick spawn ahead of the view, the drop test and the reduced LAN key set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "game/ai/ai_debug.h"
#include "game/core/game.h"
#include "game/core/sfx.h"
#include "game/health/blood.h"
#include "game/lan/lan_controller.h"
#include "game/modes/level.h"
#include "game/modes/map_pieces.h"
#include "game/modes/zemro_spawner.h"
#include "game/player/arsenal.h"
#include "game/player/player.h"
#include "game/player/player_inspector.h"
#include "game/player/workbench.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "game/shell/game_views.h"
#include "game/shell/hud.h"
#include "game/shell/main.h"
#include "game/weapons/melee.h"
#include "platform/input/input.h"
#include "platform/math/math_util.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera_3d.h"
#include "platform/scene/scene.h"
#include "platform/ui/label.h"

namespace {

// Degrees to radians, so that a yaw can be written in degrees where it is handed to set_look().
constexpr float DEG = glm::radians(1.0f);

// One play session per test, with the keyboard wired to it. The constructor fills the static
// settings of Main first and then opens the view, because a session is built from them: an empty
// or null map means the default hall, and a LAN mode other than SOLO gives a match. The tests then
// drive it through key() and read the results from main, log and npcs().
struct KeySession {
  Scene scene;
  std::vector<std::string> log;
  Main* main = nullptr;

  explicit KeySession(nlohmann::json map = nullptr, LanMode lan = LanMode::SOLO) {
    Main::custom_map =
        map.is_object() && !map.empty() ? std::optional<MapRecord>(MapPieces::clean(map)) : std::nullopt;
    Main::lan_mode = lan;
    Game::install(scene);
    Sfx::install(scene);
    GameViews::register_all(scene);
    // Connected before the view opens, so the lines logged while the session is being built are
    // caught too.
    Game::get().logged.connect(&scene, [this](const std::string& line) { log.push_back(line); });
    scene.change_view(ViewPaths::MAIN);
    // The requested view is in place only after a step, so main is looked up after it.
    scene.step();
    main = dynamic_cast<Main*>(scene.current_view());
  }
  // Both settings are static and outlive the scene. Without the reset, the next test in this
  // process would inherit this one's map or LAN mode.
  ~KeySession() {
    Main::custom_map = std::nullopt;
    Main::lan_mode = LanMode::SOLO;
  }

  // A press and release of a physical key, routed through the action map and the tree.
  void key(Key k, bool shift = false) {
    // No tick runs between press and release, so whatever a test checks right after key() was done
    // by the dispatch itself. Shift travels as a flag on the event, with no key event of its own.
    for (bool down : {true, false}) {
      InputEvent e;
      e.type = InputEventType::KEY;
      e.key = k;
      e.pressed = down;
      e.shift = shift;
      Input::get().dispatch(e, &scene);
    }
  }
  std::string notice() const { return main->hud->notice_label()->text(); }
  // Specimens in group order. The tests take back() for the one just spawned, so a new one has to
  // come last.
  std::vector<ActiveRagdoll*> npcs() const {
    std::vector<ActiveRagdoll*> out;
    for (Node* n : scene.nodes_in_group("npc")) out.push_back(dynamic_cast<ActiveRagdoll*>(n));
    return out;
  }
  // True for an empty group as well, so it says something only while specimens stand in the scene.
  bool all(bool walk, bool hunt) const {
    for (ActiveRagdoll* r : npcs())
      if (r->steering().walk_enabled != walk || r->hunting != hunt) return false;
    return true;
  }
};

}  // namespace

TEST(MainKeys, WalkHuntSlowmoXrayOverlayAndHelp) {
  KeySession s;
  struct Step {
    Key key;
    const char* notice;  // null: the key gives none of its own
    bool walk, hunt;
  };
  // The rows are one running sequence: each starts from the state the row before it left, so they
  // can't be reordered. Row four, for example, presses K while walking is still on and expects it
  // to go off.
  const Step steps[] = {
      {Key::G, "Zemros follow you", true, false},
      {Key::G, "Zemros roam freely", false, false},
      {Key::G, "Zemros follow you", true, false},
      {Key::K, "Zemros are out to kill you", false, true},  // hunting ends walking
      {Key::G, "Zemros follow you", true, false},           // walking ends hunting
      {Key::K, "Zemros are out to kill you", false, true},
      {Key::K, "Zemros stand down", false, false},
  };
  for (const Step& st : steps) {
    s.key(st.key);
    EXPECT_EQ(s.notice(), st.notice);
    EXPECT_EQ(s.main->npcs_walk, st.walk);
    EXPECT_EQ(s.main->npcs_hunt, st.hunt);
    EXPECT_TRUE(s.all(st.walk, st.hunt));
  }

  s.key(Key::T);
  EXPECT_TRUE(s.main->slowmo);
  EXPECT_DOUBLE_EQ(s.scene.time_scale(), 0.25);
  s.key(Key::T);
  EXPECT_DOUBLE_EQ(s.scene.time_scale(), 1.0);

  s.key(Key::X);
  EXPECT_TRUE(Game::get().xray);
  EXPECT_EQ(s.notice(), "X-ray on: organs and vessels shown");
  s.key(Key::X);
  EXPECT_FALSE(Game::get().xray);

  s.key(Key::F3);
  EXPECT_TRUE(s.main->ai_debug->visible());
  EXPECT_EQ(s.notice(), "AI debug overlay on");
  s.key(Key::F3);
  EXPECT_EQ(s.notice(), "AI debug overlay off");

  // The starting visibility is read instead of assumed, so only the flip is tested.
  const bool help = s.main->hud->help_label()->is_visible();
  s.key(Key::H);
  EXPECT_NE(s.main->hud->help_label()->is_visible(), help);
}

TEST(MainKeys, ScreensOpenPausedAndClearKeepsTheLiving) {
  KeySession s;
  struct Screen {
    Key key;
    ScreenPanel* panel;
  };
  const Screen screens[] = {
      {Key::V, s.main->workbench}, {Key::TAB, s.main->arsenal}, {Key::N, s.main->spawner}};
  // Each panel is closed before the next key, as an open one leaves the scene paused and the HUD
  // hidden.
  for (const Screen& sc : screens) {
    s.key(sc.key);
    EXPECT_TRUE(sc.panel->is_open()) << sc.panel->name();
    EXPECT_TRUE(s.scene.is_paused());
    EXPECT_FALSE(s.main->hud->is_visible());
    sc.panel->close();
    EXPECT_FALSE(s.scene.is_paused());
    EXPECT_TRUE(s.main->hud->is_visible());
  }
  // The weapon chooser closes on its own key.
  s.key(Key::TAB);
  // This press arrives while the open chooser holds the scene paused, so the key has to work
  // through the pause.
  s.key(Key::TAB);
  EXPECT_FALSE(s.main->arsenal->is_open());
  // A dead player opens neither the workbench nor the chooser.
  PlayerInspector::dead(*s.main->player) = true;
  s.key(Key::V);
  s.key(Key::TAB);
  EXPECT_FALSE(s.main->workbench->is_open() || s.main->arsenal->is_open());
  PlayerInspector::dead(*s.main->player) = false;

  // The session starts with 10 specimens. Marking one dead and clearing has to leave 9.
  ActiveRagdoll* corpse = s.npcs().front();
  RagdollInspector::state(*corpse) = RagdollBody::State::DEAD;
  // The counter is compared with its earlier value, so clears made before this point don't matter.
  const int clears = Blood::get().clears;
  Melee& katana = *s.main->player->melee();
  katana.bloody(-0.4f);
  s.key(Key::C);
  EXPECT_EQ(Blood::get().clears, clears + 1);
  EXPECT_TRUE(Blood::get().last_keep_living);
  // If the largest entry is zero, no part of the blade has blood above zero.
  EXPECT_EQ(*std::max_element(katana.blood.begin(), katana.blood.end()), 0.0f);
  // The count is taken after a step, which gives the removed corpse time to leave the group.
  s.scene.step();
  EXPECT_EQ(s.npcs().size(), 9u);
}

// 10 starting specimens and 30 quick spawns make exactly the 40 allowed.
TEST(MainKeys, QuickSpawnsReachTheLimitAheadOfTheView) {
  KeySession s;
  Player* p = s.main->player;
  for (int i = 0; i < 30; ++i) {
    // Steps of 12 degrees go once round the circle, from 0 to 348. The downward pitch must not
    // pull the spot closer, since the distance is measured along the flat forward.
    p->set_look(float(i) * 12.0f * DEG, -0.3f);
    s.key(Key::N, true);
    ActiveRagdoll* r = s.npcs().back();
    const glm::vec3 fwd = p->flat_forward();
    const glm::vec3 want = p->global_position() + fwd * 3.5f + glm::vec3(0, 0.05f, 0);
    ASSERT_LT(glm::distance(r->global_position(), want), 1e-3f) << i;
    // It faces the player: its forward (-Z turned by its yaw) points back along the view.
    const glm::vec3 faces{-std::sin(r->facing()), 0.0f, -std::cos(r->facing())};
    EXPECT_NEAR(glm::dot(faces, fwd), -1.0f, 1e-4f) << i;
  }
  EXPECT_EQ(s.scene.group_size("npc"), 40u);
  EXPECT_EQ(s.main->living_specimens(), Hud::MAX_SPECIMENS);
  s.key(Key::N, true);
  s.key(Key::N);
  EXPECT_EQ(s.scene.group_size("npc"), 40u);
  EXPECT_EQ(s.notice(), "Specimen limit reached (40 max)");
  EXPECT_FALSE(s.main->spawner->is_open());
  // The dead do not count: with one down, N opens the spawner again.
  RagdollInspector::state(*s.npcs().front()) = RagdollBody::State::DEAD;
  s.key(Key::N);
  EXPECT_TRUE(s.main->spawner->is_open());
}

// A view straight down has no horizontal part, and normalising a zero vector would give NaN. The
// spawn has to fall back on the yaw of 0.7 set on the body, hence the check for finite coordinates
// before the distance.
TEST(MainKeys, QuickSpawnLookingStraightDownUsesTheBodyYaw) {
  KeySession s;
  Player* p = s.main->player;
  p->set_look(0.7f, 0.0f);
  p->cam()->set_rotation({-kHalfPi, 0.0f, 0.0f});  // exactly down, past the look limit
  s.key(Key::N, true);
  const glm::vec3 at = s.npcs().back()->global_position();
  ASSERT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));
  const glm::vec3 want = p->global_position() + p->flat_forward() * 3.5f + glm::vec3(0, 0.05f, 0);
  EXPECT_LT(glm::distance(at, want), 0.01f);
}

TEST(MainKeys, DropTestPlacesAtAnEdgeAndShovesOverIt) {
  KeySession s;
  const auto& drops = s.main->level->drop_points;
  s.key(Key::B);
  ActiveRagdoll* r = s.npcs().back();
  // The starters hold ids 1 to 10, so the first extra specimen is #11. The bracketed word may
  // vary, so any run of capitals is accepted.
  EXPECT_TRUE(std::regex_match(s.log.back(), std::regex(R"(Zemro #11 \[[A-Z]+\] placed for a drop test)")))
      << s.log.back();
  const DropPoint* used = nullptr;
  // Which drop point gets used isn't fixed, so it is found by matching the position.
  for (const DropPoint& d : drops)
    if (glm::distance(d.pos, r->global_position()) < 1e-4f) used = &d;
  ASSERT_NE(used, nullptr);
  const glm::vec3 faces{-std::sin(r->facing()), 0.0f, -std::cos(r->facing())};
  // +1 here: the specimen looks out over the edge.
  EXPECT_NEAR(glm::dot(faces, used->dir), 1.0f, 1e-4f);
  // No shove before 0.8 s; then the chest is pushed out over the edge.
  RigidBody* chest = r->part(RagdollBody::CHEST);
  const glm::vec3 dir = used->dir;
  s.scene.step_many(int(0.75 * Scene::TICKS_PER_SECOND));
  // Velocity just before the shove, at 0.75 s. The second reading comes at about 0.85 s, so the
  // gain is due to the shove at 0.8 s and not to earlier swaying.
  const float before = glm::dot(chest->linear_velocity(), dir);
  s.scene.step_many(int(0.1 * Scene::TICKS_PER_SECOND));
  EXPECT_GT(glm::dot(chest->linear_velocity(), dir), before + 1.0f);
  // It is the ragdoll's own blunt blow: it is stunned, knocked off its feet and goes over.
  EXPECT_GT(r->stun(), 0.0f);
  EXPECT_NE(r->state(), RagdollBody::State::STAND);
  s.scene.step_many(3 * Scene::TICKS_PER_SECOND);
  const RigidBody* pelvis = r->part(RagdollBody::PELVIS);
  // Measured along the edge's outward direction, so sideways tumbling doesn't count.
  EXPECT_GT(glm::dot(pelvis->global_position() - used->pos, dir), 0.3f) << "beyond the edge";
  EXPECT_LT(pelvis->global_position().y, used->pos.y) << "below the platform";
}

// At 5 frames a second a normal tap of a key or button is over before the frame ends; the
// ticks of the next frame still see it, once.
TEST(MainKeys, TapsShorterThanASlowFrameJumpFireAndReloadOnce) {
  KeySession s;
  Player* p = s.main->player;
  p->block_inputs(false);
  p->set_arms_view(true);                          // the jump is the capsule's
  s.scene.step_many(Scene::TICKS_PER_SECOND / 2);  // standing on the floor
  ASSERT_TRUE(p->is_on_floor());
  const size_t gun = size_t(p->current());
  const int full = p->ammo()[gun];
  // Puts press and release into a single poll, then runs two frames of 0.2 s. The hook swaps
  // itself for a plain one, so the second frame gets no new event and would expose an action that
  // fires twice. The swap stays last because it can destroy the closure being run, along with its
  // captures.
  auto tap = [&](InputEvent down) {
    s.scene.poll_hook = [&s, down]() mutable {
      Input::get().begin_frame();
      InputEvent up = down;
      up.pressed = false;
      Input::get().dispatch(down, &s.scene);
      Input::get().dispatch(up, &s.scene);
      s.scene.poll_hook = [] { Input::get().begin_frame(); };
    };
    s.scene.iterate(0.2);
    s.scene.iterate(0.2);
  };
  InputEvent fire;
  fire.type = InputEventType::MOUSE_BUTTON;
  fire.button = 1;
  fire.pressed = true;
  tap(fire);
  // Exactly one round is gone; an input still seen as held could have cost more. It also leaves
  // the magazine one short for the reload below.
  EXPECT_EQ(p->ammo()[gun], full - 1);
  InputEvent key;
  key.type = InputEventType::KEY;
  key.pressed = true;
  key.key = Key::R;
  tap(key);
  EXPECT_GT(p->reloading(), 0.0f);
  // A jump leaves the floor once and comes back down within its second.
  const float floor_y = p->global_position().y;
  key.key = Key::SPACE;
  float top = floor_y;
  int takeoffs = 0;
  bool airborne = false;
  s.scene.poll_hook = [&] {
    Input::get().begin_frame();
    InputEvent up = key;
    up.pressed = false;
    Input::get().dispatch(key, &s.scene);
    Input::get().dispatch(up, &s.scene);
    s.scene.poll_hook = [] { Input::get().begin_frame(); };
  };
  // 60 frames of 1/60 s cover one second, enough for the jump and the landing.
  for (int f = 0; f < 60; ++f) {
    s.scene.iterate(1.0 / 60.0);
    top = std::max(top, p->global_position().y);
    // Counts only changes from floor to air, so a second jump after landing would make it 2.
    if (!airborne && !p->is_on_floor()) ++takeoffs;
    airborne = !p->is_on_floor();
  }
  EXPECT_EQ(takeoffs, 1);
  EXPECT_GT(top, floor_y + 0.3f);
}

// An empty piece list gives a map with no platform edges. B must then only explain itself and
// spawn nothing.
TEST(MainKeys, MapWithoutPlatformsHasNoDropPoints) {
  KeySession s({{"v", 1}, {"name", "flat"}, {"size", 0}, {"pieces", nlohmann::json::array()}});
  const size_t before = s.npcs().size();
  s.key(Key::B);
  EXPECT_EQ(s.notice(), "No drop points on this map (a platform with an open edge makes one)");
  EXPECT_EQ(s.npcs().size(), before);
}

TEST(MainKeys, LanKeepsOnlyXrayHelpAndFullscreen) {
  KeySession s(nullptr, LanMode::HOST);
  ASSERT_NE(s.main->lan, nullptr);
  EXPECT_EQ(s.main->lan->name(), "LanMatch");
  EXPECT_EQ(s.main->spawner, nullptr);
  s.scene.step();  // the host's bots come at the match's first tick
  // Taken after the bots have arrived, or they would look like spawns caused by the keys.
  const size_t npcs = s.npcs().size();
  // N goes with shift, the quick spawn, which would add a specimen at once if it were still
  // active.
  for (Key k : {Key::N, Key::T, Key::G, Key::K, Key::B, Key::C, Key::F5, Key::F3, Key::V, Key::TAB})
    s.key(k, k == Key::N);
  s.scene.step();
  // A restart would replace the view during the step above, so the same pointer shows that none
  // took place.
  EXPECT_EQ(s.scene.current_view(), s.main);  // F5 did not restart
  EXPECT_EQ(s.npcs().size(), npcs);
  EXPECT_FALSE(s.main->slowmo || s.main->npcs_walk || s.main->npcs_hunt || s.main->ai_debug->visible());
  s.key(Key::X);
  EXPECT_TRUE(Game::get().xray);
  const bool help = s.main->hud->help_label()->is_visible();
  s.key(Key::H);
  EXPECT_NE(s.main->hud->help_label()->is_visible(), help);
}
