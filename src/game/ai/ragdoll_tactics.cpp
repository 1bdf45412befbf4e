#include "game/ai/ragdoll_tactics.h"
