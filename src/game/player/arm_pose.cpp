/*
 * Turns a hand pose into JSON and back. Reading goes through one template for both JSON kinds: a
 * reader takes the keys in turn, clamps ranged numbers and notes the first fault, and the pose is
 * handed out only when no fault was noted. The aimed stance is read by a second reader whose fault
 * is passed up to the first. Writing lays down keys in a fixed order and leaves out absent
 * optional values, which reading then takes as absent again.
 */
#include "game/player/arm_pose.h"

#include <algorithm>
#include <cmath>

namespace {

// Reads one record, keeping the first fault. Written once for both JSON kinds (the config
// file's ordered one and the probe's plain one).
template <class Json>
class Reader {
 public:
  // Keeps a reference, so the JSON object must outlive the reader.
  explicit Reader(const Json& object) : object_(object) {}

  bool ok() const { return why_.empty(); }
  const std::string& why() const { return why_; }

  // The value of a key, null when it is absent or null (a required one is then a fault).
  const Json* field(const std::string& key, bool required) {
    const auto it = object_.find(key);
    if (it != object_.end() && !it->is_null()) return &*it;
    if (required) fail("missing \"" + key + "\"");
    return nullptr;
  }

  void vec(const std::string& key, glm::dvec3& out) {
    if (const Json* v = field(key, true)) read_vec(key, *v, out);
  }
  // The type of out picks this overload: an absent key leaves out as it was, but a present,
  // malformed one is still a fault.
  void vec(const std::string& key, std::optional<glm::dvec3>& out) {
    const Json* v = field(key, false);
    if (!v) return;
    glm::dvec3 read{0.0};
    if (read_vec(key, *v, read)) out = read;
  }
  void number(const std::string& key, double& out, double lo, double hi) {
    if (const Json* v = field(key, true)) read_number(key, *v, out, lo, hi);
  }
  void number(const std::string& key, std::optional<double>& out, double lo, double hi) {
    const Json* v = field(key, false);
    if (!v) return;
    double read = 0.0;
    if (read_number(key, *v, read, lo, hi)) out = read;
  }
  void curls(const std::string& key, std::array<double, 4>& out) {
    const Json* v = field(key, true);
    if (!v) return;
    // The size is checked first because indexing a const JSON array past its end is undefined.
    if (!v->is_array() || v->size() != out.size()) {
      fail("\"" + key + "\" is not a list of four numbers");
      return;
    }
    for (size_t i = 0; i < out.size(); ++i)
      if (!read_number(key, (*v)[i], out[i], 0.0, 1.0)) return;
  }

  void hand(const std::string& side, ArmPose::Hand& h) {
    vec(side + "_pos", h.pos);
    vec(side + "_rot", h.rot);
    vec(side + "_pole", h.pole);
    curls(side + "_curl", h.curl);
    vec(side + "_thumb", h.thumb);
    number(side + "_thumb_bend", h.thumb_bend, -1.0, 1.0);
    // thumb_pos and palm are optional members, so their calls take the overloads that accept a
    // missing key.
    vec(side + "_thumb_pos", h.thumb_pos);
    number(side + "_palm", h.palm, 0.0, 1.0);
  }
  void hands(std::array<ArmPose::Hand, 2>& out) {
    for (int s = 0; s < 2; ++s) hand(std::string(ArmPose::SIDES[size_t(s)]), out[size_t(s)]);
  }

  bool fail(const std::string& why) {
    // Later faults are dropped, so the reason names the first key at fault in reading order.
    // Returning false lets a read helper fail in one statement.
    if (why_.empty()) why_ = why;
    return false;
  }

