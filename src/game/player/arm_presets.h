#pragma once

/// Stand-in for the arm-pose presets (how the arms hold each gun): it offers the loading the main
/// menu asks for.
class ArmPresets {
 public:
  /// Reads the saved presets once per run.
  static void load_saved() {}
};
