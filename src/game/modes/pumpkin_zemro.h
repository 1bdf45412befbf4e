#pragma once
#include <string>

#include "game/modes/blade_zemro.h"

/// The night mode's pumpkin-headed katana fighter in a dark shirt.
class PumpkinZemro : public BladeZemro {
 public:
  inline static const glm::vec4 SHIRT{0.09f, 0.08f, 0.1f, 1.0f};

  PumpkinZemro();

  /// "Pumpkin #%02d" with its specimen number.
  void append_tag(std::string& out) const override;
};
