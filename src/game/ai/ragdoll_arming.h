#pragma once
#include "game/ai/ragdoll_aid.h"

/// Picking up a gun from the floor. Nothing yet.
class RagdollArming : public RagdollAid {};
