// The workbench's right-hand column: stats against the gun as it comes, and the presets panel.
#include <gtest/gtest.h>

#include <fstream>

#include "game/core/game.h"
#include "game/core/ui_style.h"
#include "game/player/player.h"
#include "game/player/workbench.h"
#include "platform/input/input_event.h"
#include "platform/render/font.h"
#include "platform/scene/scene.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/line_edit.h"
#include "support/temp_dir.h"
#include "workbench_fixture.h"

namespace {
using enum Gun::Id;
using Tone = Workbench::StatTone;

// The text and the tone of one row, kept together so a table case can check both from a single
// lookup.
struct Shown {
  std::string text;
  Tone tone;
};

// Returns the first row of that name. A missing one is recorded as a non-fatal failure and yields
// an empty text, which no case expects, so the remaining cases still run.
Shown row_of(const std::vector<Workbench::StatRow>& rows, const std::string& name) {
  for (const auto& r : rows)
    if (r.name == name) return {r.text, r.tone};
  ADD_FAILURE() << "no row " << name;
  return {};
}

// Adds nothing to the fixture; it gives these tests a suite name of their own. The WorkbenchStats
// tests need no scene and use plain TEST.
class WorkbenchColumn : public WorkbenchFixture {};
}  // namespace

TEST(WorkbenchStats, RowsCompareWithTheGunAsItComes) {
  struct Case {
    int gun;
    GunBuild build;
    const char* row;
    const char* text;
    Tone tone;
  };
  // The arrow gives the direction of the number, the tone whether that is good: RELOAD going up is
  // WORSE, NOISE going down to 30% is BETTER. Worded rows such as SIGHT and SHOULDER carry no
  // arrow and stay SAME even when a part changes them, as the sniper's RED DOT does.
  const Case cases[] = {
      {RIFLE, {{"mag", "ext"}}, "MAGAZINE", "45  \u25B2", Tone::BETTER},
      {RIFLE, {{"mag", "ext"}}, "RELOAD", "2.07 S  \u25B2", Tone::WORSE},
      {RIFLE, {{"mag", "ext"}}, "WEIGHT", "3.90 KG  \u25B2", Tone::WORSE},
      {RIFLE, {{"mag", "ext"}}, "HANDLING", "97%  \u25BC", Tone::WORSE},
      {RIFLE, {{"muzzle", "supp"}}, "NOISE", "30%  \u25BC", Tone::BETTER},
      {RIFLE, {{"muzzle", "supp"}}, "HANDLING", "92%  \u25BC", Tone::WORSE},
      {RIFLE, {{"muzzle", "comp"}}, "RECOIL", "18  \u25BC", Tone::BETTER},
      {RIFLE, {{"barrel", "short"}}, "SPREAD", "9.45 MRAD  \u25B2", Tone::WORSE},
      {RIFLE, {}, "HANDLING", "100%", Tone::SAME},
      {RIFLE, {}, "NOISE", "100%", Tone::SAME},
      {RIFLE, {{"stock", "none"}}, "SHOULDER", "NO", Tone::SAME},
      {SHOTGUN, {}, "SIGHT", "IRON", Tone::SAME},
      {SNIPER, {}, "SIGHT", "SCOPE 6X", Tone::SAME},
      {SNIPER, {{"sight", "dot"}}, "SIGHT", "RED DOT", Tone::SAME},
      {PISTOL, {{"muzzle", "comp"}}, "SHOULDER", "NO", Tone::SAME},
  };
  for (const Case& c : cases) {
    const Shown s = row_of(Workbench::stat_rows(Guns::weapon(c.gun, c.build)), c.row);
    EXPECT_EQ(s.text, c.text) << c.gun << " " << c.row;
    EXPECT_EQ(s.tone, c.tone) << c.gun << " " << c.row;
  }
  // With no parts fitted the gun is compared with itself, so a tone other than SAME in any row,
  // including those the table leaves out, is an error.
  for (const auto& r : Workbench::stat_rows(Guns::weapon(SNIPER))) EXPECT_EQ(r.tone, Tone::SAME) << r.name;
}

TEST(WorkbenchStats, TheArrowsAndTheDotDrawInTheInterfaceFont) {
  for (char32_t cp : {U'\u25B2', U'\u25BC', U'\u00B7'}) {
    // The cast prints the code point as a number; C++20 deletes streaming a char32_t into a narrow
    // stream.
    EXPECT_TRUE(UiStyle::font()->has_glyph(cp)) << uint32_t(cp);
    EXPECT_GE(UiStyle::font()->glyph(cp, 15).page, 0) << uint32_t(cp);
  }
}

TEST_F(WorkbenchColumn, WorkingBuildsShowInTheStatsAndReachNobodyUntilApplied) {
  // Set before open_on, which takes the player's build as both the working copy and the base.
  Player::builds[RIFLE] = {{"sight", "dot"}};
  bench->open_on(RIFLE);
  EXPECT_EQ(bench->builds[RIFLE], Player::builds[RIFLE]);
  bench->pick("mag", "ext");
  bench->pick("barrel", "bogus");  // ignored
  bench->pick("stock", "fold");
  // An empty option takes the slot's entry out again, so the list below has no stock left in it.
  bench->pick("stock", "");
  EXPECT_EQ(bench->builds[RIFLE].entries(), (std::vector<GunBuild::Entry>{{"sight", "dot"}, {"mag", "ext"}}));
  // Picks change only the working copy: the base and the player's own build still hold just the
  // sight.
  EXPECT_EQ(bench->_base[RIFLE], (GunBuild{{"sight", "dot"}}));
  EXPECT_EQ(Player::builds[RIFLE], (GunBuild{{"sight", "dot"}}));
  EXPECT_EQ(bench->stat_text("MAGAZINE"), "45  \u25B2");
  EXPECT_EQ(bench->stat_text("SIGHT"), "RED DOT");
  EXPECT_EQ(bench->stat_text("NOTHING"), "");
  auto* value = dynamic_cast<Label*>(bench->find_child("Value_MAGAZINE", true));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->color("font_color", {}), Workbench::BETTER);
  EXPECT_NE(bench->find_child("Stat_SHOULDER", true), nullptr);
}

