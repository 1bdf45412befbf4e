// The built-in hand holds and their entry text: the table read from its own text, the text
// written back exactly, and entries replaced or added in a table text.
#include "game/player/arm_poses.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using enum Gun::Id;

// `getline` drops the line ends, and a newline at the very end adds no empty line. A test that
// cares about the last newline has to look at the text itself.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Returns a copy that the tests may change freely. A gun without an entry gives a default pose,
// whose values then fail the comparisons.
ArmPose pose_of(Gun::Id gun) {
  const ArmPose* p = ArmPoses::find(gun);
  return p ? *p : ArmPose();
}

TEST(ArmPoses, TheTableHoldsSixGunsInOrderEachWithBothStancesWhole) {
  std::vector<Gun::Id> guns;
  for (const ArmPoses::Entry& e : ArmPoses::POSES) {
    guns.push_back(e.gun);
    // ASSERT and not EXPECT, because the loop below reaches into `aim`.
    ASSERT_TRUE(e.pose.aim.has_value()) << Gun::name_of(e.gun);
    for (const auto* hands : {&e.pose.hands, &e.pose.aim->hands})
      for (const ArmPose::Hand& h : *hands) {
        EXPECT_TRUE(h.thumb_pos.has_value()) << Gun::name_of(e.gun);
        EXPECT_TRUE(h.palm.has_value()) << Gun::name_of(e.gun);
      }
    // Compares two truth values, so it fails both when the AK-74 lacks its eye and when another
    // gun has one.
    EXPECT_EQ(e.pose.eye.has_value(), e.gun == AK74) << Gun::name_of(e.gun);
  }
  // The order counts too: it is the order of the entries in the table's text, which replacing an
  // entry must keep.
  EXPECT_EQ(guns, (std::vector<Gun::Id>{AK74, PISTOL, RIFLE, SHOTGUN, SNIPER, M4A1}));
  const ArmPose ak = pose_of(AK74);
  // Exact comparison of doubles works because the table's numbers and these literals are the same
  // decimals.
  EXPECT_EQ(ak.hip, glm::dvec3(0.16, -0.13, -0.2079));
  EXPECT_EQ(ak.hip_rot, glm::dvec3(0.0, -1.4537, 0.0));
  EXPECT_EQ(*ak.eye, glm::dvec3(0.0875, 0.0, 0.0));
  EXPECT_EQ(ak.hands[ArmPose::LEFT].thumb, glm::dvec3(58.875, -124.0532, -147.9106));
  EXPECT_EQ(pose_of(M4A1).aim->gun, glm::dvec3(0.0, -0.092, -0.292));
  EXPECT_EQ(pose_of(RIFLE).hands[ArmPose::RIGHT].curl, (std::array<double, 4>{0.87, 1.0, 1.0, 1.0}));
}

// Every entry put back into the table's text leaves it as it was, and each reads back as the
// same pose.
TEST(ArmPoses, EveryEntryRoundTripsThroughTheTablesText) {
  ASSERT_EQ(ArmPoses::POSES.size(), 6u);
  for (const ArmPoses::Entry& e : ArmPoses::POSES) {
    const std::string gun(Gun::name_of(e.gun));
    // The entry is printed anew from the parsed pose and put in place of the old one. Unchanged
    // text therefore shows that the table is laid out and rounded exactly as the printer does it.
    const ArmPoses::Edited edited = ArmPoses::with_entry(ArmPoses::TEXT, gun, e.pose);
    EXPECT_TRUE(edited.ok) << gun;
    EXPECT_EQ(edited.text, ArmPoses::TEXT) << gun;
    const std::optional<ArmPose> back = ArmPose::from_json(e.pose.to_json());
    ASSERT_TRUE(back.has_value()) << gun;
    // Compared as text, which is what the table stores.
    EXPECT_EQ(ArmPoses::entry(gun, *back), ArmPoses::entry(gun, e.pose)) << gun;
  }
}

