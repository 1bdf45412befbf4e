// The kit picker: what each sequence of presses leaves in its fields, which chips it lights
// and what its PARTS note says, and the class-level dressing of a ragdoll.
#include "game/modes/kit_panel.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/player/player.h"
#include "game/player/workbench.h"
#include "game/ragdoll/active_ragdoll.h"
#include "platform/ui/button.h"
#include "platform/ui/grid_container.h"

namespace {
using nlohmann::json;
using P = RagdollBody::Personality;

// The player has built his Shotgun; the workbench holds one Rifle and one Shotgun preset
// named "CQB" and a Shotgun preset "BREACH".
struct Builds {
  Builds() {
    // Builds and presets are static and shared by all panels, so the old builds are dropped first:
    // no gun but the Shotgun may have one.
    Player::builds = {};
    Player::builds[Gun::SHOTGUN] = GunBuild{{"barrel", "short"}};
    Workbench::presets = {{"Rifle", "CQB", GunBuild{}},
                          {"Shotgun", "CQB", GunBuild{{"muzzle", "choke"}}},
                          {"Shotgun", "BREACH", GunBuild{{"barrel", "short"}, {"muzzle", "choke"}}}};
  }
  // Empties both again, so that what is set here does not reach later tests.
  ~Builds() {
    Player::builds = {};
    Workbench::presets.clear();
  }
};

// Walks the panel's whole tree with a stack of its own and gathers the text of the pressed
// buttons. The result is a set, so the order of the walk does not matter.
std::set<std::string> lit(const KitPanel& k) {
  std::set<std::string> out;
  std::vector<const Node*> open{&k};
  while (!open.empty()) {
    const Node* n = open.back();
    open.pop_back();
    if (const auto* b = dynamic_cast<const Button*>(n); b && b->is_pressed()) out.insert(b->text());
    for (const auto& c : n->children()) open.push_back(c.get());
  }
  return out;
}
}  // namespace

