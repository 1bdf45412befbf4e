/*
 * Turns the named fields of one JSON object into typed values and keeps the first problem as text.
 * The typed reads all go through field(), which notes the key as asked for and gives null once a
 * problem is held; they then check the type and, where there is one, the range. A caller can thus
 * read all its fields in a row without testing each and call finish() last, which compares the
 * object's keys with the noted ones. shown() and whole_within() need no reader and work on bare
 * values.
 */
#include "step_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
std::string quoted(const char* key) {
  return std::string("\"") + key + "\"";
}

std::string number_text(double v) {
  // %g keeps six significant digits, so a float limit of 0.1, which widens to 0.10000000149, still
  // prints as 0.1.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}
}  // namespace

StepReader::StepReader(const nlohmann::json& object) : object_(object) {
  // A value that is no object becomes the first problem at once, and field() then returns before
  // it would search it.
  if (!object_.is_object()) fail("must be an object of named fields, got " + shown(object_));
}

bool StepReader::has(const char* key) const {
  // Does not note the key: a field tested only here and never read is still reported as unknown by
  // finish().
  return object_.is_object() && object_.contains(key);
}

const nlohmann::json* StepReader::field(const char* key, bool required) {
  if (!ok()) return nullptr;
  asked_.emplace_back(key);
  auto it = object_.find(key);
  if (it == object_.end()) {
    if (required) fail("missing field " + quoted(key));
    return nullptr;
  }
  return &*it;
}

bool StepReader::range(const char* key, const nlohmann::json& v, double lo, double hi) {
  const double x = v.get<double>();
  if (x >= lo && x <= hi) return true;
  std::string want;
  // An infinite bound is left out of the message: with `lo` 0 and no upper bound, -2 gives "must
  // be at least 0, got -2".
  if (lo > -ANY && hi < ANY) {
    want = "between " + number_text(lo) + " and " + number_text(hi);
  } else if (lo > -ANY) {
    want = "at least " + number_text(lo);
  } else {
    want = "at most " + number_text(hi);
  }
  return fail("field " + quoted(key) + " must be " + want + ", got " + shown(v));
}

bool StepReader::text(const char* key, std::string& out, bool required) {
  const nlohmann::json* v = field(key, required);
  // Null means either absent or failed, and ok() tells them apart: an absent optional field
  // returns true and leaves the caller's default in `out`.
  if (!v) return ok();
  if (!v->is_string()) return fail("field " + quoted(key) + " must be a text, got " + shown(*v));
  out = v->get<std::string>();
  return true;
}

bool StepReader::number(const char* key, float& out, bool required, float lo, float hi) {
  // Starts from the caller's value, so an absent optional field brings the default back unchanged.
  double d = out;
  if (!number(key, d, required, lo, hi)) return false;
  // A finite double can be too large for a float: 1e39 passes an open range but becomes infinite
  // here.
  if (!std::isfinite(float(d)))
    return fail("field " + quoted(key) + " is out of range, got " + number_text(d));
  out = float(d);
  return true;
}

bool StepReader::number(const char* key, double& out, bool required, double lo, double hi) {
  const nlohmann::json* v = field(key, required);
  if (!v) return ok();
  if (!v->is_number()) return fail("field " + quoted(key) + " must be a number, got " + shown(*v));
  if (!range(key, *v, lo, hi)) return false;
  out = v->get<double>();
  return true;
}

bool StepReader::whole(const char* key, int64_t& out, bool required, int64_t lo, int64_t hi) {
  const nlohmann::json* v = field(key, required);
  if (!v) return ok();
  if (!v->is_number_integer())
    return fail("field " + quoted(key) + " must be a whole number, got " + shown(*v));
  // A plain get<int64_t>() would turn a larger unsigned value negative, 18446744073709551615 into
  // -1, so such a value is held at INT64_MAX.
  const int64_t x =
      v->is_number_unsigned() && v->get<uint64_t>() > uint64_t(INT64_MAX) ? INT64_MAX : v->get<int64_t>();
  if (x < lo || x > hi) {
    return fail("field " + quoted(key) + " must be between " + std::to_string(lo) + " and " +
                std::to_string(hi) + ", got " + shown(*v));
  }
  out = x;
  return true;
}

