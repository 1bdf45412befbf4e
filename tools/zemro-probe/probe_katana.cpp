// The katana steps: the mesh and blade geometry, a probe wielder holding a posed katana, and
// its swings.
#include <algorithm>
#include <map>
#include <memory>

#include "game/body/ragdoll_body.h"
#include "game/core/sfx.h"
#include "game/shell/main.h"
#include "game/weapons/katana_model.h"
#include "game/weapons/melee.h"
#include "platform/physics/physics_body.h"
#include "platform/render/camera_3d.h"
#include "platform/render/mesh.h"
#include "probe_blade.h"
#include "probe_session.h"
#include "probe_steps.h"
#include "step_reader.h"

namespace {
using Record = ProbeOutput::Record;
// The limit holds on both sides of zero and includes its ends: -10 passes, 10.5 is refused.
constexpr float MAX_Z_M = 10.0f;
constexpr size_t MOST_ZS = 1000;

// A camera that holds a posed katana as a blade fighter's eye would: its sounds play at the eye,
// its shake keeps the largest amount asked; it ticks the katana every physics tick and prints
// what the swings do.
class ProbeWielder : public Camera3D, public MeleeWielder {
 public:
  // Melee is made in the body, once the fields below hold their starting values, because it is
  // handed this object as its wielder. The rest pose must be chosen before pose() is read, or the
  // model would first be placed by the rest it had before.
  ProbeWielder(std::string name, ProbeSession& s, bool arms) : Camera3D(std::move(name)), session_(s) {
    melee = std::make_unique<Melee>(*this);
    if (arms) melee->rest = Melee::IDLE_ARMS;
    auto* m = add_child(Melee::build_model(0, arms));
    melee->model = m;
    m->set_transform(melee->pose());
    set_ticking(true);
  }

  std::unique_ptr<Melee> melee;
  glm::vec2 recoil{0.0f};
  float shake = 0.0f;
  Handle<RagdollPhysiology> last_target;
  float last_target_t = 99.0f;
  Signal<bool> hit_confirmed;

  Fields melee_fields() override { return {this, this, recoil, last_target, last_target_t, hit_confirmed}; }
  const std::vector<const PhysicsBody*>& own_rids() const override { return none_; }
  std::vector<const PhysicsBody*> none_;
  void _sound(const std::string& name, float volume_db, float pitch) override {
    Sfx::get().play_at(name, global_position(), volume_db, pitch);
  }
  // No code in this class lowers the value again: requests of 0.2, 0.5 and 0.3 leave 0.5.
  void add_shake(float amount) override { shake = std::max(shake, amount); }
  // What was hit, its name and z go with a strike or a stop, so the other events print without
  // those keys. A negative part stands for no body part and has to be tested before it is cast to
  // an index into PART_NAMES.
  void _swing_event(const SwingReport& r) override {
    Record e;
    e["who"] = name();
    e["event"] = ProbeBlade::swing_event_name(r.event);
    e["kind"] = r.kind;
    e["clock"] = ProbeOutput::value(r.clock);
    if (r.event == SwingEvent::STRIKE || r.event == SwingEvent::STOPPED) {
      e["what"] = TraceResult::what_name(r.what);
      e["name"] = r.name;
      if (r.part >= 0) e["part"] = RagdollBody::PART_NAMES[size_t(r.part)];
      e["z"] = ProbeOutput::value(r.z);
    }
    session_.out().report(session_.time(), "swing", e);
  }

  // Blood is summed over the bins while wetness is their maximum: two bins with blood 0.2 and 0.3
  // and wetness 0.1 and 0.4 print blood 0.5 and wet 0.4.
  Record sample() const {
    Record r;
    r["busy"] = melee->busy();
    r["swing"] = std::string(Melee::swing_name(melee->swing));
    r["clock"] = ProbeOutput::value(melee->t);
    r["shake"] = ProbeOutput::value(shake);
    r["recoil"] = {ProbeOutput::value(recoil.x), ProbeOutput::value(recoil.y)};
    float total = 0.0f, wettest = 0.0f;
    for (int i = 0; i < Melee::BLOOD_BINS; ++i) {
      total += melee->blood[size_t(i)];
      wettest = std::max(wettest, melee->blood_wet[size_t(i)]);
    }
    r["blood"] = ProbeOutput::value(total);
    r["wet"] = ProbeOutput::value(wettest);
    return r;
  }

 protected:
  // The swing advances first, so the model is moved to the pose of this tick and not of the one
  // before.
  void tick(double dt) override {
    melee->physics(float(dt));
    if (SpatialNode* m = melee->model.get()) m->set_transform(melee->pose());
  }

