// The parts catalogue's rules and the geometry of fitted guns.
#include "game/weapons/gun_parts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "game/weapons/guns.h"

namespace {
using enum Gun::Id;
constexpr float kEps = 1e-4f;

void expect_near(const glm::vec3& a, const glm::vec3& b, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, kEps) << what;
  EXPECT_NEAR(a.y, b.y, kEps) << what;
  EXPECT_NEAR(a.z, b.z, kEps) << what;
}

// The first entry with the slot's name wins. A slot that is not listed records a failure and the
// test goes on with a default point, so a second mismatch may follow from the same cause.
glm::vec3 point_of(const std::vector<std::pair<std::string, glm::vec3>>& points, const std::string& slot) {
  for (const auto& [s, p] : points)
    if (s == slot) return p;
  ADD_FAILURE() << "no point for " << slot;
  return {};
}

// The corners of a part's look block, relative to the attach point: the top face's length
// scaled by `top`, sheared along z by y, tilted about +X.
std::vector<glm::vec3> corners(const PartLook& l) {
  // Gives eight points per block. This repeats the shear and tilt of the look blocks on its own,
  // so it has to change together with them.
  std::vector<glm::vec3> out;
  const float c = std::cos(l.tilt), s = std::sin(l.tilt);
  for (float sx : {-0.5f, 0.5f})
    for (float sy : {-0.5f, 0.5f})
      for (float sz : {-0.5f, 0.5f}) {
        const float y = sy * l.size.y;
        // The length is scaled before the shear, and y is signed, so the two faces shift in
        // opposite directions: with a height of 0.1 and a shear of -0.4 the top moves by -0.02 and
        // the bottom by +0.02.
        const float z = sz * l.size.z * (sy > 0 ? l.top : 1.0f) + l.shear * y;
        out.push_back(l.offset + glm::vec3(sx * l.size.x, c * y - s * z, s * y + c * z));
      }
  return out;
}

bool inside_some(const glm::vec3& p, const std::vector<PartBox>& boxes) {
  constexpr float kSlack = 2e-4f;
  return std::any_of(boxes.begin(), boxes.end(), [&](const PartBox& b) {
    const glm::vec3 d = glm::abs(p - b.offset) - b.size * 0.5f;
    return d.x <= kSlack && d.y <= kSlack && d.z <= kSlack;
  });
}
}  // namespace

TEST(GunParts, MuzzlesFollowBarrelsAndDevices) {
  struct Case {
    int gun;
    GunBuild build;
    float muzzle_z;
  };
  // Forward is -Z, so a longer gun has a smaller value. On the pistol "comp" adds 0.04 and "supp"
  // 0.15 to the bare 0.21; with both a barrel and a device fitted, the device starts from the new
  // barrel.
  const Case cases[] = {
      {PISTOL, {}, -0.21f},
      {PISTOL, {{"muzzle", "comp"}}, -0.25f},
      {PISTOL, {{"muzzle", "supp"}}, -0.36f},
      {RIFLE, {{"barrel", "short"}}, -0.5f},
      {RIFLE, {{"barrel", "long"}, {"muzzle", "supp"}}, -0.95f},
      {AK74, {{"muzzle", "pbs"}}, -0.8862f},
      {M4A1, {{"muzzle", "comp"}}, -0.6336f},
  };
  for (const Case& c : cases) {
    const WeaponRecord& w = Guns::weapon(c.gun, c.build);
    EXPECT_NEAR(Guns::layout(w).muzzle_z, c.muzzle_z, kEps) << w.key << w.name;
  }
  // For this same build the bare muzzle is at -0.5, so a device attaches 0.01 behind the muzzle,
  // and that point follows the barrel too.
  const auto places = Guns::_slot_places("Rifle", {{"barrel", "short"}});
  expect_near(point_of(places, "muzzle"), {0, 0.01f, -0.49f}, "rifle short barrel muzzle slot");
}

