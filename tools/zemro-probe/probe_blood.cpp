// The blood steps: drops and splats made through the blood service, clearing and its stats.
#include <map>

#include "game/health/blood.h"
#include "platform/render/projected_decal.h"
#include "probe_output.h"
#include "probe_session.h"
#include "probe_steps.h"
#include "step_reader.h"

// Parses a spray step; run later hands the fields to the blood service.
std::string ProbeSteps::Spray::read(const nlohmann::json& v, ReadContext&, Spray& out) {
  StepReader r(v);
  int64_t count = 0;
  r.vec3("origin", out.origin);
  r.vec3("dir", out.dir);
  // The count is read as 64 bits and narrowed only after the range check has passed, so the cast
  // to int can't cut off a large number.
  if (r.whole("count", count, true, 0, Blood::MAX_DROPS)) out.count = int(count);
  r.number("speed", out.speed, true, 0.0f, 100.0f);
  r.number("spread", out.spread, false, 0.0f, 10.0f);
  r.number("size", out.size, false, 0.0f, 1.0f);
  r.flag("real", out.real, false);
  return r.finish();
}

void ProbeSteps::Spray::run(ProbeSession&) const {
  Blood::get().spray(origin, dir, count, speed, spread, size, real);
}

std::string ProbeSteps::Splat::read(const nlohmann::json& v, ReadContext&, Splat& out) {
  StepReader r(v);
  r.vec3("pos", out.pos);
  r.vec3("normal", out.normal, false);
  // A splat may be up to 4 in size, where a spray's drops stop at 1.
  r.number("size", out.size, true, 0.0f, 4.0f);
  r.vec3("dir", out.dir, false);
  return r.finish();
}

void ProbeSteps::Splat::run(ProbeSession&) const {
  Blood::get().splat(pos, normal, size, dir);
}

std::string ProbeSteps::BloodClear::read(const nlohmann::json& v, ReadContext&, BloodClear& out) {
  StepReader r(v);
  r.flag("keep_living", out.keep_living, false);
  return r.finish();
}

void ProbeSteps::BloodClear::run(ProbeSession&) const {
  Blood::get().clear(keep_living);
}

std::string ProbeSteps::BloodStats::read(const nlohmann::json& v, ReadContext&, BloodStats& out) {
  StepReader r(v);
  r.flag("list", out.list, false);
  return r.finish();
}

// Reports through blood_record, which only reads, so this step leaves the blood as it was.
void ProbeSteps::BloodStats::run(ProbeSession& s) const {
  s.out().report(s.time(), "blood", blood_record(list));
}

// Counts the decals in one pass, by kind as well as in total, and describes each one too when a
// list is wanted.
nlohmann::ordered_json ProbeSteps::blood_record(bool list) {
  Blood& blood = Blood::get();
  ProbeOutput::Record rec = ProbeOutput::Record::object();
  std::map<std::string, int> kinds;
  ProbeOutput::Record marks = ProbeOutput::Record::array();
  int decals = 0;
  for (const Handle<ProjectedDecal>& h : blood.decals()) {
    const ProjectedDecal* d = h.get();
    // Handles whose decal is gone or about to be deleted are left out of every figure. With five
    // handles, one empty and one queued, "decals" is 3 and the kinds add up to 3.
    if (!d || d->is_queued_for_deletion()) continue;
    ++decals;
    const std::string kind = Blood::decal_kind(*d);
    ++kinds[kind];
    // The tallies come before this skip, so they are the same with or without the list.
    if (!list) continue;
    ProbeOutput::Record m = ProbeOutput::Record::object();
    m["kind"] = kind;
    m["pos"] = ProbeOutput::vec(d->global_position());
    m["size"] = ProbeOutput::vec(d->size);
    m["alpha"] = ProbeOutput::value(d->modulate.w);
    const int level = blood.foot_level_of(*d);
    // Level 0 is a real value and is printed as 0; only a negative level becomes null.
    m["foot"] = level < 0 ? ProbeOutput::Record(nullptr) : ProbeOutput::Record(level);
    marks.push_back(m);
  }
  rec["drops"] = blood.drop_count();
  rec["decals"] = decals;
  ProbeOutput::Record by_kind = ProbeOutput::Record::object();
  // The map is walked in name order, so the order in which decals were made doesn't affect the
  // output.
  for (const auto& [k, n] : kinds) by_kind[k] = n;
  rec["kinds"] = by_kind;
  if (list) rec["list"] = marks;
  return rec;
}
