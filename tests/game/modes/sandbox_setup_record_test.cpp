// The sandbox start as the session root takes it: a count within the hall's limit and a kit
// that is an object.
#include "game/modes/sandbox_setup_record.h"

#include <gtest/gtest.h>

#include "game/modes/sandbox_setup.h"

TEST(SandboxSetupRecord, ClampsTheCountAndKeepsOnlyAnObjectKit) {
  using nlohmann::json;
  const json kit = {{"weapon", 0}, {"personality", 1}};
  struct Case {
    json record;
    int count;
    json kit;
  };
  const Case cases[] = {
      {{{"count", 12}, {"kit", kit}}, 12, kit},
      {{{"count", 400}, {"kit", json::object()}}, SandboxSetup::MAX_COUNT, json::object()},
      {{{"count", -2}, {"kit", nullptr}}, 0, json::object()},
      {{{"count", 3.5}, {"kit", "chosen"}}, 0, json::object()},
      {json::array({12}), 0, json::object()},
  };
  for (const Case& c : cases) {
    const SandboxSetupRecord r = SandboxSetupRecord::from_json(c.record);
    EXPECT_EQ(r.count, c.count) << c.record.dump();
    EXPECT_EQ(r.kit, c.kit) << c.record.dump();
  }
  EXPECT_EQ(SandboxSetupRecord::from_json(cases[0].record).to_json(), cases[0].record);
}
