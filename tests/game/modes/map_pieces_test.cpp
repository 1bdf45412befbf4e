// Cleaning a map record: every rule on a table of records as files and peers send them.
#include "game/modes/map_pieces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {
using Json = nlohmann::ordered_json;

// Ordered JSON compares objects key by key in their order, so expected texts must list v, name,
// size, pieces and t, p, r, k in just that order. Whole and real numbers still compare equal, so 1
// matches 1.0. Malformed text throws and fails the test.
Json parse(const std::string& text) {
  return Json::parse(text);
}
}  // namespace

// Runs each input through clean() and back out through to_json(). Two kinds of rule show in the
// table: a bad size, turn or gun number is mended and the record kept, while a piece with an
// unknown kind or a bad or outlying position is dropped whole, never moved inside the walls.
TEST(MapPieces, CleanRuleByRule) {
  struct Case {
    const char* what;
    const char* in;
    const char* out;
  };
  // Some rows traced: size 1.9 loses its fraction and gives 1, and 7 clamps to 2. A turn of -1
  // becomes 3, 6 becomes 2 and 2.9 becomes 2. Gun 9 clamps to 5 and -2 to 0. On SMALL x 15 stays
  // but 15.001 goes, and height 12 stays but 12.5 goes. The name limit counts characters, not
  // bytes, so 23 letters and an é are kept as 25 bytes.
  const Case cases[] = {
      {"an empty record", R"({})", R"({"v": 1, "name": "MAP", "size": 1, "pieces": []})"},
      {"not an object", R"([1, 2])", R"({"v": 1, "name": "MAP", "size": 1, "pieces": []})"},
      {"other keys and the version are not carried over",
       R"({"v": 9, "name": "Yard", "extra": true, "size": 0, "pieces": [{"t": "wall", "p": [1, 0, 2], "x": 5}]})",
       R"({"v": 1, "name": "Yard", "size": 0, "pieces": [{"t": "wall", "p": [1, 0, 2], "r": 0}]})"},
      {"size 7 is LARGE, and LARGE bounds the pieces",
       R"({"size": 7, "pieces": [{"t": "wall", "p": [27, 0, -28]}, {"t": "wall", "p": [28.5, 0, 0]}]})",
       R"({"v": 1, "name": "MAP", "size": 2, "pieces": [{"t": "wall", "p": [27, 0, -28], "r": 0}]})"},
      {"size -3 is SMALL", R"({"size": -3})", R"({"v": 1, "name": "MAP", "size": 0, "pieces": []})"},
      {"size 1.9 is MEDIUM", R"({"size": 1.9})", R"({"v": 1, "name": "MAP", "size": 1, "pieces": []})"},
      {"size 1e300 clamps as a real number", R"({"size": 1e300})",
       R"({"v": 1, "name": "MAP", "size": 2, "pieces": []})"},
      {"size -1e300", R"({"size": -1e300})", R"({"v": 1, "name": "MAP", "size": 0, "pieces": []})"},
      {"size as text counts as missing", R"({"size": "2"})",
       R"({"v": 1, "name": "MAP", "size": 1, "pieces": []})"},
      {"size as a list counts as missing", R"({"size": [2]})",
       R"({"v": 1, "name": "MAP", "size": 1, "pieces": []})"},
      {"size as a flag counts as missing", R"({"size": true, "pieces": {"t": "wall"}})",
       R"({"v": 1, "name": "MAP", "size": 1, "pieces": []})"},
      {"bounds are inclusive on SMALL",
       R"({"size": 0, "pieces": [{"t": "block", "p": [15, 0, -15]}, {"t": "block", "p": [15.001, 0, 0]},
           {"t": "block", "p": [0, 0, -15.01]}, {"t": "block", "p": [0, 12, 0]}, {"t": "block", "p": [0, 12.5, 0]},
           {"t": "block", "p": [0, -0.001, 0]}]})",
       R"({"v": 1, "name": "MAP", "size": 0, "pieces": [{"t": "block", "p": [15, 0, -15], "r": 0},
           {"t": "block", "p": [0, 12, 0], "r": 0}]})"},
      {"turns taken modulo 4, the whole part toward zero",
       R"({"pieces": [{"t": "low", "p": [0, 0, 0], "r": -1}, {"t": "low", "p": [0, 0, 0], "r": 6},
           {"t": "low", "p": [0, 0, 0], "r": 5}, {"t": "low", "p": [0, 0, 0], "r": 2.9},
           {"t": "low", "p": [0, 0, 0], "r": -0.5}, {"t": "low", "p": [0, 0, 0], "r": 1e300},
           {"t": "low", "p": [0, 0, 0], "r": "1"}, {"t": "low", "p": [0, 0, 0], "r": null}]})",
       R"({"v": 1, "name": "MAP", "size": 1, "pieces": [{"t": "low", "p": [0, 0, 0], "r": 3},
           {"t": "low", "p": [0, 0, 0], "r": 2}, {"t": "low", "p": [0, 0, 0], "r": 1},
           {"t": "low", "p": [0, 0, 0], "r": 2}, {"t": "low", "p": [0, 0, 0], "r": 0},
           {"t": "low", "p": [0, 0, 0], "r": 0}, {"t": "low", "p": [0, 0, 0], "r": 0},
           {"t": "low", "p": [0, 0, 0], "r": 0}]})"},
      {"a gun only, clamped to the six guns",
       R"({"pieces": [{"t": "wall", "p": [0, 0, 0], "k": 3}, {"t": "gun", "p": [0, 0, 0]},
           {"t": "gun", "p": [0, 0, 0], "k": 9}, {"t": "gun", "p": [0, 0, 0], "k": -2},
           {"t": "gun", "p": [0, 0, 0], "k": 2.9}, {"t": "gun", "p": [0, 0, 0], "k": "3"}]})",
       R"({"v": 1, "name": "MAP", "size": 1, "pieces": [{"t": "wall", "p": [0, 0, 0], "r": 0},
           {"t": "gun", "p": [0, 0, 0], "r": 0, "k": 0}, {"t": "gun", "p": [0, 0, 0], "r": 0, "k": 5},
           {"t": "gun", "p": [0, 0, 0], "r": 0, "k": 0}, {"t": "gun", "p": [0, 0, 0], "r": 0, "k": 2},
           {"t": "gun", "p": [0, 0, 0], "r": 0, "k": 0}]})"},
      {"entries that are not pieces",
       R"({"pieces": [5, {"p": [0, 0, 0]}, {"t": "tree", "p": [0, 0, 0]}, {"t": "WALL", "p": [0, 0, 0]},
           {"t": 5, "p": [0, 0, 0]}, {"t": "wall"}, {"t": "wall", "p": [1, 2]}, {"t": "wall", "p": [1, 2, 3, 4]},
           {"t": "wall", "p": ["1", 0, 0]}, {"t": "wall", "p": [true, 0, 0]}, {"t": "wall", "p": [0, null, 0]},
           {"t": "wall", "p": {"x": 0}}, {"t": "pillar", "p": [1, 0, 1]}]})",
       R"({"v": 1, "name": "MAP", "size": 1, "pieces": [{"t": "pillar", "p": [1, 0, 1], "r": 0}]})"},
      {"the last start and battle point win wherever the earlier stood",
       R"({"pieces": [{"t": "player", "p": [1, 0, 0]}, {"t": "point", "p": [2, 0, 0]}, {"t": "wall", "p": [0, 0, 0]},
           {"t": "player", "p": [3, 0, 0]}, {"t": "player", "p": [4, 0, 0]}]})",
       R"({"v": 1, "name": "MAP", "size": 1, "pieces": [{"t": "point", "p": [2, 0, 0], "r": 0},
           {"t": "wall", "p": [0, 0, 0], "r": 0}, {"t": "player", "p": [4, 0, 0], "r": 0}]})"},
      {"pieces not a list", R"({"name": "X", "pieces": {"t": "wall", "p": [0, 0, 0]}})",
       R"({"v": 1, "name": "X", "size": 1, "pieces": []})"},
      {"a name of 30 characters keeps its first 24 and its case",
       R"({"name": "Abcdefghijklmnopqrstuvwxyz0123"})",
       R"({"v": 1, "name": "Abcdefghijklmnopqrstuvwx", "size": 1, "pieces": []})"},
      {"a two-byte 24th character is kept whole", R"({"name": "abcdefghijklmnopqrstuvwéxyzab"})",
       R"({"v": 1, "name": "abcdefghijklmnopqrstuvwé", "size": 1, "pieces": []})"},
      {"a name that is not text takes its text form", R"({"name": 12.5})",
       R"({"v": 1, "name": "12.5", "size": 1, "pieces": []})"},
      {"a list as the name", R"({"name": ["a", 1]})",
       R"({"v": 1, "name": "[\"a\",1]", "size": 1, "pieces": []})"},
  };
  for (const Case& c : cases) {
    const Json got = MapPieces::clean(parse(c.in)).to_json();
    // Prints the rule's name and the whole result, since the table gives no other hint of which
    // row failed.
    EXPECT_EQ(got, parse(c.out)) << c.what << "\n got " << got.dump();
  }
}

