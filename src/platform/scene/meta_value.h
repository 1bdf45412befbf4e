#pragma once
#include <cstdint>
#include <string>
#include <variant>

#include <glm/glm.hpp>

#include "platform/scene/object.h"

/// A value stored as node metadata: nothing, a flag, a number, a text, a point, or a
/// reference to another object (resolved through its id, so it reads null once freed).
using MetaValue = std::variant<std::monostate, bool, int64_t, double, std::string, glm::vec3, ObjectId>;
