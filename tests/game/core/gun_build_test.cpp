// Gun builds keep their entries in the order they were added; values are texts.
#include "game/core/gun_build.h"

#include <gtest/gtest.h>

TEST(GunBuild, ReplacingAnEntryKeepsItsPlace) {
  GunBuild b{{"mag", "ext"}, {"barrel", "short"}};
  b.set("mag", "drum");
  b.set("sight", "dot");
  EXPECT_EQ(b.entries(),
            (std::vector<GunBuild::Entry>{{"mag", "drum"}, {"barrel", "short"}, {"sight", "dot"}}));
  b.erase("barrel");
  EXPECT_EQ(b.get("barrel"), "");
  EXPECT_FALSE(b.has("barrel"));
  EXPECT_EQ(b.to_json().dump(), R"({"mag":"drum","sight":"dot"})");
  // Equal by content, whatever the order; an empty entry is still an entry.
  EXPECT_EQ(b, (GunBuild{{"sight", "dot"}, {"mag", "drum"}}));
  EXPECT_FALSE(b == (GunBuild{{"sight", "dot"}, {"mag", "drum"}, {"stock", ""}}));
}

TEST(GunBuild, ReadsOnlyObjectsOfTexts) {
  const auto ok = GunBuild::from_json(nlohmann::ordered_json::parse(R"({"stock": "none", "barrel": ""})"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->entries(), (std::vector<GunBuild::Entry>{{"stock", "none"}, {"barrel", ""}}));
  for (const char* bad : {R"({"mag": 45})", R"(["mag", "ext"])", "null", R"({"mag": {"id": "ext"}})"})
    EXPECT_FALSE(GunBuild::from_json(nlohmann::json::parse(bad))) << bad;
  EXPECT_TRUE(GunBuild::from_json(nlohmann::json::object())->empty());
}
