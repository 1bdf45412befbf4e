// The "ARM POSES" screen's history and presets: the save mark, undo and redo with their limit,
// the resets, saving under a typed, a lit or a free name, refusals, choosing and deleting.
#include <gtest/gtest.h>

#include <filesystem>

#include "game/player/arm_pose_editor.h"
#include "game/player/arm_poses.h"
#include "game/player/arm_presets.h"
#include "game/player/arms_bench.h"
#include "game/player/player.h"
#include "game/weapons/guns.h"
#include "platform/input/input.h"
#include "platform/input/input_event.h"
#include "platform/scene/scene.h"
#include "platform/ui/button.h"
#include "platform/ui/h_slider.h"
#include "platform/ui/line_edit.h"
#include "platform/ui/ui_root.h"
#include "support/temp_dir.h"

namespace {

using enum Gun::Id;

// Drives one bench in a scene of its own, opened on the pistol. Presets and gun builds are static
// and outlive a test, so they are put back to a known state here; the interface is worked by
// events where the widgets themselves matter.
class ArmsBenchHistory : public ::testing::Test {
 protected:
  void SetUp() override {
    ArmPresets::_loaded = true;  // nothing of the user's own file
    ArmPresets::presets.clear();
    ArmPresets::active.clear();
    // A build left over from another test could change the gun on the bench, and with it the poses
    // compared here.
    Player::builds.fill(GunBuild());
    // A fixed window size gives the widgets the same places in each run, which the mouse tests
    // depend on.
    UiRoot::of(scene).set_window_size({1280, 720});
    bench = scene.root()->make_child<ArmsBench>();
    bench->open_on(PISTOL);
    scene.step();
    bench->mode = ArmsBench::Mode::MOVE;
  }
  void TearDown() override {
    ArmPresets::presets.clear();
    ArmPresets::active.clear();
  }
  /// One change of the selected handle, committed as a pad press does.
  void change(int axis = 0) {
    bench->_nudge_down(axis, 1);
    bench->_nudge_up();
  }
  std::string entry() const { return ArmPoses::entry("Pistol", bench->rig()->_values()); }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& p : ArmPresets::presets_for("Pistol")) out.push_back(p.name);
    return out;
  }
  std::string lit() const {
    const auto it = ArmPresets::active.find("Pistol");
    return it == ArmPresets::active.end() ? "" : it->second;
  }

  /// A widget of the screen by its node name.
  template <class T>
  T& widget(const std::string& name) const {
    T* w = dynamic_cast<T*>(bench->find_child(name, true));
    EXPECT_NE(w, nullptr) << name;
    return *w;
  }
  /// Events through the interface, as a window delivers them.
  void ui(InputEvent e) {
    UiRoot& root = UiRoot::of(scene);
    // The layout is brought up to date first, because a mouse event finds its widget by position
    // and a section may just have been opened.
    root.update_layout();
    root.handle_event(e);
  }
  void mouse(glm::vec2 at, bool down) {
    InputEvent e;
    e.type = InputEventType::MOUSE_BUTTON;
    e.button = 1;
    e.pressed = down;
    e.position = at;
    ui(e);
  }
  void motion(glm::vec2 at, glm::vec2 rel) {
    InputEvent e;
    e.type = InputEventType::MOUSE_MOTION;
    e.position = at;
    e.relative = rel;
    ui(e);
  }
  void type(const std::string& text) {
    InputEvent e;
    e.type = InputEventType::TEXT;
    e.text = text;
    ui(e);
  }
  void enter() {
    InputEvent e;
    e.type = InputEventType::KEY;
    // Sets both the key and its symbol, as a real press of Return would, and lets the key go again
    // afterwards so that it does not stay down.
    e.key = e.symbol = Key::RETURN;
    e.pressed = true;
    ui(e);
    e.pressed = false;
    ui(e);
  }
  /// A point a share `k` along a control's width, at its middle height.
  glm::vec2 along(const Control& c, float k) {
    // The rectangle is correct only after a layout pass, and the point is used at once for a mouse
    // event.
    UiRoot::of(scene).update_layout();
    const Rect2 r = c.global_rect();
    return {r.position.x + r.size.x * k, r.position.y + r.size.y / 2};
  }
  // A gun without a history yet counts as zero steps, so tests can take the number before the
  // first change.
  size_t steps() const { return bench->history() ? bench->history()->undo.size() : 0; }

  TempDir dir;
  Scene scene;
  ArmsBench* bench = nullptr;
};

