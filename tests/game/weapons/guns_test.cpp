// Gun records: the catalogue rows, what parts change, the shared cache and refused requests.
#include "game/weapons/guns.h"

#include <gtest/gtest.h>

#include "game/weapons/gun_parts.h"

namespace {
using enum Gun::Id;
// Absolute margin for figures that parts have computed in float. It still tells apart values that
// differ in the fourth decimal, such as -0.0831 and -0.083.
constexpr float kEps = 1e-5f;
}  // namespace

TEST(Guns, RowsKeepTheirOptionalKeysAbsentAndReadTheirDefaults) {
  const WeaponRecord& sniper = Guns::weapon(SNIPER);
  EXPECT_TRUE(sniper.scoped());
  // The row is scoped yet stores no field of view, so the 12 degrees below can only be the
  // accessor's default.
  EXPECT_FALSE(sniper.scope_fov.has_value());
  EXPECT_FLOAT_EQ(sniper.scope_fov_deg(), 12.0f);
  const WeaponRecord& shotgun = Guns::weapon(SHOTGUN);
  EXPECT_EQ(shotgun.pellets, 9);
  // Compares addresses: the row points at the shared calibre constant, not at an equal copy.
  EXPECT_EQ(shotgun.cal, &Calibers::BUCK);
  for (const WeaponRecord& w : Guns::WEAPONS) {
    // Tests presence, not value: a stored shoulder of false would fail here too. The getters below
    // therefore answer without any stored key.
    EXPECT_FALSE(w.handling || w.loud || w.shoulder || w.base) << w.name;
    EXPECT_FLOAT_EQ(w.handling_factor(), 1.0f);
    EXPECT_FLOAT_EQ(w.loudness(), 1.0f);
    EXPECT_EQ(w.shouldered(), w.name != "Pistol") << w.name;
    EXPECT_FALSE(w.fitted());
  }
}

// Each row sits at its gun's index under the name builds and saves key it by, and its action
// reads back from the text the record is written with.
TEST(Guns, RowsSitAtTheirIdsUnderTheirNamesWithTheirActions) {
  // Must hold one entry per gun in id order, because the loop runs to Guns::COUNT and indexes this
  // array directly.
  const std::pair<const char*, const char*> rows[] = {{"Pistol", "semi"},  {"Rifle", "auto"},
                                                      {"Shotgun", "pump"}, {"Sniper", "bolt"},
                                                      {"AK-74", "auto"},   {"M4A1", "auto"}};
  for (int i = 0; i < Guns::COUNT; ++i) {
    const auto& [name, action] = rows[i];
    const WeaponRecord& w = Guns::WEAPONS[size_t(i)];
    EXPECT_EQ(w.id, i) << name;
    EXPECT_EQ(w.name, name);
    EXPECT_EQ(Gun::parse(name), Gun::Id(i)) << name;
    EXPECT_EQ(w.to_json()["action"], action) << name;
    EXPECT_EQ(WeaponRecord::parse_action(action), w.action) << name;
  }
  // Both parsers are case-sensitive: "Pistol" and "auto" are accepted above, while these spellings
  // give no value.
  EXPECT_FALSE(Gun::parse("pistol"));
  EXPECT_FALSE(WeaponRecord::parse_action("Auto"));
}

TEST(Guns, UnfittedBuildsGiveTheRowItself) {
  const WeaponRecord* row = &Guns::WEAPONS[RIFLE];
  // Addresses are compared throughout, so a copy with equal fields would fail.
  EXPECT_EQ(&Guns::weapon(RIFLE), row);
  EXPECT_EQ(&Guns::weapon(RIFLE, {{"sight", ""}}), row);
  // An unknown slot also ends at the row. Dropping the entry and refusing the build would look the
  // same here.
  EXPECT_EQ(&Guns::weapon(RIFLE, {{"foo", "x"}}), row);
  EXPECT_EQ(&Guns::weapon(RIFLE, {{"sight", ""}, {"stock", ""}}), row);
}

TEST(Guns, OneRecordPerKeyWhateverTheEntryOrder) {
  // The cache outlives each test, so its size is only meaningful relative to this starting point.
  const size_t before = Guns::built().size();
  const WeaponRecord& a = Guns::weapon(RIFLE, {{"mag", "ext"}, {"barrel", "short"}});
  const WeaponRecord& b = Guns::weapon(RIFLE, {{"barrel", "short"}, {"sight", ""}, {"mag", "ext"}});
  EXPECT_EQ(&a, &b);
  // The key is the gun's index, then slot=id pairs sorted by slot, with empty slots left out. Both
  // orders above thus reduce to the same text.
  EXPECT_EQ(a.key, "1 barrel=short mag=ext");
  EXPECT_EQ(a.mag, 45);
  EXPECT_EQ(a.base, RIFLE);
  EXPECT_EQ(a.parts.entries(), (std::vector<GunBuild::Entry>{{"barrel", "short"}, {"mag", "ext"}}));
  EXPECT_EQ(a.cal, Guns::WEAPONS[RIFLE].cal);  // the calibre stays the shared constant
  // At most one more, not exactly one: the same build may already be cached by an earlier test in
  // the process.
  EXPECT_LE(Guns::built().size(), before + 1);
  EXPECT_EQ(Guns::built().count(a.key), 1u);
}

