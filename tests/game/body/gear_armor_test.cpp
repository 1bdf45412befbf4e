#include <gtest/gtest.h>

#include <string>

#include "game/body/gear.h"
#include "game/core/calibers.h"

namespace {

using Z = Gear::Zone;
const glm::vec3 FWD{0, 0, -1}, BACK{0, 0, 1}, RIGHT{1, 0, 0}, UP{0, 1, 0};
const glm::vec3 CHEST_CENTER{0, 1.39f, 0}, ABDOMEN_CENTER{0, 1.17f, 0}, HEAD_CENTER{0, 1.66f, 0};

// A round of the given name carrying the pistol round's figures, so that factors are easy to read.
CaliberRecord round_named(const std::string& name) {
  CaliberRecord c = Calibers::NINE_MM;
  c.name = name;
  return c;
}

}  // namespace

TEST(GearArmor, VestZones) {
  struct Case {
    const char* part;
    glm::vec3 point, normal;
    Gear::Zone zone;
  };
  const Case cases[] = {
      {"chest", {0, 1.40f, -0.1f}, FWD, Z::FRONT},
      {"chest", {0, 1.40f, 0.1f}, BACK, Z::BACK},
      {"chest", {-0.13f, 1.27f, -0.1f}, FWD, Z::FRONT},  // plate corner, both limits inclusive
      {"chest", {0.13f, 1.49f, 0.1f}, BACK, Z::BACK},
      {"chest", {0, 1.40f, -0.1f}, glm::normalize(glm::vec3(0.6f, 0, -0.8f)), Z::FRONT},  // oblique
      {"chest", {0.14f, 1.30f, -0.1f}, FWD, Z::SOFT},  // beside the plate, low: soft armour
      {"chest", {0.14f, 1.40f, -0.1f}, FWD, Z::NONE},  // beside the plate, high: bare
      {"chest", {0, 1.50f, -0.1f}, FWD, Z::NONE},      // above the plate
      {"chest", {0.17f, 1.30f, 0}, RIGHT, Z::SOFT},    // the flank under the arm
      {"chest", {0.17f, 1.34f, 0}, RIGHT, Z::NONE},    // above the soft armour
      // Too oblique for the plate: soft armour low on the chest, bare above it.
      {"chest", {0, 1.30f, -0.1f}, glm::normalize(glm::vec3(0.8f, 0, -0.6f)), Z::SOFT},
      {"chest", {0, 1.40f, -0.1f}, glm::normalize(glm::vec3(0.8f, 0, -0.6f)), Z::NONE},
      {"chest", {0, 1.52f, 0}, UP, Z::NONE},  // from above
      {"chest", {0, 1.40f, -0.1f}, glm::normalize(glm::vec3(0, -0.8f, -0.6f)), Z::NONE},
      {"abdomen", {0, 1.27f, -0.09f}, FWD, Z::FRONT},  // the plate's foot reaches the abdomen
      {"abdomen", {0, 1.15f, -0.09f}, FWD, Z::SOFT},
      {"abdomen", {0.3f, 1.20f, 0.09f}, BACK, Z::SOFT},
      {"abdomen", {0.14f, 1.10f, 0}, RIGHT, Z::SOFT},
      {"abdomen", {0, 1.08f, 0}, -UP, Z::NONE},
      {"pelvis", {0, 1.30f, -0.1f}, FWD, Z::NONE},
      {"head", {0, 1.40f, -0.1f}, FWD, Z::NONE},
      {"r_upperarm", {0.25f, 1.30f, -0.05f}, FWD, Z::NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " at y " + std::to_string(c.point.y));
    EXPECT_EQ(Gear::vest_zone(c.part, c.point, c.normal), c.zone);
  }
}

TEST(GearArmor, HelmetCoverage) {
  struct Case {
    glm::vec3 point;
    bool covered;
  };
  const Case cases[] = {
      {{0, 0.10f, 0}, true},            // crown
      {{0.1f, -0.02f, 0.02f}, true},    // side, just above the rim
      {{0.1f, -0.04f, 0.02f}, false},   // side, below the rim
      {{0, -0.029f, 0.1f}, true},       // back of the head
      {{0, 0.04f, -0.09f}, false},      // face below the brim
      {{0, 0.06f, -0.09f}, true},       // forehead above the brim
      {{0.064f, 0.0f, -0.09f}, false},  // still in the face opening
      {{0.07f, 0.0f, -0.09f}, true},    // cheek beside the opening: covered down to the rim
      {{0, 0.0f, -0.029f}, true},       // not yet in the opening
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.point.x << ", " << c.point.y << ", " << c.point.z << ")");
    EXPECT_EQ(Gear::helmet_covers(c.point), c.covered);
  }
}

