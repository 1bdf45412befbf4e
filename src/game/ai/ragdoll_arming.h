#pragma once
#include "game/ai/ragdoll_aid.h"

/// Stand-in for the mind's layer that picks up guns from the floor: it adds nothing.
class RagdollArming : public RagdollAid {};
