/*
 * Turns numeric error codes from the device manager into typed C++ exceptions. raiseException maps
 * each known code to its exception class and a message, reading the affected component's name, and
 * for range errors its limit, through the library. Because those reads can fail and raise again, a
 * per-thread depth counter bounds the recursion. Every path through raiseException throws; the
 * error's origin text combines the calling function's name with a line number.
 */
#include "ostara/acquire/Exceptions.h"

#include "ostara/acquire/Component.h"

#include <tzDeviceManager.h>

namespace Ostara {
namespace acquire {

// The code is stored alongside the origin string, and the message goes to std::runtime_error for
// what().
OstaraAcquireException::OstaraAcquireException(const std::string& errorString, const std::string& errorOrigin,
                                               int errorCode)
    : std::runtime_error(errorString), errorOrigin_(errorOrigin), errorCode_(errorCode) {}

OstaraAcquireException::~OstaraAcquireException() noexcept = default;

std::string OstaraAcquireException::getErrorCodeAsString(int errorCode) {
    // A null text from the library becomes an empty string instead of being used to build a
    // std::string.
    const char* pText = DMR_ErrorCodeToString(errorCode);
    return pText ? std::string(pText) : std::string();
}

namespace {

/// Nesting depth of name reads on this thread: a library that kept failing with codes whose messages need a name
/// would otherwise recurse without end.
thread_local int nameReadDepth = 0;

/// The component's name for a message. A handle the library cannot use raises its own error here.
std::string componentName(int hObj) {
    // Example: nested failures raise depth 0 to 1, 2 and 3, and at depth 3 the name read is
    // skipped and the message simply lacks the name.
    if (nameReadDepth >= 3) {
        return std::string();
    }
    // The guard decrements on every exit, including when name() throws, so the depth on this
    // thread returns to its earlier value.
    struct DepthGuard {
        DepthGuard() { ++nameReadDepth; }
        ~DepthGuard() { --nameReadDepth; }
    } guard;
    return Component(hObj).name();
}

/// A limit of the component as text, empty when the component has no such limit.
std::string limitText(int hObj, int limit) {
    int defined = 0;
    // A failed check goes through raiseException with an empty errorString and so throws rather
    // than returning text.
    const int result = OBJ_IsConstantDefined(hObj, limit, &defined);
    if (result != 0) {
        ExceptionFactory::raiseException("limitText", __LINE__, result, hObj, "");
    }
    return defined ? detail::readValueText(hObj, limit, "", "limitText") : std::string();
}

} // namespace

void ExceptionFactory::raiseException(const std::string& functionName, int lineNumber, int errorCode, int hObj,
                                      const std::string& errorString) {
    const std::string origin = functionName + " (line: " + std::to_string(lineNumber) + ")";
    switch (errorCode) {
    // Only some cases read the component name through hObj; the others build fixed messages or use
    // errorString, such as a value, a file name or a message passed through verbatim.
    case ENotAList::CODE_:
        throw ENotAList("Component " + componentName(hObj) + " is not a list. Unable to perform list operation",
                        origin);
    case ENotAProperty::CODE_:
        throw ENotAProperty(
            "Component " + componentName(hObj) + " is not a property. Unable to perform property operation", origin);
    case ENotAMethod::CODE_:
        throw ENotAMethod(
            "Component " + componentName(hObj) + " is not a method. Unable to perform function call operation", origin);
    case ENoReadRights::CODE_:
        throw ENoReadRights("No read rights for component " + componentName(hObj), origin);
    case ENoWriteRights::CODE_:
        throw ENoWriteRights("No write rights for component " + componentName(hObj), origin);
    case ENoModifySizeRights::CODE_:
        throw ENoModifySizeRights(
            "Component " + componentName(hObj) + "s size is fixed and therefore cannot be modified", origin);
    case EIncompatibleComponents::CODE_:
        throw EIncompatibleComponents("Component " + componentName(hObj) +
                                          " has been compared with an incompatible type (might differ in "
                                          "components, size, etc.)",
                                      origin);
    case EUnsupportedParameter::CODE_:
        throw EUnsupportedParameter("Unsupported parameter", origin);
    case ESizeMismatch::CODE_:
        throw ESizeMismatch("Size mismatch during query of values for " + componentName(hObj), origin);
    case EImplementationMissing::CODE_:
        throw EImplementationMissing("This feature has not been implemented so far", origin);
    case EInvalidValue::CODE_:
        throw EInvalidValue("Invalid value for property " + componentName(hObj), origin);
    case ETranslationTableCorrupted::CODE_:
        throw ETranslationTableCorrupted("The translation dictionary of " + componentName(hObj) + " is corrupted",
                                         origin);
    case EValIDOutOfBounds::CODE_:
        throw EValIDOutOfBounds("Value ID out of bounds for " + componentName(hObj), origin);
    case ETranslationTableNotDefined::CODE_:
        throw ETranslationTableNotDefined(
            "Translation dictionary has not been defined for property " + componentName(hObj), origin);
    case EInvalidValueType::CODE_:
        throw EInvalidValueType("Property " + componentName(hObj) + " does not support this value type", origin);
    case EValTooLarge::CODE_: {
        // The name is read into a local before limitText runs, because the operands of + have no
        // fixed evaluation order; this makes the two library reads happen in a known sequence.
        const std::string name = componentName(hObj);
        throw EValTooLarge("The value " + errorString + " is higher than the maximum value(" +
                               limitText(hObj, limitMax) + ") for property " + name,
                           origin);
    }
    case EValTooSmall::CODE_: {
        const std::string name = componentName(hObj);
        throw EValTooSmall("The value(" + errorString + ") is smaller than the minimum value(" +
                               limitText(hObj, limitMin) + ") for property " + name,
                           origin);
    }
    case EComponentNotFound::CODE_:
        throw EComponentNotFound(errorString, origin);
    case EInvalidListID::CODE_:
        throw EInvalidListID("Invalid proplist ID", origin);
    case EComponentIDInvalid::CODE_:
        throw EComponentIDInvalid("Invalid component ID", origin);
    case EListEntryOccupied::CODE_:
        throw EListEntryOccupied("List entry occupied already", origin);
    case ECantAccessData::CODE_:
        throw ECantAccessData("Cannot access data from " + errorString, origin);
    case EMethodPtrInvalid::CODE_:
        throw EMethodPtrInvalid("The function pointer for Method " + componentName(hObj) + " is invalid", origin);
    case EInvalidParameterList::CODE_:
        throw EInvalidParameterList("The functions parameter list is invalid", origin);
    case EInvalidInputParameter::CODE_:
        throw EInvalidInputParameter("One or more of the input parameters are invalid ( unassigned pointers? )",
                                     origin);
    case EInputBufferTooSmall::CODE_:
        throw EInputBufferTooSmall("The user supplied input buffer was too small for the result", origin);
    case EWrongParamCount::CODE_:
        throw EWrongParamCount("Wrong parameter count", origin);
    case EUnsupportedOperation::CODE_:
        throw EUnsupportedOperation("This component does not support this operation", origin);
    case ECantSerializeData::CODE_:
        throw ECantSerializeData("No serialize rights for list " + componentName(hObj), origin);
    case EInvalidFileContent::CODE_:
        throw EInvalidFileContent("The file " + errorString + " does not contain valid data for this operation",
                                  origin);
    case ECantAllocateNewList::CODE_:
        throw ECantAllocateNewList("Cannot allocate a new list until an old one has been deleted", origin);
    case ECantRegisterComponent::CODE_:
        throw ECantRegisterComponent("Cannot register component in the current list.", origin);
    case EValidationFailed::CODE_:
        throw EValidationFailed(
            "The assigned value doesn't pass the validation test for property " + componentName(hObj), origin);
    default:
        break;
    }
    // Codes in this closed range that no case above matched become EDeviceManager, which carries
    // errorString and the original code.
    if (errorCode <= -2100 && errorCode >= -2142) {
        throw EDeviceManager(errorString, origin, errorCode);
    }
    // Every other code still throws, so raiseException never returns to its caller.
    throw OstaraAcquireException("Unknown error(" + errorString + ")", origin, errorCode);
}

} // namespace acquire
} // namespace Ostara
