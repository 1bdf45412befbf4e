#include "platform/storage/config_file.h"

#include <cmath>
#include <filesystem>

#include "platform/storage/atomic_file.h"
#include "platform/storage/json_file.h"

namespace {
constexpr char UTF8_BOM[] = "\xEF\xBB\xBF";

std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  const size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// Section names and keys are plain text: no control bytes (stray binary in a damaged file).
bool plain_name(const std::string& s) {
  if (s.empty()) return false;
  for (const char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return true;
}
}  // namespace

bool ConfigFile::load(const std::string& path) {
  data_.clear();
  skipped_ = 0;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return true;
  std::string text;
  if (!AtomicFile::read(path, text)) {
    AtomicFile::keep_as_bad(path);
    return false;
  }
  if (parse(text)) return true;
  // The file as it was stays for the player to look at; what could be read takes its place,
  // so the next start reads the same values even if nothing is saved before then.
  if (!AtomicFile::keep_as_bad(path).empty()) save(path);
  return false;
}

bool ConfigFile::parse(const std::string& text) {
  data_.clear();
  skipped_ = 0;
  std::string section;
  bool section_ok = false;
  // A byte-order mark, as some editors write at the start of a UTF-8 file, is not text.
  size_t pos = text.rfind(UTF8_BOM, 0) == 0 ? sizeof UTF8_BOM - 1 : 0;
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
    const std::string name = line.back() == ']' ? trim(line.substr(1, line.size() - 2)) : "";
    section_ok = plain_name(name);
    section = section_ok ? name : "";
    return section_ok;
  }
  if (!section_ok) return false;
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

std::string ConfigFile::to_text() const {
  std::string out;
  for (const auto& [section, keys] : data_) {
    if (!out.empty()) out += "\n";
    out += "[" + section + "]\n";
    // nlohmann writes numbers locale-free; non-finite numbers would turn into null.
    for (const auto& [key, value] : keys) out += key + "=" + value.dump() + "\n";
  }
  return out;
}

std::string ConfigFile::save(const std::string& path) const {
  return AtomicFile::write(path, to_text());
}

void ConfigFile::set(const std::string& section, const std::string& key, Json value) {
  for (auto& [name, keys] : data_) {
    if (name != section) continue;
    for (auto& [k, v] : keys) {
      if (k == key) {
        v = std::move(value);
        return;
      }
    }
    keys.emplace_back(key, std::move(value));
    return;
  }
  data_.push_back({section, {{key, std::move(value)}}});
}

const ConfigFile::Json* ConfigFile::get(const std::string& section, const std::string& key) const {
  for (const auto& [name, keys] : data_) {
    if (name != section) continue;
    for (const auto& [k, v] : keys)
      if (k == key) return &v;
  }
  return nullptr;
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
  for (const auto& [name, keys] : data_) out.push_back(name);
  return out;
}

std::vector<std::string> ConfigFile::keys(const std::string& section) const {
  std::vector<std::string> out;
  for (const auto& [name, keys] : data_)
    if (name == section)
      for (const auto& [k, v] : keys) out.push_back(k);
  return out;
}

void ConfigFile::erase_section(const std::string& section) {
  std::erase_if(data_, [&](const auto& e) { return e.first == section; });
}
