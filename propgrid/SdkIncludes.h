#pragma once
// The parts of the device access layer the property browser uses.

#include <ostara/acquire/Component.h>
#include <ostara/acquire/Device.h>
#include <ostara/acquire/Exceptions.h>
#include <ostara/acquire/Request.h>

using Ostara::acquire::int64_type;