TEST(MapPieces, EqualContentCleansAlikeFromAnySource) {
  // The two records differ in key order, in whole against real numbers and in whether v is there
  // at all; none of it may show after cleaning.
  const MapRecord from_ints = MapPieces::clean(parse(R"({"name": "A", "size": 1, "pieces": [
      {"t": "gun", "p": [1, 0, 2], "r": 1, "k": 3}]})"));
  const MapRecord from_reals = MapPieces::clean(parse(R"({"v": 1.0, "name": "A", "size": 1.0, "pieces": [
      {"k": 3.0, "r": 1.0, "t": "gun", "p": [1.0, 0.0, 2.0]}]})"));
  EXPECT_EQ(from_ints, from_reals);
  // Stricter than the comparison above: 1 and 1.0 are equal as values but are written differently,
  // so equal dumps prove that both sources end in the same number types and key order.
  EXPECT_EQ(from_ints.to_json().dump(), from_reals.to_json().dump());
  // Cleaning a clean record changes nothing.
  EXPECT_EQ(MapPieces::clean(from_ints), from_ints);
}

TEST(MapPieces, TheFirstFourHundredPiecesSurvive) {
  Json in = {{"pieces", Json::array()}};
  // x runs from 0 to 19.5 and starts over every 40 pieces, well inside MEDIUM, so the count limit
  // is the only rule that can drop a crate.
  for (int i = 0; i < 450; ++i) in["pieces"].push_back({{"t", "crate"}, {"p", {double(i % 40) * 0.5, 0, 0}}});
  const MapRecord m = MapPieces::clean(in);
  ASSERT_EQ(m.pieces.size(), size_t(MapPieces::MAX_PIECES));
  // The 400th crate stands at 39 * 0.5 = 19.5. The 450th would stand at 4.5, so this tells keeping
  // the first 400 from keeping the last.
  EXPECT_EQ(m.pieces.back().p, glm::dvec3(double(399 % 40) * 0.5, 0, 0));
}