TEST_F(ArmsBenchHistory, TheSaveMarkFollowsThePoseLastSaved) {
  const std::string first = entry();
  EXPECT_EQ(bench->save_text(), "SAVE");
  EXPECT_FALSE(bench->can_undo());
  change();
  // The dot behind the word marks a pose that differs from the one last saved. Undo back to the
  // saved pose takes it away and redo brings it back.
  EXPECT_EQ(bench->save_text(), "SAVE  \u2022");
  EXPECT_TRUE(bench->can_undo());
  bench->undo();
  EXPECT_EQ(entry(), first);
  EXPECT_EQ(bench->save_text(), "SAVE");
  EXPECT_TRUE(bench->can_redo());
  bench->redo();
  EXPECT_EQ(bench->save_text(), "SAVE  \u2022");
}

TEST_F(ArmsBenchHistory, EightyOneChangesKeepEightyAndANewChangeClearsRedo) {
  // One change more than the history holds. The oldest step falls out, so undoing to the end takes
  // 80 steps and stops one change short of the first pose.
  for (int i = 0; i < 81; ++i) change();
  int undone = 0;
  while (bench->can_undo()) {
    bench->undo();
    ++undone;
  }
  EXPECT_EQ(undone, ArmsBench::UNDO_MAX);
  EXPECT_TRUE(bench->can_redo());
  change(1);
  EXPECT_FALSE(bench->can_redo());
}

TEST_F(ArmsBenchHistory, SavingNamesThePresetAndLightsIt) {
  change();
  // Nothing is typed and no preset is lit, so the first free name is made up, which is POSE 1.
  EXPECT_EQ(bench->save_as(""), "");
  EXPECT_EQ(names(), std::vector<std::string>{"POSE 1"});
  EXPECT_EQ(lit(), "POSE 1");
  EXPECT_EQ(bench->save_text(), "SAVE");
  change();
  EXPECT_EQ(bench->save_as(""), "") << "an empty field saves over the lit preset";
  EXPECT_EQ(names(), std::vector<std::string>{"POSE 1"});
  EXPECT_EQ(ArmPoses::entry("Pistol", *ArmPresets::pose("Pistol", "POSE 1")), entry());
  // Choosing the empty name puts the light out, so the next save cannot go over POSE 1 and takes
  // the next free number.
  bench->use("");
  EXPECT_EQ(bench->save_as(""), "") << "nothing lit: the first free name";
  EXPECT_EQ(names(), (std::vector<std::string>{"POSE 1", "POSE 2"}));
  // The name is put in capitals, the double space becomes one and the exclamation mark is dropped,
  // which gives MY POSE.
  EXPECT_EQ(bench->save_as("my  pose!"), "");
  EXPECT_EQ(lit(), "MY POSE");
  EXPECT_EQ(bench->note(), "\"MY POSE\" SAVED - THE GAME HOLDS THE PISTOL SO");
}

TEST_F(ArmsBenchHistory, ANinthNameIsRefusedAndAnOldOneOverwritten) {
  for (int i = 1; i <= 8; ++i) ASSERT_EQ(bench->save_as("P" + std::to_string(i)), "");
  change();
  EXPECT_EQ(bench->save_as("NEW"), "8 PRESETS IS THE MOST");
  EXPECT_EQ(bench->note(), "8 PRESETS IS THE MOST");
  // The dot must stay, or the user would take the pose for saved.
  EXPECT_EQ(bench->save_text(), "SAVE  \u2022") << "a refusal is no save";
  // P3 is one of the eight, so it is written over and the count stays the same.
  EXPECT_EQ(bench->save_as("P3"), "");
  EXPECT_EQ(names().size(), 8u);
  EXPECT_EQ(lit(), "P3");
}

