// The map editor on a headless scene at 1600 x 900: placing and taking away, the undo stack,
// sizes, NEW and loads, the files, leaving and coming back, and the mouse's clicks and drags.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "game/core/game_settings.h"
#include "game/core/view_paths.h"
#include "game/modes/custom_level.h"
#include "game/modes/map_editor.h"
#include "game/modes/map_pieces.h"
#include "game/modes/map_store.h"
#include "platform/input/input.h"
#include "platform/input/input_event.h"
#include "platform/scene/scene.h"
#include "platform/storage/user_data.h"
#include "platform/ui/button.h"
#include "platform/ui/line_edit.h"
#include "platform/ui/ui_root.h"
#include "support/temp_dir.h"

namespace {
constexpr const char* MENU_STAND_IN = "test/menu";

// Runs the real MapEditor view in a headless Scene, with bare named nodes standing for the menu
// and the main view, so leaving the editor can be checked by the current view path alone. Tests
// drive it by direct calls, by button signals through press(), and by input events through
// mouse(), move(), key() and type(). The draft, the testing flag and the start_test hook are
// static on MapEditor and outlive a scene, so both SetUp and TearDown reset them.
struct MapEditorTest : ::testing::Test {
  void SetUp() override {
    GameSettings::init();
    MapEditor::draft.reset();
    MapEditor::testing = false;
    // Keeps the map that TEST hands over. The lambda captures this fixture, so TearDown has to
    // clear the hook before the fixture dies.
    MapEditor::start_test = [this](const MapRecord& m) { tested = m; };
    scene = std::make_unique<Scene>();
    scene->register_view(ViewPaths::MAP_EDITOR, [] { return std::make_unique<MapEditor>(); });
    scene->register_view(ViewPaths::MENU, [] { return std::make_unique<Node>("Menu"); });
    scene->register_view(ViewPaths::MAIN, [] { return std::make_unique<Node>("Main"); });
    // Fixed pixel positions in the tests, such as (100, 450) over the panel, hold for this window
    // size.
    UiRoot::of(*scene).set_window_size({1600, 900});
    scene->interface_input = [this](InputEvent& e) { UiRoot::of(*scene).handle_event(e); };
  }
  void TearDown() override {
    // Input is one shared object, so a button left down here would still count as held in the next
    // test.
    Input::get().release_all();
    // The scene goes before the statics are reset, so whatever the editor stores in them while it
    // closes is cleared too.
    scene.reset();
    MapEditor::draft.reset();
    MapEditor::testing = false;
    MapEditor::start_test = nullptr;
    GameSettings::init();
  }

  // Enters the editor afresh, taking up MapEditor::draft if one is set. A view change shows after
  // one step; the second step gives the new editor a frame of its own. Take the returned pointer
  // again after each call, since the earlier editor is replaced.
  MapEditor* open() {
    scene->change_view(ViewPaths::MAP_EDITOR);
    scene->step();
    scene->step();
    return editor();
  }
  // Null once the menu or the main view is showing. press(), count() and arena_matches_record()
  // dereference it unchecked, so call them only while the editor is the current view.
  MapEditor* editor() const { return dynamic_cast<MapEditor*>(scene->current_view()); }
  void step() { scene->step(); }
  void mouse(int button, bool pressed, glm::vec2 at) {
    InputEvent e;
    e.type = InputEventType::MOUSE_BUTTON;
    e.button = button;
    e.pressed = pressed;
    e.position = at;
    Input::get().dispatch(e, scene.get());
  }
  // One event carries the whole distance, and relative must agree with the two positions because
  // position alone does not say how far the mouse came.
  void move(glm::vec2 from, glm::vec2 to) {
    InputEvent e;
    e.type = InputEventType::MOUSE_MOTION;
    e.position = to;
    e.relative = to - from;
    Input::get().dispatch(e, scene.get());
  }
  // Sends the press and then the release, so no key stays down between two calls.
  void key(Key k, bool ctrl = false) {
    for (bool down : {true, false}) {
      InputEvent e;
      e.type = InputEventType::KEY;
      e.pressed = down;
      e.key = e.symbol = k;
      e.ctrl = ctrl;
      Input::route(e, *scene);
    }
  }
  // Takes digits and capital letters only. Each character goes out as a printable key press
  // followed by a text event, so a test can see both that the field got the text and that the
  // editor's bindings did not get the key.
  void type(const std::string& text) {
    for (char c : text) {
      // '0' is handled apart because the sum counts up from DIGIT_1: '3' gives DIGIT_1 + 2, and
      // 'C' gives A + 2.
      const Key k = c >= '0' && c <= '9' ? (c == '0' ? Key::DIGIT_0 : Key(int(Key::DIGIT_1) + (c - '1')))
                                         : Key(int(Key::A) + (c - 'A'));
      InputEvent down;
      down.type = InputEventType::KEY;
      down.pressed = true;
      down.key = down.symbol = k;
      down.printable = true;
      Input::route(down, *scene);
      InputEvent t;
      t.type = InputEventType::TEXT;
      t.text = std::string(1, c);
      Input::route(t, *scene);
    }
  }
  // Emits the button's signal directly, without mouse or hit test. The text must match exactly,
  // double spaces included. A missing button ends only this helper; the calling test runs on.
  void press(const std::string& text) {
    Button* b = editor()->button(text);
    ASSERT_NE(b, nullptr) << text;
    b->pressed.emit();
  }
  // Counts in the map record, not in the arena, so pair it with arena_matches_record() where both
  // matter.
  size_t count(const std::string& kind) const {
    size_t n = 0;
    for (const PieceRecord& p : editor()->map().pieces) n += p.t == kind;
    return n;
  }
  // Every piece's nodes are still in the arena.
  bool arena_matches_record() const {
    const CustomLevel* l = editor()->level();
    // The level keeps one list of nodes for each piece of the record. Comparing sizes catches a
    // list left over or missing; the loop below then catches a handle whose node is gone.
    if (l->pieces_nodes.size() != editor()->map().pieces.size()) return false;
    for (const auto& nodes : l->pieces_nodes)
      for (const auto& n : nodes)
        if (!n.get()) return false;
    return true;
  }