TEST(GunParts, FittedPartsReplaceTheStockBoxesOfTheirSlot) {
  // No stock at all: the stock box goes and nothing takes its place.
  const GunLayout bare = Guns::layout(Guns::weapon(RIFLE, {{"stock", "none"}}));
  EXPECT_TRUE(std::none_of(bare.parts.begin(), bare.parts.end(),
                           [](const LayoutBox& b) { return b.slot == "stock"; }));
  // One box fewer than the stock layout shows that fitting "none" removes the stock box and no
  // other.
  EXPECT_EQ(bare.parts.size(), Guns::stock_layout(RIFLE).parts.size() - 1);

  const GunLayout ext = Guns::layout(Guns::weapon(RIFLE, {{"mag", "ext"}}));
  std::vector<LayoutBox> mags;
  std::copy_if(ext.parts.begin(), ext.parts.end(), std::back_inserter(mags),
               [](auto& b) { return b.slot == "mag"; });
  ASSERT_EQ(mags.size(), 1u);
  expect_near(mags[0].centre, {0, -0.105f, -0.15f}, "45-round magazine");

  // The Sniper's three scope boxes give way to the five boxes of the generated red dot.
  const GunLayout dot = Guns::layout(Guns::weapon(SNIPER, {{"sight", "dot"}}));
  std::vector<LayoutBox> sight;
  std::copy_if(dot.parts.begin(), dot.parts.end(), std::back_inserter(sight),
               [](auto& b) { return b.slot == "sight"; });
  ASSERT_EQ(sight.size(), 5u);
  // The part's boxes are relative to the attach point (0, 0.035, -0.1), so the expected centres
  // are written as that point plus the box's own offset. The base is the first box and the dot the
  // last.
  expect_near(sight[0].centre, glm::vec3(0, 0.035f, -0.1f) + glm::vec3(0, 0.005f, 0), "dot base");
  EXPECT_EQ(sight[4].material, "dot");
  expect_near(sight[4].centre, {0, 0.035f + 0.023f, -0.1f - 0.012f}, "the dot on the sight line");
}

TEST(GunParts, GeneratedSightsHaveFiveOrSixBoxes) {
  const GunPartRecord& dot = *GunParts::slot("Rifle", "sight")->part("dot");
  const GunPartRecord& scope = *GunParts::slot("Rifle", "sight")->part("scope");
  EXPECT_EQ(Guns::_part_boxes(dot).size(), 5u);
  // The generated boxes are told apart by index, 3 for the bell and 5 for the lens, so the count
  // is asserted before they are read. The lens must sit at the eye height of 0.041.
  const std::vector<PartBox> s = Guns::_part_boxes(scope);
  ASSERT_EQ(s.size(), 6u);
  EXPECT_NEAR(Guns::_eye(scope), 0.041f, 1e-6f);
  EXPECT_EQ(s[5].material, "glass");
  expect_near(s[5].offset, {0, 0.041f, -0.132f}, "scope lens");
  expect_near(s[3].size, {0.0464f, 0.0464f, 0.05f}, "objective bell");
}

TEST(GunParts, ProblemsListEveryBadEntryInBuildOrder) {
  // Each of the two parts excludes the other, so one conflict gives two texts, each led by the
  // entry whose turn it is in the build.
  EXPECT_EQ(GunParts::problems("Shotgun", {{"barrel", "short"}, {"mag", "ext"}}),
            (std::vector<std::string>{"Shotgun: barrel/short doesn't go with mag/ext",
                                      "Shotgun: mag/ext doesn't go with barrel/short"}));
  EXPECT_EQ(GunParts::problems("Pistol", {{"stock", "none"}}),
            (std::vector<std::string>{"Pistol: no stock/none"}));
  // An empty id means the slot's stock equipment, which is valid for a slot the gun has.
  EXPECT_TRUE(GunParts::problems("Rifle", {{"sight", ""}}).empty());
  // Excluded from one side only: one text.
  EXPECT_EQ(GunParts::problems("AK-74", {{"sight", "kobra"}, {"stock", "folded"}}),
            (std::vector<std::string>{"AK-74: stock/folded doesn't go with sight/kobra"}));
  // An unknown id and an unknown slot get the same wording. The valid barrel after them adds
  // nothing, and a bad entry doesn't stop the entries behind it from being checked.
  EXPECT_EQ(GunParts::problems("Rifle", {{"mag", "drum"}, {"foo", "x"}, {"barrel", "short"}}),
            (std::vector<std::string>{"Rifle: no mag/drum", "Rifle: no foo/x"}));
  // A gun without slots reports every entry, empty or not.
  EXPECT_EQ(GunParts::problems("Katana", {{"sight", ""}}), (std::vector<std::string>{"Katana: no sight/"}));
}

