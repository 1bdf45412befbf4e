#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "game/modes/sandbox_setup_record.h"
#include "game/modes/setup_panel.h"

/// The SANDBOX panel of the main menu: how many ragdolls stand in the hall and on which map. It
/// offers the stored choices as they are (random ragdolls) under "START".
class SandboxSetup : public SetupPanel {
 public:
  static constexpr const char* FILE = "sandbox.cfg";
  static constexpr const char* SECTION = "sandbox";
  static constexpr int DEFAULT_COUNT = 10;
  static constexpr int MAX_COUNT = 40;

  SandboxSetup();

  // The choices, kept for the whole run.
  inline static int count = DEFAULT_COUNT;
  /// Map id; "" is the default hall.
  inline static std::string map_id;

  /// Reads the file once per run; later calls do nothing. A missing or broken file leaves the
  /// defaults.
  static void load_saved();
  /// Writes the choices, keeping what else the file holds; "" on success.
  static std::string save();
  /// Back to the start of a run: defaults, nothing read yet (tests).
  static void init();

  /// The record of the current choices, the kit empty for random ragdolls.
  SandboxSetupRecord settings() const;

 protected:
  std::string _save() override { return save(); }

 private:
  inline static bool _loaded = false;
};
