// The one JSON parse every document of the game goes through, fed crafted texts.
#include "platform/storage/json_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "support/watchdog.h"

namespace {
std::string arrays(size_t depth, const std::string& inside = "") {
  return std::string(depth, '[') + inside + std::string(depth, ']');
}
std::string objects(size_t depth) {
  std::string s;
  for (size_t i = 0; i < depth; ++i) s += "{\"k\":";
  return s + "1" + std::string(depth, '}');
}
}  // namespace

TEST(JsonFile, NestingDeeperThanTheLimitAndNumbersPastADoubleAreRefused) {
  struct Case {
    const char* what;
    std::string text;
    const char* reason;  // the start of the error; "" when the text is taken
  };
  const Case cases[] = {
      {"arrays at the limit", arrays(JsonFile::MAX_DEPTH, "1"), ""},
      {"objects at the limit", objects(JsonFile::MAX_DEPTH), ""},
      {"arrays one past the limit", arrays(JsonFile::MAX_DEPTH + 1), "nested deeper than 64"},
      {"objects one past the limit", objects(JsonFile::MAX_DEPTH + 1), "nested deeper than 64"},
      {"arrays a million deep", arrays(1000000), "nested deeper than 64"},
      {"a million opened, never closed", std::string(1000000, '['), "nested deeper than 64"},
      {"deep inside a wide document", "{\"a\": [1, 2, 3], \"b\": " + arrays(100000) + "}",
       "nested deeper than 64"},
      {"1e400", "[1e400]", "number out of range"},
      {"-1e400", "{\"x\": -1e400}", "number out of range"},
      {"the largest double", "[1.7976931348623157e308]", ""},
      {"a tiny number (rounds to 0)", "[1e-400]", ""},
      {"cut off", "{\"a\":", "not valid JSON"},
      {"trailing garbage", "[1] x", "not valid JSON"},
      {"empty", "", "not valid JSON"},
  };
  Watchdog guard("crafted JSON texts", std::chrono::seconds(120));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why = "unset";
    const auto doc = JsonFile::parse(c.text, &why);
    EXPECT_EQ(doc.has_value(), *c.reason == '\0');
    EXPECT_EQ(why.rfind(c.reason, 0), 0u) << why;
  }
}

// An object keeps its keys in the order written, however many there are, and a key written
// twice keeps its first place with its last value, as the library's own parse has it.
TEST(JsonFile, ObjectsKeepTheirOrderAndARepeatedKeyItsFirstPlace) {
  std::string wide = "{";
  for (int i = 0; i < 50000; ++i)
    wide += (i ? ",\"k" : "\"k") + std::to_string(49999 - i) + "\":" + std::to_string(i);
  wide += "}";
  Watchdog guard("a wide JSON object", std::chrono::seconds(120));
  const auto doc = JsonFile::parse(wide);
  ASSERT_TRUE(doc.has_value());
  ASSERT_EQ(doc->size(), 50000u);
  EXPECT_EQ(doc->begin().key(), "k49999");
  EXPECT_EQ((*doc)["k0"], 49999);

  const auto twice = JsonFile::parse(R"({"a": 1, "b": {"x": [1, {"y": 2}]}, "a": [3], "c": null})");
  ASSERT_TRUE(twice.has_value());
  EXPECT_EQ(twice->dump(), R"({"a":[3],"b":{"x":[1,{"y":2}]},"c":null})");
  EXPECT_EQ(*twice, JsonFile::Json::parse(R"({"a": 1, "b": {"x": [1, {"y": 2}]}, "a": [3], "c": null})"));
}
