#pragma once
#include "platform/render/label_3d.h"

/// The x-ray name of an organ the last round hit, beside the organ. An anatomy keeps the labels
/// of earlier hits, hidden, to name the organs of the next.
class OrganLabel : public Label3D {
 public:
  OrganLabel() : Label3D("", "OrganLabel") {}
  /// Done with: hidden, and every handle to it reads as gone, as if it had been freed.
  void retire() {
    hide();
    renew_id();
  }
};
