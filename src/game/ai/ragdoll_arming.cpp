#include "game/ai/ragdoll_arming.h"
