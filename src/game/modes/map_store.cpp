/*
 * Resolves map ids to cleaned records and reads, writes and removes the user's map files. load_map
 * sends ids with the built-in prefix to builtin and puts other non-empty ids through _file_of
 * before touching the disk; both routes end in MapPieces::clean. list and name_of rest on
 * load_map, so a user file that does not load is left out of the list and shows as the hall.
 */
#include "game/modes/map_store.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "game/modes/map_pieces.h"
#include "platform/render/font_utf8.h"
#include "platform/storage/json_file.h"
#include "platform/storage/user_data.h"

namespace fs = std::filesystem;

namespace {
// One tab per level, as the files are written.
constexpr int INDENT = 1;
constexpr char INDENT_CHAR = '\t';
constexpr const char* EMPTY_FILE_NAME = "map";

bool is_space(char c) {
  // Tests bytes, not characters: no byte of a multi-byte UTF-8 character matches, so trimming
  // cannot split one.
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

void report(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "map %s: %s\n", path.c_str(), why.c_str());
}
}  // namespace

std::string MapStore::dir() {
  return UserData::file(DIR);
}

std::string MapStore::_file_of(const std::string& id) {
  const fs::path path(id);
  const std::string name = path.filename().string();
  if (!UserData::is_plain_name(name) || !ends_with(name, EXTENSION)) return "";
  // The parent must equal the maps folder itself, so a file in a subfolder is refused even when
  // its own name is plain.
  if (path.parent_path() != fs::path(dir())) return "";
  return name;
}

// list dereferences this result for each entry of BUILTIN_IDS, so a new id there needs a branch
// here too.
std::optional<MapRecord> MapStore::builtin(const std::string& id) {
  if (id == BUILTIN_IDS[0]) return _arena();
  if (id == BUILTIN_IDS[1]) return _warehouse();
  return std::nullopt;
}

std::optional<MapRecord> MapStore::load_map(const std::string& id) {
  if (id.empty()) return std::nullopt;
  // rfind with position 0 matches only at the very start, which makes it a prefix test.
  if (id.rfind(BUILTIN_PREFIX, 0) == 0) {
    const std::optional<MapRecord> m = builtin(id);
    if (!m) return std::nullopt;
    return MapPieces::clean(*m);
  }
  if (_file_of(id).empty()) return std::nullopt;
  std::error_code ec;
  // A map that was deleted is no surprise: it plays as the hall without a word.
  if (!fs::exists(id, ec)) return std::nullopt;
  // On failure file_size returns the largest uintmax_t, which would pass for an oversized file;
  // testing ec last rules that out and leaves the error to the read below.
  if (fs::is_regular_file(id, ec) && fs::file_size(id, ec) > MAX_FILE_BYTES && !ec) {
    report(id, "larger than " + std::to_string(MAX_FILE_BYTES >> 20) + " MiB");
    return std::nullopt;
  }
  std::string why;
  const std::optional<JsonFile::Json> doc = JsonFile::read(id, &why);
  if (!doc) {
    report(id, why);
    return std::nullopt;
  }
  if (!doc->is_object()) {
    report(id, "not a JSON object");
    return std::nullopt;
  }
  return MapPieces::clean(*doc);
}

std::string MapStore::name_of(const std::string& id) {
  const std::optional<MapRecord> m = load_map(id);
  return m ? m->name : HALL_NAME;
}

std::vector<MapEntry> MapStore::list() {
  std::vector<MapEntry> out;
  for (const char* id : BUILTIN_IDS) out.push_back({id, builtin(id)->name, true});
  std::vector<MapEntry> user;
  const fs::path folder(dir());
  for (const std::string& name : UserData::list(DIR, EXTENSION)) {
    const std::string id = (folder / name).string();
    if (const std::optional<MapRecord> m = load_map(id)) user.push_back({id, m->name, false});
  }
  // Character-code order of the names; equal names by id, so the order is the same every time.
  std::sort(user.begin(), user.end(), [](const MapEntry& a, const MapEntry& b) {
    return a.name != b.name ? a.name < b.name : a.id < b.id;
  });
  // Only the user's maps were sorted, so the built-ins keep their place at the front.
  out.insert(out.end(), user.begin(), user.end());
  return out;
}

std::string MapStore::save_map(const MapRecord& record) {
  // Cleaning comes first so that the file name is made from the same shortened name that is stored
  // inside the file.
  const MapRecord clean = MapPieces::clean(record);
  const std::string path = UserData::file(DIR, file_name(clean.name));
  if (const std::string why = JsonFile::write(path, clean.to_json(), INDENT, INDENT_CHAR); !why.empty()) {
    report(path, why);
    return "";
  }
  return path;
}

void MapStore::delete_map(const std::string& id) {
  if (id.rfind(BUILTIN_PREFIX, 0) == 0) return;
  if (const std::string name = _file_of(id); !name.empty()) UserData::remove(DIR, name);
}

std::string MapStore::file_name(const std::string& name) {
  size_t begin = 0, end = name.size();
  while (begin < end && is_space(name[begin])) ++begin;
  while (end > begin && is_space(name[end - 1])) --end;
  const std::string_view trimmed(name.data() + begin, end - begin);
  std::string out;
  // One "_" for every character that is not a-z or 0-9, a character outside ASCII included.
  for (size_t i = 0; i < trimmed.size();) {
    // next moves i past the whole character, so a multi-byte one yields a single underscore.
    char32_t c = FontUtf8::next(trimmed, i);
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    const bool kept = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    out.push_back(kept ? char(c) : '_');
  }
  // At most one underscore goes from each end: "A-b!" becomes "a_b_" and then "a_b.json", while
  // "!!a" becomes "__a" and keeps one, "_a.json".
  if (!out.empty() && out.front() == '_') out.erase(0, 1);
  if (!out.empty() && out.back() == '_') out.pop_back();
  // A name such as "!" has nothing left by now and is saved as "map.json".
  if (out.empty()) out = EMPTY_FILE_NAME;
  return out + EXTENSION;
}
