#pragma once
// The parts of the device access layer the property browser uses.

#include <ostara/acquire/Component.h>
#include <ostara/acquire/Exceptions.h>
#if __has_include(<ostara/acquire/Device.h>)
#include <ostara/acquire/Device.h>
#endif

using Ostara::acquire::int64_type;
