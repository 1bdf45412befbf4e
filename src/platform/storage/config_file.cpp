/*
 * Turns settings text into ordered sections of JSON values and back. load passes the file's text
 * to parse, which gives parse_line one trimmed line at a time, and good values are stored through
 * set. After a failed read or a skipped line, set_aside writes what survived with to_text and
 * reports the damage. data_ holds the order and places_ the positions in it, so both must change
 * together.
 */
#include "platform/storage/config_file.h"

#include <cmath>
#include <filesystem>

#include "platform/storage/atomic_file.h"
#include "platform/storage/damaged_files.h"
#include "platform/storage/json_file.h"

namespace {
// An array, not a pointer, so sizeof counts 4 bytes with the terminating zero and parse starts at
// position 3.
constexpr char UTF8_BOM[] = "\xEF\xBB\xBF";

// Stripping \r lets files with Windows line ends read the same.
std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  const size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// Section names and keys are plain text: no control bytes (stray binary in a damaged file).
bool plain_name(const std::string& s) {
  if (s.empty()) return false;
  // Without the cast, bytes of non-ASCII letters would be negative where char is signed and the
  // name would be refused.
  for (const char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return true;
}
}  // namespace

bool ConfigFile::load(const std::string& path, size_t max_bytes) {
  clear();
  skipped_ = 0;
  damage_.clear();
  kept_as_.clear();
  AtomicFile::remove_stale_temps(path);
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return true;
  std::string text;
  const std::string unread = AtomicFile::read_at_most(path, max_bytes, text);
  // After a failed read parse never runs, so the config is still empty and set_aside offers an
  // empty text as the replacement.
  if (unread.empty() && parse(text)) return true;
  if (!unread.empty()) {
    damage_ = unread;
  } else {
    damage_ = std::to_string(skipped_) + (skipped_ == 1 ? " line" : " lines") + " could not be read";
  }
  set_aside(path);
  return false;
}

void ConfigFile::set_aside(const std::string& path) {
  // What could be read takes the file's place, so the next start reads the same values even
  // if nothing is saved before then; the file as it was stays for the player to look at.
  const std::string error = AtomicFile::replace_damaged(path, to_text(), kept_as_);
  DamagedFiles::report({path, damage_, kept_as_, error});
}

bool ConfigFile::parse(const std::string& text) {
  clear();
  skipped_ = 0;
  std::string section;
  bool section_ok = false;
  // A byte-order mark, as some editors write at the start of a UTF-8 file, is not text.
  size_t pos = text.rfind(UTF8_BOM, 0) == 0 ? sizeof UTF8_BOM - 1 : 0;
  // A last line without a newline still counts: for "a", end is 1 and pos becomes 2, which ends
  // the loop. Text ending in a newline gives one more empty line, which is passed over.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (!parse_line(line, section, section_ok)) ++skipped_;
  }
  return skipped_ == 0;
}

bool ConfigFile::parse_line(const std::string& line, std::string& section, bool& section_ok) {
  if (line.front() == '[') {
    // A lone "[" does not end in "]", so size() - 2 is never taken of a one-character line. "[
    // video ]" gives "video"; "[]" gives an empty name and is refused.
    const std::string name = line.back() == ']' ? trim(line.substr(1, line.size() - 2)) : "";
    section_ok = plain_name(name);
    // Dropping the old name keeps keys after a broken header out of the section above it. A good
    // header stores nothing by itself, so a section without keys is gone after to_text.
    section = section_ok ? name : "";
    return section_ok;
  }
  if (!section_ok) return false;
  // The first "=" splits the line, so a value may contain more of them but a key cannot.
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  const std::string key = trim(line.substr(0, eq));
  if (!plain_name(key)) return false;
  // The game's one JSON parse: a value nested past its limit is a damaged line like any other.
  std::optional<Json> value = JsonFile::parse(trim(line.substr(eq + 1)));
  if (!value) return false;
  set(section, key, std::move(*value));
  return true;
}