 private:
  ProbeSession& session_;
};

// The map is allocated once and never deleted, so no destructor of it runs at program exit. It
// holds handles, not the nodes: the scene tree owns the wielders.
std::map<std::string, Handle<ProbeWielder>>& wielders() {
  static auto* w = new std::map<std::string, Handle<ProbeWielder>>();
  return *w;
}

// Null for a name that no wielder step placed; both callers test for it.
ProbeWielder* wielder(const std::string& name) {
  auto it = wielders().find(name);
  return it == wielders().end() ? nullptr : it->second.get();
}

}  // namespace

std::string ProbeSteps::KatanaInfo::read(const nlohmann::json& v, ReadContext&, KatanaInfo& out) {
  StepReader r(v);
  if (const nlohmann::json* z = r.raw("z", false)) {
    if (!z->is_array() || z->size() > MOST_ZS) return "field \"z\" must be a list of model z values";
    // The negated comparison also refuses NaN, for which every comparison is false. The first bad
    // entry ends the read, and the error quotes it.
    for (const nlohmann::json& e : *z) {
      if (!e.is_number() || !(std::abs(e.get<double>()) <= MAX_Z_M))
        return "field \"z\" takes numbers within 10 m, got " + StepReader::shown(e);
      out.z.push_back(e.get<float>());
    }
  }
  return r.finish();
}

void ProbeSteps::KatanaInfo::run(ProbeSession& s) const {
  Record r;
  r["pieces"] = KatanaModel::pieces().size();
  const std::shared_ptr<Mesh> mesh = KatanaModel::mesh();
  Record surfaces = Record::array();
  for (int i = 0; i < mesh->surface_count(); ++i) {
    const SurfaceArrays& a = mesh->surface(i).arrays;
    // An indexed surface has a corner per index, an unindexed one a corner per position: 36
    // corners make 12 triangles either way.
    const size_t corners = a.indices.empty() ? a.positions.size() : a.indices.size();
    surfaces.push_back({{"name", i == 0 ? "steel" : "wrap"}, {"triangles", corners / 3}});
  }
  r["surfaces"] = surfaces;
  Record at = Record::array();
  for (const float z : this->z)
    at.push_back({{"z", ProbeOutput::value(z)},
                  {"yc", KatanaModel::yc(z)},
                  {"w_blade_at", ProbeOutput::value(KatanaModel::w_blade_at(z))}});
  r["at"] = at;
  s.out().report(s.time(), "katana_info", r);
}

// Claims the name in the read context, so that a later step can be checked against it before
// anything runs. The pitch limit of 1.55 stays just short of a right angle (about 1.571), where
// the view would point straight up or down.
std::string ProbeSteps::Wielder::read(const nlohmann::json& v, ReadContext& cx, Wielder& out) {
  StepReader r(v);
  r.text("as", out.as);
  r.vec3("pos", out.pos, true, MAX_COORD_M);
  r.number("yaw", out.yaw, false, -100.0f, 100.0f);
  r.number("pitch", out.pitch, false, -1.55f, 1.55f);
  r.flag("arms", out.arms, false);
  if (r.ok() && cx.names.count(out.as)) r.fail("the name \"" + out.as + "\" is taken");
  if (r.ok()) cx.names.insert(out.as);
  return r.finish();
}

// Needs the session root, since the wielder becomes a child of s.main(). Ownership moves to the
// tree, and the map keeps the handle by which swings and samples find it.
void ProbeSteps::Wielder::run(ProbeSession& s) const {
  auto w = std::make_unique<ProbeWielder>(as, s, arms);
  w->set_position(pos);
  w->set_rotation({pitch, yaw, 0.0f});
  wielders()[as] = s.main()->add_child(std::move(w));
}

// This check proves that some earlier step placed the name, not that it is a wielder, so run()
// still has to look it up.
std::string ProbeSteps::Swing::read(const nlohmann::json& v, ReadContext& cx, Swing& out) {
  StepReader r(v);
  r.text("who", out.who);
  r.text("kind", out.kind);
  if (r.ok() && !cx.names.count(out.who)) r.fail("no earlier step placed \"" + out.who + "\"");
  return r.finish();
}

void ProbeSteps::Swing::run(ProbeSession& s) const {
  ProbeWielder* w = wielder(who);
  if (!w) {
    std::fprintf(stderr, "swing: \"%s\" is no wielder (t = %.3f)\n", who.c_str(), s.time());
    return;
  }
  // An unknown kind is passed on as none: the katana ignores it.
  w->melee->attack(Melee::swing_named(kind));
}

// False means that the name belongs to no wielder and that nothing was printed.
bool ProbeSteps::sample_wielder(ProbeSession& s, const std::string& name) {
  ProbeWielder* w = wielder(name);
  if (!w) return false;
  s.out().sample(s.time(), name, w->sample());
  return true;
}
