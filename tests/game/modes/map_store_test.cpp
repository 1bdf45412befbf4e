// The map store: file names, the list, saving and loading, the built-ins, and the files and ids
// it must refuse without touching them.
#include "game/modes/map_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "game/modes/map_pieces.h"
#include "platform/storage/json_file.h"
#include "platform/storage/user_data.h"
#include "support/temp_dir.h"
#include "support/watchdog.h"

namespace fs = std::filesystem;

namespace {
// Gives depth opening brackets and as many closing ones, so arrays(2) is "[[]]". The callers put
// the result inside an object, which adds one level of its own: arrays(MAX_DEPTH) there is nested
// MAX_DEPTH + 1 deep.
std::string arrays(size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// Binary mode keeps the bytes as they are on disk, so tabs and line ends can be compared exactly.
// A file that cannot be opened reads as "".
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream closes at the end of the statement, so the text is on disk before the next
// call reads it. ofstream makes no folders, so the parent must already be there.
void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A blank map with a row of crates at x = 0, 1, 2 and so on. The number of crates lets a test tell
// which of two saved records it got back.
MapRecord named(const std::string& name, int pieces = 1) {
  MapRecord m = MapPieces::blank(name);
  for (int i = 0; i < pieces; ++i) m.pieces.push_back({"crate", {double(i), 0.0, 1.5}, 1, {}});
  return m;
}

std::vector<std::string> names(const std::vector<MapEntry>& list) {
  std::vector<std::string> out;
  for (const MapEntry& e : list) out.push_back(e.name);
  return out;
}
}  // namespace

// The cases fit one rule: trim white space, lower the case, turn each other character into one
// underscore, then drop one underscore from each end. "__X__" keeps "_x_", "!!!" keeps "_", and
// "!" is left empty and falls back to "map". An accented letter counts once, not once per byte:
// the é and the space after it give two underscores.
TEST(MapStore, FileNames) {
  struct Case {
    const char* name;
    const char* file;
  };
  const Case cases[] = {
      {"MY MAP", "my_map.json"}, {"MY-MAP", "my_map.json"},
      {"ARENA", "arena.json"},   {"", "map.json"},
      {"!", "map.json"},         {"__X__", "_x_.json"},
      {"!!!", "_.json"},         {" \tYard 2\n ", "yard_2.json"},
      {"Über", "ber.json"},      {"café au lait", "caf__au_lait.json"},
  };
  for (const Case& c : cases) EXPECT_EQ(MapStore::file_name(c.name), c.file) << '"' << c.name << '"';
}

TEST(MapStore, SavedMapsListAndLoadAsCleaned) {
  TempDir tmp;
  EXPECT_EQ(names(MapStore::list()), (std::vector<std::string>{"ARENA", "WAREHOUSE"}))
      << "no maps folder yet";
  // A record as the editor might hand it over: a piece outside the small arena, a long name.
  MapRecord raw = named("beta");
  raw.size = 0;
  // x = 20 lies outside the arena of size 0 set above, so cleaning has one piece to drop and the
  // crate to keep.
  raw.pieces.push_back({"wall", {20.0, 0.0, 0.0}, 0, {}});
  const std::string beta = MapStore::save_map(raw);
  ASSERT_EQ(beta, MapStore::dir() + "/beta.json");
  ASSERT_NE(MapStore::save_map(named("Alpha")), "");
  ASSERT_NE(MapStore::save_map(named("alpha2")), "");

  const std::vector<MapEntry> list = MapStore::list();
  // "beta" was saved first and comes last: the built-ins lead, and the saved maps follow in order
  // of name, not of saving.
  EXPECT_EQ(names(list), (std::vector<std::string>{"ARENA", "WAREHOUSE", "Alpha", "alpha2", "beta"}));
  EXPECT_TRUE(list[0].builtin && list[1].builtin && !list[2].builtin);
  EXPECT_EQ(list[0].id, "builtin:arena");
  EXPECT_EQ(list[4].id, beta);

  const std::optional<MapRecord> loaded = MapStore::load_map(beta);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, MapPieces::clean(raw));
  EXPECT_EQ(loaded->pieces.size(), 1u) << "the wall beyond the small arena's side is gone";
  EXPECT_EQ(MapStore::name_of(beta), "beta");
  // One tab per level.
  const std::string text = read_file(beta);
  // rfind with position 0 can only match at the very start, so this is a "starts with" test. It
  // also fixes the key order: "v" comes before "name", which sorted keys would turn round.
  EXPECT_EQ(text.rfind("{\n\t\"v\": 1,\n\t\"name\": \"beta\"", 0), 0u) << text;
  EXPECT_NE(text.find("\n\t\t{\n\t\t\t\"t\": \"crate\""), std::string::npos) << text;
  EXPECT_EQ(text.find("\n "), std::string::npos) << text;
}

