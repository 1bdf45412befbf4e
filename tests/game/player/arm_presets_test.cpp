// The user's hand-pose presets: names, the limit, the active choice, and the file that carries
// them between runs, hand-edited or damaged.
#include "game/player/arm_presets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "game/player/arm_poses.h"
#include "platform/storage/config_file.h"
#include "support/temp_dir.h"

namespace {

using enum Gun::Id;
using Json = nlohmann::ordered_json;

// `ArmPresets` keeps its state in static members, so it is emptied before and after each test. The
// presets file lies in the test's own temporary folder, which keeps runs apart from each other and
// from the user's file.
class ArmPresetsStore : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    // Clearing this flag lets `load_saved` read the file again. Calling `reset` and then
    // `load_saved` in the middle of a test therefore stands for ending the program and starting it
    // anew.
    ArmPresets::_loaded = false;
    ArmPresets::presets.clear();
    ArmPresets::active.clear();
  }
  void write(const std::string& text) {
    // An output stream creates a file but no folders, so the data folder has to be there first.
    std::filesystem::create_directories(dir.path() + "/zemro-sandbox");
    std::ofstream(ArmPresets::path()) << text;
  }
  static std::vector<std::string> names(const std::string& gun) {
    std::vector<std::string> out;
    for (const ArmPresets::Preset& p : ArmPresets::presets_for(gun)) out.push_back(p.name);
    return out;
  }
  static std::string text_of(const ArmPose* p) { return p ? ArmPoses::entry("X", *p) : "none"; }
  TempDir dir;
};

const ArmPose& table(Gun::Id gun) {
  return *ArmPoses::find(gun);
}

// The AK-74's pose with its hip moved, as a second pose to tell apart.
ArmPose moved(double x) {
  ArmPose p = table(AK74);
  p.hip.x = x;
  return p;
}

TEST_F(ArmPresetsStore, SavingCleansTheNameActivatesItAndKeepsTheLimit) {
  // Blanks and tabs are trimmed before the check, so nothing is left of this name. The refusal
  // comes before anything is stored or written, as the next two checks show.
  EXPECT_EQ(ArmPresets::save_preset("AK-74", "   \t ", table(AK74)), "NAME IT FIRST");
  EXPECT_TRUE(ArmPresets::presets.empty());
  EXPECT_FALSE(std::filesystem::exists(ArmPresets::path()));

  ASSERT_EQ(ArmPresets::save_preset("AK-74", "pose one", moved(0.1)), "");
  EXPECT_EQ(names("AK-74"), std::vector<std::string>{"POSE ONE"});
  EXPECT_EQ(ArmPresets::active.at("AK-74"), "POSE ONE");
  ASSERT_NE(ArmPresets::pose_for("AK-74"), nullptr);
  EXPECT_EQ(*ArmPresets::pose_for("AK-74"), moved(0.1));
  // Compares pointers: both calls must lead to the one pose in the store. Such a pointer should
  // not be kept over a save or a delete, which change the list.
  EXPECT_EQ(ArmPresets::pose_for("AK-74"), ArmPresets::pose("AK-74", "POSE ONE"));  // no copy
  // Saving turns the name into capitals but looking it up does not, so a caller has to pass the
  // stored form.
  EXPECT_FALSE(ArmPresets::has_preset("AK-74", "pose one"));  // names are compared as passed

  // Starts at 2 because POSE ONE already takes a place; the loop ends with P8 as the eighth
  // preset.
  for (int i = 2; i <= ArmPresets::PRESET_MAX; ++i)
    ASSERT_EQ(ArmPresets::save_preset("AK-74", "p" + std::to_string(i), moved(0.1 * i)), "");
  EXPECT_EQ(ArmPresets::save_preset("AK-74", "p9", table(AK74)), "8 PRESETS IS THE MOST");
  EXPECT_EQ(names("AK-74").size(), 8u);
  // The refused save must leave the choice alone: P8 was saved last and is still the active one.
  EXPECT_EQ(ArmPresets::active.at("AK-74"), "P8");
  EXPECT_EQ(ArmPresets::save_preset("Pistol", "p9", table(PISTOL)), "");  // another gun's own limit

  // An overwrite with eight keeps its place and becomes active.
  ASSERT_EQ(ArmPresets::save_preset("AK-74", "P3", moved(0.5)), "");
  EXPECT_EQ(names("AK-74"), (std::vector<std::string>{"POSE ONE", "P2", "P3", "P4", "P5", "P6", "P7", "P8"}));
  EXPECT_EQ(ArmPresets::active.at("AK-74"), "P3");
  EXPECT_EQ(*ArmPresets::pose_for("AK-74"), moved(0.5));
}