  // Declared first, so it exists before SetUp runs and is destroyed after the scene.
  TempDir temp;
  std::unique_ptr<Scene> scene;
  std::optional<MapRecord> tested;
};

TEST_F(MapEditorTest, EntersOnABlankMapFramedAndReady) {
  // A stale flag, set on purpose: opening the editor must clear it.
  MapEditor::testing = true;
  MapEditor* e = open();
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(MapEditor::testing);
  EXPECT_EQ(e->map(), MapPieces::blank());
  EXPECT_EQ(e->selected(), "wall");
  EXPECT_EQ(e->gun_kind(), 4);
  // SIZES is indexed by the record's size field, where 1 is MEDIUM, so the first framing follows
  // the map's size.
  const float h = MapPieces::SIZES[1];
  EXPECT_FLOAT_EQ(e->focus().z, h * 0.25f);
  EXPECT_FLOAT_EQ(e->distance(), h * 1.35f);
  EXPECT_TRUE(e->button("WALL")->is_pressed());
  EXPECT_TRUE(e->button("MEDIUM 46 M")->is_pressed());
  EXPECT_EQ(e->button("GUN: AK-74  >"), nullptr) << "the gun chip shows only for guns";
  e->select("gun");
  // The chip's text names the current gun, so each press has to look it up under its new name: 4
  // is AK-74, 5 is M4A1, and the next press wraps to 0, PISTOL.
  press("GUN: AK-74  >");
  press("GUN: M4A1  >");
  EXPECT_EQ(e->gun_kind(), 0) << "the guns go round";
  EXPECT_NE(e->button("GUN: PISTOL  >"), nullptr);
  e->place({1, 0, 1});
  EXPECT_EQ(e->map().pieces.back().k, 0);
  for (const char* t :
       {"MAP EDITOR",    "NAME",   "SIZE",   "PIECES  (1-9)", "TOOLS",     "TURN (R)",     "ERASE (X)",
        "UNDO",          "FILE",   "NEW",    "SAVE",          "MAPS",      "TEST",         "BACK",
        "CTRL+Z - UNDO", "ZOOM -", "ZOOM +", "TURN VIEW",     "YOU START", "BATTLE POINT", "LARGE 56 M"})
    EXPECT_NE(std::find(e->texts().begin(), e->texts().end(), t), e->texts().end()) << t;
}

TEST_F(MapEditorTest, ASecondStartMovesItAndOneUndoBringsTheFirstBack) {
  MapEditor* e = open();
  e->select("player");
  e->place({2, 0, 2});
  e->select("wall");
  e->place({-4, 0, 0});
  e->select("player");
  // Placing a second start removes the first and appends the new one, so it ends up behind the
  // wall in the record.
  e->place({6, 0, 6});
  ASSERT_EQ(count("player"), 1u);
  EXPECT_EQ(e->map().pieces.back().p, glm::dvec3(6, 0, 6));
  EXPECT_EQ(count("wall"), 1u);
  EXPECT_TRUE(arena_matches_record());
  // One step covers both the removal and the placing. The old start returns to its old place at
  // the front, ahead of the wall.
  e->undo();
  ASSERT_EQ(count("player"), 1u);
  EXPECT_EQ(e->map().pieces.front().p, glm::dvec3(2, 0, 2));
  EXPECT_EQ(e->status(), "UNDONE");
  EXPECT_TRUE(arena_matches_record());
}

TEST_F(MapEditorTest, AFullMapRefusesEvenAStartMarker) {
  MapRecord full = MapPieces::blank("FULL");
  full.size = 2;
  // 399 crates, 20 to a row, at x from -26 to 21.5 and z from -20 to 18, all inside LARGE. The
  // start marker makes 400.
  for (int i = 0; i < 399; ++i)
    full.pieces.push_back({"crate", {-26.0 + (i % 20) * 2.5, 0, -20.0 + (i / 20) * 2.0}, 0, {}});
  full.pieces.push_back({"player", {0, 0, 22}, 0, {}});
  MapEditor::draft = full;
  MapEditor* e = open();
  ASSERT_EQ(e->map().pieces.size(), 400u);
  e->select("player");
  // Moving the start would leave the count at 400, yet the limit is checked first. A refused
  // placing changes nothing and adds no undo step.
  e->place({3, 0, 23});
  EXPECT_EQ(e->status(), "THE MAP IS FULL (400 PIECES)");
  EXPECT_EQ(e->map(), full);
  EXPECT_EQ(e->undo_steps(), 0u);
}

TEST_F(MapEditorTest, ShrinkingDropsOutsidePiecesAndUndoBringsSizeAndPiecesBack) {
  MapRecord large = MapPieces::blank("BIG");
  large.size = 2;
  // SMALL reaches 15 m from the centre, so the block at x 20 and the crate at z -24 fall outside
  // and only the block in the middle stays.
  large.pieces = {{"block", {0, 0, 0}, 0, {}}, {"block", {20, 0, 0}, 0, {}}, {"crate", {0, 0, -24}, 0, {}}};
  MapEditor::draft = large;
  MapEditor* e = open();
  press("SMALL 30 M");
  EXPECT_EQ(e->map().size, 0);
  EXPECT_EQ(e->map().pieces.size(), 1u);
  EXPECT_EQ(e->status(), "SMALL  -  2 PIECES OUTSIDE THE WALLS GONE (CTRL+Z)");
  EXPECT_TRUE(e->button("SMALL 30 M")->is_pressed());
  EXPECT_TRUE(arena_matches_record());
  press("SMALL 30 M");
  EXPECT_EQ(e->undo_steps(), 1u) << "pressing the current size does nothing";
  key(Key::Z, true);
  EXPECT_EQ(e->map(), large);
  EXPECT_TRUE(e->button("LARGE 56 M")->is_pressed());
  EXPECT_FALSE(e->button("SMALL 30 M")->is_pressed());
}

TEST_F(MapEditorTest, TheUndoStackKeepsSixtyStepsAndDropsTheOldest) {
  MapEditor* e = open();
  e->select("crate");
  // Each placing is one step, so the 61st pushes out the first. Sixty undos then take away crates
  // 61 to 2 and leave one.
  for (int i = 0; i < 61; ++i) e->place({-20.0f + float(i % 20) * 2.0f, 0, -10.0f + float(i / 20) * 2.0f});
  EXPECT_EQ(e->undo_steps(), 60u);
  for (int i = 0; i < 60; ++i) e->undo();
  EXPECT_EQ(e->map().pieces.size(), 1u) << "the first placing cannot be undone";
  e->undo();
  EXPECT_EQ(e->status(), "NOTHING TO UNDO");
  EXPECT_EQ(e->map().pieces.size(), 1u);
}

// Undo after NEW or a load brings back the whole earlier map: name, size and pieces, so the
// pieces beyond the new map's walls are not lost and a SAVE writes them to the earlier file.
TEST_F(MapEditorTest, UndoAfterNewOrALoadBringsBackTheWholeMap) {
  MapRecord small = MapPieces::blank("TINY");
  small.size = 0;
  small.pieces = {{"pillar", {1, 0, 1}, 0, {}}};
  // Saved before the editor opens, so that the MAPS page has a TINY row to press.
  ASSERT_FALSE(MapStore::save_map(small).empty());
  MapRecord big = MapPieces::blank("BIG");
  big.size = 2;
  // The block at x 25 fits LARGE (28 m) but neither MEDIUM (23 m) after NEW nor SMALL (15 m) after
  // the load, so it comes back only if undo restores the size together with the pieces.
  big.pieces = {{"block", {25, 0, 0}, 0, {}}, {"block", {0, 0, 0}, 0, {}}};
  for (const bool by_load : {false, true}) {
    MapEditor::draft = big;
    MapEditor* e = open();
    if (by_load) {
      press("MAPS");
      press("TINY");
      EXPECT_EQ(e->status(), "LOADED: TINY");
      EXPECT_EQ(e->page(), MapEditor::Page::MAIN);
    } else {
      press("NEW");
      EXPECT_EQ(e->status(), "A NEW MAP");
    }
    // A fresh or loaded map counts as saved even though the step that leads back to BIG is on the
    // stack.
    EXPECT_FALSE(e->dirty());
    e->undo();
    EXPECT_EQ(e->map(), big) << by_load;
    EXPECT_EQ(e->name_field()->text(), "BIG");
    EXPECT_TRUE(e->button("LARGE 56 M")->is_pressed());
    EXPECT_TRUE(arena_matches_record());
  }
}

TEST_F(MapEditorTest, NoSpotAboveTheHighestBase) {
  MapEditor* e = open();
  e->select("block");
  // Each block is 2 m high, so the bases run 0, 2, 4 up to 12, the highest allowed, and the eighth
  // at 14 is refused.
  for (int i = 0; i < 8; ++i) e->place({0, float(i) * 2.0f, 0});
  ASSERT_EQ(e->map().pieces.size(), 7u) << "a base of 14 m is refused";
  step();
  // The top of the seventh block is at 14 m, where no piece may stand. After one undo the top is
  // at 12 m, which is still a legal base.
  const glm::vec2 top = e->screen_of({0, 14, 0});
  EXPECT_FALSE(e->spot_at(top).has_value());
  e->undo();
  step();
  const glm::vec2 below = e->screen_of({0, 12, 0});
  ASSERT_TRUE(e->spot_at(below).has_value());
  EXPECT_NEAR(e->spot_at(below)->y, 12.0f, 0.01f);
  e->save();
  // Reads the file back to show that the save holds the six blocks left after the undo, not the
  // seven placed.
  EXPECT_EQ(MapStore::load_map(MapStore::dir() + "/new_map.json")->pieces.size(), 6u);
}

TEST_F(MapEditorTest, SavingNamesTheFileAndFailuresSayWhy) {
  MapEditor* e = open();
  e->place({0, 0, 0});
  e->name_field()->grab_focus();
  e->name_field()->set_text("");
  // R, X, Q and 1 are bound to turning the piece, ERASE, turning the view and choosing a kind, so
  // the checks below would show a key that slipped past the focused field.
  type("MYRXQE1");
  EXPECT_EQ(count("wall"), 1u) << "typed keys never reach the bindings";
  EXPECT_EQ(e->rot(), 0);
  EXPECT_EQ(e->selected(), "wall");
  EXPECT_FALSE(e->erase());
  EXPECT_FLOAT_EQ(e->yaw_deg(), 0.0f);
  press("SAVE");
  EXPECT_EQ(e->status(), "SAVED: MYRXQE1");
  EXPECT_FALSE(e->dirty());
  // The name is trimmed and put in capitals when taken; one with nothing left becomes UNTITLED.
  e->name_field()->set_text("   ");
  EXPECT_EQ(e->taken_name(), "UNTITLED");
  e->name_field()->set_text(" lower case ");
  EXPECT_EQ(e->taken_name(), "LOWER CASE");

  // A maps folder that is a file cannot take a save.
  std::filesystem::remove_all(MapStore::dir());
  { std::ofstream(MapStore::dir()) << "x"; }
  // Makes the map unsaved again, so the check after the failed save shows that the mark was not
  // cleared.
  e->place({2, 0, 2});
  press("SAVE");
  EXPECT_EQ(e->status(), "COULDN'T SAVE THE MAP");
  EXPECT_TRUE(e->dirty());
  press("MAPS");
  ASSERT_EQ(e->rows().size(), 2u) << "the built-ins without a folder";
  // A built-in row has one cell, with no DEL beside it.
  EXPECT_EQ(e->rows()[0], std::vector<std::string>{"ARENA  (GAME'S)"});
}

TEST_F(MapEditorTest, DeletingArmsOneMapAndTheEditedMapsFileMarksItUnsaved) {
  for (const char* name : {"ALPHA", "BETA"}) ASSERT_FALSE(MapStore::save_map(MapPieces::blank(name)).empty());
  MapRecord beta = MapPieces::blank("BETA");
  beta.pieces = {{"crate", {0, 0, 0}, 0, {}}};
  // Saving under the same name overwrites beta.json, which is why the page later lists four rows:
  // two built-ins, ALPHA at 2 and BETA at 3.
  MapStore::save_map(beta);
  MapEditor* e = open();
  press("MAPS");
  press("BETA");
  ASSERT_FALSE(e->dirty());
  press("MAPS");
  ASSERT_EQ(e->rows().size(), 4u);
  // The first press only arms the row, which then asks SURE?; a second press on the same path
  // deletes the file.
  e->press_delete(MapStore::dir() + "/alpha.json");
  step();
  EXPECT_EQ(e->rows()[2], (std::vector<std::string>{"ALPHA", "SURE?"}));
  e->press_delete(MapStore::dir() + "/beta.json");
  step();
  EXPECT_EQ(e->rows()[2], (std::vector<std::string>{"ALPHA", "DEL"})) << "arming another disarms the first";
  EXPECT_EQ(e->rows()[3], (std::vector<std::string>{"BETA", "SURE?"}));
  e->press_delete(MapStore::dir() + "/beta.json");
  step();
  EXPECT_EQ(e->rows().size(), 3u);
  // BETA was loaded and clean. Deleting its file leaves the pieces on screen but marks them
  // unsaved.
  EXPECT_TRUE(e->dirty()) << "the only copy is on screen now";
  EXPECT_EQ(e->map().pieces.size(), 1u);
  e->press_delete(MapStore::dir() + "/alpha.json");
  press("BACK");
  press("MAPS");
  EXPECT_EQ(e->rows()[2], (std::vector<std::string>{"ALPHA", "DEL"})) << "the page opens disarmed";
  // A failed load keeps the MAPS page open, where a good one returns to the main page.
  e->load(MapStore::dir() + "/gone.json");
  EXPECT_EQ(e->status(), "COULDN'T LOAD THE MAP");
  EXPECT_EQ(e->page(), MapEditor::Page::MAPS);
}

TEST_F(MapEditorTest, BackWarnsOnceUnlessAnotherMessageCameBetween) {
  MapEditor* e = open();
  e->place({0, 0, 0});
  press("BACK");
  EXPECT_TRUE(e->warning());
  EXPECT_EQ(e->status(), MapEditor::UNSAVED);
  // The warning lasts only as long as its message, so any BACK after another status has to warn
  // again.
  press("UNDO");
  EXPECT_FALSE(e->warning()) << "the UNDO message disarms it";
  e->place({0, 0, 0});
  press("BACK");
  ASSERT_EQ(scene->current_view(), e);
  press("BACK");
  step();
  EXPECT_EQ(scene->current_view_path(), ViewPaths::MENU);
  // Leaving keeps the unsaved map as the draft, so nothing is lost by pressing BACK twice.
  ASSERT_TRUE(MapEditor::draft.has_value());
  EXPECT_EQ(MapEditor::draft->pieces.size(), 1u);
}

TEST_F(MapEditorTest, BackOnAnEmptyMapLeavesAtOnce) {
  MapEditor* e = open();
  e->name_field()->grab_focus();
  // Typing a name alone makes the map dirty, but without pieces BACK does not stop to warn.
  type("ZZ");
  ASSERT_TRUE(e->dirty());
  press("BACK");
  step();
  EXPECT_EQ(scene->current_view_path(), ViewPaths::MENU);
}

TEST_F(MapEditorTest, ATestRunAndComingBackShowTheDraft) {
  MapEditor* e = open();
  e->place({0, 0, 0});
  e->name_field()->set_text("trial");
  // TEST sets the flag, passes the map with its cleaned name to start_test and asks for the main
  // view, which shows after the next step.
  press("TEST");
  EXPECT_TRUE(MapEditor::testing);
  ASSERT_TRUE(tested.has_value());
  EXPECT_EQ(tested->name, "TRIAL");
  EXPECT_EQ(tested->pieces.size(), 1u);
  step();
  EXPECT_EQ(scene->current_view_path(), ViewPaths::MAIN);
  // The first editor is gone with the view change, so the pointer is taken anew. The draft comes
  // back with an empty undo stack and not marked as unsaved.
  e = open();
  EXPECT_FALSE(MapEditor::testing);
  EXPECT_EQ(e->map(), *tested);
  EXPECT_FALSE(e->dirty());
  EXPECT_EQ(e->undo_steps(), 0u);
  press("BACK");
  step();
  EXPECT_EQ(scene->current_view_path(), ViewPaths::MENU) << "no warning after coming back";
}

// A press that moves at most 12 px clicks; one that moves farther pans and never clicks.
TEST_F(MapEditorTest, ShortPressesClickAndLongerOnesPan) {
  MapEditor* e = open();
  const glm::vec2 at = e->screen_of({0, 0, 0});
  struct Case {
    int button;
    float moved;
    size_t pieces;
    bool pans;
  };
  // 12 px is still a click and 13 px a pan, for the left button as for the right. Button 2 without
  // movement does neither.
  for (const Case c : {Case{1, 12.0f, 1, false}, Case{1, 13.0f, 0, true}, Case{2, 0.0f, 0, false},
                       Case{3, 13.0f, 0, true}}) {
    e->new_map();
    // The pan of the case before moved the camera, so it is framed again to bring the pixel in at
    // back over the arena's centre.
    e->frame_camera();
    const glm::vec3 focus = e->focus();
    mouse(c.button, true, at);
    move(at, at + glm::vec2(c.moved, 0));
    mouse(c.button, false, at + glm::vec2(c.moved, 0));
    EXPECT_EQ(e->map().pieces.size(), c.pieces) << c.button << " " << c.moved;
    EXPECT_EQ(e->focus() != focus, c.pans) << c.button << " " << c.moved;
  }
  // A right click takes the piece under it away; the shell is no piece.
  e->new_map();
  e->place({0, 0, 0});
  mouse(3, true, at);
  mouse(3, false, at);
  EXPECT_TRUE(e->map().pieces.empty());
  // Only the shell is under the mouse now. Had this click written a status, the one from new_map()
  // would be gone.
  mouse(3, true, at);
  mouse(3, false, at);
  EXPECT_EQ(e->status(), "A NEW MAP") << "nothing to take away";
  // A press whose release never came is forgotten the next frame, and never clicks.
  mouse(1, true, at);
  // Drops the held button without a release event. The step lets the editor notice, so the late
  // release below finds no press to finish.
  Input::get().release_all();
  step();
  mouse(1, false, at);
  EXPECT_TRUE(e->map().pieces.empty());
  // A press over the panel is no press.
  mouse(1, true, {100, 450});
  mouse(1, false, {100, 450});
  EXPECT_TRUE(e->map().pieces.empty());
}

TEST_F(MapEditorTest, KeysTurnSelectAndErase) {
  MapEditor* e = open();
  key(Key::R);
  EXPECT_EQ(e->rot(), 1);
  key(Key::DIGIT_7);
  EXPECT_EQ(e->selected(), "ramp");
  EXPECT_EQ(e->rot(), 1) << "the turn stays";
  key(Key::X);
  EXPECT_TRUE(e->erase());
  key(Key::DIGIT_1);
  EXPECT_FALSE(e->erase()) << "selecting a kind ends ERASE";
  const float yaw = e->yaw_deg();
  key(Key::Q);
  EXPECT_FLOAT_EQ(e->yaw_deg(), yaw + 45.0f);
  press("TURN VIEW");
  // Q turned the view by 45 degrees and the button adds 90, which makes 135 from the start.
  EXPECT_FLOAT_EQ(e->yaw_deg(), yaw + 135.0f);
  const float d = e->distance();
  press("ZOOM +");
  EXPECT_FLOAT_EQ(e->distance(), d * 0.8f);
  // Each press multiplies the distance by 0.8. Forty-one presses would leave about a
  // ten-thousandth of it, so the lower limit has to hold.
  for (int i = 0; i < 40; ++i) press("ZOOM +");
  EXPECT_FLOAT_EQ(e->distance(), MapEditor::MIN_DISTANCE);
}
}  // namespace
