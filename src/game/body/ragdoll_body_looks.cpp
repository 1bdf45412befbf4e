// The looks of the body: its materials, the visible block of each part, the shirt colour and
// the x-ray fade.

#include "game/body/ragdoll_body.h"
#include "platform/physics/rigid_body.h"

void RagdollBody::_make_materials() {}

void RagdollBody::_add_looks(int part, RigidBody& body) {
  (void)part;
  (void)body;
}

void RagdollBody::set_personality(Personality p) {
  personality_ = p;
}

void RagdollBody::_on_xray(bool on) {
  _anatomy_xray(on);
}
