// The tuning panel: its fresh texts, the ends of its sliders, what it writes onto a ragdoll
// and a reset that moves the sliders silently.
#include "game/modes/advanced_panel.h"

#include <gtest/gtest.h>

#include "game/ragdoll/active_ragdoll.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "platform/ui/button.h"
#include "platform/ui/h_slider.h"

namespace {
using nlohmann::json;
// The keys of the five sliders, in the order of the fresh texts below, which are matched by index.
// The AI setting is not among them, as it is a pair of chips.
const char* const KEYS[] = {"health", "tissue", "shred", "bleed", "pain"};
}  // namespace

TEST(AdvancedPanel, FreshTextsAndTheEndsOfTheSliders) {
  AdvancedPanel p;
  const char* const fresh[] = {"280 HP", "x1.00", "0.70", "x1.00", "x1.00"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(p.value_text(KEYS[i]), fresh[i]) << KEYS[i];
    // White marks a value still at its default: it holds on a fresh panel and after a reset, and
    // ends when a slider moves.
    EXPECT_TRUE(p.value_white(KEYS[i])) << KEYS[i];
  }
  EXPECT_TRUE(p.ai_chip(true)->is_pressed());
  EXPECT_EQ(p.adv(), AdvancedPanel::DEFAULTS);

  struct Case {
    const char* key;
    double position;
    double value;
    const char* text;
  };
  const Case cases[] = {
      {"bleed", 0, 0, "NONE"},       {"pain", 0, 0, "NONE"},
      {"tissue", 1e9, 5.0, "x5.00"},  // the log slider's top is not a whole step: still 5
      {"tissue", -1, 0.1, "x0.10"},  {"health", 2000, 2000, "2000 HP"},
      {"health", 14, 10, "10 HP"},  // snapped from the low end
      {"shred", 0, 0, "0.00"},
  };
  for (const Case& c : cases) {
    // A new panel for each case, so the lost white comes from this one move.
    AdvancedPanel q;
    q.slider(c.key)->set_value(c.position);
    EXPECT_NEAR(q.adv()[c.key].get<double>(), c.value, 1e-12) << c.key;
    EXPECT_EQ(q.value_text(c.key), c.text) << c.key;
    EXPECT_FALSE(q.value_white(c.key)) << c.key;
  }
  AdvancedPanel top;
  top.slider("tissue")->set_value(1e9);
  // Compared exactly, since the loop's 1e-12 would let a top just short of 5 pass.
  EXPECT_EQ(top.adv()["tissue"].get<double>(), 5.0);
}

TEST(AdvancedPanel, ApplyRefillsAndTouchesTheAiOnlyWithItsRow) {
  AdvancedPanel with(
      {{"health", 500.0}, {"tissue", 2.0}, {"shred", 0.3}, {"bleed", 0.0}, {"pain", 1.5}, {"ai", false}});
  ActiveRagdoll r;
  // Hurt first, so that a health of 500 afterwards shows that apply refills the ragdoll and does
  // not merely raise its maximum.
  r.set_health(12);
  with.apply(&r);
  EXPECT_FLOAT_EQ(r.max_health(), 500);
  EXPECT_FLOAT_EQ(r.health(), 500);
  EXPECT_FLOAT_EQ(r.tuning().tissue_mult, 2);
  EXPECT_FLOAT_EQ(r.tuning().shred_at, 0.3f);
  EXPECT_FLOAT_EQ(r.tuning().bleed_mult, 0);
  EXPECT_FLOAT_EQ(r.tuning().pain_mult, 1.5f);
  EXPECT_FALSE(r.ai_enabled);

  // Built without the AI row, so there is no chip to find, and the false passed in must not reach
  // the ragdoll, whose AI stays on.
  AdvancedPanel without({{"ai", false}}, false, true);
  EXPECT_EQ(without.ai_chip(false), nullptr);
  ActiveRagdoll s;
  without.apply(&s);
  EXPECT_TRUE(s.ai_enabled);
}

TEST(AdvancedPanel, ResetMovesEverySliderWithoutANotice) {
  AdvancedPanel p;
  for (const char* k : KEYS) p.slider(k)->set_value(p.slider(k)->min_value());
  p.ai_chip(false)->press();
  int notices = 0;
  // Connected only after the sliders were moved to their low ends, so the count covers the reset
  // alone.
  for (const char* k : KEYS) p.slider(k)->value_changed.connect([&](double) { ++notices; });
  p.reset();
  EXPECT_EQ(notices, 0);
  // With no notice sent, the values, texts, colours and chips cannot rely on value_changed to
  // follow the sliders, so each is checked for itself.
  EXPECT_EQ(p.adv(), AdvancedPanel::DEFAULTS);
  for (const char* k : KEYS) EXPECT_TRUE(p.value_white(k)) << k;
  EXPECT_EQ(p.value_text("health"), "280 HP");
  EXPECT_TRUE(p.ai_chip(true)->is_pressed());
  EXPECT_FALSE(p.ai_chip(false)->is_pressed());
}