TEST_F(ArmPresetsStore, DeletingAndChoosingMoveTheActivePreset) {
  ASSERT_EQ(ArmPresets::save_preset("M4A1", "a", moved(0.1)), "");
  ASSERT_EQ(ArmPresets::save_preset("M4A1", "b", moved(0.2)), "");
  EXPECT_EQ(ArmPresets::use("M4A1", "A"), "");
  EXPECT_EQ(*ArmPresets::pose_for("M4A1"), moved(0.1));
  // A name that does not exist is no error; the gun simply has no preset pose afterwards.
  EXPECT_EQ(ArmPresets::use("M4A1", "NOT THERE"), "");
  EXPECT_EQ(ArmPresets::pose_for("M4A1"), nullptr);
  EXPECT_EQ(ArmPresets::use("M4A1", "B"), "");
  EXPECT_EQ(ArmPresets::use("M4A1", ""), "");
  EXPECT_EQ(ArmPresets::pose_for("M4A1"), nullptr);
  // Choosing the empty name takes the gun's key out of the map altogether, where an empty string
  // might have been stored instead.
  EXPECT_FALSE(ArmPresets::active.contains("M4A1"));

  // Deleting the active one gives the gun back its built-in pose; the emptied list stays.
  ASSERT_EQ(ArmPresets::use("M4A1", "B"), "");
  EXPECT_EQ(ArmPresets::delete_preset("M4A1", "A"), "");
  // Deleting a preset that is not the active one leaves the choice as it was.
  EXPECT_EQ(ArmPresets::active.at("M4A1"), "B");
  EXPECT_EQ(ArmPresets::delete_preset("M4A1", "B"), "");
  EXPECT_EQ(ArmPresets::pose_for("M4A1"), nullptr);
  reset();
  ArmPresets::load_saved();
  // The list comes from the file here, so the gun's empty list must have been written too and not
  // left out.
  ASSERT_TRUE(ArmPresets::presets.contains("M4A1"));
  EXPECT_TRUE(ArmPresets::presets.at("M4A1").empty());
}