TEST_F(WorkbenchColumn, SavingLoadingAndDeletingPresets) {
  bench->open_on(RIFLE);
  EXPECT_EQ(bench->presets_title(), "PRESETS - RIFLE");
  auto* none = dynamic_cast<Label*>(bench->find_child("Presets", true)->child(0));
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->text(), "NONE YET: NAME THIS BUILD AND SAVE IT");
  bench->pick("mag", "ext");
  // The name is cleaned on saving: outer spaces and the exclamation marks go, the inner double
  // space becomes one, and letters turn to capitals, giving MY BUILD.
  bench->name_edit()->set_text("  my  build!! ");
  bench->save_as();
  EXPECT_EQ(bench->note(), "\"MY BUILD\" SAVED");
  EXPECT_EQ(bench->name_edit()->text(), "");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Workbench: rifle preset \"MY BUILD\" saved");
  Button* chip = bench->preset_chip("MY BUILD");
  ASSERT_NE(chip, nullptr);
  // A chip is pressed while the working build equals its preset, so it comes on at saving and goes
  // off at the next differing pick.
  EXPECT_TRUE(chip->is_pressed());
  EXPECT_EQ(chip->tooltip_text(), "45 RDS");

  // Refused although no preset of that name was saved here. The log keeps its single line.
  bench->name_edit()->set_text("yours");
  bench->save_as();
  EXPECT_EQ(bench->note(), "YOURS IS TAKEN");
  EXPECT_EQ(bench->name_edit()->text(), "yours");  // a refused save leaves the text
  EXPECT_EQ(lines.size(), 1u);

  bench->pick("muzzle", "supp");
  EXPECT_FALSE(bench->preset_chip("MY BUILD")->is_pressed());
  bench->name_edit()->set_text("quiet");
  bench->save_as();
  EXPECT_EQ(bench->preset_chip("QUIET")->tooltip_text(), "45 RDS, SUPPRESSOR");
  // The chip's own press loads the preset: the panel is rebuilt under it.
  bench->preset_chip("MY BUILD")->press();
  // Loading replaces the whole build rather than merging into it: the suppressor picked for QUIET
  // is gone.
  EXPECT_EQ(bench->builds[RIFLE], (GunBuild{{"mag", "ext"}}));
  EXPECT_TRUE(bench->preset_chip("MY BUILD")->is_pressed());
  EXPECT_FALSE(bench->preset_chip("QUIET")->is_pressed());
  // An unknown name leaves the working build alone.
  bench->load_preset("NOT THERE");
  EXPECT_EQ(bench->builds[RIFLE], (GunBuild{{"mag", "ext"}}));

  dynamic_cast<Button*>(bench->find_child("Delete_QUIET", true))->press();
  EXPECT_EQ(bench->preset_chip("QUIET"), nullptr);
  EXPECT_EQ(lines.back(), "Workbench: rifle preset \"QUIET\" deleted");
  EXPECT_EQ(bench->builds[RIFLE], (GunBuild{{"mag", "ext"}}));  // the working build stays
  bench->cancel();
  // Cancelling drops the working build without handing it to the player, while the saved preset
  // outlives the closed bench.
  EXPECT_TRUE(Player::builds[RIFLE].empty());
  EXPECT_TRUE(Workbench::has_preset("Rifle", "MY BUILD"));
}

TEST_F(WorkbenchColumn, AFailedWriteShowsInTheNoteAndLogsNothing) {
  // The temporary stream closes at the end of this statement, so the blocking file is in place
  // before the bench tries to write.
  std::ofstream(dir.path() + "/zemro-sandbox") << "a plain file where the data folder should be";
  bench->open_on(SHOTGUN);
  bench->name_edit()->set_text("pump");
  bench->save_as();
  EXPECT_EQ(bench->note(), Workbench::WRITE_FAILED);
  EXPECT_NE(bench->preset_chip("PUMP"), nullptr);  // kept for the run
  // Deleting writes the store as well, so it fails the same way and logs no line either.
  bench->delete_shown_preset("PUMP");
  EXPECT_EQ(bench->note(), Workbench::WRITE_FAILED);
  EXPECT_TRUE(lines.empty());
}

TEST_F(WorkbenchColumn, InTheMenuCancelFirstLeavesTheNameField) {
  bench->open_on(PISTOL);
  bench->name_edit()->grab_focus();
  // Without focus in the field the first cancel would have nothing to leave, and the two steps
  // could not be told apart.
  ASSERT_TRUE(bench->name_edit()->has_focus());
  InputEvent esc;
  esc.type = InputEventType::KEY;
  esc.pressed = true;
  esc.actions.emplace_back("ui_cancel");
  bench->input(esc);
  EXPECT_FALSE(bench->name_edit()->has_focus());
  EXPECT_TRUE(bench->is_open());
  InputEvent again = esc;
  // With the field no longer focused, the same key now closes the bench.
  bench->input(again);
  EXPECT_FALSE(bench->is_open());
}
