// The "ARM POSES" screen in a bare scene: opening and closing, the tabs and their first poses,
// the camera and its limits, picking and dragging the handles, the pad, the sight list and the
// layout's scale.
#include "game/player/arms_bench.h"

#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "game/player/arm_pose_editor.h"
#include "game/player/arm_poses.h"
#include "game/player/arm_presets.h"
#include "game/player/player.h"
#include "game/weapons/guns.h"
#include "platform/input/input.h"
#include "platform/input/input_event.h"
#include "platform/render/camera_3d.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui_root.h"
#include "support/temp_dir.h"

namespace {

using enum Gun::Id;
// The window every test starts with. The layout's scale is 1 at this size, so window pixels and
// layout units are the same numbers in the pointer tests.
constexpr glm::vec2 WINDOW{1280, 720};

// Turns a gun index into its catalogue name, which is the key ArmPresets files presets and the
// active choice under.
const std::string& name_of(int gun) {
  return Guns::WEAPONS[size_t(gun)].name;
}

// A press with no release. An event built by hand has not been through the key bindings, so Escape
// has to carry its "ui_cancel" action itself; the digits work from the key and the modifiers
// alone.
InputEvent key(Key k, bool ctrl = false, bool shift = false) {
  InputEvent e;
  if (k == Key::ESCAPE) e.actions = {"ui_cancel"};
  e.type = InputEventType::KEY;
  e.pressed = true;
  e.key = k;
  e.ctrl = ctrl;
  e.shift = shift;
  return e;
}

InputEvent mouse(int button, glm::vec2 at, bool down) {
  InputEvent e;
  e.type = InputEventType::MOUSE_BUTTON;
  e.button = button;
  e.position = at;
  e.pressed = down;
  return e;
}

// Position and relative travel are given separately. Orbit tests leave the position where it was
// and send only travel, while handle drags keep the two in step.
InputEvent motion(glm::vec2 at, glm::vec2 rel) {
  InputEvent e;
  e.type = InputEventType::MOUSE_MOTION;
  e.position = at;
  e.relative = rel;
  return e;
}

// Positive notches bring the camera nearer. The position is the corner spot that the orbit test
// checks to be clear of handles.
InputEvent wheel(float notches) {
  InputEvent e;
  e.type = InputEventType::MOUSE_WHEEL;
  e.wheel = {0, notches};
  e.position = {5, 5};
  return e;
}

// `moving` decides the event type and also forces `pressed`, so (i, at, false, true) is a finger
// sliding while down and (i, at, false) is the same finger lifting.
InputEvent finger(int index, glm::vec2 at, bool down, bool moving = false) {
  InputEvent e;
  e.type = moving ? InputEventType::DRAG : InputEventType::TOUCH;
  e.finger = index;
  e.position = at;
  e.pressed = down || moving;
  return e;
}

class ArmsBenchTest : public ::testing::Test {
 protected:
  // Presets and builds are static and outlive a test, so they are emptied here before the bench
  // exists. The window size is also set first, and the scene owns the bench that `bench` points
  // to.
  void SetUp() override {
    ArmPresets::_loaded = true;  // nothing of the user's own file
    ArmPresets::presets.clear();
    ArmPresets::active.clear();
    Player::builds.fill(GunBuild());
    UiRoot::of(scene).set_window_size(WINDOW);
    bench = scene.root()->make_child<ArmsBench>();
  }
  // The safe area override is static too; left set, it would shrink the panel area in whichever
  // test runs next.
  void TearDown() override {
    ArmPresets::presets.clear();
    ArmPresets::active.clear();
    ArmsBench::safe_override = {};
  }
  // With -1 the bench chooses the tab itself. One frame is run before the test reads anything.
  void open(int gun = -1) {
    bench->open_on(gun);
    scene.step();
  }
  // Hands the event straight to the bench's stage, past Input and the UI's own routing, so
  // coordinates reach the picking code as written.
  void send(InputEvent e) { bench->stage_input(e); }
  // The full path for keys: Input takes note of the event first, then passes it through the scene,
  // where the open bench has to catch it.
  void route(InputEvent e) {
    Input::get().record(e);
    Input::route(e, scene);
  }
  // Looks the node up on the rig at each call, so a test reads the handle's present transform and
  // not one kept from before a tab change.
  SpatialNode& handle(int i) const {
    return *bench->rig()->get_node_as<SpatialNode>(std::string(ArmsBench::HANDLES[size_t(i)].node));
  }
  // The whole pose on the rig as text, so that one string comparison covers all its values.
  std::string entry() const { return ArmPoses::entry(name_of(bench->rig()->gun()), bench->rig()->_values()); }

