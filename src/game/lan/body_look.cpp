/*
 * Copies a body's look into a plain record and writes that record as JSON. The record holds values
 * only, so it does not follow later changes to the body.
 */
#include "game/lan/body_look.h"

#include "game/body/ragdoll_body.h"

BodyLook BodyLook::of(const RagdollBody& body) {
  BodyLook look;
  const Outfit& o = body.outfit();
  look.vest = o.vest;
  look.helmet = o.helmet;
  look.vest_new = o.vest_new;
  look.helmet_new = o.helmet_new;
  look.belt = int(o.belt);
  look.backpack = o.backpack;
  look.pads = o.pads;
  look.team = body.team();
  look.shirt_override = o.shirt_override;
  look.personality = body.personality_name();
  look.pumpkin = o.pumpkin;
  return look;
}

nlohmann::json BodyLook::to_json() const {
  // The colour becomes an array of four numbers in x, y, z, w order, which a reader must keep.
  const glm::vec4& s = shirt_override;
  return {{"vest", vest},
          {"helmet", helmet},
          {"vest_new", vest_new},
          {"helmet_new", helmet_new},
          {"belt", belt},
          {"backpack", backpack},
          {"pads", pads},
          {"team", team},
          {"shirt_override", {s.x, s.y, s.z, s.w}},
          {"personality", personality},
          {"pumpkin", pumpkin}};
}
