#include "game/ai/ragdoll_aid.h"