TEST_F(ArmsBenchHistory, AWriteThatFailsIsShownAsARefusal) {
  // A folder where the file should be: the write cannot replace it.
  std::filesystem::create_directories(ArmPresets::path());
  change();
  EXPECT_EQ(bench->save_as("KEPT"), ArmPresets::WRITE_FAILED);
  EXPECT_EQ(bench->note(), ArmPresets::WRITE_FAILED);
  // The preset is held in memory but not on disk, so the pose still counts as unsaved.
  EXPECT_EQ(bench->save_text(), "SAVE  \u2022");
  EXPECT_EQ(lit(), "KEPT") << "the preset stays stored and lit for this run";
}

TEST_F(ArmsBenchHistory, TheGamesOwnPoseComesBackInOneStep) {
  const std::string built_in = entry();
  change();
  bench->save_as("MINE");
  // This change comes after the save, so the pose on the stage is neither the preset nor the
  // built-in one when the choice is made.
  change();
  bench->use("");
  EXPECT_EQ(entry(), built_in);
  EXPECT_EQ(lit(), "");
  // The built-in pose has nothing left to save, so choosing it also clears the dot.
  EXPECT_EQ(bench->save_text(), "SAVE");
  bench->undo();
  EXPECT_NE(entry(), built_in) << "one step back is the pose before the choice";
  bench->redo();
  EXPECT_EQ(entry(), built_in);
}

TEST_F(ArmsBenchHistory, DeletingTheLitPresetGivesTheGameItsOwnPoseBack) {
  change();
  bench->save_as("GONE");
  const std::string shown = entry();
  bench->_delete("GONE");
  EXPECT_EQ(lit(), "");
  // A null pose tells the game to use its built-in one. The stage is a separate matter and still
  // shows what was being edited.
  EXPECT_EQ(ArmPresets::pose_for("Pistol"), nullptr);
  EXPECT_EQ(entry(), shown) << "the stage keeps its pose";
}

TEST_F(ArmsBenchHistory, ResettingAJointPutsBackOnlyItsOwnKeys) {
  ArmPoseEditor& rig = *bench->rig();
  const ArmPose base = rig._values();
  // The right thumb turned and its tip bent: the reset takes the turn back, not the tip.
  bench->select(2);
  bench->mode = ArmsBench::Mode::TURN;
  change(1);
  ASSERT_EQ(rig.set_setting("right_thumb_bend", 0.9), "");
  bench->select(1);
  bench->mode = ArmsBench::Mode::MOVE;
  // Moves the hand as well, so the thumb's reset has a neighbour that it could wrongly put back.
  change(0);
  bench->select(2);
  bench->reset_joint();
  ArmPose now = rig._values();
  EXPECT_GT(glm::distance(now.hands[0].pos, base.hands[0].pos), 1e-4) << "the hand stays where it was moved";
  // The thumb's turn is in degrees and goes through the handle's rotation, so it comes back close
  // to the old value and not exactly equal.
  EXPECT_LT(glm::distance(now.hands[0].thumb, base.hands[0].thumb), 1e-3);
  EXPECT_NEAR(now.hands[0].thumb_bend, 0.9, 1e-9);

  // The gun in the aimed stance: the aim record's place and turn.
  rig.set_aimed(true);
  bench->select(0);
  // Axis 2 is z, the distance from the eye. An aimed gun is held on the sight line, so this is the
  // axis on which a change lasts.
  change(2);
  // Without a real change here the check after the reset would pass for nothing.
  ASSERT_NE(rig._values().aim->gun.z, base.aim->gun.z);
  bench->reset_joint();
  EXPECT_NEAR(rig._values().aim->gun.z, base.aim->gun.z, 1e-4);
}

