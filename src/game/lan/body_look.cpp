#include "game/lan/body_look.h"

#include "game/body/ragdoll_body.h"

BodyLook BodyLook::of(const RagdollBody& body) {
  BodyLook look;
  look.vest = body.vest;
  look.helmet = body.helmet;
  look.vest_new = body.vest_new;
  look.helmet_new = body.helmet_new;
  look.belt = int(body.belt);
  look.backpack = body.backpack;
  look.pads = body.pads;
  look.team = body.team;
  look.shirt_override = body.shirt_override;
  look.personality = body.personality_name();
  look.pumpkin = body.pumpkin;
  return look;
}

nlohmann::json BodyLook::to_json() const {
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
