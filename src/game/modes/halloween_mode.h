#pragma once
#include <string>

#include "platform/scene/node.h"

class ModeHost;

/// Stand-in for the night mode's rules: it sets up the HUD for the night and raises a few
/// pumpkins from the first graves.
class HalloweenMode : public Node {
 public:
  static constexpr int FIRST_PUMPKINS = 3;
  static constexpr const char* FILE = "halloween.cfg";
  static constexpr const char* SECTION = "halloween";
  static constexpr int DEFAULT_COUNT = 6;
  /// The most pumpkins up at once.
  static constexpr int MAX_COUNT = 20;

  /// Pumpkins up at once, kept for the whole run and in "halloween.cfg".
  inline static int count = DEFAULT_COUNT;
  /// Reads the file once per run; later calls do nothing. The count is clamped to 1..20; a
  /// missing file leaves 6.
  static void load_saved();
  /// Writes the count; "" on success.
  static std::string save();
  /// Back to the start of a run (tests).
  static void init();

  explicit HalloweenMode(ModeHost* host) : Node("Halloween"), host_(host) {}

  int slain = 0;

 protected:
  void on_enter_tree() override;

 private:
  inline static bool _loaded = false;
  ModeHost* host_;
  bool started_ = false;
};