// Every calibre name on every layer: pistol, shotgun and shrapnel are stopped, anything else goes
// through weakened by the layer's pass table; a plate wears by the calibre's crack either way.
TEST(GearArmor, VerdictPerCaliberAndLayer) {
  struct Layer {
    Gear::Zone zone;
    std::string_view by;
    Gear::PassTable pass;
  };
  const Layer layers[] = {
      {Z::HELMET, "helmet", {0.7f, 0.9f, 0.7f, 0.8f, 0.8f}},
      {Z::FRONT, "front plate", {0.45f, 0.8f, 0.4f, 0.5f, 0.6f}},
      {Z::BACK, "back plate", {0.45f, 0.8f, 0.4f, 0.5f, 0.6f}},
      {Z::SOFT, "soft armour", {0.85f, 0.95f, 0.9f, 0.9f, 0.9f}},
  };
  struct Round {
    const char* name;
    bool stopped;
    float crack;
  };
  const Round rounds[] = {
      {"9mm", true, 0.08f},   {"12ga", true, 0.03f},  {"shrapnel", true, 0.03f}, {"7.62", false, 0.34f},
      {"5.45", false, 0.26f}, {"5.56", false, 0.27f}, {"7mm", false, 0.1f},      {"", false, 0.1f},
  };
  for (const Layer& layer : layers) {
    for (const Round& r : rounds) {
      SCOPED_TRACE(std::string(layer.by) + " / '" + r.name + "'");
      const CaliberRecord cal = round_named(r.name);
      Gear::Plates plates;
      const Gear::ArmorVerdict v = Gear::armor(layer.zone, cal, plates);
      EXPECT_EQ(v.stopped, r.stopped);
      EXPECT_EQ(v.by, layer.by);
      ASSERT_EQ(v.cal.has_value(), !r.stopped);
      if (v.cal) {
        EXPECT_EQ(v.cal->name, cal.name);
        EXPECT_FLOAT_EQ(v.cal->damage, cal.damage * layer.pass.damage);
        EXPECT_FLOAT_EQ(v.cal->impulse, cal.impulse * layer.pass.impulse);
        EXPECT_FLOAT_EQ(v.cal->pen, cal.pen * layer.pass.pen);
        EXPECT_FLOAT_EQ(v.cal->spray, cal.spray * layer.pass.spray);
        EXPECT_FLOAT_EQ(v.cal->organ, cal.organ * layer.pass.organ);
        EXPECT_EQ(v.cal->tear, cal.tear);
      }
      EXPECT_FLOAT_EQ(plates.front, layer.zone == Z::FRONT ? 1.0f - r.crack : 1.0f);
      EXPECT_FLOAT_EQ(plates.back, layer.zone == Z::BACK ? 1.0f - r.crack : 1.0f);
    }
  }
}

TEST(GearArmor, NineMillimetreIsStoppedByTheFrontPlateAndCracksIt) {
  Gear::Plates plates;
  const Gear::ArmorVerdict v = Gear::armor(Z::FRONT, Calibers::NINE_MM, plates);
  EXPECT_TRUE(v.stopped);
  EXPECT_EQ(v.by, "front plate");
  EXPECT_FALSE(v.cal.has_value());
  EXPECT_FLOAT_EQ(plates.front, 0.92f);
  EXPECT_FLOAT_EQ(plates.back, 1.0f);
}

TEST(GearArmor, RifleRoundPassesThePlateAtItsPassFactors) {
  CaliberRecord m4{"5.56", 30.0f, 10.0f, 1.35f, 1.25f, 1.15f, 0.6f};
  Gear::Plates plates;
  const Gear::ArmorVerdict v = Gear::armor(Z::FRONT, m4, plates);
  EXPECT_FALSE(v.stopped);
  ASSERT_TRUE(v.cal.has_value());
  EXPECT_FLOAT_EQ(v.cal->damage, 30.0f * 0.45f);
  EXPECT_FLOAT_EQ(v.cal->pen, 1.35f * 0.4f);
  EXPECT_FLOAT_EQ(plates.front, 0.73f);
  EXPECT_FLOAT_EQ(m4.damage, 30.0f);  // the caller's record is never touched
}