TEST(Guns, PartsChangeTheRecord) {
  const WeaponRecord& bare = Guns::weapon(RIFLE, {{"stock", "none"}});
  EXPECT_NEAR(bare.recoil, 0.033f, kEps);
  EXPECT_NEAR(bare.kick, 8.4f, kEps);
  EXPECT_NEAR(bare.mass, 3.1f, kEps);
  EXPECT_NEAR(bare.handling_factor(), 1.15f, kEps);
  // The part stores an explicit false here, where the bare row has no value at all.
  EXPECT_EQ(bare.shoulder, false);
  EXPECT_FALSE(bare.shouldered());

  const WeaponRecord& quiet = Guns::weapon(RIFLE, {{"stock", "none"}, {"muzzle", "supp"}});
  // Handling factors multiply: 1.15 for the missing stock times 0.92 for the suppressor gives
  // 1.058.
  EXPECT_NEAR(quiet.handling_factor(), 1.058f, kEps);
  EXPECT_NEAR(quiet.mass, 3.55f, kEps);
  EXPECT_EQ(quiet.sound, "suppressed");
  EXPECT_NEAR(quiet.loudness(), 0.3f, kEps);

  const WeaponRecord& dot = Guns::weapon(SNIPER, {{"sight", "dot"}});
  // The Sniper's own row is scoped, so fitting the dot has to clear the scope as well as move the
  // aim.
  EXPECT_FALSE(dot.scope.has_value());
  EXPECT_NEAR(dot.mass, 4.5f, kEps);
  EXPECT_NEAR(dot.handling_factor(), 1.15f, kEps);
  EXPECT_NEAR(dot.aim_y, -0.058f, kEps);

  const WeaponRecord& pso = Guns::weapon(AK74, {{"sight", "pso"}});
  EXPECT_TRUE(pso.scoped());
  EXPECT_FLOAT_EQ(pso.scope_fov_deg(), 22.0f);
  // What parts never change stays the row's.
  EXPECT_EQ(pso.hip, Guns::WEAPONS[AK74].hip);
  EXPECT_EQ(pso.hip_turn, Guns::WEAPONS[AK74].hip_turn);
  EXPECT_EQ(pso.grip, Guns::WEAPONS[AK74].grip);
  EXPECT_FLOAT_EQ(pso.rate, Guns::WEAPONS[AK74].rate);
}

TEST(Guns, SightPartsAimOverTheirSightLine) {
  struct Case {
    int gun;
    const char* id;
    float aim_y;
  };
  // The same part can need a different height on another gun: the dot gives -0.0425 on the Pistol
  // but -0.058 on the Rifle.
  const Case cases[] = {
      {PISTOL, "dot", -0.0425f}, {RIFLE, "dot", -0.058f},   {RIFLE, "scope", -0.076f},
      {SNIPER, "dot", -0.058f},  {AK74, "kobra", -0.094f},  {AK74, "pso", -0.092f},
      {M4A1, "m68", -0.092f},    {M4A1, "eotech", -0.092f}, {M4A1, "acog", -0.0831f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(Guns::weapon(c.gun, {{"sight", c.id}}).aim_y, c.aim_y, kEps) << c.gun << " " << c.id;
}

TEST(Guns, CheckNamesWhatIsWrong) {
  // An empty string means the build is accepted, and a slot left empty is no problem.
  EXPECT_EQ(Guns::check(RIFLE, {{"barrel", "short"}, {"sight", ""}}), "");
  EXPECT_EQ(Guns::check(6, {}), "no gun of index 6");
  EXPECT_EQ(Guns::check(-1, {}), "no gun of index -1");
  EXPECT_EQ(Guns::check(PISTOL, {{"stock", "none"}}), "Pistol: no stock/none");
}

// Outside data that slipped past the check must neither read past the catalogue nor grow the
// cache: a bad index gives the Pistol, a build with problems the gun as it comes.
TEST(Guns, RefusedRequestsFallBackAndAreNeverCached) {
  const size_t before = Guns::built().size();
  EXPECT_EQ(&Guns::weapon(-1), &Guns::WEAPONS[PISTOL]);
  // The parts are not carried over to the fallback gun; the bare Pistol row comes back.
  EXPECT_EQ(&Guns::weapon(Guns::COUNT, {{"barrel", "short"}}), &Guns::WEAPONS[PISTOL]);
  // Each pass makes a new bogus id, which would add a new key every time if refused builds were
  // cached.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(&Guns::weapon(RIFLE, {{"barrel", "bogus" + std::to_string(i)}}), &Guns::WEAPONS[RIFLE]);
    EXPECT_EQ(&Guns::weapon(SHOTGUN, {{"barrel", "short"}, {"mag", "ext"}}), &Guns::WEAPONS[SHOTGUN]);
    // The Pistol has no stock/none, so the whole build is refused and the muzzle part is not
    // fitted on its own.
    EXPECT_EQ(&Guns::weapon(PISTOL, {{"muzzle", "comp"}, {"stock", "none"}}), &Guns::WEAPONS[PISTOL]);
  }
  EXPECT_EQ(Guns::built().size(), before);
}
