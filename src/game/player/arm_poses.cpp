#include "game/player/arm_poses.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

constexpr std::array<int64_t, 5> POW10{1, 10, 100, 1000, 10000};
// A snapped value is printed from a 64-bit count of steps; beyond this many steps (far past any
// place or angle of a hand) it is held at the limit rather than overflow.
constexpr double STEPS_MAX = 9.0e15;
// Where an entry of the table ends: its last line holds one tab, "}" and ",".
constexpr std::string_view ENTRY_END = "\n\t},\n";

void append_int(std::string& out, int64_t n) {
  std::array<char, 24> buf{};
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), n);
  out.append(buf.data(), res.ptr);
}

// floor(x / step + 0.5) steps of 10^-places, printed by integer arithmetic so that no binary
// fraction shows through.
void append_number(std::string& out, double x, int places) {
  const int64_t scale = POW10[size_t(std::clamp(places, 1, int(POW10.size()) - 1))];
  double steps = std::floor(x * double(scale) + 0.5);
  if (!std::isfinite(steps)) steps = 0.0;
  int64_t n = int64_t(std::clamp(steps, -STEPS_MAX, STEPS_MAX));
  if (n < 0) {
    out += '-';
    n = -n;
  }
  append_int(out, n / scale);
  out += '.';
  int64_t frac = n % scale;
  int digits = places;
  while (digits > 1 && frac % 10 == 0) {
    frac /= 10;
    --digits;
  }
  // Leading zeros of the fraction ("0.0875") are written before its digits.
  for (int64_t lead = POW10[size_t(digits - 1)]; lead > 1 && frac < lead; lead /= 10) out += '0';
  append_int(out, frac);
}

void append_vec(std::string& out, const glm::dvec3& v) {
  out += ArmPoses::VEC;
  out += '(';
  for (int i = 0; i < 3; ++i) {
    if (i) out += ", ";
    append_number(out, v[i], ArmPoses::VEC_PLACES);
  }
  out += ')';
}

// `"key": ` with the side's prefix when given.
void append_key(std::string& out, std::string_view side, std::string_view key) {
  out += '"';
  if (!side.empty()) {
    out += side;
    out += '_';
  }
  out += key;
  out += "\": ";
}

void append_vec_item(std::string& out, std::string_view side, std::string_view key, const glm::dvec3& v) {
  append_key(out, side, key);
  append_vec(out, v);
}

void append_fold_item(std::string& out, std::string_view side, std::string_view key, double x) {
  append_key(out, side, key);
  append_number(out, x, ArmPoses::FOLD_PLACES);
}

// Where `s` stands at the start of a line of `text`, at or after `from`; npos when nowhere.
size_t find_line(std::string_view text, std::string_view s, size_t from = 0) {
  for (size_t at = text.find(s, from); at != std::string_view::npos; at = text.find(s, at + 1))
    if (at == 0 || text[at - 1] == '\n') return at;
  return std::string_view::npos;
}

