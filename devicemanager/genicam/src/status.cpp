/*
 * Turns each Status into two outward forms: a fixed name for logs and the device manager's
 * negative component error code. Both are exhaustive switches with no default label, so adding a
 * Status enumerator without a case here leaves it to the fallback after the switch. Neither
 * function allocates or throws.
 */
#include "tzdm_genicam/status.h"

namespace tzdm::genicam {

// The returned strings are literals with static lifetime, so callers may keep the pointer.
const char* statusName(Status status) noexcept {
    switch (status) {
    case Status::Ok:
        return "Ok";
    case Status::NotFound:
        return "NotFound";
    case Status::WrongType:
        return "WrongType";
    case Status::NotReadable:
        return "NotReadable";
    case Status::NotWritable:
        return "NotWritable";
    case Status::TooLarge:
        return "TooLarge";
    case Status::TooSmall:
        return "TooSmall";
    case Status::IncrementMismatch:
        return "IncrementMismatch";
    case Status::InvalidValue:
        return "InvalidValue";
    case Status::SizeMismatch:
        return "SizeMismatch";
    case Status::InvalidArgument:
        return "InvalidArgument";
    case Status::DeviceLost:
        return "DeviceLost";
    case Status::Busy:
        return "Busy";
    case Status::Timeout:
        return "Timeout";
    case Status::CameraError:
        return "CameraError";
    case Status::NotStreaming:
        return "NotStreaming";
    case Status::Unsupported:
        return "Unsupported";
    }
    // Reached only for a value outside the declared enumerators, for example one cast from an
    // integer.
    return "Unknown";
}

// Ok is the only status that maps to 0. Every failure gives a negative code, and several Status
// values can share one code.
int componentErrorCode(Status status) noexcept {
    switch (status) {
    case Status::Ok:
        return 0;
    case Status::NotFound:
        return -2019; // component not found
    case Status::WrongType:
        return -2016; // invalid value type
    case Status::NotReadable:
        return -2003; // no read rights
    case Status::NotWritable:
        return -2004; // no write rights
    case Status::TooLarge:
        return -2017; // value too large
    case Status::TooSmall:
        return -2018; // value too small
    case Status::IncrementMismatch:
        return -2038; // validation failed
    case Status::InvalidValue:
        return -2012; // invalid value
    case Status::SizeMismatch:
        return -2009; // size mismatch
    case Status::InvalidArgument:
        return -2029; // invalid input parameter
    case Status::Unsupported:
        return -2033; // unsupported operation
    // Transport and timing failures all collapse to the same code, so the device manager cannot
    // tell a lost camera from a timeout by this code alone.
    case Status::DeviceLost:
    case Status::Busy:
    case Status::Timeout:
    case Status::CameraError:
    case Status::NotStreaming:
        return -2025; // can't access data
    }
    // Values outside the enumerators get the same catch-all code as the transport failures.
    return -2025;
}

} // namespace tzdm::genicam
