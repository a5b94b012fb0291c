// Error codes and their exception classes.
#include "SdkTestUtil.h"

#include <functional>

using namespace Ostara::acquire;
using sdktest::deviceManager;

namespace {

/// Runs raiseException and hands the caught exception to check; fails when nothing or something else is thrown.
void expectRaise(int code, int hObj, const std::string& text,
                 const std::function<void(OstaraAcquireException&)>& check) {
    try {
        ExceptionFactory::raiseException("op", 17, code, hObj, text);
        // Reached only if raiseException returns normally. ADD_FAILURE is non-fatal, so a loop
        // over many codes keeps checking the remaining ones.
        ADD_FAILURE() << "code " << code << " raised nothing";
    } catch (OstaraAcquireException& e) {
        // The exception is caught by base-class reference, so check can test its dynamic class.
        // Anything not derived from OstaraAcquireException escapes, and gtest reports it as an
        // uncaught exception.
        check(e);
    }
}

// dynamic_cast on a pointer yields null instead of throwing when e is not a T. This lets one
// helper test both the exact class and a group base, e.g. an EUnsupportedParameter passes both
// is<EUnsupportedParameter> and is<EPropertyHandling>.
template <typename T> bool is(const OstaraAcquireException& e) {
    return dynamic_cast<const T*>(&e) != nullptr;
}

// One table row: the code and text given to raiseException, the expected message, and predicates
// for the expected class and group.
struct CodeCase {
    int code;
    std::string text;
    std::string message;
    std::function<bool(const OstaraAcquireException&)> isExpectedClass;
    std::function<bool(const OstaraAcquireException&)> isExpectedGroup;
};

} // namespace

// Codes whose message does not name a component: class, group, code and message for each.
TEST(ExceptionFactory, CodesWithoutComponentGiveClassAndMessage) {
    // The text is sometimes the whole message (-2019 "not here"), sometimes placed inside it
    // (-2035 "a.xml"), and sometimes not used at all (e.g. -2008 with an empty text). The device
    // manager codes -2100, -2120 and -2142 have the same class and group.
    const std::vector<CodeCase> cases = {
        {-2008, "", "Unsupported parameter", is<EUnsupportedParameter>, is<EPropertyHandling>},
        {-2010, "", "This feature has not been implemented so far", is<EImplementationMissing>, is<EPropertyHandling>},
        {-2019, "not here", "not here", is<EComponentNotFound>, is<EPropertyList>},
        {-2020, "", "Invalid proplist ID", is<EInvalidListID>, is<EPropertyList>},
        {-2021, "", "Invalid component ID", is<EComponentIDInvalid>, is<EPropertyList>},
        {-2022, "", "List entry occupied already", is<EListEntryOccupied>, is<EPropertyList>},
        {-2025, "camera", "Cannot access data from camera", is<ECantAccessData>, is<EPropertyList>},
        {-2027, "", "The functions parameter list is invalid", is<EInvalidParameterList>, is<EMethod>},
        {-2029, "", "One or more of the input parameters are invalid ( unassigned pointers? )",
         is<EInvalidInputParameter>, is<EPropertyHandling>},
        {-2031, "", "The user supplied input buffer was too small for the result", is<EInputBufferTooSmall>,
         is<EPropertyHandling>},
        {-2032, "", "Wrong parameter count", is<EWrongParamCount>, is<EPropertyHandling>},
        {-2033, "", "This component does not support this operation", is<EUnsupportedOperation>, is<EPropertyHandling>},
        {-2035, "a.xml", "The file a.xml does not contain valid data for this operation", is<EInvalidFileContent>,
         is<EPropertyHandling>},
        {-2036, "", "Cannot allocate a new list until an old one has been deleted", is<ECantAllocateNewList>,
         is<EPropertyHandling>},
        {-2037, "", "Cannot register component in the current list.", is<ECantRegisterComponent>, is<EPropertyList>},
        {-2100, "Open device failed", "Open device failed", is<EDeviceManager>, is<EDeviceManager>},
        {-2120, "Open device failed", "Open device failed", is<EDeviceManager>, is<EDeviceManager>},
        {-2142, "last", "last", is<EDeviceManager>, is<EDeviceManager>},
    };
    for (const CodeCase& c : cases) {
        // All codes share one test, so the trace tags each failure with the code that produced it.
        SCOPED_TRACE("code " + std::to_string(c.code));
        // A handle of -1 is passed because none of these messages names a component.
        expectRaise(c.code, -1, c.text, [&](OstaraAcquireException& e) {
            EXPECT_TRUE(c.isExpectedClass(e));
            EXPECT_TRUE(c.isExpectedGroup(e));
            EXPECT_EQ(c.code, e.errorCode());
            // getErrorString and what() are both checked so the two stay in agreement.
            EXPECT_EQ(c.message, e.getErrorString());
            EXPECT_STREQ(c.message.c_str(), e.what());
        });
    }
}

