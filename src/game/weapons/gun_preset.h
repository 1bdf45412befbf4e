#pragma once
#include <string>

#include "game/core/gun_build.h"

/// One named gun build of the workbench's store.
struct GunPreset {
  std::string gun;   ///< the gun's catalogue name ("AK-74")
  std::string name;  ///< a clean name, never one of `Workbench::NAME_TAKEN`
  GunBuild build;    ///< the preset's own copy
};