TEST(MapPieces, ACoordinateThatIsNotFiniteDropsItsPiece) {
  // Records from the editor or a peer are values, not text: they can hold what no file can.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Plain json here, not the ordered kind of the other tests: clean() takes both. A size that is
  // not a number falls back to MEDIUM.
  nlohmann::json in = {{"size", nan}, {"pieces", nlohmann::json::array()}};
  // Each bad value adds three walls. Two have it in a coordinate and are dropped; the third has it
  // only as its turn and is kept with turn 0. Three values therefore leave three pieces.
  for (const double bad : {nan, inf, -inf}) {
    in["pieces"].push_back({{"t", "wall"}, {"p", {bad, 0.0, 0.0}}});
    in["pieces"].push_back({{"t", "wall"}, {"p", {0.0, bad, 0.0}}});
    in["pieces"].push_back({{"t", "wall"}, {"p", {0.0, 0.0, 1.0}}, {"r", bad}});
  }
  const MapRecord m = MapPieces::clean(in);
  EXPECT_EQ(m.size, 1);
  ASSERT_EQ(m.pieces.size(), 3u);
  for (const PieceRecord& p : m.pieces) EXPECT_EQ(p.r, 0);
  // A name with a broken byte is still text the writer takes.
  const MapRecord named = MapPieces::clean(nlohmann::json{{"name", std::string("ab\xff") + "cd"}});
  // The lone byte FF is not valid UTF-8 and is replaced by U+FFFD, the bytes EF BF BD. The
  // literals are split because a hex escape takes in as many hex digits as follow, and c and d are
  // hex digits.
  EXPECT_EQ(named.name,
            "ab\xEF\xBF\xBD"
            "cd");
}

// Checks the ground rectangle of a turned piece away from the origin. The rectangle's y is the
// world's z.
TEST(MapPieces, FootprintsTurnWithThePiece) {
  struct Case {
    const char* t;
    int r;
    GroundRect want;
  };
  // The wall is 4 m by 0.3 m. Unturned at z 10 it covers z 9.85 to 10.15; after a quarter turn the
  // sides swap and it covers z 8 to 12. The ramp's 6 m side lies along z unturned, so three
  // quarter turns lay it along x.
  const Case cases[] = {
      {"wall", 0, {{-2.0f, 9.85f}, {2.0f, 10.15f}}},
      {"wall", 1, {{-0.15f, 8.0f}, {0.15f, 12.0f}}},
      {"ramp", 3, {{-3.0f, 9.0f}, {3.0f, 11.0f}}},
  };
  for (const Case& c : cases) {
    // Only z is set, so a footprint that turned the position along with the shape would land
    // around x 10 or -10 and fail.
    PieceRecord p{c.t, {0.0, 0.0, 10.0}, c.r, {}};
    const GroundRect got = MapPieces::footprint(p);
    EXPECT_NEAR(got.min.x, c.want.min.x, 1e-5) << c.t << " r " << c.r;
    EXPECT_NEAR(got.min.y, c.want.min.y, 1e-5) << c.t << " r " << c.r;
    EXPECT_NEAR(got.max.x, c.want.max.x, 1e-5) << c.t << " r " << c.r;
    EXPECT_NEAR(got.max.y, c.want.max.y, 1e-5) << c.t << " r " << c.r;
  }
  // A quarter turn takes the piece's front (local -z) to -x.
  EXPECT_EQ(MapPieces::turned({0, 1, -3}, 1), glm::vec3(-3, 1, 0));
  // Three quarter turns equal one the other way, so the front goes to +x. The height stays 1 in
  // both cases.
  EXPECT_EQ(MapPieces::turned({0, 1, -3}, 3), glm::vec3(3, 1, 0));
}