TEST(ArmPoses, ThePistolsEntryLineByLine) {
  // Neighbouring string literals join into one, so an entry line split over two source lines is
  // still one element. The list has 22 elements: ten for the hip stance with its header, eleven
  // for the aim block and the closing line.
  const std::vector<std::string> want = {
      "\t\"Pistol\": {",
      "\t\t\"hip\": vec3(0.08, -0.13, -0.5), \"hip_rot\": vec3(0.0, 0.0, 0.0),",
      "\t\t\"right_pos\": vec3(0.001, -0.072, -0.0244), \"right_rot\": vec3(0.0, 0.0, 0.0), \"right_pole\": "
      "vec3(0.3686, -0.9234, 0.1066),",
      "\t\t\"right_curl\": [0.18, 0.49, 0.49, 0.48], \"right_thumb\": vec3(48.7663, 90.0, 0.0), "
      "\"right_thumb_bend\": -0.57,",
      "\t\t\"right_thumb_pos\": vec3(0.0166, 0.031, 0.044),",
      "\t\t\"right_palm\": 0.0,",
      "\t\t\"left_pos\": vec3(0.0146, -0.1003, -0.0396), \"left_rot\": vec3(-1.7751, -24.5677, 27.8747), "
      "\"left_pole\": vec3(-0.3883, -0.9115, -0.1358),",
      "\t\t\"left_curl\": [0.35, 0.3, 0.22, 0.24], \"left_thumb\": vec3(53.235, -10.4177, 13.2397), "
      "\"left_thumb_bend\": 0.78,",
      "\t\t\"left_thumb_pos\": vec3(-0.0254, 0.0346, 0.0286),",
      "\t\t\"left_palm\": 0.57,",
      "\t\t\"aim\": {",
      "\t\t\t\"gun\": vec3(0.0, -0.0532, -0.5), \"gun_rot\": vec3(0.0, 0.0, 0.0),",
      "\t\t\t\"right_pos\": vec3(0.001, -0.072, -0.033), \"right_rot\": vec3(0.0, 0.0, 0.0), \"right_pole\": "
      "vec3(0.3127, -0.9436, 0.1089),",
      "\t\t\t\"right_curl\": [0.82, 0.27, 0.3, 0.15], \"right_thumb\": vec3(41.3415, 90.0, 0.0), "
      "\"right_thumb_bend\": -0.46,",
      "\t\t\t\"right_thumb_pos\": vec3(0.02, 0.031, 0.044),",
      "\t\t\t\"right_palm\": 0.0,",
      "\t\t\t\"left_pos\": vec3(-0.0006, -0.0971, -0.0364), \"left_rot\": vec3(3.0133, -11.1033, 14.9953), "
      "\"left_pole\": vec3(-0.3191, -0.9374, -0.1396),",
      "\t\t\t\"left_curl\": [0.18, 0.13, 0.11, 0.15], \"left_thumb\": vec3(22.4, 12.4, 4.8), "
      "\"left_thumb_bend\": 0.62,",
      "\t\t\t\"left_thumb_pos\": vec3(-0.02, 0.031, 0.027),",
      "\t\t\t\"left_palm\": 0.29,",
      "\t\t},",
      "\t},",
  };
  const std::string text = ArmPoses::entry("Pistol", pose_of(PISTOL));
  // The entry ends without a newline; whoever puts it into a text adds one. `lines_of` would not
  // show the difference.
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(lines_of(text), want);

  // The AK-74 alone has an eye, on the line after the hip.
  const std::vector<std::string> ak = lines_of(ArmPoses::entry("AK-74", pose_of(AK74)));
  // The 22 lines of a whole entry and the eye line make 23. The ASSERT also guards the index
  // below.
  ASSERT_EQ(ak.size(), 23u);
  EXPECT_EQ(ak[2], "\t\t\"eye\": vec3(0.0875, 0.0, 0.0), \"eye_rot\": vec3(0.0, 0.0, 0.0),");
}

