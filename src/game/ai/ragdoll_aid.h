#pragma once
#include "game/ai/ragdoll_tactics.h"

/// First aid and dragging the wounded. Nothing yet.
class RagdollAid : public RagdollTactics {};
