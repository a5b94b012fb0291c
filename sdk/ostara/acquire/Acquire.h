// The whole device access layer in one include.
#ifndef OSTARA_ACQUIRE_ACQUIRE_H
#define OSTARA_ACQUIRE_ACQUIRE_H

#include "ostara/acquire/Exceptions.h"
#include "ostara/acquire/Component.h"
#include "ostara/acquire/Device.h"
#include "ostara/acquire/Request.h"
#include "ostara/acquire/GenICamFeatures.h"
#include "ostara/acquire/DeviceSpecificFeatures.h"

#endif