TEST(ArmPoses, NumbersSnapToTheirStepAndPrintWithoutBinaryNoise) {
  struct Case {
    double x;
    int places;
    const char* text;
  };
  // Halves round upwards and not away from zero: 0.125 is 12.5 steps and gives 0.13, while -0.125
  // is -12.5 steps and gives -0.12. A value that rounds to zero loses its minus sign, trailing
  // zeros go but one decimal stays, and a huge value is held to a limit, so the text stays short.
  const Case cases[] = {
      {1.0, 2, "1.0"},
      {0.456, 2, "0.46"},
      {-0.00004, 4, "0.0"},
      {-0.125, 2, "-0.12"},
      {0.125, 2, "0.13"},
      {0.0875, 4, "0.0875"},
      {-124.0532, 4, "-124.0532"},
      {0.0, 4, "0.0"},
      {-0.5, 2, "-0.5"},
      {0.00005, 4, "0.0001"},
      {58.875, 4, "58.875"},
      {0.0005, 4, "0.0005"},
      {-147.91064, 4, "-147.9106"},
      {1e300, 4, "900000000000.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(ArmPoses::number(c.x, c.places), c.text) << c.x;
}

// What a hand-edited record gives: whole numbers, stances lacking optional keys, no eye turn.
TEST(ArmPoses, OptionalKeysGiveOrOmitTheirLines) {
  ArmPose p = pose_of(RIFLE);
  // The changes are made in the JSON, not in `p`, so the pose read back has been through
  // `from_json` and `p` is still whole for the last part of the test.
  nlohmann::ordered_json v = p.to_json();
  v["right_curl"] = {1, 1, 1, 1};  // whole numbers, as a file may hold them
  v["eye"] = {0.1, 0, 0};
  // The thumb place is taken from the hip stance and the palm from the aimed one, so an omitted
  // key in one stance must not touch the same key in the other.
  v.erase("left_thumb_pos");
  v["aim"].erase("right_palm");
  const std::optional<ArmPose> read = ArmPose::from_json(v);
  ASSERT_TRUE(read.has_value());
  const std::vector<std::string> lines = lines_of(ArmPoses::entry("Rifle", *read));
  // 22 lines for a whole entry, one more and two fewer, give 21. The indices below depend on this
  // count.
  ASSERT_EQ(lines.size(), 21u);  // an eye line more, a thumb and a palm line fewer
  EXPECT_EQ(lines[2], "\t\t\"eye\": vec3(0.1, 0.0, 0.0), \"eye_rot\": vec3(0.0, 0.0, 0.0),");
  // `rfind` with position 0 looks at the start of the line alone, so a result of 0 means that the
  // line begins with this text.
  EXPECT_EQ(lines[4].rfind("\t\t\"right_curl\": [1.0, 1.0, 1.0, 1.0], ", 0), 0u);
  EXPECT_EQ(lines[8].rfind("\t\t\"left_curl\"", 0), 0u);
  // The palm line follows the curl line directly, since the thumb place that would stand between
  // them was erased.
  EXPECT_EQ(lines[9], "\t\t\"left_palm\": 0.0,");
  EXPECT_EQ(lines[14], "\t\t\t\"right_thumb_pos\": vec3(0.02, 0.031, 0.027),");
  EXPECT_EQ(lines[15].rfind("\t\t\t\"left_pos\"", 0), 0u);

  // Without an aimed stance there is no aim block.
  p.aim.reset();
  const std::vector<std::string> hip_only = lines_of(ArmPoses::entry("Rifle", p));
  // The aim block takes eleven of the 22 lines, from its opening to its closing brace, so eleven
  // are left. `p` never got the eye line.
  EXPECT_EQ(hip_only.size(), 11u);
  EXPECT_EQ(hip_only.back(), "\t},");
}

TEST(ArmPoses, WithEntryReplacesInPlaceOrAddsAfterTheLastEntry) {
  const std::string table(ArmPoses::TEXT);
  // A changed AK-74 keeps its place; the rest of the text stays.
  ArmPose ak = pose_of(AK74);
  ak.hip.x = 0.2;
  const ArmPoses::Edited changed = ArmPoses::with_entry(table, "AK-74", ak);
  ASSERT_TRUE(changed.ok);
  const std::string old_entry = ArmPoses::entry("AK-74", pose_of(AK74));
  const std::string new_entry = ArmPoses::entry("AK-74", ak);
  std::string expected = table;
  // The expected text is made by hand: the old entry is found by its printed form, which the table
  // holds word for word, and swapped for the new one. All other text must match to the character.
  expected.replace(expected.find(old_entry), old_entry.size(), new_entry);
  EXPECT_EQ(changed.text, expected);
  std::vector<Gun::Id> order;
  // The changed text is parsed again, which shows that it is still a readable table and that the
  // AK-74 stands first as before.
  for (const ArmPoses::Entry& e : ArmPoses::read(changed.text)) order.push_back(e.gun);
  EXPECT_EQ(order, (std::vector<Gun::Id>{AK74, PISTOL, RIFLE, SHOTGUN, SNIPER, M4A1}));

  // A gun the table lacks goes after the M4A1's entry, before the closing line.
  const ArmPoses::Edited added = ArmPoses::with_entry(table, "Katana", pose_of(PISTOL));
  ASSERT_TRUE(added.ok);
  const std::string katana = ArmPoses::entry("Katana", pose_of(PISTOL));
  // The table ends in a closing brace and a newline, two characters. They are cut off, the entry
  // is put there and both are written again after the newline that the entry itself lacks.
  EXPECT_EQ(added.text, table.substr(0, table.size() - 2) + katana + "\n}\n");

  // A text without the table's opening line comes back unchanged.
  const std::string other = "int x = 1;\n\t\"Rifle\": {\n";
  const ArmPoses::Edited refused = ArmPoses::with_entry(other, "AK-74", ak);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.text, other);
}

}  // namespace
