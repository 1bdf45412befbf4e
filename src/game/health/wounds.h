#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "game/body/wound_record.h"

class RigidBody;

/// The bleeding wounds of one body, oldest first: rounds, blades and stumps open them, corpses
/// close them.
///
/// Who writes it: the physiology layer that owns it, alone (its hits, tissue, bleeding and death
/// steps open, change and close the wounds). Other layers read the list through that layer's
/// `wounds()`; the body's wound clutch asks it through the physiology's answer to its hook.
class Wounds {
 public:
  using List = std::vector<std::shared_ptr<WoundRecord>>;

  /// How the list fills and empties.
  struct Tuning {
    /// Rounds open wounds only while the list holds fewer than this: a riddled body bleeds
    /// enough, and its per-tick wound loop stays short.
    size_t round_max;
    /// ml/s (before the body's `bleed_mult`) at which a round's wound looks heavy, or moderate.
    float heavy_rate, moderate_rate;
    /// A corpse's wound bleeding this little (ml/s) or less is as good as closed.
    float spent_rate;
  };
  static constexpr Tuning TUNING{16, 15.0f, 3.0f, 0.3f};

  /// Makes the records of `round_max` wounds at the start, so that rounds open wounds in a fight
  /// without allocating; a closed wound's record is kept for a later one.
  Wounds();
  Wounds(const Wounds&) = delete;
  Wounds& operator=(const Wounds&) = delete;

  List::const_iterator begin() const { return list_.begin(); }
  List::const_iterator end() const { return list_.end(); }
  size_t size() const { return list_.size(); }
  bool empty() const { return list_.empty(); }
  const std::shared_ptr<WoundRecord>& operator[](size_t i) const;
  /// Sum of the nominal rates of the wounds not on severed pieces (ml/s).
  float bleed_rate() const;
  /// The oldest wound on `part` whose body is still there; null for none.
  const WoundRecord* first_on(int part) const;

  /// Opens a wound as a round does: severity from the nominal `rate` (ml/s), the record's rate
  /// that times `bleed_mult`, only while the list holds fewer than `round_max`. A rate, point or
  /// normal that is not finite, a negative rate, or no body adds nothing. Null when nothing was
  /// added.
  std::shared_ptr<WoundRecord> open_round(int part, RigidBody* body, const glm::vec3& local,
                                          const glm::vec3& normal, float rate, bool arterial,
                                          const std::string& organ, float bleed_mult);
  /// Adds a wound made whole by its caller (a stump, a severed piece), past the round limit.
  void add(std::shared_ptr<WoundRecord> wound);
  /// Closes the wounds that have as good as stopped (`spent_rate` or less).
  void drop_spent();
  /// Closes every wound carried by `body` (a part blown apart: nothing of it is left to bleed).
  void drop_on(const RigidBody* body);
  /// Closes every wound.
  void clear();

 private:
  /// A closed wound's record, kept while there is room; one still held elsewhere (a hand that
  /// presses it) is reused only once that holder lets it go.
  void keep(std::shared_ptr<WoundRecord> closed);
  /// A kept record no one else holds, cleared; null for none.
  std::shared_ptr<WoundRecord> take_spare();

  List list_;
  List spare_;

  friend class RagdollInspector;
};