  TempDir dir;
  Scene scene;
  ArmsBench* bench = nullptr;
};

TEST_F(ArmsBenchTest, OpeningAndClosingRestoreThePauseTheyFound) {
  // The same bench goes through both rounds, once over a running scene and once over a paused one.
  // A bench that simply unpaused on closing would fail the second round.
  for (const bool paused : {false, true}) {
    scene.set_paused(paused);
    const bool back = Input::get().back_quits();
    int closed = 0;
    const auto c = bench->closed.connect([&] { ++closed; });
    bench->close();  // closed already: nothing
    EXPECT_EQ(closed, 0);
    open();
    EXPECT_TRUE(bench->is_open());
    EXPECT_TRUE(scene.is_paused());
    EXPECT_FALSE(Input::get().back_quits()) << "the back request does not quit while it is open";
    // Pressed and never let go: closing has to end the repeat by itself, as no release will come.
    bench->_nudge_down(0, 1);
    bench->open_on(SNIPER);  // open already: nothing
    EXPECT_EQ(bench->tab, PISTOL);
    route(key(Key::ESCAPE));
    EXPECT_FALSE(bench->is_open());
    EXPECT_EQ(scene.is_paused(), paused);
    EXPECT_EQ(Input::get().back_quits(), back);
    EXPECT_FALSE(bench->nudging()) << "a held pad button is dropped";
    EXPECT_EQ(closed, 1);
    // The lambda holds a reference to `closed`, a local of this round. Still connected, it would
    // write to a dead variable when the next round closes the bench.
    bench->closed.disconnect(c);
  }
}

TEST_F(ArmsBenchTest, TheMenuOpensTheLastTabAndThePauseMenuTheGunInHand) {
  open();
  EXPECT_EQ(bench->tab, PISTOL) << "the Pistol the first time";
  EXPECT_EQ(bench->rig()->gun(), PISTOL);
  route(key(Key::DIGIT_1, true));
  EXPECT_EQ(bench->tab, PISTOL) << "Ctrl+1 is not a tab";
  route(key(Key::DIGIT_2));
  EXPECT_EQ(bench->tab, RIFLE);
  bench->close();
  open();
  EXPECT_EQ(bench->tab, RIFLE) << "the tab shown last";
  bench->close();
  open(AK74);
  EXPECT_EQ(bench->tab, AK74);
  EXPECT_EQ(bench->rig()->gun(), AK74);
  bench->close();
  // Indices run from 0 to the last gun, the M4A1, so 9 comes down to that one.
  open(9);
  EXPECT_EQ(bench->tab, M4A1) << "an index past the catalogue is clamped";
}

TEST_F(ArmsBenchTest, AnActivePresetComesUpOnceAndTheGunLeftKeepsItsPose) {
  ArmPose mine = *ArmPoses::find(RIFLE);
  // Moves the first hand 3 cm along X, enough to tell the preset from the stock pose when handle 1
  // is read back.
  mine.hands[0].pos += glm::dvec3(0.03, 0.0, 0.0);
  ArmPresets::presets[name_of(RIFLE)] = {{"MINE", mine}};
  ArmPresets::active[name_of(RIFLE)] = "MINE";
  open();
  bench->select(1);
  bench->mode = ArmsBench::Mode::MOVE;
  // Gives the pistol a change of its own, so there is both a pose and an undo step to lose when
  // the tab changes.
  bench->nudge(0, 1);
  const glm::vec3 pistol_hand = handle(1).position();
  const std::string pistol = entry();

  route(key(Key::DIGIT_2));
  EXPECT_NEAR(handle(1).position().x, float(mine.hands[0].pos.x), 1e-5f) << "the rifle shows its preset";
  EXPECT_FALSE(bench->can_undo()) << "the pistol's change went into the pistol's history";
  EXPECT_EQ(bench->save_text(), "SAVE");
  // Takes the rifle away from its preset. Without this step, a preset put on again at the second
  // visit would look the same as a pose that was kept.
  bench->nudge(1, 1);
  const glm::vec3 rifle_hand = handle(1).position();

  route(key(Key::DIGIT_1));
  EXPECT_EQ(entry(), pistol) << "the pistol comes back as it was left";
  EXPECT_TRUE(bench->can_undo());
  EXPECT_NEAR(glm::distance(handle(1).position(), pistol_hand), 0.0f, 1e-5f);
  route(key(Key::DIGIT_2));
  EXPECT_NEAR(glm::distance(handle(1).position(), rifle_hand), 0.0f, 1e-5f)
      << "the preset is put on the rig only the first time";
}

TEST_F(ArmsBenchTest, ThePistolsHandlesSitWhereTheFirstFramingProjectsThem) {
  open();
  glm::vec3 at[7];
  for (int i = 0; i < 7; ++i) at[i] = handle(i).global_position();
  // The view looks at the point halfway between handle 0 and the middle of the two hands, handles
  // 1 and 4.
  const glm::vec3 focus = (at[0] + (at[1] + at[4]) * 0.5f) * 0.5f;
  // The camera starts 0.8 from the focus. The tilt is applied first, then the yaw: (0, 0, 0.8)
  // becomes about (0, 0.236, 0.764) and then (0.643, 0.236, 0.413), so it looks down from one
  // side. The w of 0 keeps this a direction with no translation.
  const glm::vec3 offset = glm::vec3(glm::rotate(glm::mat4(1), 1.0f, {0, 1, 0}) *
                                     glm::rotate(glm::mat4(1), -0.3f, {1, 0, 0}) * glm::vec4(0, 0, 0.8f, 0));
  const glm::mat4 view = glm::lookAt(focus + offset, focus, {0, 1, 0});
  const glm::mat4 proj = glm::perspective(glm::radians(50.0f), WINDOW.x / WINDOW.y, 0.01f, 100.0f);
  EXPECT_NEAR(glm::distance(bench->view_focus(), focus), 0.0f, 1e-5f);
  for (int i = 0; i < 7; ++i) {
    const glm::vec4 clip = proj * view * glm::vec4(at[i], 1);
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    // Maps -1..1 to pixels. Y is flipped because clip space points up and the window counts down:
    // ndc (0, 1) lands at (640, 0), the middle of the top edge.
    const glm::vec2 want{(ndc.x + 1) * 0.5f * WINDOW.x, (1 - ndc.y) * 0.5f * WINDOW.y};
    const auto got = bench->handle_at(i);
    // Must be an ASSERT, since the optional is dereferenced on the next lines.
    ASSERT_TRUE(got) << ArmsBench::HANDLES[size_t(i)].caption;
    EXPECT_NEAR(got->x, want.x, 0.05f) << ArmsBench::HANDLES[size_t(i)].caption;
    EXPECT_NEAR(got->y, want.y, 0.05f) << ArmsBench::HANDLES[size_t(i)].caption;
  }
}

TEST_F(ArmsBenchTest, APressOnADotMovesThatHandleInTheSameDrag) {
  open();
  // On the selected handle's own dot the gizmo's centre wins the tie.
  const glm::vec2 r = *bench->handle_at(1);
  EXPECT_EQ(bench->_pick(r, false).what, ArmsBench::Target::CENTRE);
  send(mouse(1, r, true));
  EXPECT_EQ(ArmsBench::text_of(bench->drag()), "move");
  send(motion(r + glm::vec2(12, 0), {12, 0}));
  send(mouse(1, r + glm::vec2(12, 0), false));
  // The handle is projected again after the drag: 12 px of pointer travel must show as 12 px on
  // screen, whatever distance that is in the scene.
  EXPECT_NEAR(bench->handle_at(1)->x, r.x + 12, 0.5f);
  EXPECT_NEAR(bench->handle_at(1)->y, r.y, 0.5f);
  EXPECT_EQ(ArmsBench::text_of(bench->drag()), "");

  // Another handle's dot: selected and moved by the same press.
  const glm::vec2 l = *bench->handle_at(4);
  // No select() comes before this press; it has to change the selection and the side and start the
  // move, all before the first motion arrives.
  send(mouse(1, l, true));
  EXPECT_EQ(bench->selected(), 4);
  EXPECT_EQ(bench->side(), ArmsBench::Hand::LEFT);
  send(motion(l + glm::vec2(0, -9), {0, -9}));
  EXPECT_NEAR(bench->handle_at(4)->y, l.y - 9, 0.5f);
  send(mouse(1, l, false));
}

TEST_F(ArmsBenchTest, TheOrbitAndTheZoomStayInTheirLimits) {
  open();
  const glm::vec2 empty{5, 5};
  ASSERT_EQ(bench->_pick(empty, false).what, ArmsBench::Target::NOTHING);
  send(mouse(3, empty, true));
  // The orbit turns 0.008 rad per pixel, so 10000 px asks for 80 rad and only the limit can give
  // exactly 1.4. The next motion crosses the whole range to the other end.
  send(motion(empty, {0, 10000}));
  EXPECT_FLOAT_EQ(bench->view_tilt(), 1.4f);
  send(motion(empty, {0, -30000}));
  EXPECT_FLOAT_EQ(bench->view_tilt(), -1.4f);
  // Dragging left raises the yaw: 300 px add 2.4 to the starting 1.0, and 3.4 is kept as 3.4 - 2
  // pi, about -2.88.
  send(motion(empty, {-300, 0}));  // 1.0 + 2.4 rad wraps past pi
  EXPECT_NEAR(bench->view_yaw(), 3.4f - 2.0f * 3.14159265f, 1e-4f);
  send(mouse(3, empty, false));
  EXPECT_EQ(ArmsBench::text_of(bench->drag()), "");
  // Each notch multiplies the distance by 0.9. From 0.8 the near limit of 0.25 is reached at the
  // twelfth notch, and the rest must leave it there.
  for (int i = 0; i < 40; ++i) send(wheel(1));
  EXPECT_FLOAT_EQ(bench->view_distance(), 0.25f);
  // Many notches in one event: the limit has to hold for a single large jump as well as for small
  // steps.
  send(wheel(-40));
  EXPECT_FLOAT_EQ(bench->view_distance(), 2.0f);
  const glm::vec3 eye = bench->camera_position();
  EXPECT_NEAR(glm::distance(eye, bench->view_focus()), 2.0f, 1e-4f);
}

TEST_F(ArmsBenchTest, TheEyeViewKeepsTheOrbitButTheWheelStillZooms) {
  open();
  bench->set_eye_view(true);
  EXPECT_TRUE(bench->rig()->get_node_as<Camera3D>("Eye")->is_current());
  const float yaw = bench->view_yaw(), tilt = bench->view_tilt();
  const glm::vec2 empty{5, 5};
  // Over an empty spot this drag would orbit in the normal view. From the eye it must leave yaw
  // and tilt exactly as they were, hence the comparisons without tolerance below.
  send(mouse(1, empty, true));
  send(motion(empty, {80, 40}));
  send(mouse(1, empty, false));
  // Two fingers neither orbit nor zoom there either.
  send(finger(0, {400, 400}, true));
  send(finger(1, {600, 400}, true));
  send(finger(1, {800, 450}, false, true));
  send(finger(0, {400, 400}, false));
  send(finger(1, {800, 450}, false));
  EXPECT_EQ(bench->view_yaw(), yaw);
  EXPECT_EQ(bench->view_tilt(), tilt);
  EXPECT_FLOAT_EQ(bench->view_distance(), 0.8f);
  // The zoom changes the stored distance even though the eye camera does not show it; the orbit
  // camera then comes back at 0.8 * 0.9 = 0.72.
  send(wheel(1));
  EXPECT_FLOAT_EQ(bench->view_distance(), 0.8f * 0.9f);
  bench->set_eye_view(false);
  EXPECT_TRUE(bench->orbit_camera()->is_current());
  EXPECT_NEAR(glm::distance(bench->camera_position(), bench->view_focus()), 0.72f, 1e-4f);
}

TEST_F(ArmsBenchTest, FingersMoveTheJointPinchTheViewAndTheLeftoverFingerRests) {
  open();
  bench->mode = ArmsBench::Mode::MOVE;
  const glm::vec3 start = handle(1).global_position();
  const glm::vec2 empty{60, 660};
  ASSERT_EQ(bench->_pick(empty, true).what, ArmsBench::Target::NOTHING);
  // A finger on an empty spot moves the selected joint from afar, so the fingertip need not cover
  // the dot. The joint here is handle 1, selected on opening.
  send(finger(0, empty, true));
  EXPECT_EQ(ArmsBench::text_of(bench->drag()), "move");
  send(finger(0, empty + glm::vec2(20, 0), false, true));
  EXPECT_GT(glm::distance(handle(1).global_position(), start), 0.005f);

  // A second finger turns the move into a pinch. The first one is at (80, 660) by now, so the
  // spread starts at 180 px with its midpoint at x = 170.
  send(finger(1, {260, 660}, true));
  EXPECT_EQ(ArmsBench::text_of(bench->drag()), "pinch");
  const float dist = bench->view_distance(), yaw = bench->view_yaw();
  send(finger(1, {340, 660}, false, true));  // spread 180 -> 260, midpoint 40 px right
  // Fingers moving apart bring the view nearer by the ratio of the spreads: 0.8 * 180 / 260 is
  // about 0.55. The midpoint's travel turns the view in the same event.
  EXPECT_NEAR(bench->view_distance(), dist * 180.0f / 260.0f, 1e-4f);
  EXPECT_NEAR(bench->view_yaw(), yaw - 40 * ArmsBench::TURN, 1e-5f);
  send(finger(1, {340, 660}, false));
  // "none" means a finger is still down but drives nothing; the empty text means no drag at all.
  // The remaining finger must not resume the move, or the joint would jump to follow it.
  EXPECT_EQ(ArmsBench::text_of(bench->drag()), "none");
  const glm::vec3 rest = handle(1).global_position();
  send(finger(0, {200, 500}, false, true));
  EXPECT_EQ(handle(1).global_position(), rest) << "the finger left after a pinch does nothing";
  send(finger(7, {10, 10}, false, true));  // never seen coming down
  send(finger(7, {10, 10}, false));
  send(finger(0, {200, 500}, false));
  EXPECT_EQ(ArmsBench::text_of(bench->drag()), "");

  // Not finite: ignored.
  send(motion({NAN, 3}, {1, 1}));
  send(mouse(1, {INFINITY, 0}, true));
  EXPECT_EQ(ArmsBench::text_of(bench->drag()), "");
}

TEST_F(ArmsBenchTest, APadHeldASecondInFineMoveTakesElevenSteps) {
  open();
  bench->select(1);
  bench->mode = ArmsBench::Mode::MOVE;
  bench->step = ArmsBench::Step::FINE;
  // Taken before the pad is pressed, because the travel is measured along the axes the hand had at
  // the start.
  const Transform3D t = handle(1).global_transform();
  bench->_nudge_down(0, 1);
  for (int f = 0; f < 120; ++f) scene.step();  // 1.0 s of frames
  bench->_nudge_up();
  const glm::vec3 moved = handle(1).global_position() - t.origin;
  // Normalised so that a scale in the basis cannot distort the measured length. Eleven steps of 2
  // mm give 22 mm.
  const glm::vec3 x = glm::normalize(t.basis.x());
  EXPECT_NEAR(glm::dot(moved, x), 11 * 0.002f, 1e-5f);
  EXPECT_NEAR(glm::length(moved - x * glm::dot(moved, x)), 0.0f, 1e-5f) << "along its own X only";
  EXPECT_FALSE(bench->nudging());
}

TEST_F(ArmsBenchTest, AnElbowRefusesTurnAndThePadMovesIt) {
  open();
  bench->select(3);
  bench->mode = ArmsBench::Mode::MOVE;
  // The elbow is selected, so the request is turned down and MOVE stays.
  bench->set_mode(ArmsBench::Mode::TURN);
  EXPECT_EQ(bench->mode, ArmsBench::Mode::MOVE);
  bench->select(1);
  bench->set_mode(ArmsBench::Mode::TURN);
  // The other way round: TURN was accepted for the hand and remains set, yet the pad must still
  // shift the elbow and leave its basis untouched.
  bench->select(3);  // TURN set before: the elbow still only moves
  const Transform3D t = handle(3).global_transform();
  bench->nudge(1, -1);
  EXPECT_NEAR(t.origin.y - handle(3).global_position().y, 0.002f, 1e-5f);
  EXPECT_EQ(handle(3).global_transform().basis, t.basis);
  // And the pad turns a hand by its step.
  bench->select(1);
  // Scale is taken out first, since the angle is read from the dot product of the two X axes. A
  // turn about Z swings X by the full step of 5 degrees.
  const Basis before = handle(1).global_transform().basis.orthonormalized();
  bench->step = ArmsBench::Step::COARSE;
  bench->nudge(2, 1);
  const Basis after = handle(1).global_transform().basis;
  // Rounding can push the dot product just past 1, where acos gives NaN; the clamp prevents that.
  EXPECT_NEAR(glm::degrees(std::acos(std::clamp(glm::dot(before.x(), after.x()), -1.0f, 1.0f))), 5.0f, 1e-2f);
}

TEST_F(ArmsBenchTest, TheSightListComesFromTheGunsSlot) {
  open(SHOTGUN);
  EXPECT_EQ(bench->sight_items(), std::vector<std::string>{"-"});
  // An empty build means no sight is fitted, so the list starts on entry 0, the "-" that stands
  // for none.
  Player::builds[size_t(RIFLE)] = GunBuild();
  route(key(Key::DIGIT_2));
  ASSERT_GT(bench->sight_items().size(), 1u);
  EXPECT_EQ(bench->sight_index(), 0);
  bench->pick_sight(1);
  EXPECT_FALSE(bench->rig()->sight().empty());
  bench->pick_sight(0);
  EXPECT_TRUE(bench->rig()->sight().empty());
}

TEST_F(ArmsBenchTest, TheLayoutScalesOnlyAboveItsDesignSize) {
  struct Case {
    glm::vec2 window;
    float k;
  };
  // 4000x1800 is 2.5 times as wide as 1600x900 but only twice as tall, and the scale is 2, so the
  // layout still fits in height. 1280x720 is smaller and stays at 1 instead of shrinking.
  for (const Case& c : {Case{{1600, 900}, 1.0f}, Case{{4000, 1800}, 2.0f}, Case{{1280, 720}, 1.0f}}) {
    UiRoot::of(scene).set_window_size(c.window);
    open();
    EXPECT_FLOAT_EQ(bench->scale(), c.k) << c.window.x;
    EXPECT_EQ(bench->panel_area(), Rect2({0, 0}, c.window / c.k)) << c.window.x;
    bench->close();
  }
  // The override is in window pixels and the panel area in layout units: at scale 2, x = 100
  // becomes 50 and the width 3800 becomes 1900.
  ArmsBench::safe_override = Rect2(100, 40, 3800, 1700);
  UiRoot::of(scene).set_window_size({4000, 1800});
  open();
  EXPECT_EQ(bench->panel_area(), Rect2(50, 20, 1900, 850));
}

}  // namespace
