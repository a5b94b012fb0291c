/*
 * Tests ParseCommandLine, which turns startup arguments of the form name=value, or a bare path,
 * into one StartupOptions record. Problems never abort parsing: each one appends a line to
 * errorText, and parsing goes on with the next argument. Every argument with a non-empty name is
 * appended to processedParameters with a trailing space, in the order given, even when its name is
 * unknown. Tests cover the defaults, the long and short form of every option, lenient number
 * parsing, clamping of display counts, and the argv overload that drops the program name.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Wraps the literals in wxString so every test goes through the vector overload; an empty list
// yields the untouched defaults checked in the first test.
StartupOptions Parse(std::initializer_list<const char*> args) {
    std::vector<wxString> v;
    for (const char* a : args) {
        v.emplace_back(a);
    }
    return ParseCommandLine(v);
}

// One argument paired with a predicate on the parsed result, so a single loop can check options
// whose fields and types differ.
struct OptionCase {
    const char* arg;
    std::function<bool(const StartupOptions&)> check;
};

} // namespace

TEST(CommandLine, NoArgumentsLeavesEverythingUnset) {
    const StartupOptions o = Parse({});
    // Geometry fields use -1 for "not given", which is why an explicit width of 0 stays
    // distinguishable from an absent one.
    EXPECT_EQ(o.width, -1);
    EXPECT_EQ(o.height, -1);
    EXPECT_EQ(o.xpos, -1);
    EXPECT_EQ(o.ypos, -1);
    EXPECT_FALSE(o.splitterRatioGiven);
    EXPECT_EQ(o.propGridWidth, -1);
    EXPECT_FALSE(o.debugInfo || o.displayInvisibleComponents || o.fullTree || o.live);
    EXPECT_TRUE(o.deviceSerial.empty());
    EXPECT_TRUE(o.imageFile.empty());
    // Display counts start at 1, not -1, because the grid always has at least one display.
    EXPECT_EQ(o.displayCountX, 1);
    EXPECT_EQ(o.displayCountY, 1);
    // Stays 0 when qsw is absent; the table below shows qsw=1 gives 1 and qsw=0 gives 2, so an
    // explicit 0 is kept distinct from no option.
    EXPECT_EQ(o.quickSetupOverride, 0);
    EXPECT_TRUE(o.processedParameters.empty());
    EXPECT_TRUE(o.errorText.empty());
}

// Every option in its long and short form; each is accepted without a message and listed as processed.
TEST(CommandLine, EveryOptionLongAndShort) {
    // Each case is parsed on its own, so a check may also assert that other fields kept their
    // defaults, e.g. displayCountX=3 leaves displayCountY at 1.
    const std::vector<OptionCase> cases = {
        {"width=800", [](const StartupOptions& o) { return o.width == 800; }},
        {"w=801", [](const StartupOptions& o) { return o.width == 801; }},
        {"height=600", [](const StartupOptions& o) { return o.height == 600; }},
        {"h=601", [](const StartupOptions& o) { return o.height == 601; }},
        {"xpos=10", [](const StartupOptions& o) { return o.xpos == 10; }},
        {"x=11", [](const StartupOptions& o) { return o.xpos == 11; }},
        {"ypos=20", [](const StartupOptions& o) { return o.ypos == 20; }},
        {"y=21", [](const StartupOptions& o) { return o.ypos == 21; }},
        {"splitterRatio=0.25", [](const StartupOptions& o) { return o.splitterRatioGiven && o.splitterRatio == 0.25; }},
        {"propgridwidth=300", [](const StartupOptions& o) { return o.propGridWidth == 300; }},
        {"pgw=301", [](const StartupOptions& o) { return o.propGridWidth == 301; }},
        {"debuginfo=1", [](const StartupOptions& o) { return o.debugInfo; }},
        {"di=1", [](const StartupOptions& o) { return o.debugInfo; }},
        {"dic=1", [](const StartupOptions& o) { return o.displayInvisibleComponents; }},
        {"fulltree=1", [](const StartupOptions& o) { return o.fullTree; }},
        {"ft=1", [](const StartupOptions& o) { return o.fullTree; }},
        {"device=VX200001", [](const StartupOptions& o) { return o.deviceSerial == "VX200001"; }},
        {"d=VX100001", [](const StartupOptions& o) { return o.deviceSerial == "VX100001"; }},
        {"live=1", [](const StartupOptions& o) { return o.live; }},
        {"qsw=1", [](const StartupOptions& o) { return o.quickSetupOverride == 1; }},
        {"qsw=0", [](const StartupOptions& o) { return o.quickSetupOverride == 2; }},
        {"displayCountX=3", [](const StartupOptions& o) { return o.displayCountX == 3 && o.displayCountY == 1; }},
        {"dcx=4", [](const StartupOptions& o) { return o.displayCountX == 4; }},
        {"displayCountY=2", [](const StartupOptions& o) { return o.displayCountY == 2 && o.displayCountX == 1; }},
        {"dcy=5", [](const StartupOptions& o) { return o.displayCountY == 5; }},
        // On/off options are on for any non-zero number and off for a text that is no number.
        {"di=7", [](const StartupOptions& o) { return o.debugInfo; }},
        {"live=-1", [](const StartupOptions& o) { return o.live; }},
        {"ft=yes", [](const StartupOptions& o) { return !o.fullTree; }},
        {"dic=0", [](const StartupOptions& o) { return !o.displayInvisibleComponents; }},
        // Numbers: a text that is no number gives 0, a leading number is taken.
        {"w=abc", [](const StartupOptions& o) { return o.width == 0; }},
        {"h=480px", [](const StartupOptions& o) { return o.height == 480; }},
        {"x=-20", [](const StartupOptions& o) { return o.xpos == -20; }},
        {"splitterRatio=abc", [](const StartupOptions& o) { return o.splitterRatioGiven && o.splitterRatio == 0.0; }},
        // Only the first '=' separates name and value.
        {"d=a=b", [](const StartupOptions& o) { return o.deviceSerial == "a=b"; }},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.arg);
        const StartupOptions o = Parse({c.arg});
        EXPECT_TRUE(c.check(o));
        EXPECT_EQ(o.errorText, "");
        // One argument yields exactly that argument plus one space.
        EXPECT_EQ(o.processedParameters, wxString(c.arg) + " ");
    }
}

// An argument without '=' is the image file; as one vector entry, its embedded space is kept.
TEST(CommandLine, BareArgumentIsAnImagePath) {
    StartupOptions o = Parse({"/tmp/some image.png"});
    EXPECT_EQ(o.imageFile, "/tmp/some image.png");
    EXPECT_EQ(o.processedParameters, "/tmp/some image.png ");
    EXPECT_TRUE(o.errorText.empty());

    // Nothing after '=' counts as no value: the whole argument is the path.
    o = Parse({"picture.bmp="});
    EXPECT_EQ(o.imageFile, "picture.bmp=");
    EXPECT_TRUE(o.errorText.empty());
}

// With an empty name the argument is reported and also left out of processedParameters, unlike an
// unknown name in the next test.
TEST(CommandLine, EmptyNameIsReportedAndNotListed) {
    for (const char* arg : {"=5", "=", ""}) {
        SCOPED_TRACE(arg);
        const StartupOptions o = Parse({arg});
        EXPECT_EQ(o.errorText, wxString::Format("Invalid command line parameter: '%s'. Ignored.\n", arg));
        EXPECT_TRUE(o.processedParameters.empty());
        EXPECT_TRUE(o.imageFile.empty());
    }
}

// Unknown names are reported but still listed as processed; width stays -1 because "Width" does
// not match "width".
TEST(CommandLine, UnknownNameIsReportedButListed) {
    // Names are compared case-sensitively.
    const StartupOptions o = Parse({"foo=1", "Width=5"});
    EXPECT_EQ(o.errorText, "Invalid command line parameter: 'foo=1'. Ignored.\n"
                           "Invalid command line parameter: 'Width=5'. Ignored.\n");
    EXPECT_EQ(o.processedParameters, "foo=1 Width=5 ");
    EXPECT_EQ(o.width, -1);
}

// Counts above 5 are clamped to 5 and reported with the argument and the maximum.
TEST(CommandLine, TooManyDisplays) {
    StartupOptions o = Parse({"dcx=7"});
    EXPECT_EQ(o.displayCountX, 5);
    EXPECT_EQ(o.errorText, "Too many displays in X-direction: 'dcx=7'. 5 is the current maximum.\n");

    o = Parse({"displayCountY=6"});
    EXPECT_EQ(o.displayCountY, 5);
    EXPECT_EQ(o.errorText, "Too many displays in Y-direction: 'displayCountY=6'. 5 is the current maximum.\n");

    // Negative values compare as unsigned and so count as too many.
    o = Parse({"dcy=-1", "dcx=-3"});
    EXPECT_EQ(o.displayCountY, 5);
    EXPECT_EQ(o.displayCountX, 5);
    EXPECT_EQ(o.errorText, "Too many displays in Y-direction: 'dcy=-1'. 5 is the current maximum.\n"
                           "Too many displays in X-direction: 'dcx=-3'. 5 is the current maximum.\n");
    EXPECT_EQ(o.processedParameters, "dcy=-1 dcx=-3 ");
}

// A count of 0, or a text that is no number and so parses as 0, is rejected and the count stays 1,
// whereas a negative count is clamped to 5.
TEST(CommandLine, ZeroDisplaysIsInvalidAndKeepsOne) {
    const StartupOptions o = Parse({"dcx=0", "displayCountY=0", "dcx=abc"});
    EXPECT_EQ(o.displayCountX, 1);
    EXPECT_EQ(o.displayCountY, 1);
    EXPECT_EQ(o.errorText, "Invalid command line parameter: 'dcx=0'. Ignored.\n"
                           "Invalid command line parameter: 'displayCountY=0'. Ignored.\n"
                           "Invalid command line parameter: 'dcx=abc'. Ignored.\n");
    EXPECT_EQ(o.processedParameters, "dcx=0 displayCountY=0 dcx=abc ");
}

// "=3" is the only argument missing from processedParameters; "img.png" sits between options, and
// dcx=9 is clamped while dcy=2 is kept.
TEST(CommandLine, MixedArgumentsAccumulateInOrder) {
    const StartupOptions o = Parse({"w=1", "foo=2", "=3", "img.png", "dcx=9", "dcy=2"});
    EXPECT_EQ(o.processedParameters, "w=1 foo=2 img.png dcx=9 dcy=2 ");
    EXPECT_EQ(o.errorText, "Invalid command line parameter: 'foo=2'. Ignored.\n"
                           "Invalid command line parameter: '=3'. Ignored.\n"
                           "Too many displays in X-direction: 'dcx=9'. 5 is the current maximum.\n");
    EXPECT_EQ(o.width, 1);
    EXPECT_EQ(o.imageFile, "img.png");
    EXPECT_EQ(o.displayCountX, 5);
    EXPECT_EQ(o.displayCountY, 2);
}

// The argc/argv overload drops argv[0], so a count of 3 gives two parsed arguments; the non-ASCII
// serial must come through unchanged.
TEST(CommandLine, ArgumentVectorSkipsProgramName) {
    const wxChar* argv[] = {wxT("tellurix"), wxT("dcx=2"), wxT("device=ÄÖ1")};
    const StartupOptions o = ParseCommandLine(3, argv);
    EXPECT_EQ(o.displayCountX, 2);
    EXPECT_EQ(o.deviceSerial, wxString::FromUTF8("ÄÖ1"));
    EXPECT_EQ(o.processedParameters, wxString::FromUTF8("dcx=2 device=ÄÖ1 "));
}