bool StepReader::flag(const char* key, bool& out, bool required) {
  const nlohmann::json* v = field(key, required);
  if (!v) return ok();
  if (!v->is_boolean()) return fail("field " + quoted(key) + " must be true or false, got " + shown(*v));
  out = v->get<bool>();
  return true;
}

bool StepReader::vec3(const char* key, glm::vec3& out, bool required, float limit) {
  const nlohmann::json* v = field(key, required);
  if (!v) return ok();
  const bool three = v->is_array() && v->size() == 3 &&
                     std::all_of(v->begin(), v->end(), [](const nlohmann::json& c) { return c.is_number(); });
  if (!three) return fail("field " + quoted(key) + " must be an array of 3 numbers, got " + shown(*v));
  out = {(*v)[0].get<float>(), (*v)[1].get<float>(), (*v)[2].get<float>()};
  if (!std::isfinite(out.x) || !std::isfinite(out.y) || !std::isfinite(out.z))
    return fail("field " + quoted(key) + " is out of range, got " + shown(*v));
  // Each axis is tested alone, so the limit is a cube and not a radius: with 10, the point (10,
  // 10, 10) passes though it lies about 17.3 from 0.
  if (std::fabs(out.x) > limit || std::fabs(out.y) > limit || std::fabs(out.z) > limit)
    return fail("field " + quoted(key) + " must lie within " + number_text(limit) +
                " of 0 on each axis, got " + shown(*v));
  return true;
}

bool StepReader::names(const char* key, std::vector<std::string>& out, bool required) {
  const nlohmann::json* v = field(key, required);
  if (!v) return ok();
  const std::string problem = "field " + quoted(key) + " must be a name or a list of names, got " + shown(*v);
  if (v->is_string()) {
    out = {v->get<std::string>()};
    return true;
  }
  if (!v->is_array() || v->empty()) return fail(problem);
  // Collected apart from `out`, so a bad entry halfway through leaves the caller's list as it was.
  std::vector<std::string> list;
  for (const nlohmann::json& n : *v) {
    if (!n.is_string()) return fail(problem);
    list.push_back(n.get<std::string>());
  }
  out = std::move(list);
  return true;
}

const nlohmann::json* StepReader::raw(const char* key, bool required) {
  return field(key, required);
}

bool StepReader::fail(const std::string& message) {
  // The result is false even when the message is dropped, so a read can end with `return
  // fail(...)`.
  if (error_.empty()) error_ = message;
  return false;
}

std::string StepReader::finish() {
  // Skipped once a problem is held: later reads no longer note their keys, and good fields would
  // be called unknown.
  if (ok() && object_.is_object()) {
    for (const auto& [key, v] : object_.items()) {
      if (std::find(asked_.begin(), asked_.end(), key) == asked_.end()) {
        fail("unknown field \"" + key + "\"");
        break;
      }
    }
  }
  return error_;
}

std::string StepReader::shown(const nlohmann::json& v) {
  std::string s = v.dump();
  // A dump of 41 bytes is cut to 37 plus three dots, 40 in all; one of exactly 40 stays whole.
  if (s.size() > 40) s = s.substr(0, 37) + "...";
  return s;
}

bool StepReader::whole_within(const nlohmann::json& v, int64_t lo, int64_t hi) {
  if (!v.is_number_integer()) return false;
  // `hi >= 0` has to come first: cast to unsigned, a `hi` of -1 would be the largest value and let
  // everything through. The cast back to signed is exact, as the value is at most `hi` by then.
  if (v.is_number_unsigned())
    return hi >= 0 && v.get<uint64_t>() <= uint64_t(hi) && int64_t(v.get<uint64_t>()) >= lo;
  const int64_t x = v.get<int64_t>();
  return x >= lo && x <= hi;
}
