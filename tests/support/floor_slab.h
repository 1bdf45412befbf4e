#pragma once
#include <glm/glm.hpp>

class Node;
class StaticBody;

/// A static 1 m thick slab named "Floor" whose top lies at y = 0, `size` wide (x) and deep (z),
/// added under `parent`: the ground of most body and weapon simulations.
StaticBody* add_floor_slab(Node& parent, const glm::vec2& size);
