// Umbrella header of tzdm_imaging: pixel formats and geometry, the virtual sensor, host image processing and
// conversion to the delivered pixel format.
#pragma once

#include "tzdm_imaging/convert.h"
#include "tzdm_imaging/pixel_format.h"
#include "tzdm_imaging/processing.h"
#include "tzdm_imaging/sensor.h"
