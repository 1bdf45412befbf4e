/*
 * Creates the map up front, so map() can dereference it unchecked.
 */
#include "platform/nav/nav_service.h"

NavService::NavService() : map_(std::make_unique<NavMap>()) {}

NavService::~NavService() = default;
