#pragma once
#include "game/ai/ragdoll_tactics.h"

/// Stand-in for the mind's layer of first aid and dragging the wounded: it adds nothing.
class RagdollAid : public RagdollTactics {};