// Thirteen 9 mm hits break a plate; from then on the carrier's soft armour answers for that zone
// (still stopping 9 mm, but letting rifle rounds through at the soft factors) and the other plate
// is untouched.
TEST(GearArmor, PlateBreaksAfterThirteenPistolHitsAndSoftArmourTakesOver) {
  Gear::Plates plates;
  for (int hit = 1; hit <= 13; ++hit) {
    SCOPED_TRACE(hit);
    const Gear::ArmorVerdict v = Gear::armor(Z::FRONT, Calibers::NINE_MM, plates);
    EXPECT_TRUE(v.stopped);
    EXPECT_EQ(v.by, "front plate");
    if (hit < 13) {
      EXPECT_GT(plates.front, 0.0f);
    }
  }
  EXPECT_EQ(plates.front, 0.0f);  // never below 0
  EXPECT_EQ(plates.back, 1.0f);

  const Gear::ArmorVerdict pistol = Gear::armor(Z::FRONT, Calibers::NINE_MM, plates);
  EXPECT_TRUE(pistol.stopped);
  EXPECT_EQ(pistol.by, "soft armour");

  const Gear::ArmorVerdict rifle = Gear::armor(Z::FRONT, round_named("7.62"), plates);
  EXPECT_FALSE(rifle.stopped);
  EXPECT_EQ(rifle.by, "soft armour");
  ASSERT_TRUE(rifle.cal.has_value());
  EXPECT_FLOAT_EQ(rifle.cal->damage, Calibers::NINE_MM.damage * 0.85f);
  EXPECT_EQ(plates.front, 0.0f);

  EXPECT_EQ(Gear::armor(Z::BACK, round_named("7.62"), plates).by, "back plate");
  EXPECT_FLOAT_EQ(plates.back, 0.66f);
}

TEST(GearArmor, LastCrackOfAPlateStopsAtZero) {
  Gear::Plates plates{0.2f, 0.02f};
  EXPECT_EQ(Gear::armor(Z::FRONT, round_named("7.62"), plates).by, "front plate");
  EXPECT_EQ(plates.front, 0.0f);
  EXPECT_TRUE(Gear::armor(Z::BACK, round_named("12ga"), plates).stopped);
  EXPECT_EQ(plates.back, 0.0f);
}

// Only worn layers answer: a helmet alone leaves the chest bare, a vest alone leaves the head bare,
// and a covered head hit is the helmet's even when a vest is worn too.
TEST(GearArmor, OnlyWornGearIsAsked) {
  struct Case {
    const char* what;
    Gear::Worn worn;
    const char* part;
    glm::vec3 local_point, normal, center;
    Gear::Zone zone;
  };
  const glm::vec3 plate_hit{0, 0.01f, -0.1f}, crown{0, 0.08f, 0}, face{0, 0.0f, -0.1f};
  const Case cases[] = {
      {"helmet only, chest plate", {false, true}, "chest", plate_hit, FWD, CHEST_CENTER, Z::NONE},
      {"helmet only, crown", {false, true}, "head", crown, UP, HEAD_CENTER, Z::HELMET},
      {"vest only, chest plate", {true, false}, "chest", plate_hit, FWD, CHEST_CENTER, Z::FRONT},
      {"vest only, abdomen", {true, false}, "abdomen", {0, -0.02f, -0.085f}, FWD, ABDOMEN_CENTER, Z::SOFT},
      {"vest only, crown", {true, false}, "head", crown, UP, HEAD_CENTER, Z::NONE},
      {"both, crown", {true, true}, "head", crown, UP, HEAD_CENTER, Z::HELMET},
      {"both, face", {true, true}, "head", face, FWD, HEAD_CENTER, Z::NONE},
      {"both, chest plate", {true, true}, "chest", plate_hit, FWD, CHEST_CENTER, Z::FRONT},
      {"nothing, chest plate", {false, false}, "chest", plate_hit, FWD, CHEST_CENTER, Z::NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Gear::hit_zone(c.part, c.local_point, c.normal, c.center, c.worn), c.zone);
    Gear::Plates plates;
    const auto verdict =
        Gear::armor_hit(c.part, c.local_point, c.normal, c.center, c.worn, Calibers::NINE_MM, plates);
    EXPECT_EQ(verdict.has_value(), c.zone != Z::NONE);
    if (c.zone == Z::NONE) {
      EXPECT_EQ(plates.front, 1.0f);
    }
  }
}