// What the program writes reads back as the same values and the same entry texts.
TEST_F(ArmPresetsStore, AWrittenFileReadsBackAsTheSamePoses) {
  // A pose with the awkward cases at once: optional keys missing in different stances, an eye, and
  // curls on their limits as well as between the printed steps.
  ArmPose odd = table(RIFLE);
  odd.hands[ArmPose::LEFT].thumb_pos.reset();
  odd.aim->hands[ArmPose::RIGHT].palm.reset();
  // One third has no exact decimal form, and the first number has more digits than an entry
  // prints. The file must therefore carry the doubles in full, not the rounded entry text.
  odd.eye = glm::dvec3(0.012345678, -0.5, 1.0 / 3.0);
  odd.hands[ArmPose::RIGHT].curl = {0.456, 1.0, 0.0, 0.125};
  ASSERT_EQ(ArmPresets::save_preset("Rifle", "odd", odd), "");
  ASSERT_EQ(ArmPresets::save_preset("AK-74", "table", table(AK74)), "");
  ASSERT_EQ(ArmPresets::save_preset("AK-74", "second", moved(0.3)), "");
  // The preset saved last was SECOND, so finding TABLE active after loading shows that the choice
  // was read from the file and not guessed from the order.
  ASSERT_EQ(ArmPresets::use("AK-74", "TABLE"), "");

  ConfigFile cfg;
  ASSERT_TRUE(cfg.load(ArmPresets::path()));
  EXPECT_EQ(cfg.sections(), std::vector<std::string>{"arms"});
  EXPECT_EQ(cfg.keys("arms"), (std::vector<std::string>{"presets", "active"}));
  const Json& stored = cfg.get("arms", "presets")->at("AK-74").at(0).at("pose");
  // Vectors are stored as plain arrays of numbers, which a person can edit and any JSON reader
  // understands.
  EXPECT_EQ(stored["hip"], Json::array({0.16, -0.13, -0.2079}));
  EXPECT_EQ(stored["right_curl"], Json::array({0.47, 0.58, 0.58, 0.53}));

  const std::string odd_text = ArmPoses::entry("Rifle", odd);
  reset();
  ArmPresets::load_saved();
  EXPECT_EQ(names("AK-74"), (std::vector<std::string>{"TABLE", "SECOND"}));
  // Compared as values, bit for bit; the line below repeats it for the printed form.
  EXPECT_EQ(*ArmPresets::pose("Rifle", "ODD"), odd);
  EXPECT_EQ(ArmPoses::entry("Rifle", *ArmPresets::pose("Rifle", "ODD")), odd_text);
  EXPECT_EQ(*ArmPresets::pose_for("AK-74"), table(AK74));
  EXPECT_EQ(ArmPresets::active, (ArmPresets::ActiveMap{{"AK-74", "TABLE"}, {"Rifle", "ODD"}}));
}