// Relies on dump without an indent keeping each value on one line, with line breaks inside strings
// escaped, because parse ends a value at the newline.
std::string ConfigFile::to_text() const {
  std::string out;
  for (const Section& s : data_) {
    if (!out.empty()) out += "\n";
    out += "[" + s.name + "]\n";
    // nlohmann writes numbers locale-free; non-finite numbers would turn into null.
    for (const auto& [key, value] : s.keys) out += key + "=" + value.dump() + "\n";
  }
  return out;
}

std::string ConfigFile::save(const std::string& path) const {
  return AtomicFile::write(path, to_text());
}

// try_emplace offers the next free position and leaves an existing entry alone. A repeated key
// therefore keeps its first place and takes the last value: a=1, b=2, a=3 is written back as a=3,
// b=2.
void ConfigFile::set(const std::string& section, const std::string& key, Json value) {
  const auto [at, new_section] = places_.try_emplace(section, data_.size());
  if (new_section) data_.push_back({section, {}, {}});
  Section& s = data_[at->second];
  const auto [place, new_key] = s.places.try_emplace(key, s.keys.size());
  if (new_key) {
    s.keys.emplace_back(key, std::move(value));
  } else {
    s.keys[place->second].second = std::move(value);
  }
}

const ConfigFile::Section* ConfigFile::find(const std::string& section) const {
  const auto it = places_.find(section);
  return it == places_.end() ? nullptr : &data_[it->second];
}

// The pointer leads into the section's own storage, so don't hold it across set, erase_section or
// clear.
const ConfigFile::Json* ConfigFile::get(const std::string& section, const std::string& key) const {
  const Section* s = find(section);
  if (!s) return nullptr;
  const auto it = s->places.find(key);
  return it == s->places.end() ? nullptr : &s->keys[it->second].second;
}

bool ConfigFile::has(const std::string& section, const std::string& key) const {
  return get(section, key) != nullptr;
}

bool ConfigFile::get_bool(const std::string& s, const std::string& k, bool fallback) const {
  const Json* v = get(s, k);
  return v && v->is_boolean() ? v->get<bool>() : fallback;
}

double ConfigFile::get_number(const std::string& s, const std::string& k, double fallback) const {
  const Json* v = get(s, k);
  if (!v || !v->is_number()) return fallback;
  const double d = v->get<double>();
  return std::isfinite(d) ? d : fallback;
}

long long ConfigFile::get_int(const std::string& s, const std::string& k, long long fallback) const {
  const Json* v = get(s, k);
  if (!v || !v->is_number()) return fallback;
  if (v->is_number_integer()) return v->get<long long>();
  const double d = v->get<double>();
  // 78.0 reads as 78, while 78.5 gives the fallback. The bound lies just under the long long limit
  // of about 9.22e18, beyond which the cast is undefined.
  if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > 9.0e18) return fallback;
  return static_cast<long long>(d);
}

std::string ConfigFile::get_string(const std::string& s, const std::string& k,
                                   const std::string& fallback) const {
  const Json* v = get(s, k);
  return v && v->is_string() ? v->get<std::string>() : fallback;
}

std::optional<ConfigFile::Json> ConfigFile::get_array(const std::string& s, const std::string& k) const {
  const Json* v = get(s, k);
  if (!v || !v->is_array()) return std::nullopt;
  return *v;
}

std::optional<ConfigFile::Json> ConfigFile::get_object(const std::string& s, const std::string& k) const {
  const Json* v = get(s, k);
  if (!v || !v->is_object()) return std::nullopt;
  return *v;
}

std::vector<std::string> ConfigFile::sections() const {
  std::vector<std::string> out;
  for (const Section& s : data_) out.push_back(s.name);
  return out;
}

std::vector<std::string> ConfigFile::keys(const std::string& section) const {
  std::vector<std::string> out;
  if (const Section* s = find(section))
    for (const auto& [k, v] : s->keys) out.push_back(k);
  return out;
}

void ConfigFile::erase_section(const std::string& section) {
  const auto it = places_.find(section);
  if (it == places_.end()) return;
  data_.erase(data_.begin() + std::ptrdiff_t(it->second));
  // Sections after the erased one move down a place, so their old positions would be wrong.
  places_.clear();
  for (size_t i = 0; i < data_.size(); ++i) places_.emplace(data_[i].name, i);
}

void ConfigFile::clear() {
  data_.clear();
  places_.clear();
}