TEST(GunParts, ClashAndPartNames) {
  struct Case {
    GunBuild build;
    const char* slot;
    const char* id;
    const char* clash;
  };
  // The answer is the display name of the fitted part that stands in the way, not of the part
  // asked for: with "folded" fitted, asking for "pso" gives AKS FOLDED. An empty answer means the
  // part can be fitted or isn't known.
  const Case cases[] = {
      {{{"stock", "folded"}}, "sight", "pso", "AKS FOLDED"},
      {{{"sight", "kobra"}}, "stock", "folded", "KOBRA"},
      {{{"sight", "kobra"}}, "stock", "", ""},
      {{{"sight", "kobra"}}, "stock", "fold", ""},
      {{{"stock", "folded"}}, "stock", "fold", ""},    // the slot's own entry never clashes
      {{{"stock", "folded"}}, "barrel", "short", ""},  // a slot the gun lacks
      {{{"stock", "folded"}}, "sight", "acog", ""},    // an id the slot lacks
  };
  for (const Case& c : cases)
    EXPECT_EQ(GunParts::clash("AK-74", c.build, c.slot, c.id), c.clash) << c.slot << c.id;

  // An empty id names the stock equipment of the slot. An id known only to another gun, like "pso"
  // here, or an unknown gun gives an empty name and no failure.
  EXPECT_EQ(GunParts::part_name("M4A1", "sight", ""), "CARRY HANDLE");
  EXPECT_EQ(GunParts::part_name("M4A1", "sight", "acog"), "ACOG 4X");
  EXPECT_EQ(GunParts::part_name("M4A1", "barrel", ""), "");
  EXPECT_EQ(GunParts::part_name("M4A1", "sight", "pso"), "");
  EXPECT_EQ(GunParts::part_name("Nothing", "sight", ""), "");
}

TEST(GunParts, SlotPointsAreTheCentresOfTheirBoxesOrTheAttachPoint) {
  const auto ak = Guns::slot_points(Guns::weapon(AK74));
  expect_near(point_of(ak, "sight"), {0, 0.062f, -0.16f}, "AK-74 iron sight (no tagged box)");
  expect_near(point_of(ak, "mag"), {0, -0.0944f, -0.2057f}, "AK-74 magazine box");
  // The Sniper's three scope boxes share one bounding box; its stock boxes name a slot it
  // lacks and are left out.
  const auto sniper = Guns::slot_points(Guns::weapon(SNIPER));
  EXPECT_EQ(sniper.size(), 4u);
  // The z is the middle between the two ends of the common bounding box, (-0.2955 + 0.06) / 2 =
  // -0.11775, which need not be the mean of the three box centres.
  expect_near(point_of(sniper, "sight"), {0, 0.075f, (-0.2955f + 0.06f) / 2}, "scope boxes");
  const auto fitted = Guns::slot_points(Guns::weapon(RIFLE, {{"mag", "ext"}}));
  expect_near(point_of(fitted, "mag"), {0, -0.105f, -0.15f}, "fitted magazine");
}

