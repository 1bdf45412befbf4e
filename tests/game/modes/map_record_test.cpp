// A map record as it arrives from a file or a host: anything but a non-empty object is no map
// (the default hall), and the size always names an arena.
#include "game/modes/map_record.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "game/modes/custom_level.h"

TEST(MapRecord, ReadsOnlyAFilledObjectAndClampsItsSize) {
  using nlohmann::json;
  for (const json& none : {json(), json::object(), json::array({1}), json("YARD")})
    EXPECT_FALSE(MapRecord::from_json(none).has_value()) << none.dump();
  struct Case {
    json record;
    const char* name;
    int size;
  };
  const Case cases[] = {
      {{{"v", 1}, {"name", "YARD"}, {"size", 2}, {"pieces", json::array()}}, "YARD", 2},
      {{{"name", "FAR"}, {"size", 7}}, "FAR", 2},
      {{{"name", "LOW"}, {"size", -3}}, "LOW", 0},
      {{{"name", 5}, {"size", 1.5}}, "MAP", 0},
      {{{"size", 9000000000LL}}, "MAP", 2},
  };
  for (const Case& c : cases) {
    const std::optional<MapRecord> m = MapRecord::from_json(c.record);
    ASSERT_TRUE(m.has_value()) << c.record.dump();
    EXPECT_EQ(m->name, c.name) << c.record.dump();
    EXPECT_EQ(m->size, c.size) << c.record.dump();
    EXPECT_GT(CustomLevel(*m).half_size(), 0.0f);
  }
}
