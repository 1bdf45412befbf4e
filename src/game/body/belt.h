#pragma once

/// The war belt a ragdoll wears. The number is the kit record's "belt" value.
enum class Belt { NONE = 0, FULL = 1, LIGHT = 2 };
