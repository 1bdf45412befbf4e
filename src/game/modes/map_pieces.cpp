#include "game/modes/map_pieces.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "game/weapons/guns.h"
#include "platform/math/math_util.h"
#include "platform/render/font_utf8.h"

namespace {
// Turns a whole count of quarter turns into 0..3.
constexpr double TURNS = 4.0;

// The text form of a value: a text as it is, anything else as its JSON (a number 5 is "5").
template <class J>
std::string text_form(const J& v) {
  if (v.is_string()) return v.template get<std::string>();
  return v.dump(-1, ' ', false, J::error_handler_t::replace);
}

// The first `n` characters, as valid UTF-8: a malformed byte counts as one character and is
// written as U+FFFD, so the cut never splits a character and the result is always writable.
std::string first_chars(const std::string& s, size_t n) {
  std::string out;
  size_t i = 0;
  for (size_t count = 0; count < n && i < s.size(); ++count) FontUtf8::append(out, FontUtf8::next(s, i));
  return out;
}

// A number field: nothing when missing or not a finite number (text, a flag, a list, null).
template <class J>
std::optional<double> number(const J& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  const double v = it->template get<double>();
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// The whole part toward zero, clamped while still a real number, so that a huge value (1e300)
// never reaches an integer conversion.
int whole_clamped(double v, int lo, int hi) {
  return int(std::clamp(std::trunc(v), double(lo), double(hi)));
}

int quarter_turns(double v) {
  double r = std::fmod(std::trunc(v), TURNS);
  if (r < 0.0) r += TURNS;
  return int(r);
}

// "p" as three finite numbers, or nothing.
template <class J>
std::optional<glm::dvec3> position(const J& entry) {
  const auto it = entry.find("p");
  if (it == entry.end() || !it->is_array() || it->size() != 3) return std::nullopt;
  glm::dvec3 p;
  for (int i = 0; i < 3; ++i) {
    const J& c = (*it)[size_t(i)];
    if (!c.is_number()) return std::nullopt;
    p[i] = c.template get<double>();
    // Not-a-number passes every bound below, and would reach the physics and the navigation.
    if (!std::isfinite(p[i])) return std::nullopt;
  }
  return p;
}

// The entry as a piece of a map with half side `half`, or nothing when it breaks a rule.
template <class J>
std::optional<PieceRecord> piece_of(const J& entry, double half) {
  if (!entry.is_object()) return std::nullopt;
  const auto t = entry.find("t");
  if (t == entry.end()) return std::nullopt;
  const MapPieces::Kind* kind = MapPieces::kind(text_form(*t));
  if (!kind) return std::nullopt;
  const std::optional<glm::dvec3> p = position(entry);
  if (!p) return std::nullopt;
  if (std::fabs(p->x) > half || std::fabs(p->z) > half || p->y < 0.0 || p->y > MapPieces::MAX_Y)
    return std::nullopt;
  PieceRecord piece;
  piece.t = kind->key;
  piece.p = *p;
  piece.r = quarter_turns(number(entry, "r").value_or(0.0));
  if (piece.t == "gun") piece.k = whole_clamped(number(entry, "k").value_or(0.0), 0, Guns::COUNT - 1);
  return piece;
}

// Only the last start and the last battle point of the input survive.
bool is_single(const std::string& key) {
  return key == "player" || key == "point";
}

template <class J>
MapRecord clean_json(const J& in) {
  MapRecord out;
  if (!in.is_object()) return out;
  if (const auto name = in.find("name"); name != in.end())
    out.name = first_chars(text_form(*name), MapPieces::NAME_CHARS);
  out.size = whole_clamped(number(in, "size").value_or(double(MapPieces::DEFAULT_SIZE)), 0,
                           int(MapPieces::SIZES.size()) - 1);
  const double half = MapPieces::SIZES[size_t(out.size)];
  const auto pieces = in.find("pieces");
  if (pieces == in.end() || !pieces->is_array()) return out;
  for (const J& entry : *pieces) {
    std::optional<PieceRecord> piece = piece_of(entry, half);
    if (!piece) continue;
    if (is_single(piece->t))
      std::erase_if(out.pieces, [&](const PieceRecord& kept) { return kept.t == piece->t; });
    out.pieces.push_back(std::move(*piece));
    if (int(out.pieces.size()) >= MapPieces::MAX_PIECES) break;
  }
  return out;
}
}  // namespace

MapRecord MapPieces::blank(const std::string& name) {
  MapRecord m;
  m.name = name;
  return m;
}

MapRecord MapPieces::clean(const nlohmann::json& record) {
  return clean_json(record);
}

MapRecord MapPieces::clean(const nlohmann::ordered_json& record) {
  return clean_json(record);
}

MapRecord MapPieces::clean(const MapRecord& record) {
  return clean_json(record.to_json());
}

float MapPieces::half_of(const MapRecord& record) {
  return SIZES[size_t(std::clamp(record.size, 0, int(SIZES.size()) - 1))];
}

glm::vec3 MapPieces::pos(const PieceRecord& piece) {
  return glm::vec3(piece.p);
}

float MapPieces::yaw(const PieceRecord& piece) {
  return float(piece.r) * kHalfPi;
}

GroundRect MapPieces::footprint(const PieceRecord& piece) {
  const Kind* k = kind(piece.t);
  if (!k) return {};
  const bool odd = (piece.r & 1) != 0;
  const glm::vec2 half = 0.5f * (odd ? glm::vec2(k->size.z, k->size.x) : glm::vec2(k->size.x, k->size.z));
  const glm::vec2 centre(float(piece.p.x), float(piece.p.z));
  return {centre - half, centre + half};
}

const MapPieces::Kind* MapPieces::kind(std::string_view key) {
  for (const Kind& k : PIECES)
    if (key == k.key) return &k;
  return nullptr;
}

bool MapPieces::is_marker(std::string_view key) {
  const Kind* k = kind(key);
  return k && k->cls == Class::MARKER;
}

glm::vec3 MapPieces::turned(const glm::vec3& local, int r) {
  // Counter-clockwise seen from above: one quarter turn takes local -z to world -x.
  switch (((r % 4) + 4) % 4) {
    case 1:
      return {local.z, local.y, -local.x};
    case 2:
      return {-local.x, local.y, -local.z};
    case 3:
      return {-local.z, local.y, local.x};
    default:
      return local;
  }
}