// The braces of one entry in JSON: vector literals become lists and the comma that ends every
// item line is dropped before a closing brace or bracket.
std::string as_json(std::string_view body) {
  const std::string vec_open = std::string(ArmPoses::VEC) + "(";
  std::string out;
  out.reserve(body.size());
  for (size_t i = 0; i < body.size(); ++i) {
    if (body.compare(i, vec_open.size(), vec_open) == 0) {
      out += '[';
      i += vec_open.size() - 1;
      continue;
    }
    const char c = body[i];
    if (c == ')') {
      out += ']';
      continue;
    }
    if (c == ',') {
      const size_t next = body.find_first_not_of(" \t\n", i + 1);
      if (next != std::string_view::npos && (body[next] == '}' || body[next] == ']')) continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

const std::vector<ArmPoses::Entry> ArmPoses::POSES = ArmPoses::read(ArmPoses::TEXT);

const ArmPose* ArmPoses::find(Gun::Id gun) {
  for (const Entry& e : POSES)
    if (e.gun == gun) return &e.pose;
  return nullptr;
}

std::string ArmPoses::number(double x, int places) {
  std::string out;
  append_number(out, x, places);
  return out;
}

std::string ArmPoses::_v(const glm::dvec3& v) {
  std::string out;
  append_vec(out, v);
  return out;
}

void ArmPoses::_hands(std::string& out, const std::array<ArmPose::Hand, 2>& hands, std::string_view indent) {
  for (int s = 0; s < 2; ++s) {
    const ArmPose::Hand& h = hands[size_t(s)];
    const std::string_view side = ArmPose::SIDES[size_t(s)];
    // 1. Where the hand is and where its elbow points.
    out += indent;
    append_vec_item(out, side, "pos", h.pos);
    out += ", ";
    append_vec_item(out, side, "rot", h.rot);
    out += ", ";
    append_vec_item(out, side, "pole", h.pole);
    out += ",\n";
    // 2. The fingers and the thumb.
    out += indent;
    append_key(out, side, "curl");
    out += '[';
    for (size_t i = 0; i < h.curl.size(); ++i) {
      if (i) out += ", ";
      append_number(out, h.curl[i], FOLD_PLACES);
    }
    out += "], ";
    append_vec_item(out, side, "thumb", h.thumb);
    out += ", ";
    append_fold_item(out, side, "thumb_bend", h.thumb_bend);
    out += ",\n";
    // 3., 4. Only what the stance has.
    if (h.thumb_pos) {
      out += indent;
      append_vec_item(out, side, "thumb_pos", *h.thumb_pos);
      out += ",\n";
    }
    if (h.palm) {
      out += indent;
      append_fold_item(out, side, "palm", *h.palm);
      out += ",\n";
    }
  }
}

std::string ArmPoses::entry(std::string_view gun, const ArmPose& p) {
  std::string out;
  out.reserve(3072);
  // 1.
  out += "\t\"";
  out += gun;
  out += "\": {\n";
  // 2.
  out += "\t\t";
  append_vec_item(out, "", "hip", p.hip);
  out += ", ";
  append_vec_item(out, "", "hip_rot", p.hip_rot);
  out += ",\n";
  // 3. The eye only with "eye"; its turn is zero when the record has none.
  if (p.eye) {
    out += "\t\t";
    append_vec_item(out, "", "eye", *p.eye);
    out += ", ";
    append_vec_item(out, "", "eye_rot", p.eye_rot.value_or(glm::dvec3(0.0)));
    out += ",\n";
  }
  // 4.
  _hands(out, p.hands, "\t\t");
  // 5. The aimed stance closes on a line of two tabs, so that no search for an entry's end
  // stops inside it.
  if (p.aim) {
    out += "\t\t\"aim\": {\n\t\t\t";
    append_vec_item(out, "", "gun", p.aim->gun);
    out += ", ";
    append_vec_item(out, "", "gun_rot", p.aim->gun_rot);
    out += ",\n";
    _hands(out, p.aim->hands, "\t\t\t");
    out += "\t\t},\n";
  }
  // 6.
  out += "\t},";
  return out;
}

ArmPoses::Edited ArmPoses::with_entry(std::string_view text, std::string_view gun, const ArmPose& p) {
  const std::string head = "\t\"" + std::string(gun) + "\": {";
  const std::string e = entry(gun, p);
  // 1., 2. The gun's entry, replaced in its place. One that never closes is not touched: a
  // second entry of the gun would follow it.
  if (const size_t at = find_line(text, head); at != std::string_view::npos) {
    const size_t end = text.find(ENTRY_END, at);
    if (end == std::string_view::npos) return {std::string(text), false};
    std::string out(text.substr(0, at));
    out += e;
    out += '\n';
    out += text.substr(end + ENTRY_END.size());
    return {std::move(out), true};
  }
  // 3. A new entry goes last, before the line that closes the table.
  const size_t open = find_line(text, OPENING);
  const size_t close = open == std::string_view::npos ? open : text.find("\n}", open);
  if (close == std::string_view::npos) return {std::string(text), false};
  std::string out(text.substr(0, close + 1));
  out += e;
  out += '\n';
  out += text.substr(close + 1);
  return {std::move(out), true};
}

std::vector<ArmPoses::Entry> ArmPoses::read(std::string_view text) {
  std::vector<Entry> out;
  for (size_t at = find_line(text, "\t\""); at != std::string_view::npos;
       at = find_line(text, "\t\"", at + 1)) {
    const size_t name_end = text.find('"', at + 2);
    if (name_end == std::string_view::npos) break;
    const std::string_view name = text.substr(at + 2, name_end - at - 2);
    const size_t end = text.find(ENTRY_END, name_end);
    if (text.compare(name_end, 4, "\": {") != 0 || end == std::string_view::npos) continue;
    // From the entry's opening brace to the "}" of its last line.
    const size_t body_at = name_end + 3;
    const std::string json = as_json(text.substr(body_at, end + 3 - body_at));
    const std::optional<Gun::Id> gun = Gun::parse(name);
    const nlohmann::ordered_json v = nlohmann::ordered_json::parse(json, nullptr, false);
    if (!gun || v.is_discarded()) continue;
    if (std::optional<ArmPose> pose = ArmPose::from_json(v)) out.push_back({*gun, std::move(*pose)});
  }
  return out;
}