// Codes outside the table, including the gaps inside the component range, give the base class.
TEST(ExceptionFactory, UnknownCodesGiveBaseClass) {
    // The list holds gaps inside the table (-2007, -2011, -2023, -2024, -2028, -2030, -2039),
    // values just past both ends (-2045, -2099, -2143) and codes far outside the range (-1, 5).
    for (int code : {-2045, -2007, -2011, -2023, -2024, -2028, -2030, -2039, -2099, -2143, -1, 5}) {
        SCOPED_TRACE("code " + std::to_string(code));
        expectRaise(code, -1, "x", [&](OstaraAcquireException& e) {
            // typeid comparison requires the exact base class; is<OstaraAcquireException> would
            // also accept any subclass.
            EXPECT_EQ(typeid(OstaraAcquireException), typeid(e));
            EXPECT_EQ(code, e.errorCode());
            // For unknown codes the text is wrapped as "Unknown error(" + text + ")", so "x" gives
            // "Unknown error(x)".
            EXPECT_EQ("Unknown error(x)", e.getErrorString());
        });
    }
}

TEST(ExceptionFactory, OriginNamesOperationAndLine) {
    try {
        // The arguments are operation name, line, error code, component handle and text.
        ExceptionFactory::raiseException("open", 5344, -2120, -1, "Open device failed");
        FAIL() << "nothing raised";
    } catch (const EDeviceManager& e) {
        // The origin has the form "<operation> (line: <line>)".
        EXPECT_EQ("open (line: 5344)", e.getErrorOrigin());
        EXPECT_EQ(-2120, e.errorCode());
        EXPECT_EQ("Open device failed", e.getErrorString());
    }
}

TEST(ExceptionFactory, CodeTextComesFromTheLibrary) {
    expectRaise(-2021, -1, "", [](OstaraAcquireException& e) {
        // The instance method must return the library's own text for its code, and that text must
        // not be empty.
        EXPECT_EQ(std::string(DMR_ErrorCodeToString(-2021)), e.getErrorCodeAsString());
        EXPECT_FALSE(e.getErrorCodeAsString().empty());
    });
    // The static overload looks up any code without needing an exception object.
    EXPECT_EQ(std::string(DMR_ErrorCodeToString(-2118)), OstaraAcquireException::getErrorCodeAsString(-2118));
}

// A message that names a component whose handle the library does not know: the name read fails, and its own error
// (-2021) is thrown in place of the first one.
TEST(ExceptionFactory, UnusableHandleThrowsTheNameReadError) {
    deviceManager();
    // These codes produce messages that name the component. With handle -1 the name lookup fails,
    // and its -2021 is thrown instead of the code that was passed.
    for (int code : {-2000, -2004, -2012, -2017, -2018, -2038}) {
        SCOPED_TRACE("code " + std::to_string(code));
        // The text "1" plays no part in the result; only the class and the code -2021 of the
        // replacement error are checked.
        expectRaise(code, -1, "1", [](OstaraAcquireException& e) {
            EXPECT_TRUE(is<EComponentIDInvalid>(e));
            EXPECT_EQ(-2021, e.errorCode());
        });
    }
}