 private:
  // The type test comes first because get throws when asked for a double from a string or a list.
  bool finite_number(const Json& v) { return v.is_number() && std::isfinite(v.template get<double>()); }
  bool read_vec(const std::string& key, const Json& v, glm::dvec3& out) {
    if (!v.is_array() || v.size() != 3 || !finite_number(v[0]) || !finite_number(v[1]) ||
        !finite_number(v[2]))
      return fail("\"" + key + "\" is not a list of three numbers");
    out = {v[0].template get<double>(), v[1].template get<double>(), v[2].template get<double>()};
    return true;
  }
  bool read_number(const std::string& key, const Json& v, double& out, double lo, double hi) {
    if (!finite_number(v)) return fail("\"" + key + "\" is not a number");
    // Out of range is no fault: a curl of 1.2 reads as 1.0.
    out = std::clamp(v.template get<double>(), lo, hi);
    return true;
  }

  const Json& object_;
  std::string why_;
};

template <class Json>
std::optional<ArmPose> read_pose(const Json& v, std::string* why) {
  const auto refuse = [why](const std::string& reason) {
    if (why) *why = reason;
    return std::nullopt;
  };
  if (!v.is_object()) return refuse("not a record");
  Reader<Json> r(v);
  ArmPose p;
  r.vec("hip", p.hip);
  r.vec("hip_rot", p.hip_rot);
  r.vec("eye", p.eye);
  r.vec("eye_rot", p.eye_rot);
  r.hands(p.hands);
  if (const Json* aim = r.field("aim", false)) {
    if (!aim->is_object()) {
      r.fail("\"aim\" is not a record");
    } else if (!aim->empty()) {
      // A reader of its own keeps the stance out of the pose unless the whole of it reads well,
      // and its fault gains a prefix, as in: aim: missing "gun".
      Reader<Json> a(*aim);
      ArmPose::Aim stance;
      a.vec("gun", stance.gun);
      std::optional<glm::dvec3> turn;
      a.vec("gun_rot", turn);
      stance.gun_rot = turn.value_or(glm::dvec3(0.0));
      a.hands(stance.hands);
      if (a.ok())
        p.aim = stance;
      else
        r.fail("aim: " + a.why());
    }
  }
  if (!r.ok()) return refuse(r.why());
  return p;
}

nlohmann::ordered_json vec_json(const glm::dvec3& v) {
  return nlohmann::ordered_json::array({v.x, v.y, v.z});
}

void hands_json(nlohmann::ordered_json& out, const std::array<ArmPose::Hand, 2>& hands) {
  for (int s = 0; s < 2; ++s) {
    const ArmPose::Hand& h = hands[size_t(s)];
    const std::string side(ArmPose::SIDES[size_t(s)]);
    out[side + "_pos"] = vec_json(h.pos);
    out[side + "_rot"] = vec_json(h.rot);
    out[side + "_pole"] = vec_json(h.pole);
    out[side + "_curl"] = nlohmann::ordered_json::array({h.curl[0], h.curl[1], h.curl[2], h.curl[3]});
    out[side + "_thumb"] = vec_json(h.thumb);
    out[side + "_thumb_bend"] = h.thumb_bend;
    if (h.thumb_pos) out[side + "_thumb_pos"] = vec_json(*h.thumb_pos);
    // Tests presence, not value: a palm of 0.0 is written.
    if (h.palm) out[side + "_palm"] = *h.palm;
  }
}

}  // namespace

nlohmann::ordered_json ArmPose::to_json() const {
  // Ordered JSON keeps insertion order, so the order of these lines is the order of keys in the
  // record.
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["hip"] = vec_json(hip);
  out["hip_rot"] = vec_json(hip_rot);
  if (eye) out["eye"] = vec_json(*eye);
  if (eye_rot) out["eye_rot"] = vec_json(*eye_rot);
  hands_json(out, hands);
  if (aim) {
    nlohmann::ordered_json a = nlohmann::ordered_json::object();
    a["gun"] = vec_json(aim->gun);
    a["gun_rot"] = vec_json(aim->gun_rot);
    hands_json(a, aim->hands);
    out["aim"] = std::move(a);
  }
  return out;
}

std::optional<ArmPose> ArmPose::from_json(const nlohmann::ordered_json& v, std::string* why) {
  return read_pose(v, why);
}

std::optional<ArmPose> ArmPose::from_json(const nlohmann::json& v, std::string* why) {
  return read_pose(v, why);
}
