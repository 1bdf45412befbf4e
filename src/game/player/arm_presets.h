#pragma once

/// The arm-pose presets: how the arms hold each gun. For now only the loading the main menu
/// asks for; the presets and their file come with the first-person arms.
class ArmPresets {
 public:
  /// Reads the saved presets once per run.
  static void load_saved() {}
};