TEST(GunParts, DetailedPartLooksHaveTheirBlocksInsideTheirBoxes) {
  struct Case {
    const char* gun;
    const char* slot;
    const char* id;
    size_t blocks;
  };
  const Case cases[] = {
      {"AK-74", "muzzle", "pbs", 5},     {"AK-74", "muzzle", "dtk", 10},  {"AK-74", "sight", "kobra", 11},
      {"AK-74", "sight", "pso", 16},     {"AK-74", "stock", "fold", 5},   {"AK-74", "stock", "folded", 5},
      {"AK-74", "mag", "rpk", 9},        {"M4A1", "muzzle", "socom", 5},  {"M4A1", "muzzle", "comp", 7},
      {"M4A1", "sight", "m68", 20},      {"M4A1", "sight", "eotech", 18}, {"M4A1", "sight", "acog", 12},
      {"M4A1", "stock", "collapsed", 4}, {"M4A1", "mag", "pmag40", 3},
  };
  // A closed list, so that a misspelt material name in the catalogue fails here; a new material
  // has to be added to it.
  const std::set<std::string> materials{"optic", "metal",  "steel", "glass", "dot",
                                        "plum",  "groove", "alloy", "gray",  "tan"};
  // The boxes stand in for the part's outline, so a block reaching beyond them would be drawn
  // outside the extent they describe. Corners are enough to test a block against one box, as both
  // are convex.
  for (const Case& c : cases) {
    const GunSlotRecord& slot = *GunParts::slot(c.gun, c.slot);
    const GunPartRecord& part = *slot.part(c.id);
    const std::string what = std::string(c.gun) + " " + c.id;
    EXPECT_EQ(part.look.size(), c.blocks) << what;
    for (size_t i = 0; i < part.look.size(); ++i) {
      EXPECT_TRUE(materials.count(part.look[i].material)) << what << " block " << i;
      for (const glm::vec3& p : corners(part.look[i]))
        EXPECT_TRUE(inside_some(p, part.boxes))
            << what << " block " << i << " corner " << p.x << " " << p.y << " " << p.z;
    }
    if (part.len) {  // a muzzle device runs from the attach point forward over its length
      // hi starts at -1 so that it reaches 0 only if a corner really touches the attach point.
      // Started at 0, it would let a device with a gap behind it pass; a corner behind the attach
      // point makes it positive and fails as well.
      float lo = 0, hi = -1;
      for (const PartLook& l : part.look)
        for (const glm::vec3& p : corners(l)) lo = std::min(lo, p.z), hi = std::max(hi, p.z);
      EXPECT_NEAR(lo, -*part.len, 1e-4f) << what;
      EXPECT_NEAR(hi, 0.0f, 1e-4f) << what;
    }
  }
}

TEST(GunParts, RedDotReticlesSitOnTheSightLine) {
  for (const char* id : {"m68", "eotech"}) {
    const GunPartRecord& p = *GunParts::slot("M4A1", "sight")->part(id);
    // A reticle may be made of several dot blocks, so it is their mean that has to lie on the
    // sight line, not each block.
    glm::vec3 sum(0.0f);
    int n = 0;
    for (const PartLook& l : p.look)
      if (l.material == "dot") sum += l.offset, ++n;
    // Stops before the division below when no block has the dot material.
    ASSERT_GT(n, 0) << id;
    // The mean z is compared with itself and so left free; only x = 0 and the eye height are
    // tested.
    expect_near(sum / float(n), {0, Guns::_eye(p), sum.z / float(n)}, id);
  }
  const GunPartRecord& kobra = *GunParts::slot("AK-74", "sight")->part("kobra");
  const auto dot =
      std::find_if(kobra.look.begin(), kobra.look.end(), [](auto& l) { return l.material == "dot"; });
  // The iterator is dereferenced next, so a look without a dot block must end the test here. If
  // there are several, only the first is checked.
  ASSERT_NE(dot, kobra.look.end());
  expect_near(dot->offset, {0, 0.032f, 0.035f}, "KOBRA reticle");
}
