#pragma once

/// How this session takes part in a LAN match: not at all, as its host or as a client.
enum class LanMode { SOLO, HOST, CLIENT };