// Each case makes a panel, presses chips by name and compares all that the panel then reports. The
// lit chips are compared as a full set, so a chip left lit by mistake fails as surely as one that
// is missing.
TEST(KitPanel, PickSequencesSetTheFieldsTheChipsAndTheNote) {
  Builds builds;
  struct Case {
    const char* name;
    // A function rather than a finished panel, so the panel is made inside the loop, with the
    // builds and presets already in place.
    std::function<std::unique_ptr<KitPanel>()> make;
    std::vector<std::string> presses;
    // -1 when no gun is held; melee is likewise -1 without a melee weapon, so NONE leaves both at
    // -1.
    int weapon;
    int melee;
    // The choice in the PARTS row: "YOURS", a preset's name, or empty for a gun as it comes.
    std::string given;
    std::set<std::string> lit;
    std::string note;
  };
  const auto plain = [] { return std::make_unique<KitPanel>(); };
  const auto fresh = [](json more) {
    // Copies the json into the inner lambda, because the parameter is gone by the time make()
    // runs.
    return [more] { return std::make_unique<KitPanel>(P::CURIOUS, 1, false, false, "", more); };
  };
  // The note names the own build's parts even while AS IT COMES is the lit chip, as the second
  // case shows.
  const std::string shotgun_note = "YOURS: SHORT";
  const Case cases[] = {
      {"fresh: a Rifle as it comes",
       plain,
       {},
       1,
       -1,
       "",
       {"CURIOUS", "RIFLE", "AS IT COMES"},
       "YOUR RIFLE IS AS IT COMES: BUILD IT ON THE WORKBENCH (V IN THE SANDBOX)"},
      {"the Shotgun built: the note lists the own build",
       plain,
       {"SHOTGUN"},
       2,
       -1,
       "",
       {"CURIOUS", "SHOTGUN", "AS IT COMES"},
       shotgun_note},
      {"YOURS of the Shotgun",
       plain,
       {"SHOTGUN", "YOURS"},
       2,
       -1,
       "YOURS",
       {"CURIOUS", "SHOTGUN", "YOURS"},
       shotgun_note},
      {"a Rifle preset's name carries to the Shotgun's preset",
       plain,
       {"CQB", "SHOTGUN"},
       2,
       -1,
       "CQB",
       {"CURIOUS", "SHOTGUN", "CQB"},
       "CQB: CHOKE"},
      {"YOURS then a gun without a build: as it comes",
       plain,
       {"SHOTGUN", "YOURS", "PISTOL"},
       0,
       -1,
       "",
       {"CURIOUS", "PISTOL", "AS IT COMES"},
       "YOUR PISTOL IS AS IT COMES: BUILD IT ON THE WORKBENCH (V IN THE SANDBOX)"},
      {"a preset the new gun lacks",
       plain,
       {"SHOTGUN", "BREACH", "RIFLE"},
       1,
       -1,
       "",
       {"CURIOUS", "RIFLE", "AS IT COMES"},
       "YOUR RIFLE IS AS IT COMES: BUILD IT ON THE WORKBENCH (V IN THE SANDBOX)"},
      {"the katana drops the gun and the parts",
       plain,
       {"SHOTGUN", "YOURS", "KATANA"},
       -1,
       0,
       "",
       {"CURIOUS", "KATANA", "AS IT COMES"},
       ""},
      {"NONE", plain, {"NONE"}, -1, -1, "", {"CURIOUS", "NONE", "AS IT COMES"}, ""},
      {"melee 0 with gun 3 at construction",
       [] {
         // The melee weapon wins over the gun passed beside it: weapon() gives -1, not 3.
         return std::make_unique<KitPanel>(P::COWARD, 3, false, false, "", json{{"melee", 0}});
       },
       {},
       -1,
       0,
       "",
       {"COWARD", "KATANA", "AS IT COMES"},
       ""},
      {"melee clamped to the catalogue",
       fresh({{"melee", 9}}),
       {},
       -1,
       0,
       "",
       {"CURIOUS", "KATANA", "AS IT COMES"},
       ""},
      {"random without any",
       fresh({{"random_personality", true}}),
       {},
       1,
       -1,
       "",
       {"CURIOUS", "RIFLE", "AS IT COMES"},
       "YOUR RIFLE IS AS IT COMES: BUILD IT ON THE WORKBENCH (V IN THE SANDBOX)"},
      {"random with any",
       fresh({{"random_personality", true}, {"any", true}}),
       {},
       1,
       -1,
       "",
       {"RANDOM", "RIFLE", "AS IT COMES"},
       "YOUR RIFLE IS AS IT COMES: BUILD IT ON THE WORKBENCH (V IN THE SANDBOX)"},
      {"a personality clears random",
       fresh({{"random_personality", true}, {"any", true}}),
       {"AGGRESSIVE"},
       1,
       -1,
       "",
       {"AGGRESSIVE", "RIFLE", "AS IT COMES"},
       "YOUR RIFLE IS AS IT COMES: BUILD IT ON THE WORKBENCH (V IN THE SANDBOX)"},
      {"pressing the lit chip keeps it lit",
       plain,
       {"RIFLE", "CURIOUS"},
       1,
       -1,
       "",
       {"CURIOUS", "RIFLE", "AS IT COMES"},
       "YOUR RIFLE IS AS IT COMES: BUILD IT ON THE WORKBENCH (V IN THE SANDBOX)"},
      {"PLATE CARRIER then VEST",
       plain,
       {"SHOTGUN", "PLATE CARRIER", "VEST"},
       2,
       -1,
       "",
       {"CURIOUS", "SHOTGUN", "AS IT COMES", "VEST"},
       shotgun_note},
      {"FAST HELMET, BATTLE BELT, PADS",
       plain,
       {"SHOTGUN", "FAST HELMET", "BATTLE BELT", "PADS"},
       2,
       -1,
       "",
       {"CURIOUS", "SHOTGUN", "AS IT COMES", "FAST HELMET", "BATTLE BELT", "PADS"},
       shotgun_note},
      {"a belt of 2 lights no chip",
       fresh({{"belt", 2}}),
       {},
       1,
       -1,
       "",
       {"CURIOUS", "RIFLE", "AS IT COMES"},
       "YOUR RIFLE IS AS IT COMES: BUILD IT ON THE WORKBENCH (V IN THE SANDBOX)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto k = c.make();
    int changes = 0;
    k->changed.connect([&] { ++changes; });
    for (const std::string& p : c.presses) {
      // Looked up afresh for each press, since choosing a gun builds the PARTS row anew and a chip
      // pointer kept from before may no longer hold.
      Button* chip = k->chip(p);
      ASSERT_NE(chip, nullptr) << p;
      chip->press();
    }
    // One signal a press, even on a chip that is already lit: RIFLE then CURIOUS on a fresh panel
    // changes nothing but still counts 2.
    EXPECT_EQ(changes, int(c.presses.size()));
    EXPECT_EQ(k->weapon(), c.weapon);
    EXPECT_EQ(k->melee(), c.melee);
    EXPECT_EQ(k->given(), c.given);
    EXPECT_EQ(lit(*k), c.lit);
    EXPECT_EQ(k->parts_note(), c.note);
  }
}

TEST(KitPanel, VariantsOfASlotAndTheGearReported) {
  KitPanel k;
  k.chip("PLATE CARRIER")->press();
  // The second press must leave the carrier on: a gear chip chooses, it does not toggle.
  k.chip("PLATE CARRIER")->press();
  // The whole object is compared, so slots that are off must be reported too. A plate carrier sets
  // vest_new and leaves vest false.
  EXPECT_EQ(k.gear(), (json{{"vest", false},
                            {"helmet", false},
                            {"vest_new", true},
                            {"helmet_new", false},
                            {"belt", 0},
                            {"backpack", false},
                            {"pads", false}}));
  // Both chips belong to one slot, so choosing the vest takes the plate carrier off and unlights
  // its chip.
  k.chip("VEST")->press();
  EXPECT_TRUE(k.gear()["vest"]);
  EXPECT_FALSE(k.gear()["vest_new"]);
  EXPECT_FALSE(k.chip("PLATE CARRIER")->is_pressed());
}

TEST(KitPanel, YoursIsOfferedOnlyForABuiltGunAndPresetsFollowTheWorkbench) {
  Builds builds;
  // The preset's name is passed at construction and must resolve to that preset's parts for the
  // Shotgun.
  KitPanel k(P::CURIOUS, Gun::SHOTGUN, false, false, "BREACH");
  EXPECT_EQ(k.build(), (GunBuild{{"barrel", "short"}, {"muzzle", "choke"}}));
  EXPECT_FALSE(k.chip("YOURS")->is_disabled());
  // Builds puts BREACH last, so pop_back removes exactly that one. The panel is not told.
  Workbench::presets.pop_back();  // BREACH deleted at the workbench
  // given() and build() must follow the presets as they are now, before the chips have been
  // refreshed.
  EXPECT_EQ(k.given(), "");
  EXPECT_TRUE(k.build().empty());
  // Brings the chips in line with the presets: BREACH goes, and the choice falls back to AS IT
  // COMES.
  k.show_parts();
  EXPECT_EQ(k.chip("BREACH"), nullptr);
  EXPECT_TRUE(k.chip("AS IT COMES")->is_pressed());
  k.chip("PISTOL")->press();
  // YOURS stays in the row, greyed out, for a gun without a build, while a preset of another gun
  // gets no chip at all.
  EXPECT_TRUE(k.chip("YOURS")->is_disabled());
  EXPECT_EQ(k.chip("CQB"), nullptr);
  k.chip("KATANA")->press();
  EXPECT_TRUE(k.chip("YOURS")->is_disabled());
  EXPECT_TRUE(k.build().empty());
}

TEST(KitPanel, DressAndWears) {
  ActiveRagdoll r;
  Outfit worn;
  worn.vest = worn.helmet = worn.backpack = worn.pads = worn.vest_new = true;
  worn.belt = Belt::FULL;
  r.set_outfit(worn);
  // Keys missing from the json mean off, so an empty object strips everything worn rather than
  // leaving it alone.
  KitPanel::dress(&r, json::object());
  EXPECT_TRUE(KitPanel::wears(&r, json::object()));
  EXPECT_FALSE(r.outfit().vest || r.outfit().helmet || r.outfit().vest_new || r.outfit().helmet_new ||
               r.outfit().backpack || r.outfit().pads);
  EXPECT_EQ(r.outfit().belt, Belt::NONE);
  // The variant flags count while their slot is off.
  EXPECT_FALSE(KitPanel::wears(&r, json{{"vest_new", true}}));
  EXPECT_FALSE(KitPanel::wears(&r, json{{"helmet_new", true}}));
  // A variant flag is given without its slot's own flag, and wears() must still find the same kit
  // that dress() put on.
  KitPanel::dress(&r, json{{"helmet_new", true}, {"belt", 2}});
  EXPECT_TRUE(KitPanel::wears(&r, json{{"helmet_new", true}, {"belt", 2}}));
  // The belt is matched by its kind, so a ragdoll with belt 2 does not pass for one with belt 1.
  EXPECT_FALSE(KitPanel::wears(&r, json{{"helmet_new", true}, {"belt", 1}}));
}

// Given a width, the wrapping rows take as many chips a line as fit (the four-chip gear line is
// wider than a narrow panel), one at the least; the Shotgun's presets rewrap as they come.
TEST(KitPanel, WrappingRowsFitTheWidthGiven) {
  Builds builds;
  struct Case {
    float width;
    int gear_columns;  ///< 0: fewer than WRAP_COLUMNS
  };
  // Width 0 gives the same columns as a very wide panel, so it sets no limit; width 1 is too
  // narrow for a chip, yet one column remains.
  const Case cases[] = {{0.0f, KitPanel::WRAP_COLUMNS}, {2000.0f, KitPanel::WRAP_COLUMNS}, {492.0f, 0}, {1.0f, 1}};
  for (const Case& c : cases) {
    KitPanel k(P::CURIOUS, Gun::SHOTGUN);
    k.fit_width(c.width);
    // The panel starts on the Shotgun, so it has to leave that gun and come back for the row to be
    // rebuilt after fit_width: the new row must keep to the width given earlier.
    k.chip("RIFLE")->press();
    k.chip("SHOTGUN")->press();  // the PARTS row built anew, with two presets
    for (const char* name : {"Gear", "Parts"}) {
      const auto* row = dynamic_cast<const GridContainer*>(k.find_child(name));
      ASSERT_NE(row, nullptr) << name;
      // Left out for width 0, which sets no limit, and for width 1, where the single chip is wider
      // than the panel.
      if (c.width > 1.0f) EXPECT_LE(row->combined_minimum_size().x, c.width) << c.width << " " << name;
      if (std::string(name) == "Gear" && c.gear_columns > 0) EXPECT_EQ(row->columns(), c.gear_columns) << c.width;
      if (std::string(name) == "Gear" && c.gear_columns == 0)
        EXPECT_LT(row->columns(), KitPanel::WRAP_COLUMNS) << c.width;
    }
  }
}