TEST(MapStore, NamesThatGiveOneFileShareIt) {
  TempDir tmp;
  // Both names turn into "my_map.json", so the second save replaces the first. The differing crate
  // counts, 1 and 3, show whose record is in the file.
  const std::string first = MapStore::save_map(named("MY MAP", 1));
  const std::string second = MapStore::save_map(named("MY-MAP", 3));
  EXPECT_EQ(first, second);
  const std::vector<MapEntry> list = MapStore::list();
  // Two built-ins and one saved map; a second file would make it four.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2].name, "MY-MAP");
  EXPECT_EQ(MapStore::load_map(first)->pieces.size(), 3u);
  MapStore::delete_map(first);
  EXPECT_FALSE(fs::exists(first));
  // An id whose file is gone is still accepted and gets the default hall's name, which is what a
  // menu holding an old id shows.
  EXPECT_EQ(MapStore::name_of(first), "THE HALL");
  EXPECT_EQ(MapStore::list().size(), 2u);
}

TEST(MapStore, BadFilesAreLeftOutNamedAndUntouched) {
  TempDir tmp;
  struct Case {
    const char* file;
    std::string text;
    const char* reason;
  };
  // Each file breaks a different rule, so each needs its own reason. 1e400 is well-formed JSON but
  // beyond a double's range, and the padding alone is MAX_FILE_BYTES long, so the text around it
  // takes the file over the limit.
  const Case cases[] = {
      {"text.json", "a map, honest", "not valid JSON"},
      {"list.json", "[{\"name\": \"L\"}]", "not a JSON object"},
      {"deep.json", "{\"name\": \"D\", \"x\": " + arrays(JsonFile::MAX_DEPTH) + "}", "nested deeper"},
      {"huge.json", "{\"name\": \"H\", \"size\": 1e400}", "number out of range"},
      {"big.json", "{\"name\": \"B\", \"pad\": \"" + std::string(MapStore::MAX_FILE_BYTES, 'x') + "\"}",
       "larger than 1 MiB"},
  };
  const std::string good = MapStore::save_map(named("GOOD"));
  for (const Case& c : cases) write_file(UserData::file(MapStore::DIR, c.file), c.text);

  // The capture has to start before list(), and it spans the loads and name lookups too. The test
  // asks that each reason be reported somewhere in these calls, not by which one.
  testing::internal::CaptureStderr();
  EXPECT_EQ(names(MapStore::list()), (std::vector<std::string>{"ARENA", "WAREHOUSE", "GOOD"}));
  for (const Case& c : cases) {
    const std::string id = UserData::file(MapStore::DIR, c.file);
    EXPECT_FALSE(MapStore::load_map(id)) << c.file;
    EXPECT_EQ(MapStore::name_of(id), "THE HALL") << c.file;
  }
  const std::string said = testing::internal::GetCapturedStderr();
  for (const Case& c : cases) {
    const std::string id = UserData::file(MapStore::DIR, c.file);
    EXPECT_EQ(read_file(id), c.text) << c.file << " was rewritten";
    // The path is searched together with its reason, so a reason reported for another file does
    // not count.
    EXPECT_NE(said.find(id + ": " + c.reason), std::string::npos) << c.file << " in:\n" << said;
  }
  // Nothing was moved aside: only the six files written are there.
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(MapStore::dir())) ++files;
  EXPECT_EQ(files, 6u);
  EXPECT_TRUE(MapStore::load_map(good));
}