// Messages that name a real component of a virtual camera.
TEST(ExceptionFactory, ComponentMessagesNameTheComponentAndItsLimits) {
    SDK_REQUIRE_DEVICE(pDev, "VX100001");
    FunctionInterface fi(pDev);
    const GenICam::AnalogControl analog(pDev);
    ASSERT_TRUE(analog.Gain.isValid());
    // Passing the real Gain handle lets the messages insert the component name and its limits.
    const int hGain = analog.Gain.hObj();
    ASSERT_EQ("Gain", analog.Gain.name());
    // The limits are read as strings so the expected messages use the same number formatting as
    // the library.
    const std::string maxText = analog.Gain.readS(limitMax);
    const std::string minText = analog.Gain.readS(limitMin);

    // For -2017 the text is the offending value, written without parentheses. The -2018 message
    // below puts it in parentheses: "The value(-5)".
    expectRaise(-2017, hGain, "120", [&](OstaraAcquireException& e) {
        EXPECT_TRUE(is<EValTooLarge>(e));
        EXPECT_TRUE(is<EProperty>(e));
        EXPECT_EQ("The value 120 is higher than the maximum value(" + maxText + ") for property Gain",
                  e.getErrorString());
    });
    expectRaise(-2018, hGain, "-5", [&](OstaraAcquireException& e) {
        EXPECT_TRUE(is<EValTooSmall>(e));
        EXPECT_EQ("The value(-5) is smaller than the minimum value(" + minText + ") for property Gain",
                  e.getErrorString());
    });
    // The component name is inserted directly into each message. For -2005 this gives "Gains",
    // because "s" is appended with no separator.
    const std::vector<std::pair<int, std::string>> named = {
        {-2000, "Component Gain is not a list. Unable to perform list operation"},
        {-2001, "Component Gain is not a property. Unable to perform property operation"},
        {-2002, "Component Gain is not a method. Unable to perform function call operation"},
        {-2003, "No read rights for component Gain"},
        {-2004, "No write rights for component Gain"},
        {-2005, "Component Gains size is fixed and therefore cannot be modified"},
        {-2006, "Component Gain has been compared with an incompatible type (might differ in components, size, etc.)"},
        {-2009, "Size mismatch during query of values for Gain"},
        {-2012, "Invalid value for property Gain"},
        {-2013, "The translation dictionary of Gain is corrupted"},
        {-2014, "Value ID out of bounds for Gain"},
        {-2015, "Translation dictionary has not been defined for property Gain"},
        {-2016, "Property Gain does not support this value type"},
        {-2026, "The function pointer for Method Gain is invalid"},
        {-2034, "No serialize rights for list Gain"},
        {-2038, "The assigned value doesn't pass the validation test for property Gain"},
    };
    for (const auto& n : named) {
        SCOPED_TRACE("code " + std::to_string(n.first));
        expectRaise(n.first, hGain, "", [&](OstaraAcquireException& e) {
            EXPECT_EQ(n.first, e.errorCode());
            EXPECT_EQ(n.second, e.getErrorString());
            // Every code in this list belongs to the EPropertyHandling group.
            EXPECT_TRUE(is<EPropertyHandling>(e));
        });
    }
}

// A real write beyond the maximum goes through the same path: the written value is the error text.
TEST(ExceptionFactory, WriteAboveMaximumReportsValueAndLimit) {
    SDK_REQUIRE_DEVICE(pDev, "VX100001");
    const GenICam::AnalogControl analog(pDev);
    ASSERT_TRUE(analog.Gain.isValid());
    const double before = analog.Gain.read();
    try {
        analog.Gain.write(1234567.0);
        FAIL() << "the library accepted a gain above its maximum";
    } catch (const EValTooLarge& e) {
        // 1234567.0 appears as "1.23457e+06", the default six-significant-digit stream formatting
        // of a double.
        EXPECT_EQ("The value 1.23457e+06 is higher than the maximum value(" + analog.Gain.readS(limitMax) +
                      ") for property Gain",
                  e.getErrorString());
        // find returning 0 means the origin starts with the write operation's prefix.
        EXPECT_EQ(0u, e.getErrorOrigin().find("write (line: "));
    }
    // The rejected write must leave the previous gain untouched.
    EXPECT_EQ(before, analog.Gain.read());
}
