#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <string>
#include <variant>
#include <vector>

#include "platform/math/transform3d.h"
#include "platform/scene/object.h"

/// A value stored as node metadata: nothing, a flag, a number, a text, a point, a reference
/// to another object (resolved through its id, so it reads null once freed), a list of such
/// references, or a placement (a node's undeformed local transform, say).
using MetaValue = std::variant<std::monostate, bool, int64_t, double, std::string, glm::vec3, ObjectId,
                               std::vector<ObjectId>, Transform3D>;
