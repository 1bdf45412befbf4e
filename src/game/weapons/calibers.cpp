/*
 * Defines the constant record that holds the 9mm round's values.
 */
#include "game/weapons/calibers.h"

const CaliberRecord Calibers::NINE_MM{"9mm", 24.0f, 9.0f, 0.45f, 0.6f, 0.8f, 0.84f};
