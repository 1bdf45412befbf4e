/*
 * Defines the shared ammunition constants; values are matched to the record's fields by position,
 * so both must keep one order.
 */
#include "game/core/calibers.h"

// name, damage, impulse, pen, spray, organ, tear
const CaliberRecord Calibers::NINE_MM{"9mm", 24.0f, 9.0f, 0.45f, 0.6f, 0.8f, 0.84f};
// A tear of 0.55 is well below the fallback's 0.6 + 0.4 x 1.7 = 1.28.
const CaliberRecord Calibers::RIFLE{"7.62", 38.0f, 14.0f, 1.6f, 1.7f, 1.3f, 0.55f};
const CaliberRecord Calibers::FIVE_FOUR_FIVE{"5.45", 30.0f, 10.0f, 1.3f, 1.1f, 1.2f, 0.62f};
const CaliberRecord Calibers::FIVE_FIVE_SIX{"5.56", 30.0f, 10.0f, 1.35f, 1.25f, 1.15f, 0.6f};
const CaliberRecord Calibers::BUCK{"12ga", 11.0f, 5.5f, 0.22f, 0.4f, 0.6f, 0.76f};
const CaliberRecord Calibers::SHRAPNEL{"shrapnel", 9.0f, 3.0f, 0.15f, 0.3f, 0.5f, 0.72f};