TEST_F(ArmPresetsStore, LoadingDropsEachBadEntryAndRepairsWhatItCan) {
  // Starts from a sound pistol pose and changes one thing, so when an entry is dropped or repaired
  // there is one possible reason.
  const auto pose_with = [](const std::function<void(Json&)>& change) {
    Json p = table(PISTOL).to_json();
    change(p);
    return p;
  };
  const auto entry = [](const std::string& name, const Json& pose) {
    return Json{{"name", name}, {"pose", pose}};
  };
  // The entries up to "not a record" have faults that cost them their place; those from AIM EMPTY
  // on can be used. The expected names further down are exactly this second group, in file order.
  Json list = Json::array({
      entry("NO BEND", pose_with([](Json& p) { p.erase("right_thumb_bend"); })),
      entry("NULL ROT", pose_with([](Json& p) { p["hip_rot"] = nullptr; })),
      entry("AIM NO POLE", pose_with([](Json& p) { p["aim"].erase("left_pole"); })),
      entry("AIM NO GUN", pose_with([](Json& p) { p["aim"].erase("gun"); })),
      entry("TEXT VEC", pose_with([](Json& p) { p["right_pos"] = "0.1, 0.2, 0.3"; })),
      entry("SHORT CURL", pose_with([](Json& p) {
              // A curl needs four numbers, one for each finger. Three are not filled up; the whole
              // entry goes.
              p["left_curl"] = {0.1, 0.2, 0.3};
            })),
      entry("", pose_with([](Json&) {})),
      Json{{"name", 7}, {"pose", pose_with([](Json&) {})}},
      "not a record",
      entry("AIM EMPTY", pose_with([](Json& p) { p["aim"] = Json::object(); })),
      entry("BARE", pose_with([](Json& p) {
              for (const char* k : {"right_thumb_pos", "left_thumb_pos", "right_palm", "left_palm"})
                p.erase(k);
            })),
      entry("NO GUN ROT", pose_with([](Json& p) { p["aim"].erase("gun_rot"); })),
      entry("CLAMPED", pose_with([](Json& p) {
              // Numbers out of range are pulled to the nearest limit. Curls and palm lie in 0 to
              // 1, so 1.5 becomes 1, -1 becomes 0 and a palm of 2 becomes 1; the thumb bend may be
              // negative, so -3 becomes -1.
              p["right_curl"] = {1.5, -1, 1, 0};
              p["right_thumb_bend"] = -3;
              p["left_palm"] = 2;
            })),
      entry("EXTRA", pose_with([](Json& p) { p["elbow_glow"] = true; })),
  });
  // Three kinds of record: a list with good and bad entries, a gun that the built-in table does
  // not have, and a number where a list belongs.
  Json presets = {
      {"Pistol", list}, {"Katana", Json::array({entry("K", table(PISTOL).to_json())})}, {"Rifle", 5}};
  Json active = {{"Pistol", "NO BEND"}, {"Katana", "K"}, {"Rifle", "X"}};
  write("[arms]\npresets=" + presets.dump() + "\nactive=" + active.dump() + "\n");
  ArmPresets::load_saved();

  EXPECT_EQ(names("Pistol"),
            (std::vector<std::string>{"AIM EMPTY", "BARE", "NO GUN ROT", "CLAMPED", "EXTRA"}));
  // An empty aim object counts as no aimed stance. An aim that has some keys but lacks its gun
  // place is a fault, and AIM NO GUN was dropped for it.
  EXPECT_FALSE(ArmPresets::pose("Pistol", "AIM EMPTY")->aim.has_value());
  const ArmPose& bare = *ArmPresets::pose("Pistol", "BARE");
  EXPECT_FALSE(bare.hands[ArmPose::RIGHT].thumb_pos.has_value());
  EXPECT_FALSE(bare.hands[ArmPose::LEFT].palm.has_value());
  EXPECT_EQ(ArmPresets::pose("Pistol", "NO GUN ROT")->aim->gun_rot, glm::dvec3(0.0));
  const ArmPose& clamped = *ArmPresets::pose("Pistol", "CLAMPED");
  EXPECT_EQ(clamped.hands[ArmPose::RIGHT].curl, (std::array<double, 4>{1.0, 0.0, 1.0, 0.0}));
  EXPECT_EQ(clamped.hands[ArmPose::RIGHT].thumb_bend, -1.0);
  EXPECT_EQ(clamped.hands[ArmPose::LEFT].palm, 1.0);
  EXPECT_EQ(*ArmPresets::pose("Pistol", "EXTRA"), table(PISTOL));
  // An active name whose preset was dropped is not active; another gun's presets come along.
  EXPECT_EQ(ArmPresets::active, (ArmPresets::ActiveMap{{"Katana", "K"}}));
  EXPECT_EQ(ArmPresets::pose_for("Pistol"), nullptr);
  EXPECT_FALSE(ArmPresets::presets.contains("Rifle"));
  // A save writes the whole store, not just the gun that changed. The Katana's presets must
  // therefore still be there after the reload, though the table has no such gun.
  ASSERT_EQ(ArmPresets::save_preset("Pistol", "new", table(PISTOL)), "");
  reset();
  ArmPresets::load_saved();
  EXPECT_EQ(names("Katana"), std::vector<std::string>{"K"});

  // A second load in the same run reads nothing.
  write("[arms]\npresets={}\nactive={}\n");
  // No `reset` comes before this call, so the loaded flag is still set and the emptied file on
  // disk has no effect on the presets in memory.
  ArmPresets::load_saved();
  EXPECT_EQ(names("Katana"), std::vector<std::string>{"K"});
}

