// Result of every operation of the GenICam driver.
#pragma once

namespace tzdm::genicam {

enum class Status {
    Ok = 0,
    NotFound,          ///< no feature of that index or name
    WrongType,         ///< typed access of the wrong kind (e.g. a float read of an enumeration)
    NotReadable,       ///< the feature has no read access
    NotWritable,       ///< write-protected, unavailable, locked (e.g. while streaming) or not implemented
    TooLarge,          ///< above the maximum; the camera was not touched
    TooSmall,          ///< below the minimum; the camera was not touched
    IncrementMismatch, ///< inside the limits but not on the increment grid; the camera was not touched
    InvalidValue,      ///< not an entry of the dictionary, not "Off"/"On", a string too long, ...
    SizeMismatch,      ///< a register write whose length differs from the register's length
    InvalidArgument,   ///< null pointer, zero size, unknown option
    DeviceLost,        ///< the camera no longer answers ("control-lost" or repeated transport failures)
    Busy,              ///< the camera is held by another access that did not finish in time
    Timeout,           ///< nothing arrived in time (stream pop)
    CameraError,       ///< the camera or the transport reported a failure
    NotStreaming,      ///< an operation that needs a started stream
    Unsupported,       ///< not possible with this camera or transport
};

/// Short symbolic name ("Ok", "TooLarge", ...).
const char* statusName(Status status) noexcept;

/// The device manager's component error code for a status (0 for Ok): -2004 for NotWritable, -2017/-2018 for the
/// limits, -2012 for values outside a dictionary, -2038 for an increment mismatch, -2025 for transport trouble, ...
int componentErrorCode(Status status) noexcept;

} // namespace tzdm::genicam
