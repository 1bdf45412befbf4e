/*
 * Decides what worn armour does to a round: first where the hit lands, then what that layer lets
 * through. armor_hit chains the two steps: hit_zone picks the helmet or hands the point, moved
 * into the build frame, to vest_zone, and armor turns the zone into a verdict. The only state
 * changed is the caller's Plates, so hits must be judged in the order they land. Whether a round
 * is stopped depends on the calibre's name, not on its numbers.
 */
#include <algorithm>
#include <cmath>

#include "game/body/gear.h"

namespace {

bool stopped(std::string_view cname) {
  return std::find(Gear::STOPS.begin(), Gear::STOPS.end(), cname) != Gear::STOPS.end();
}

// The layer's verdict once it is known which stop list and pass table apply.
Gear::ArmorVerdict layer_verdict(std::string_view by, bool stops, const CaliberRecord& cal,
                                 const Gear::PassTable& pass) {
  Gear::ArmorVerdict v;
  v.by = by;
  v.stopped = stops;
  if (!stops) v.cal = Gear::weakened(cal, pass);
  return v;
}

}  // namespace

Gear::Zone Gear::vest_zone(std::string_view part, const glm::vec3& point, const glm::vec3& normal) {
  const bool abdomen = part == "abdomen";
  if (!abdomen && part != "chest") return Zone::NONE;
  // A hit from above or below grazes the carrier's edge rather than meeting a layer.
  if (std::abs(normal.y) > FACING) return Zone::NONE;
  // Chest and abdomen share one plate box, since the point is in the build frame. For a chest hit
  // with normal (0, 0, -1), x 0.05 and y 1.40 meets the front plate, x 0.20 and y 1.30 soft
  // armour, x 0.20 and y 1.40 nothing.
  const bool on_plate = std::abs(normal.z) > FACING && std::abs(point.x) <= PLATE_HALF_W &&
                        point.y >= PLATE_LO && point.y <= PLATE_HI;
  if (on_plate) return normal.z < 0.0f ? Zone::FRONT : Zone::BACK;  // the body faces -Z
  if (abdomen || point.y <= SOFT_HI) return Zone::SOFT;
  return Zone::NONE;
}

bool Gear::helmet_covers(const glm::vec3& point) {
  const bool face_opening = point.z < -HELMET_FACE && std::abs(point.x) < HELMET_FACE_W;
  return point.y > (face_opening ? HELMET_BRIM : HELMET_LO);
}

Gear::ArmorVerdict Gear::armor(Zone zone, const CaliberRecord& cal, Plates& plates) {
  const std::string_view cname = cal.name;
  if (zone == Zone::HELMET) return layer_verdict("helmet", stopped(cname), cal, HELMET_PASS);
  float* plate = zone == Zone::FRONT ? &plates.front : zone == Zone::BACK ? &plates.back : nullptr;
  // Condition is tested before the wear, so the hit that breaks a plate is still judged by the
  // plate. With 7.62 at 0.34 a hit, a new plate goes to 0.66, 0.32 and 0, and the fourth round
  // meets soft armour.
  if (plate && *plate > 0.0f) {
    *plate = std::max(*plate - plate_crack(cname), 0.0f);
    return layer_verdict(zone == Zone::FRONT ? "front plate" : "back plate", stopped(cname), cal, PLATE_PASS);
  }
  // The soft zone, and a plate zone whose plate is broken: the carrier's soft armour.
  return layer_verdict("soft armour", stopped(cname), cal, SOFT_PASS);
}

Gear::Zone Gear::hit_zone(std::string_view part, const glm::vec3& local_point, const glm::vec3& local_normal,
                          const glm::vec3& rest_center, const Worn& worn) {
  // The helmet test needs the head's own frame, so rest_center is added only for the vest.
  if (worn.helmet && part == "head" && helmet_covers(local_point)) return Zone::HELMET;
  if (worn.vest) return vest_zone(part, local_point + rest_center, local_normal);
  return Zone::NONE;
}

std::optional<Gear::ArmorVerdict> Gear::armor_hit(std::string_view part, const glm::vec3& local_point,
                                                  const glm::vec3& local_normal, const glm::vec3& rest_center,
                                                  const Worn& worn, const CaliberRecord& cal,
                                                  Plates& plates) {
  const Zone zone = hit_zone(part, local_point, local_normal, rest_center, worn);
  if (zone == Zone::NONE) return std::nullopt;
  return armor(zone, cal, plates);
}

float Gear::plate_crack(std::string_view cname) {
  for (const CrackRow& row : PLATE_CRACK)
    if (row.name == cname) return row.loss;
  return PLATE_CRACK_OTHER;
}

CaliberRecord Gear::weakened(const CaliberRecord& cal, const PassTable& pass) {
  CaliberRecord out = cal;
  out.damage *= pass.damage;
  out.impulse *= pass.impulse;
  out.pen *= pass.pen;
  out.spray *= pass.spray;
  out.organ *= pass.organ;
  return out;
}
