// Errors of the device access layer: one exception class per library error code.
#ifndef OSTARA_ACQUIRE_EXCEPTIONS_H
#define OSTARA_ACQUIRE_EXCEPTIONS_H

#include <stdexcept>
#include <string>

namespace Ostara {
namespace acquire {

/// Base of every error raised by the device access layer. what() is the error string.
class OstaraAcquireException : public std::runtime_error {
public:
    OstaraAcquireException(const std::string& errorString, const std::string& errorOrigin, int errorCode);
    ~OstaraAcquireException() noexcept override;

    /// The message (the same text as what()).
    std::string getErrorString() const { return what(); }
    /// "operation (line: N)": the wrapper operation that raised the error.
    const std::string& getErrorOrigin() const { return errorOrigin_; }
    /// The library's error code.
    int errorCode() const { return errorCode_; }
    /// The library's text for this error's code.
    std::string getErrorCodeAsString() const { return getErrorCodeAsString(errorCode_); }
    /// The library's text for any code.
    static std::string getErrorCodeAsString(int errorCode);

private:
    std::string errorOrigin_;
    int errorCode_;
};

/// Failures of the library itself (codes -2100 to -2142).
class EDeviceManager : public OstaraAcquireException {
public:
    EDeviceManager(const std::string& errorString, const std::string& errorOrigin, int errorCode)
        : OstaraAcquireException(errorString, errorOrigin, errorCode) {}
};

// Intermediate classes: caught, never thrown themselves.
class EPropertyHandling : public OstaraAcquireException {
protected:
    EPropertyHandling(const std::string& errorString, const std::string& errorOrigin, int errorCode)
        : OstaraAcquireException(errorString, errorOrigin, errorCode) {}
};

class EComponent : public EPropertyHandling {
protected:
    EComponent(const std::string& errorString, const std::string& errorOrigin, int errorCode)
        : EPropertyHandling(errorString, errorOrigin, errorCode) {}
};

class EPropertyList : public EComponent {
protected:
    EPropertyList(const std::string& errorString, const std::string& errorOrigin, int errorCode)
        : EComponent(errorString, errorOrigin, errorCode) {}
};

class EProperty : public EComponent {
protected:
    EProperty(const std::string& errorString, const std::string& errorOrigin, int errorCode)
        : EComponent(errorString, errorOrigin, errorCode) {}
};

class EMethod : public EComponent {
protected:
    EMethod(const std::string& errorString, const std::string& errorOrigin, int errorCode)
        : EComponent(errorString, errorOrigin, errorCode) {}
};

// Concrete classes: each fixes its code.
#define OSTARA_ACQUIRE_EXCEPTION(NAME, BASE, CODE)                                                                     \
    class NAME : public BASE {                                                                                         \
    public:                                                                                                            \
        static constexpr int CODE_ = CODE;                                                                             \
        NAME(const std::string& errorString, const std::string& errorOrigin) : BASE(errorString, errorOrigin, CODE) {} \
    };

OSTARA_ACQUIRE_EXCEPTION(ENotAList, EComponent, -2000)
OSTARA_ACQUIRE_EXCEPTION(ENotAProperty, EComponent, -2001)
OSTARA_ACQUIRE_EXCEPTION(ENotAMethod, EComponent, -2002)
OSTARA_ACQUIRE_EXCEPTION(ENoReadRights, EComponent, -2003)
OSTARA_ACQUIRE_EXCEPTION(ENoWriteRights, EComponent, -2004)
OSTARA_ACQUIRE_EXCEPTION(ENoModifySizeRights, EComponent, -2005)
OSTARA_ACQUIRE_EXCEPTION(EIncompatibleComponents, EComponent, -2006)
OSTARA_ACQUIRE_EXCEPTION(EUnsupportedParameter, EPropertyHandling, -2008)
OSTARA_ACQUIRE_EXCEPTION(ESizeMismatch, EPropertyHandling, -2009)
OSTARA_ACQUIRE_EXCEPTION(EImplementationMissing, EPropertyHandling, -2010)
OSTARA_ACQUIRE_EXCEPTION(EInvalidValue, EProperty, -2012)
OSTARA_ACQUIRE_EXCEPTION(ETranslationTableCorrupted, EProperty, -2013)
OSTARA_ACQUIRE_EXCEPTION(EValIDOutOfBounds, EProperty, -2014)
OSTARA_ACQUIRE_EXCEPTION(ETranslationTableNotDefined, EProperty, -2015)
OSTARA_ACQUIRE_EXCEPTION(EInvalidValueType, EProperty, -2016)
OSTARA_ACQUIRE_EXCEPTION(EValTooLarge, EProperty, -2017)
OSTARA_ACQUIRE_EXCEPTION(EValTooSmall, EProperty, -2018)
OSTARA_ACQUIRE_EXCEPTION(EComponentNotFound, EPropertyList, -2019)
OSTARA_ACQUIRE_EXCEPTION(EInvalidListID, EPropertyList, -2020)
OSTARA_ACQUIRE_EXCEPTION(EComponentIDInvalid, EPropertyList, -2021)
OSTARA_ACQUIRE_EXCEPTION(EListEntryOccupied, EPropertyList, -2022)
OSTARA_ACQUIRE_EXCEPTION(ECantAccessData, EPropertyList, -2025)
OSTARA_ACQUIRE_EXCEPTION(EMethodPtrInvalid, EMethod, -2026)
OSTARA_ACQUIRE_EXCEPTION(EInvalidParameterList, EMethod, -2027)
OSTARA_ACQUIRE_EXCEPTION(EInvalidInputParameter, EPropertyHandling, -2029)
OSTARA_ACQUIRE_EXCEPTION(EInputBufferTooSmall, EPropertyHandling, -2031)
OSTARA_ACQUIRE_EXCEPTION(EWrongParamCount, EPropertyHandling, -2032)
OSTARA_ACQUIRE_EXCEPTION(EUnsupportedOperation, EPropertyHandling, -2033)
OSTARA_ACQUIRE_EXCEPTION(ECantSerializeData, EPropertyHandling, -2034)
OSTARA_ACQUIRE_EXCEPTION(EInvalidFileContent, EPropertyHandling, -2035)
OSTARA_ACQUIRE_EXCEPTION(ECantAllocateNewList, EPropertyHandling, -2036)
OSTARA_ACQUIRE_EXCEPTION(ECantRegisterComponent, EPropertyList, -2037)
OSTARA_ACQUIRE_EXCEPTION(EValidationFailed, EProperty, -2038)

#undef OSTARA_ACQUIRE_EXCEPTION

/// Turns a nonzero library code into the exception of its class.
class ExceptionFactory {
public:
    /// Throws the exception that belongs to errorCode. The origin reads "functionName (line: lineNumber)".
    /// hObj is the component the failure concerns (-1 for none): messages that name a component read its name
    /// (and for -2017/-2018 its limit) from the library. When that read fails, its own exception is thrown instead.
    [[noreturn]] static void raiseException(const std::string& functionName, int lineNumber, int errorCode, int hObj,
                                            const std::string& errorString);
};

} // namespace acquire
} // namespace Ostara

#endif
