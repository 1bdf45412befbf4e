#pragma once
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <string>

class RagdollBody;

/// What a ragdoll looks like on another machine: the eleven look fields of the body, each under
/// the field's own name. The host sends it in a ragdoll's spawn record; a client sets the fields
/// on its copy before the copy enters the scene.
struct BodyLook {
  bool vest = false;
  bool helmet = false;
  bool vest_new = false;
  bool helmet_new = false;
  int belt = 0;  ///< the belt's number (0 none, 1 full, 2 light)
  bool backpack = false;
  bool pads = false;
  int team = -1;
  glm::vec4 shirt_override{0.0f};  ///< alpha 0: none
  std::string personality;         ///< the personality's name
  bool pumpkin = false;

  /// The look of `body` now.
  static BodyLook of(const RagdollBody& body);
  /// The record with the eleven keys.
  nlohmann::json to_json() const;
};