TEST(MapStore, OnlyPlainMapFilesOfTheMapsFolderAreReadOrDeleted) {
  TempDir tmp;
  // The same valid map text goes into every file that must be refused, so a refusal can only come
  // from where the file is or what it is called.
  const std::string map_text = MapPieces::blank("ELSEWHERE").to_json().dump();
  const std::string outside = tmp.file("elsewhere.json");
  write_file(outside, map_text);
  // The folder must really exist: it makes "/sub/../inside.json" lead to a real map on disk, and
  // that spelling is still to be refused.
  fs::create_directories(MapStore::dir() + "/sub");
  const std::string nested = MapStore::dir() + "/sub/nested.json";
  write_file(nested, map_text);
  const std::string inside = MapStore::save_map(MapPieces::blank("INSIDE"));
  const std::string not_json = UserData::file(MapStore::DIR, "notes.txt");
  write_file(not_json, map_text);
  const std::string ids[] = {
      outside,
      nested,
      not_json,
      MapStore::dir() + "/../elsewhere.json",
      MapStore::dir() + "/sub/../inside.json",
      "inside.json",
      "maps/inside.json",
      "",
      "builtin:",
      "builtin:hall",
      "builtin:arena/../x",
  };
  // delete_map is tried on every refused id, and the loop after this one checks that all four
  // files outlived it.
  for (const std::string& id : ids) {
    EXPECT_FALSE(MapStore::load_map(id)) << id;
    EXPECT_EQ(MapStore::name_of(id), "THE HALL") << id;
    MapStore::delete_map(id);
  }
  for (const std::string& path : {outside, nested, not_json, inside}) EXPECT_TRUE(fs::exists(path)) << path;
  MapStore::delete_map("builtin:arena");
  EXPECT_EQ(MapStore::name_of("builtin:arena"), "ARENA");
  EXPECT_EQ(MapStore::name_of(inside), "INSIDE");
}

TEST(MapStore, TheBuiltInsAreCleanAsShipped) {
  // Joins the piece kinds with single spaces in their stored order, so one string checks both the
  // count and the order.
  const auto kinds = [](const MapRecord& m) {
    std::string s;
    for (const PieceRecord& p : m.pieces) s += (s.empty() ? "" : " ") + p.t;
    return s;
  };
  const std::optional<MapRecord> arena = MapStore::builtin("builtin:arena");
  const std::optional<MapRecord> warehouse = MapStore::builtin("builtin:warehouse");
  ASSERT_TRUE(arena && warehouse);
  EXPECT_EQ(arena->size, 0);
  EXPECT_EQ(
      kinds(*arena),
      "platform ramp ramp low low low low low low pillar pillar block block block block crate crate crate "
      "barrel barrel player");
  EXPECT_EQ(warehouse->size, 1);
  EXPECT_EQ(
      kinds(*warehouse),
      "wall wall door wall wall wall wall door door wall wall wall door wall wall wall platform ramp "
      "platform ramp low low low low low low low block block pillar pillar pillar crate crate crate crate "
      "barrel barrel barrel gun gun gun gun gun gun player");
  // builtin() hands out the record itself while load_map() gives it as a player would get it;
  // equal records mean that loading drops or moves nothing.
  EXPECT_EQ(MapStore::load_map("builtin:arena"), arena) << "unchanged by cleaning";
  EXPECT_EQ(MapStore::load_map("builtin:warehouse"), warehouse) << "unchanged by cleaning";
  // The sniper rifle on the first platform, and the start at the +z end.
  EXPECT_EQ(warehouse->pieces[41], (PieceRecord{"gun", {14.0, 2.5, -14.0}, 0, 3}));
  // The warehouse has 46 pieces: the guns are at 39 to 44 and the player is last, at 45. A piece
  // added before them shifts these indices.
  EXPECT_EQ(warehouse->pieces[45], (PieceRecord{"player", {0.0, 0.0, 20.0}, 0, {}}));
  EXPECT_EQ(arena->pieces[2], (PieceRecord{"ramp", {0.0, 0.0, -5.0}, 2, {}}));
  EXPECT_FALSE(MapStore::builtin("builtin:hall"));
}

// A map file nested a million deep (read when a sandbox starts on it) is refused as a map
// that does not load, and the default hall plays.
TEST(MapStore, AMapNestedAMillionDeepLoadsAsNoMap) {
  TempDir tmp;
  Watchdog guard("a deep map file", std::chrono::seconds(120));
  const std::string deep = UserData::file(MapStore::DIR, "deep.json");
  // Two million brackets also exceed the 1 MiB limit, so this file breaks the size and the depth
  // rule at once. The "deep.json" of the bad files test is the one refused for its depth.
  std::ofstream(deep) << "{\"blocks\": " << arrays(1000000) << "}";
  EXPECT_FALSE(MapStore::load_map(deep));
  const std::string fine = UserData::file(MapStore::DIR, "fine.json");
  // The counterpart: the same unknown key, nested only a little, still loads, so neither the key
  // nor the lack of a name is what refuses the deep file.
  std::ofstream(fine) << "{\"blocks\": " << arrays(10) << "}";
  EXPECT_TRUE(MapStore::load_map(fine));
}
