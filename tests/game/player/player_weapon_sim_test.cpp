// The player's guns at the 120 Hz tick: the trigger of each action, magazine and shell reloads,
// the pump and bolt cycle, choosing a gun or the katana, and refused gun indices.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "game/player/player_inspector.h"
#include "game/weapons/guns.h"
#include "game/weapons/melee.h"
#include "player_fixture.h"

namespace {

using enum Gun::Id;

// A player room that notes the tick of every shot and every own sound.
struct Range : PlayerRoom {
  std::vector<uint64_t> shot_ticks;
  std::vector<std::tuple<std::string, float, float, uint64_t>> sounds;
  Range() {
    p->fired.connect(&scene, [this](const WeaponRecord&) { shot_ticks.push_back(scene.ticks_done()); });
    p->sounded.connect(&scene, [this](const std::string& n, float db, float k) {
      sounds.emplace_back(n, db, k, scene.ticks_done());
    });
  }
  Player& pl() { return *p; }
  void ticks(int n) { scene.step_many(n); }
  // One press of fire that lasts a single tick.
  void tap() {
    hold("fire");
    scene.step();
    let_go("fire");
  }
  int sound_count(const std::string& name, float pitch) const {
    int n = 0;
    for (const auto& [s, db, k, t] : sounds) n += s == name && std::abs(k - pitch) < 1e-4f;
    return n;
  }
};

// An automatic gun fires every whole tick past its rate while fire is held; a semi-automatic
// one once per press, losing a press that comes before the rate has passed.
TEST(PlayerWeapon, TriggerPacesByActionAndRate) {
  {
    Range r;
    r.pl().equip(RIFLE);
    PlayerRoom::hold("fire");
    r.ticks(120);
    PlayerRoom::let_go("fire");
    ASSERT_EQ(r.shot_ticks.size(), 11u);
    for (size_t i = 1; i < r.shot_ticks.size(); ++i) EXPECT_EQ(r.shot_ticks[i] - r.shot_ticks[i - 1], 11u);
    EXPECT_EQ(r.pl().ammo()[RIFLE], 19);
  }
  struct Case {
    int gap;
    int shots;
  };
  for (const Case c : {Case{10, 5}, Case{16, 10}}) {
    Range r;
    r.pl().equip(PISTOL);
    for (int i = 0; i < 10; ++i) {
      r.tap();
      r.ticks(c.gap - 1);
    }
    EXPECT_EQ(int(r.shot_ticks.size()), c.shots) << "taps " << c.gap << " ticks apart";
  }
}

// A magazine reload keeps the gun silent for its whole time and then fills it; a full
// magazine refuses one; an empty one clicks, waits 0.25 s and starts one.
TEST(PlayerWeapon, MagazineReloadDryClickAndFullRefusal) {
  Range r;
  Player& p = r.pl();
  p.equip(RIFLE);
  PlayerInspector::ammo(p)[RIFLE] = 25;
  r.key(Key::R, true);
  r.key(Key::R, false);
  EXPECT_EQ(r.sound_count("reload", 1.2f), 1);
  PlayerRoom::hold("fire");
  r.ticks(215);
  EXPECT_TRUE(r.shot_ticks.empty());
  EXPECT_EQ(p.ammo()[RIFLE], 25) << "the bullets stay in until the reload ends";
  PlayerRoom::let_go("fire");
  r.ticks(1);  // 1.8 s
  EXPECT_EQ(p.ammo()[RIFLE], 30);
  EXPECT_EQ(p.reloading(), 0.0f);
  EXPECT_EQ(r.sound_count("reload", 0.8f), 1);
  PlayerRoom::hold("fire");
  r.ticks(1);
  EXPECT_EQ(r.shot_ticks.size(), 1u);
  PlayerRoom::let_go("fire");
  r.ticks(12);

  p.equip(PISTOL);
  r.key(Key::R, true);
  r.key(Key::R, false);
  EXPECT_EQ(p.reloading(), 0.0f) << "a full magazine refuses";

  PlayerInspector::ammo(p)[PISTOL] = 0;
  r.tap();
  EXPECT_EQ(r.sound_count("hit", 0.6f), 1);
  EXPECT_NEAR(p.cooldown(), 0.25f, 1e-6f);
  EXPECT_NEAR(p.reloading(), 1.2f, 1e-6f);
  EXPECT_EQ(r.shot_ticks.size(), 1u);
}

// The shotgun loads a shell per 0.45 s; a pull with shells in stops the loading, and the next
// pull, once 0.2 s have passed, fires.
TEST(PlayerWeapon, ShotgunLoadsShellByShellAndAPullStopsIt) {
  Range r;
  Player& p = r.pl();
  p.equip(SHOTGUN);
  PlayerInspector::ammo(p)[SHOTGUN] = 2;
  r.key(Key::R, true);
  r.key(Key::R, false);
  std::vector<uint64_t> shells;
  const uint64_t start = r.scene.ticks_done();
  for (int i = 0; i < 54 * 4 + 4 && p.reloading() > 0.0f; ++i) {
    const int before = p.ammo()[SHOTGUN];
    r.ticks(1);
    if (p.ammo()[SHOTGUN] > before) shells.push_back(r.scene.ticks_done() - start);
  }
  ASSERT_EQ(shells.size(), 4u);
  EXPECT_EQ(shells[0], 54u);
  for (size_t i = 1; i < shells.size(); ++i) EXPECT_EQ(shells[i] - shells[i - 1], 54u);
  EXPECT_EQ(p.ammo()[SHOTGUN], 6);

  PlayerInspector::ammo(p)[SHOTGUN] = 2;
  r.key(Key::R, true);
  r.key(Key::R, false);
  r.ticks(55);
  ASSERT_EQ(p.ammo()[SHOTGUN], 3);
  r.tap();
  EXPECT_EQ(p.reloading(), 0.0f);
  EXPECT_TRUE(r.shot_ticks.empty());
  r.ticks(10);
  r.tap();  // within 0.2 s: lost
  EXPECT_TRUE(r.shot_ticks.empty());
  r.ticks(20);
  r.tap();
  EXPECT_EQ(r.shot_ticks.size(), 1u);
  EXPECT_EQ(p.ammo()[SHOTGUN], 2);
}

// After a shot a pump gun cycles in 0.70 s and a bolt gun in 1.10 s; the action sounds at
// three quarters of the way (value 0.75).
TEST(PlayerWeapon, PumpAndBoltCycleAndTheirSound) {
  struct Case {
    int gun;
    float seconds;
    float pitch;
  };
  for (const Case c : {Case{SHOTGUN, 0.70f, 0.7f}, Case{SNIPER, 1.10f, 1.1f}}) {
    Range r;
    Player& p = r.pl();
    p.equip(c.gun);
    r.tap();
    ASSERT_EQ(r.shot_ticks.size(), 1u);
    int ticks = 0;
    while (p.cycle() > 0.0f && ticks < 400) {
      r.ticks(1);
      ++ticks;
    }
    EXPECT_NEAR(ticks, c.seconds * 120.0f, 1.0f) << Guns::WEAPONS[size_t(c.gun)].name;
    uint64_t at = 0;
    for (const auto& [s, db, k, t] : r.sounds)
      if (s == "reload" && std::abs(k - c.pitch) < 1e-4f) at = t;
    ASSERT_NE(at, 0u);
    EXPECT_NEAR(double(at - r.shot_ticks[0]), c.seconds * 0.25 * 120.0, 1.0);
  }
}

// Choosing: `equip` fills the magazine, the katana slot keeps the gun and its magazine for the
// way back, the slot keys act only with a katana slot, and the katana model is made once.
TEST(PlayerWeapon, EquipSlotsAndTheKatanaModel) {
  Range r;
  Player& p = r.pl();
  PlayerInspector::ammo(p)[SNIPER] = 1;
  p.equip(SNIPER);
  EXPECT_EQ(p.current(), SNIPER);
  EXPECT_EQ(p.ammo()[SNIPER], 5);
  PlayerInspector::ammo(p)[SNIPER] = 3;

  p.take_slot(true);
  EXPECT_FALSE(p.melee_on()) << "no katana slot in the ordinary sandbox";
  p.set_blade_slot(true);
  p.take_slot(true);
  ASSERT_TRUE(p.melee_on());
  EXPECT_EQ(p.current(), SNIPER);
  ASSERT_TRUE(p.melee()->model);
  const ObjectId model = p.melee()->model->id();
  EXPECT_EQ(r.sound_count("reload", 1.4f), 1);
  p.equip_melee(0);
  EXPECT_EQ(p.melee()->model->id(), model) << "the same katana keeps its model";
  r.ticks(1);
  // Seen in the holder, or carried by the body's physical katana.
  EXPECT_TRUE(p.melee()->model->is_visible_in_tree());
  p.take_slot(false);
  EXPECT_FALSE(p.melee_on());
  EXPECT_EQ(p.ammo()[SNIPER], 3);
  r.ticks(1);
  EXPECT_FALSE(p.holder()->is_visible());
  PlayerInspector::dead(p) = true;
  p.take_slot(true);
  EXPECT_FALSE(p.melee_on()) << "the dead take no slot";
}

// Gun indices from the workbench, the chooser or a LAN peer outside 0..5 change nothing, and
// only melee index 0 exists.
TEST(PlayerWeapon, IndicesOutsideTheCatalogueAreRefused) {
  Range r;
  Player& p = r.pl();
  p.equip(RIFLE);
  PlayerInspector::ammo(p)[RIFLE] = 7;
  const auto builds = p.used_builds();
  for (const int bad : {-1, 6, 1000}) {
    p.set_build(bad, GunBuild{{"barrel", "x"}});
    p.equip(bad);
    EXPECT_EQ(p.weapon_at(bad).name, "Pistol");
    EXPECT_TRUE(p.weapon_build(bad).empty());
  }
  p.equip_melee(1);
  p.equip_melee(-1);
  EXPECT_EQ(p.used_builds(), builds);
  EXPECT_EQ(p.current(), RIFLE);
  EXPECT_EQ(p.ammo()[RIFLE], 7);
  EXPECT_FALSE(p.melee_on());
}

// With the katana in hand a click starts the side swing and the aim button the overhead one;
// the gun's trigger and magazine stay untouched.
TEST(PlayerWeapon, TheKatanaSwingsFromFireAndAim) {
  Range r;
  Player& p = r.pl();
  p.equip_melee(0);
  r.tap();
  EXPECT_EQ(p.melee()->swing, Melee::Swing::SIDE);
  EXPECT_TRUE(r.shot_ticks.empty());
  r.ticks(120);
  EXPECT_EQ(p.melee()->swing, Melee::Swing::NONE);
  PlayerRoom::hold("aim");
  r.ticks(1);
  PlayerRoom::let_go("aim");
  EXPECT_EQ(p.melee()->swing, Melee::Swing::OVER);
  EXPECT_EQ(p.ammo()[PISTOL], 12);
}

}  // namespace
