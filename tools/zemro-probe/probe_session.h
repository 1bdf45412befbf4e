#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/ragdoll/active_ragdoll.h"
#include "platform/scene/handle.h"
#include "platform/scene/signal.h"
#include "probe_output.h"
#include "probe_script.h"

class Main;
class Menu;
class ProbeLan;
class ProbeGpu;
class Scene;

/// A real headless play session driven by a script: it builds the session, runs the steps
/// between ticks at exactly 120 ticks per second of game time, and reports the event log,
/// the samples of the bodies it was asked to watch and, at the end, every ragdoll of the group
/// "npc". The step handlers act on it through the calls below.
class ProbeSession {
 public:
  /// The script name of the menu backdrop's current crawler.
  static constexpr const char* CRAWLER = "crawler";

  ProbeSession(const ProbeScript& script, ProbeOutput& out);
  ~ProbeSession();
  ProbeSession(const ProbeSession&) = delete;
  ProbeSession& operator=(const ProbeSession&) = delete;

  /// Builds the session (the seed must already be in TEST_SEED); "" on success.
  std::string build();
  /// Builds the play session's root; "" on success. A LAN script builds it when its game is
  /// up: at once, after "match_after" or once welcomed.
  std::string build_root();
  /// The LAN side of a script with the key "lan", else null.
  ProbeLan* lan() const { return lan_.get(); }
  /// Runs every step in order, then writes the end line.
  void run();

  // ---- for the step handlers
  /// Game seconds since the session was built.
  double time() const;
  ProbeOutput& out() { return out_; }
  /// The session root (the backdrop's in the menu view).
  Main* main() const { return main_; }
  /// The menu of the menu view, else null.
  Menu* menu() const { return menu_; }
  Scene& scene() const { return *scene_; }
  /// Runs `fn` now and then every `every` seconds of game time (0: only now).
  void every(double every, std::function<void()> fn);
  /// Spawns a ragdoll through the session root, and knows it as `as` from then on.
  void spawn(const std::string& as, const glm::vec3& pos, float yaw, bool geared,
             const nlohmann::json& kit = nlohmann::json(), bool player_body = false);
  /// Knows a body made by a mode of the session (a battle fighter) as `as` from then on.
  void name_body(const std::string& as, ActiveRagdoll* body) {
    named_.emplace_back(as, Handle<ActiveRagdoll>(body));
  }
  /// The script name of a body, "" for one the steps did not spawn.
  /// In a hosted match a bot is named "bot:N" and a remote's body "peer:NAME:body".
  std::string name_of(const ActiveRagdoll* body) const;
  /// The body known as `name`, or null (with a note on stderr naming the step) once it is gone.
  ActiveRagdoll* body(const std::string& name);
  /// Runs the session for `seconds` of game time, taking the samples that fall due.
  void wait(double seconds);
  /// Samples the bodies now and then every `every` seconds (0: only now).
  void sample_every(const std::vector<std::string>& who, double every, const std::vector<int>& parts = {});

  /// Knows a box, a gun or the player as `as` from then on.
  void name_object(const std::string& as, Node* node);
  /// The object known as `name`, or null (with a note on stderr naming the step) once it is gone.
  Node* object(const std::string& name);
  /// The script name of an object, "" for one the steps did not name.
  std::string object_name(const Node* node) const;
  /// Knows the arena's own guns by their node names; those names.
  std::vector<std::string> arena_guns();
  /// A box's or a gun's sample record: position, velocity, sleeping, layer and mask (and a
  /// gun's counts and swing inertia).
  static ProbeOutput::Record object_sample(Node& node);
  /// Samplers of named things other than bodies (charges): each fills in the record of a name
  /// it knows and says so.
  std::vector<std::function<bool(const std::string& name, ProbeOutput::Record& out)>> other_samples;

  /// One body's sample record: state, pelvis, upright, facing, speed (and telemetry when the
  /// body reports one).
  static ProbeOutput::Record sample_of(ActiveRagdoll& body);
  static const char* state_name(RagdollBody::State s);

 private:
  /// A body watched at a steady rhythm: samples at start + k * every.
  struct Sampler {
    std::string who;
    double start = 0.0;
    double every = 0.0;
    int64_t taken = 0;
    std::vector<int> parts;  ///< the body's parts whose positions the sample prints
  };

  /// The menu view: the menu built headless, its crawler named, its events printed.
  std::string _build_menu();
  void _sample(const std::string& name, const std::vector<int>& parts = {});
  void _take_due_samples();
  void _end();
  /// After a start from the menu view: the steps go on in the view it opened.
  void _follow_view();
  /// The script name of a body, "" for one the steps did not spawn.
  std::string _name_of(const ActiveRagdoll* body) const;

  const ProbeScript& script_;
  ProbeOutput& out_;
  std::unique_ptr<ProbeGpu> gpu_;  ///< the GL context of a "gpu" script; outlives the scene
  std::unique_ptr<Scene> scene_;
  std::unique_ptr<ProbeLan> lan_;  ///< its wire peers go before the scene
  Main* main_ = nullptr;           ///< the session root, owned by the scene
  std::vector<std::pair<std::string, Handle<ActiveRagdoll>>> named_;
  std::vector<std::pair<std::string, Handle<Node>>> objects_;
  std::vector<Sampler> samplers_;
  /// Periodic step work: start, period, runs so far, the work.
  struct Periodic {
    double start = 0.0;
    double every = 0.0;
    int64_t taken = 0;
    std::function<void()> fn;
  };
  std::vector<Periodic> periodic_;
  Menu* menu_ = nullptr;
  double clock_ = 0.0;  ///< s of game time the waits have asked for
  int step_index_ = -1;
  Signal<const std::string&>::Connection log_connection_ = 0;
};