// Needs no fixture: `valid` judges the JSON value it is given, with no store or file involved.
TEST(ArmPresetsValid, PresenceAndKindsOfEveryKey) {
  const Json whole = ArmPoses::find(M4A1)->to_json();
  EXPECT_TRUE(ArmPresets::valid(whole));
  // Takes the required keys out one at a time from an otherwise whole pose, so a key that the
  // check forgets shows up by name.
  for (std::string_view key : ArmPresets::KEYS) {
    Json missing = whole;
    missing.erase(std::string(key));
    EXPECT_FALSE(ArmPresets::valid(missing)) << key;
  }
  Json infinite = whole;
  // JSON text has no way to write infinity, so this value is built in memory.
  infinite["hip"] = Json::array({0.0, 0.0, std::numeric_limits<double>::infinity()});
  EXPECT_FALSE(ArmPresets::valid(infinite));
  Json bad_eye = whole;
  bad_eye["eye"] = "here";
  EXPECT_FALSE(ArmPresets::valid(bad_eye));
  Json null_eye = whole;
  // Null is accepted for the eye because that key may be missing anyway; for a required key, such
  // as the hip turn above, null makes the entry bad.
  null_eye["eye"] = nullptr;
  EXPECT_TRUE(ArmPresets::valid(null_eye));
  EXPECT_FALSE(ArmPresets::valid(Json::array()));
}

// A write that fails is said so, and the change stands for the run.
TEST_F(ArmPresetsStore, AFailedWriteIsReportedAndTheChangeKept) {
  // The folder is removed if it exists and a plain file takes its name, so the folder cannot be
  // created and each write must fail.
  std::filesystem::remove_all(dir.path() + "/zemro-sandbox");
  std::ofstream(dir.path() + "/zemro-sandbox") << "a plain file where the data folder should be";
  EXPECT_EQ(ArmPresets::save_preset("AK-74", "kept", moved(0.2)), ArmPresets::WRITE_FAILED);
  EXPECT_EQ(*ArmPresets::pose_for("AK-74"), moved(0.2));
  // The choice changes in memory before the file is written. The call reports the failure, yet the
  // gun is already without a preset.
  EXPECT_EQ(ArmPresets::use("AK-74", ""), ArmPresets::WRITE_FAILED);
  EXPECT_EQ(ArmPresets::pose_for("AK-74"), nullptr);
  EXPECT_EQ(ArmPresets::delete_preset("AK-74", "KEPT"), ArmPresets::WRITE_FAILED);
  EXPECT_TRUE(ArmPresets::presets_for("AK-74").empty());
}

// A damaged file is kept aside with a line on stderr, and what could be read of it loads.
TEST_F(ArmPresetsStore, ADamagedFileIsKeptAsideAndItsSoundPartLoads) {
  const Json list = Json::array({Json{{"name", "MINE"}, {"pose", moved(0.3).to_json()}}});
  // The closing brace of the active value is missing while the presets line is whole, so the
  // damage is limited to one value of the file.
  write("[arms]\npresets={\"AK-74\": " + list.dump() + "}\nactive={\"AK-74\": \"MINE\"\n");
  testing::internal::CaptureStderr();
  ArmPresets::load_saved();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("arm_poses.cfg is damaged"), std::string::npos) << said;
  // Counting the newlines makes sure that the damage is reported once and not once for each bad
  // key.
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_TRUE(std::filesystem::exists(ArmPresets::path() + ".bad"));
  EXPECT_EQ(names("AK-74"), std::vector<std::string>{"MINE"});
  EXPECT_EQ(ArmPresets::pose_for("AK-74"), nullptr);  // the active line was the broken one

  // The next save keeps the preset and leaves the damaged file where it was put.
  ASSERT_EQ(ArmPresets::save_preset("Pistol", "other", table(PISTOL)), "");
  reset();
  ArmPresets::load_saved();
  // This preset came from the damaged file and was then written to a new one by the save of
  // another gun, so nothing that could be read is lost.
  EXPECT_EQ(names("AK-74"), std::vector<std::string>{"MINE"});
  EXPECT_TRUE(std::filesystem::exists(ArmPresets::path() + ".bad"));
}

}  // namespace