TEST_F(ArmsBenchHistory, ASliderDragIsOneStepAndEachTrackClickIsOne) {
  auto& slider = widget<HSlider>("Slider_right_index");
  const glm::vec2 from = along(slider, 0.3f), to = along(slider, 0.9f);
  const size_t before = steps();
  mouse(from, true);
  for (int i = 1; i <= 6; ++i) {
    // The drag goes in six equal moves from 30 to 90 percent of the width, each with its share of
    // the way as the relative motion.
    const glm::vec2 at = glm::mix(from, to, float(i) / 6);
    motion(at, (to - from) / 6.0f);
    EXPECT_NEAR(*bench->rig()->setting("right_index"), slider.value(), 1e-9) << "the rig follows at once";
  }
  // The pose follows during the drag, but the history waits for the release. Otherwise one drag
  // would fill it with a step for each mouse motion.
  EXPECT_EQ(steps(), before) << "nothing committed while the grabber is held";
  mouse(to, false);
  EXPECT_GT(slider.value(), 0.7);
  EXPECT_EQ(steps(), before + 1);
  for (const float k : {0.2f, 0.5f, 0.7f}) {
    mouse(along(slider, k), true);
    mouse(along(slider, k), false);
  }
  // One step from the drag and three from the clicks make four.
  EXPECT_EQ(steps(), before + 4);
  bench->undo();
  EXPECT_NEAR(slider.value(), *bench->rig()->setting("right_index"), 1e-9) << "undo brings the slider along";
}

TEST_F(ArmsBenchHistory, TheNameFieldTakesTwentyFourCharactersAndTheNameKeepsSixteen) {
  // The section is opened first, so that the name field can be found and clicked.
  widget<Button>("SectionPRESETS").press();
  auto& field = widget<LineEdit>("Name");
  mouse(along(field, 0.5f), true);
  mouse(along(field, 0.5f), false);
  ASSERT_TRUE(field.has_focus());
  type("\u00e9");  // two bytes, one character
  // The accented letter counts as one, so 23 more fit: a to w. The last three letters are refused.
  for (char c = 'a'; c <= 'z'; ++c) type(std::string(1, c));
  EXPECT_EQ(field.text(), "\u00e9abcdefghijklmnopqrstuvw") << "characters are counted, not bytes";
  field.set_text("");
  for (char c = 'a'; c <= 'z'; ++c) type(std::string(1, c));
  EXPECT_EQ(field.text(), "abcdefghijklmnopqrstuvwx");
  enter();
  // The field holds 24 letters, a to x, but a preset's name is cut to 16, which ends at P.
  EXPECT_EQ(names(), std::vector<std::string>{"ABCDEFGHIJKLMNOP"});
  EXPECT_EQ(field.text(), "") << "a save clears the field";
  EXPECT_FALSE(field.has_focus()) << "and leaves it";
  // The new preset has a widget at once, named after the cut name and not after what was typed.
  EXPECT_NE(bench->find_child("Preset_ABCDEFGHIJKLMNOP", true), nullptr);
}

TEST_F(ArmsBenchHistory, ARefusedSaveKeepsTheFieldAsTyped) {
  for (int i = 1; i <= 8; ++i) ASSERT_EQ(bench->save_as("P" + std::to_string(i)), "");
  widget<Button>("SectionPRESETS").press();
  auto& field = widget<LineEdit>("Name");
  mouse(along(field, 0.5f), true);
  mouse(along(field, 0.5f), false);
  type("NEW");
  enter();
  EXPECT_EQ(field.text(), "NEW");
  // The field keeps its text and its focus, so the user can change the name and try again without
  // typing it anew.
  EXPECT_TRUE(field.has_focus());
  EXPECT_EQ(bench->note(), "8 PRESETS IS THE MOST");
  EXPECT_EQ(bench->find_child("Preset_NEW", true), nullptr);
}

TEST_F(ArmsBenchHistory, TheHelpLineFollowsTheTouchScreen) {
  EXPECT_EQ(bench->help_text(), ArmsBench::HELP_DESKTOP);
  // `Input` is shared by the whole process, so the report is taken back before the test ends;
  // otherwise later tests would run as if on a touch screen.
  Input::get().report_touch_screen(true);
  bench->select(0);
  EXPECT_EQ(bench->help_text(), ArmsBench::HELP_TOUCH);
  Input::get().report_touch_screen(false);
  bench->select(1);
  EXPECT_EQ(bench->help_text(), ArmsBench::HELP_DESKTOP);
}

}  // namespace
