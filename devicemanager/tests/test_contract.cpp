// The library's contract as a whole: every code named, the rules every component of every tree keeps, bad input
// answered with codes instead of crashes, and behaviours that span several lists.
#include "Fixture.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

using Contract = LibraryFixture;

namespace {

// Reads a component's type code. A failed query is recorded as a test failure through EXPECT
// rather than ASSERT, so the caller carries on and gets 0.
int kindOf(HOBJ h) {
    int k = 0;
    EXPECT_EQ(OBJ_GetType(h, &k), 0);
    return k;
}
// Reads a component's flag bits in the same way as kindOf: a failed query counts as a failure and
// yields 0, so every flag test on it reads false.
unsigned flagsOf(HOBJ h) {
    unsigned f = 0;
    EXPECT_EQ(OBJ_GetFlags(h, &f), 0);
    return f;
}

// Every component of the tree below h (h first), in tree order.
void walk(HOBJ h, std::vector<HOBJ>& out) {
    // Pushing h before recursing gives pre-order, so a list always comes before everything below
    // it, and walk(0, ...) starts at the root.
    out.push_back(h);
    // Only lists have children, so any other kind ends the recursion here.
    if (kindOf(h) != ckList) {
        return;
    }
    HOBJ c = -1;
    // ASSERT inside a void function returns only from this call on failure. The caller then keeps
    // the handles gathered so far and the test is already marked failed.
    ASSERT_EQ(OBJ_GetFirstChild(h, &c), 0);
    // The sibling chain ends when GetNextSibling writes a negative handle after the last child. A
    // list with no children gets a negative first child and skips the loop.
    while (c >= 0) {
        walk(c, out);
        ASSERT_EQ(OBJ_GetNextSibling(c, &c), 0);
    }
}

// Lists only the direct children of a list, in order. It is used to compare against the element
// count and to check each child's parent.
std::vector<HOBJ> children(HOBJ list) {
    std::vector<HOBJ> out;
    HOBJ c = -1;
    // EXPECT is used instead of ASSERT because ASSERT cannot return from a function that returns a
    // value.
    EXPECT_EQ(OBJ_GetFirstChild(list, &c), 0);
    while (c >= 0) {
        out.push_back(c);
        EXPECT_EQ(OBJ_GetNextSibling(c, &c), 0);
    }
    return out;
}

// The full name of a component below the root, for messages.
std::string fullName(HOBJ h) {
    // Walks upwards from h and prepends each name with "/", stopping at handle 0, so the root's
    // own name never appears. A property "Width" whose parent list "Camera" sits directly under
    // the root comes out as "Camera/Width".
    std::string name;
    while (h > 0) {
        char* p = nullptr;
        // The library hands the text and its length n to the lambda, and the new[] buffer the
        // lambda returns ends up in p. The copy is read as a C string below, which relies on n
        // covering the terminating byte. The buffer is freed with delete[] once its text has been
        // used.
        OBJ_GetSWithInplaceConstruction(
            h, strName, &p,
            [](const char* t, size_t n) {
                char* c = new char[n];
                std::memcpy(c, t, n);
                return c;
            },
            0, 0);
        // A query that left p null contributes "?" instead, so a failed lookup still yields a
        // readable path in the trace.
        name = std::string(p != nullptr ? p : "?") + (name.empty() ? "" : "/" + name);
        delete[] p;
        // If the parent cannot be read, the path built so far is returned as it stands.
        if (OBJ_GetParent(h, &h) != 0) {
            break;
        }
    }
    return name;
}

// The conversion letter and length modifier of a format string with exactly one conversion ("" when malformed).
std::string conversionOf(const std::string& fmt) {
    std::string conv;
    for (size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%') {
            continue;
        }
        // "%%" prints a percent sign and takes no argument, so both characters are skipped and the
        // scan goes on.
        if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
            ++i;
            continue;
        }
        if (!conv.empty()) {
            return "";
        }
        // Skips flags, width and precision, so for "%-8.3f" j lands on 'f'.
        size_t j = i + 1;
        while (j < fmt.size() && std::strchr("-+ #0123456789.", fmt[j]) != nullptr) {
            ++j;
        }
        // Collects any length modifiers. For "%lld", k moves past "ll" onto 'd'.
        size_t k = j;
        while (k < fmt.size() && std::strchr("hlLqjzt", fmt[k]) != nullptr) {
            ++k;
        }
        // The format ended before any conversion letter, as in "%" or "%5", so the format is
        // treated as malformed.
        if (k >= fmt.size()) {
            return "";
        }
        // Takes the modifiers plus the letter at k, so the length is k - j + 1. For "%lld" with j
        // at the first 'l', that is 3 characters: "lld".
        conv = fmt.substr(j, k - j + 1);
        i = k;
    }
    return conv;
}

} // namespace

// Every listed code must have its own name, distinct from every other listed code's name, from the
// name for success and from the names given to codes outside the list.
TEST_F(Contract, EveryCodeHasAShortNameOfItsOwn) {
    const int codes[] = {PH_NOT_A_LIST,
                         PH_NOT_A_PROPERTY,
                         PH_NOT_A_METHOD,
                         PH_NO_READ_RIGHTS,
                         PH_NO_WRITE_RIGHTS,
                         PH_NO_MODIFY_SIZE_RIGHTS,
                         PH_INCOMPATIBLE_COMPONENTS,
                         PH_UNSUPPORTED_PARAMETER,
                         PH_SIZE_MISMATCH,
                         PH_IMPLEMENTATION_MISSING,
                         PH_INVALID_VALUE,
                         PH_TRANSLATION_TABLE_CORRUPTED,
                         PH_VAL_ID_OUT_OF_BOUNDS,
                         PH_TRANSLATION_TABLE_NOT_DEFINED,
                         PH_INVALID_VALUE_TYPE,
                         PH_VAL_TOO_LARGE,
                         PH_VAL_TOO_SMALL,
                         PH_COMPONENT_NOT_FOUND,
                         PH_INVALID_LIST_ID,
                         PH_COMPONENT_ID_INVALID,
                         PH_LIST_ENTRY_OCCUPIED,
                         PH_CANT_ACCESS_DATA,
                         PH_METHOD_PTR_INVALID,
                         PH_INVALID_PARAMETER_LIST,
                         PH_INVALID_INPUT_PARAMETER,
                         PH_INPUT_BUFFER_TOO_SMALL,
                         PH_WRONG_PARAM_COUNT,
                         PH_UNSUPPORTED_OPERATION,
                         PH_CANT_SERIALIZE_DATA,
                         PH_INVALID_FILE_CONTENT,
                         PH_CANT_ALLOCATE_NEW_LIST,
                         PH_CANT_REGISTER_COMPONENT,
                         PH_VALIDATION_FAILED,
                         DMR_DEV_NOT_FOUND,
                         DMR_INIT_FAILED,
                         DMR_DEV_IN_USE,
                         DMR_DEV_ALREADY_OPEN,
                         DMR_DEV_NOT_OPEN,
                         DMR_DEV_ABSENT,
                         DMR_INVALID_DEVICE_HANDLE,
                         DMR_INVALID_DRIVER_HANDLE,
                         DMR_NOT_INITIALIZED,
                         DMR_INVALID_PARAMETER,
                         DMR_FILE_ACCESS_ERROR,
                         DMR_SETTING_NOT_FOUND,
                         DMR_INVALID_REQUEST_NUMBER,
                         DMR_REQUEST_NOT_LOCKED,
                         DMR_INVALID_REQUEST_CONTROL,
                         DMR_WAIT_TIMEOUT,
                         DMR_INTERNAL_ERROR,
                         DMR_NOT_IN_THIS_LAYOUT,
                         DMR_NO_FREE_REQUEST_AVAILABLE,
                         DMR_INVALID_BUFFER,
                         DMR_DEV_OPEN_FAILED,
                         DMR_OUT_OF_MEMORY,
                         DMR_ACQUISITION_ENGINE_BUSY,
                         DMR_ACQUISITION_START_NOT_NEEDED,
                         DMR_IMPORT_EXPORT_NOT_POSSIBLE_NOW};
    // The codes the program leaves undefined are never among the library's own.
    const std::set<int> undefined = {-2007, -2011, -2023, -2024, -2028, -2030};
    // names collects the names of the listed codes to catch duplicates. unknownNames collects the
    // names returned for the unlisted sample codes below.
    std::set<std::string> names;
    std::set<std::string> unknownNames;
    for (int code : {-2007, -2039, -2099, -2142, 1, -1, INT_MIN, INT_MAX}) {
        const char* n = DMR_ErrorCodeToString(code);
        ASSERT_NE(n, nullptr) << code;
        EXPECT_GT(std::strlen(n), 0u) << code;
        unknownNames.insert(n);
    }
    // For each listed code, checks that it is not undefined, lies outside the free range, does not
    // borrow an unknown code's name and does not repeat another listed name.
    for (int code : codes) {
        EXPECT_EQ(undefined.count(code), 0u) << code;
        // Codes strictly between -2100 and -2038, that is -2099 to -2039, must not be among the
        // listed ones.
        EXPECT_FALSE(code > -2100 && code < -2038) << code;
        const char* n = DMR_ErrorCodeToString(code);
        ASSERT_NE(n, nullptr) << code;
        EXPECT_EQ(unknownNames.count(n), 0u) << code << " is named like an unknown code: " << n;
        // insert(...).second is false when the name is already in the set, so a shared name fails
        // here with both codes visible in the message.
        EXPECT_TRUE(names.insert(n).second) << code << " shares its name " << n;
    }
    // The name for success, 0, must exist and must not be the name of any error code.
    ASSERT_NE(DMR_ErrorCodeToString(0), nullptr);
    EXPECT_EQ(names.count(DMR_ErrorCodeToString(0)), 0u);
}

// Every component of every tree, with devices of both layouts open: the rules the program's walks rely on.
TEST_F(Contract, EveryComponentOfTheFullTreeKeepsTheTreeRules) {
    // Opens three devices so that drivers of both layouts contribute their lists to the tree
    // walked from the root.
    open("VX100001");
    open("VX200001");
    open("VK300001");
    std::vector<HOBJ> all;
    // Starting at handle 0 takes in every driver, device and setting list under the root, so the
    // rules below are checked on the whole tree.
    walk(0, all);
    // A small count would mean the walk stopped early, for example on an ASSERT failure inside
    // walk.
    ASSERT_GT(all.size(), 1000u);
    std::set<HOBJ> seen;
    // buf is shared by every string query below and is 8192 bytes, so long values may come back as
    // too small where the code allows it.
    char vis[64], visOf[64], buf[8192];
    for (HOBJ h : all) {
        // Every failure in this iteration is labelled with the component's path as built by
        // fullName.
        SCOPED_TRACE(fullName(h));
        EXPECT_TRUE(seen.insert(h).second) << "handle listed twice";
        // Each handle the walk reached must pass both forms of OBJ_CheckHandle.
        EXPECT_EQ(OBJ_CheckHandle(h, 1), 0);
        EXPECT_EQ(OBJ_CheckHandle(h, 2), 0);
        const int kind = kindOf(h);
        const unsigned flags = flagsOf(h);
        // Every component is a list, a method or one of the five property kinds; any other type
        // code is printed in hex.
        EXPECT_TRUE(kind == ckList || kind == ckMethod || kind == ckIntProperty || kind == ckFloatProperty ||
                    kind == ckPointerProperty || kind == ckStringProperty || kind == ckInt64Property)
            << std::hex << kind;
        // Visibility is a level from 0 to 3. Its text form must equal what OBJ_VisibilityToString
        // gives for the same level.
        int level = -1;
        ASSERT_EQ(OBJ_GetVisibility(h, &level), 0);
        ASSERT_GE(level, 0);
        ASSERT_LE(level, 3);
        ASSERT_EQ(OBJ_GetVisibilityS(h, vis, sizeof vis), 0);
        ASSERT_EQ(OBJ_VisibilityToString(level, visOf, sizeof visOf), 0);
        EXPECT_STREQ(vis, visOf);
        // The string forms of flags, type and representation must all fit in 8192 bytes and
        // succeed for every component.
        EXPECT_EQ(OBJ_GetFlagsS(h, " | ", buf, sizeof buf), 0);
        EXPECT_EQ(OBJ_GetTypeS(h, buf, sizeof buf), 0);
        EXPECT_EQ(OBJ_GetRepresentationS(h, buf, sizeof buf), 0);
        // Every component below the root has a non-empty name, which fullName relies on.
        EXPECT_FALSE(LibraryFixture::query(h, strName).empty());
        // For a list, the element count must equal the number of children reached by walking
        // siblings, each child must name this list as its parent, and sibling names must not
        // repeat.
        if (kind == ckList) {
            const std::vector<HOBJ> kids = children(h);
            unsigned n = 0;
            ASSERT_EQ(OBJ_GetElementCount(h, &n), 0);
            EXPECT_EQ(n, kids.size());
            std::set<std::string> names;
            for (HOBJ c : kids) {
                HOBJ parent = -1;
                ASSERT_EQ(OBJ_GetParent(c, &parent), 0);
                EXPECT_EQ(parent, h);
                EXPECT_TRUE(names.insert(LibraryFixture::query(c, strName)).second)
                    << "two children named " << LibraryFixture::query(c, strName);
            }
            (void)LibraryFixture::query(h, strContentDescriptor);
            continue;
        }
        // A method's name carries its signature after '@', and that suffix must match its
        // parameter list exactly. A method named Foo@iv must report "iv", built only from the
        // letters "iIfpsv".
        if (kind == ckMethod) {
            const std::string name = LibraryFixture::query(h, strName);
            const auto at = name.find('@');
            ASSERT_NE(at, std::string::npos) << name;
            const std::string sig = LibraryFixture::query(h, strParameterList);
            EXPECT_EQ(sig, name.substr(at + 1));
            EXPECT_FALSE(sig.empty());
            EXPECT_EQ(sig.find_first_not_of("iIfpsv"), std::string::npos) << sig;
            continue;
        }
        // Properties.
        unsigned count = 0, maxCount = 0;
        // The current value count may not exceed the maximum value count.
        ASSERT_EQ(OBJ_GetValCount(h, &count), 0);
        ASSERT_EQ(OBJ_GetMaxValCount(h, &maxCount), 0);
        EXPECT_LE(count, maxCount);
        // Only properties flagged to be shown as a list may hold no values at all.
        if (!(flags & cflDisplayAsList)) {
            EXPECT_GE(count, 1u) << "a property shown as one item needs a value";
        }
        // Formats at most the first four values. A value longer than 8192 bytes may report a
        // buffer that is too small, but nothing else.
        for (unsigned i = 0; i < std::min(count, 4u); ++i) {
            size_t size = sizeof buf;
            const int rc = OBJ_GetSFormattedEx(h, buf, &size, nullptr, static_cast<int>(i));
            EXPECT_TRUE(rc == 0 || rc == PH_INPUT_BUFFER_TOO_SMALL) << rc;
        }
        // A null buffer with a size is a size query: it must answer too small and report at least
        // one byte, even for an empty array.
        size_t size = sizeof buf;
        EXPECT_EQ(OBJ_GetSArrayFormattedEx(h, nullptr, &size, nullptr, ", ", 0, INT_MAX, 0), PH_INPUT_BUFFER_TOO_SMALL);
        EXPECT_GE(size, 1u);
        // The format string suits the value type: the program prints values and limits with it.
        const std::string fmt = LibraryFixture::query(h, strFormatString);
        // The conversion must suit the value type, so that formatting a value or limit with this
        // format string matches the argument passed. A format without exactly one conversion
        // yields "" and fails every branch.
        const std::string conv = conversionOf(fmt);
        if (kind == ckIntProperty) {
            EXPECT_TRUE(conv == "d" || conv == "i" || conv == "x" || conv == "X" || conv == "u") << fmt;
        } else if (kind == ckInt64Property) {
            EXPECT_TRUE(conv == "lld" || conv == "lli" || conv == "llx" || conv == "llX" || conv == "llu") << fmt;
        } else if (kind == ckFloatProperty) {
            EXPECT_TRUE(conv.size() == 1 && std::strchr("fFeEgG", conv[0]) != nullptr) << fmt;
        } else if (kind == ckStringProperty) {
            EXPECT_EQ(conv, "s") << fmt;
        }
        // The limit constants are passed as value indices. Formatting at such an index must
        // succeed exactly when OBJ_IsConstantDefined reports the limit as defined.
        for (int limit : {limitMax, limitMin, limitStep}) {
            int defined = 0;
            ASSERT_EQ(OBJ_IsConstantDefined(h, limit, &defined), 0);
            size = sizeof buf;
            EXPECT_EQ(OBJ_GetSFormattedEx(h, buf, &size, nullptr, limit) == 0, defined != 0) << limit;
        }
        // Only integer properties with a dictionary have their entries fetched, to check that no
        // text appears twice.
        unsigned dictSize = 0;
        ASSERT_EQ(OBJ_GetDictSize(h, &dictSize), 0);
        if (dictSize > 0 && (kind == ckIntProperty || kind == ckInt64Property)) {
            // Each entry gets an 8192-byte text buffer, matching the per-text size passed in the
            // call below.
            std::vector<std::vector<char>> texts(dictSize, std::vector<char>(8192));
            std::vector<char*> ptrs;
            for (auto& t : texts) {
                ptrs.push_back(t.data());
            }
            std::vector<int64_t> values(dictSize);
            // Texts longer than 8192 bytes may make the call answer too small; uniqueness is
            // checked only when every text fits.
            const int rc = OBJ_GetI64DictEntries(h, ptrs.data(), 8192, values.data(), dictSize);
            ASSERT_TRUE(rc == 0 || rc == PH_INPUT_BUFFER_TOO_SMALL) << rc;
            if (rc == 0) {
                std::set<std::string> unique;
                for (char* t : ptrs) {
                    EXPECT_TRUE(unique.insert(t).second) << "dictionary text twice: " << t;
                }
            }
        }
    }
}

// Invalid handles, null pointers, negative and huge indices, over-long texts and wrong method parameter lists: each
// answered with a code, nothing changed.
TEST_F(Contract, BadInputIsAnsweredWithCodes) {
    // Opens a device and keeps handles to properties of each value type, a read-only string, a
    // method, and a property from a device that is then closed.
    HDEV dev = device("VX100001");
    HDRV drv = open("VX100001");
    // VK400001 is opened only so that one of its properties can be remembered. After the close
    // below, that property handle is one the library once issued but no longer knows.
    HDEV gone = device("VK400001");
    HDRV goneDrv = open("VK400001");
    const HOBJ closedProp = cam(goneDrv, "Width");
    ASSERT_GE(closedProp, 0);
    // Once this close succeeds, closedProp refers to a component that no longer exists.
    ASSERT_EQ(DMR_CloseDevice(goneDrv, gone), 0);
    const HOBJ width = cam(drv, "Width");                  // I64
    const HOBJ expo = cam(drv, "ExposureTime");            // F
    const HOBJ serial = find(dev, "Serial");               // S, read-only
    const HOBJ dataDir = find(dev, "CustomDataDirectory"); // S, writeable while closed
    const HOBJ reset = find(drv, "ResetStatistics");
    ASSERT_GE(width, 0);
    ASSERT_GE(expo, 0);
    ASSERT_GE(reset, 0);
    ASSERT_GE(dataDir, 0);
    // Value texts are recorded before any bad call, so the checks at the end can show that refused
    // calls changed nothing.
    const std::string widthBefore = text(width), expoBefore = text(expo);

    // Every handle-taking function refuses handles the library does not know.
    for (HOBJ bad : {HOBJ{-1}, HOBJ{INT_MIN}, HOBJ{INT_MAX}, HOBJ{0x7FFF0000}, HOBJ{0x0001FFFF}, closedProp}) {
        // Failures inside the loop are labelled with the bad handle being tried.
        SCOPED_TRACE(bad);
        int i = 0;
        unsigned u = 0;
        int64_t i64 = 0;
        double f = 0;
        void* p = nullptr;
        HOBJ h = 0;
        char buf[64];
        size_t size = sizeof buf;
        char* text = nullptr;
        // Each entry pairs a name for the failure message with a call. The lambdas capture the
        // locals above by reference, so every call writes only to those locals.
        const std::vector<std::pair<const char*, std::function<int()>>> calls = {
            {"GetType", [&] { return OBJ_GetType(bad, &i); }},
            {"GetFlags", [&] { return OBJ_GetFlags(bad, &u); }},
            {"GetVisibility", [&] { return OBJ_GetVisibility(bad, &i); }},
            {"GetRepresentation", [&] { return OBJ_GetRepresentation(bad, &i); }},
            {"GetChangedCounter", [&] { return OBJ_GetChangedCounter(bad, &u); }},
            {"GetChangedCounterAttr", [&] { return OBJ_GetChangedCounterAttr(bad, &u); }},
            {"GetFirstChild", [&] { return OBJ_GetFirstChild(bad, &h); }},
            {"GetNextSibling", [&] { return OBJ_GetNextSibling(bad, &h); }},
            {"GetParent", [&] { return OBJ_GetParent(bad, &h); }},
            {"GetElementCount", [&] { return OBJ_GetElementCount(bad, &u); }},
            {"GetHandleEx", [&] { return OBJ_GetHandleEx(bad, "Width", &h, 0, SEARCH_DEPTH_UNLIMITED); }},
            {"IsDefault", [&] { return OBJ_IsDefault(bad, &i); }},
            {"RestoreDefault", [&] { return OBJ_RestoreDefault(bad); }},
            {"GetValCount", [&] { return OBJ_GetValCount(bad, &u); }},
            {"GetMaxValCount", [&] { return OBJ_GetMaxValCount(bad, &u); }},
            {"SetValCount", [&] { return OBJ_SetValCount(bad, 1); }},
            {"RemoveVal", [&] { return OBJ_RemoveVal(bad, 0); }},
            {"GetI", [&] { return OBJ_GetI(bad, &i, 0); }},
            {"SetI", [&] { return OBJ_SetI(bad, 1, 0); }},
            {"GetI64", [&] { return OBJ_GetI64(bad, &i64, 0); }},
            {"SetI64", [&] { return OBJ_SetI64(bad, 1, 0); }},
            {"GetF", [&] { return OBJ_GetF(bad, &f, 0); }},
            {"SetF", [&] { return OBJ_SetF(bad, 1.0, 0); }},
            {"SetIArray", [&] { return OBJ_SetIArray(bad, &i, 1, 0); }},
            {"SetI64Array", [&] { return OBJ_SetI64Array(bad, &i64, 1, 0); }},
            {"SetFArray", [&] { return OBJ_SetFArray(bad, &f, 1, 0); }},
            {"GetP", [&] { return OBJ_GetP(bad, &p, 0); }},
            {"SetS", [&] { return OBJ_SetS(bad, "1", 0); }},
            {"GetSFormattedEx", [&] { return OBJ_GetSFormattedEx(bad, buf, &size, nullptr, 0); }},
            {"GetSArrayFormattedEx",
             [&] { return OBJ_GetSArrayFormattedEx(bad, buf, &size, nullptr, ", ", 0, INT_MAX, 0); }},
            {"GetSWithInplaceConstruction",
             [&] { return OBJ_GetSWithInplaceConstruction(bad, strName, &text, &LibraryFixture::alloc, 0, 0); }},
            {"GetDictSize", [&] { return OBJ_GetDictSize(bad, &u); }},
            {"GetIDictEntries", [&] { return OBJ_GetIDictEntries(bad, nullptr, 0, &i, 1); }},
            {"GetI64DictEntries", [&] { return OBJ_GetI64DictEntries(bad, nullptr, 0, &i64, 1); }},
            {"GetFDictEntries", [&] { return OBJ_GetFDictEntries(bad, nullptr, 0, &f, 1); }},
            {"IsConstantDefined", [&] { return OBJ_IsConstantDefined(bad, limitMax, &i); }},
            {"GetFlagsS", [&] { return OBJ_GetFlagsS(bad, " | ", buf, sizeof buf); }},
            {"GetTypeS", [&] { return OBJ_GetTypeS(bad, buf, sizeof buf); }},
            {"GetVisibilityS", [&] { return OBJ_GetVisibilityS(bad, buf, sizeof buf); }},
            {"GetRepresentationS", [&] { return OBJ_GetRepresentationS(bad, buf, sizeof buf); }},
            {"GetBinaryBufferSize", [&] { return OBJ_GetBinaryBufferSize(bad, &u, 0); }},
            {"GetBinaryBufferMaxSize", [&] { return OBJ_GetBinaryBufferMaxSize(bad, &u); }},
            {"GetBinary", [&] { return OBJ_GetBinary(bad, buf, sizeof buf, 0); }},
            {"SetBinary", [&] { return OBJ_SetBinary(bad, "ab", 2, 0); }},
            {"Execute", [&] { return OBJ_Execute(bad, nullptr, nullptr, &i); }},
            {"GetSelectedFeatures", [&] { return OBJ_GetSelectedFeatures(bad, nullptr, &u); }},
            {"GetSelectingFeatures", [&] { return OBJ_GetSelectingFeatures(bad, nullptr, &u); }},
        };
        // Every handle-taking OBJ_ call must answer PH_COMPONENT_ID_INVALID for each bad handle.
        for (const auto& c : calls) {
            EXPECT_EQ(c.second(), PH_COMPONENT_ID_INVALID) << c.first;
        }
        // CheckHandle only has to report a nonzero code here; which code it returns is not fixed.
        EXPECT_NE(OBJ_CheckHandle(bad, 1), 0);
        EXPECT_NE(OBJ_CheckHandle(bad, 2), 0);
        // Device and driver functions given a component that is neither.
        HDRV out = 7;
        // out starts at 7, so the checks below confirm that a refused call sets the output handle
        // to -1 rather than leaving it alone.
        EXPECT_EQ(DMR_GetDriverHandle(bad, &out), DMR_INVALID_DEVICE_HANDLE);
        EXPECT_EQ(out, -1);
        EXPECT_EQ(DMR_OpenDevice(bad, &out), DMR_INVALID_DEVICE_HANDLE);
        EXPECT_EQ(out, -1);
        // Driver functions given a bad handle answer invalid driver handle, and FindList and
        // CreateSetting also reset their output handle to -1.
        EXPECT_EQ(DMR_FindList(bad, nullptr, dmltSetting, 0, &h), DMR_INVALID_DRIVER_HANDLE);
        EXPECT_EQ(h, -1);
        EXPECT_EQ(DMR_ImageRequestSingle(bad, 0, nullptr), DMR_INVALID_DRIVER_HANDLE);
        EXPECT_EQ(DMR_ImageRequestWaitFor(bad, 0, 0, &i), DMR_INVALID_DRIVER_HANDLE);
        EXPECT_EQ(DMR_AcquisitionStart(bad), DMR_INVALID_DRIVER_HANDLE);
        EXPECT_EQ(DMR_SaveSetting(bad, "x", sfNative, sUser), DMR_INVALID_DRIVER_HANDLE);
        EXPECT_EQ(DMR_CreateSetting(bad, "x", "Base", &h), DMR_INVALID_DRIVER_HANDLE);
        EXPECT_EQ(h, -1);
    }
    // A valid device handle is still not a driver, so FindList refuses it as a driver handle.
    HDRV notDrv = -1;
    EXPECT_EQ(DMR_FindList(dev, nullptr, dmltSetting, 0, &notDrv), DMR_INVALID_DRIVER_HANDLE);
    // gone is a closed device with no driver, so closing it again with another device's driver is
    // refused with invalid device handle.
    EXPECT_EQ(DMR_CloseDevice(drv, gone), DMR_INVALID_DEVICE_HANDLE);
    // Passing the device handle in the driver position is refused as an invalid driver handle.
    EXPECT_EQ(DMR_CloseDevice(dev, dev), DMR_INVALID_DRIVER_HANDLE);

    // Null pointers where the library would have to write or read.
    {
        // Each call passes null where the library would read or write, and lists the code expected
        // back.
        HOBJ h = 0;
        int i = 0;
        int64_t i64 = 0;
        double f = 0;
        char buf[64];
        size_t size = sizeof buf;
        ImageBuffer* img = nullptr;
        // OBJ_ calls answer PH_INVALID_INPUT_PARAMETER and DMR_ calls answer
        // DMR_INVALID_PARAMETER. The exceptions in this table are DMR_CreateSetting, which answers
        // with the OBJ_ code, and OBJ_IsSettingAvailable and OBJ_DeleteSetting, which answer with
        // the DMR_ code.
        const std::vector<std::tuple<const char*, std::function<int()>, int>> calls = {
            {"GetType", [&] { return OBJ_GetType(width, nullptr); }, PH_INVALID_INPUT_PARAMETER},
            {"GetFlags", [&] { return OBJ_GetFlags(width, nullptr); }, PH_INVALID_INPUT_PARAMETER},
            {"GetVisibility", [&] { return OBJ_GetVisibility(width, nullptr); }, PH_INVALID_INPUT_PARAMETER},
            {"GetRepresentation", [&] { return OBJ_GetRepresentation(width, nullptr); }, PH_INVALID_INPUT_PARAMETER},
            {"GetChangedCounter", [&] { return OBJ_GetChangedCounter(width, nullptr); }, PH_INVALID_INPUT_PARAMETER},
            {"GetChangedCounterAttr", [&] { return OBJ_GetChangedCounterAttr(width, nullptr); },
             PH_INVALID_INPUT_PARAMETER},
            {"GetFirstChild", [&] { return OBJ_GetFirstChild(drv, nullptr); }, PH_INVALID_INPUT_PARAMETER},
            {"GetNextSibling", [&] { return OBJ_GetNextSibling(width, nullptr); }, PH_INVALID_INPUT_PARAMETER},
            {"GetParent", [&] { return OBJ_GetParent(width, nullptr); }, PH_INVALID_INPUT_PARAMETER},
            {"GetElementCount", [&] { return OBJ_GetElementCount(drv, nullptr); }, PH_INVALID_INPUT_PARAMETER},
            {"GetHandleEx out", [&] { return OBJ_GetHandleEx(drv, "Width", nullptr, 0, 1); },
             PH_INVALID_INPUT_PARAMETER},
            {"GetHandleEx name", [&] { return OBJ_GetHandleEx(drv, nullptr, &h, 0, 1); }, PH_INVALID_INPUT_PARAMETER},
            {"IsDefault", [&] { return OBJ_IsDefault(width, nullptr); }, PH_INVALID_INPUT_PARAMETER},
            {"GetValCount", [&] { return OBJ_GetValCount(width, nullptr); }, PH_INVALID_INPUT_PARAMETER},
            {"GetMaxValCount", [&] { return OBJ_GetMaxValCount(width, nullptr); }, PH_INVALID_INPUT_PARAMETER},
            {"GetI", [&] { return OBJ_GetI(width, nullptr, 0); }, PH_INVALID_INPUT_PARAMETER},
            {"GetI64", [&] { return OBJ_GetI64(width, nullptr, 0); }, PH_INVALID_INPUT_PARAMETER},
            {"GetF", [&] { return OBJ_GetF(expo, nullptr, 0); }, PH_INVALID_INPUT_PARAMETER},
            {"GetP", [&] { return OBJ_GetP(width, nullptr, 0); }, PH_INVALID_INPUT_PARAMETER},
            {"SetS", [&] { return OBJ_SetS(width, nullptr, 0); }, PH_INVALID_INPUT_PARAMETER},
            {"SetIArray", [&] { return OBJ_SetIArray(width, nullptr, 1, 0); }, PH_INVALID_INPUT_PARAMETER},
            {"SetI64Array", [&] { return OBJ_SetI64Array(width, nullptr, 1, 0); }, PH_INVALID_INPUT_PARAMETER},
            {"SetFArray", [&] { return OBJ_SetFArray(expo, nullptr, 1, 0); }, PH_INVALID_INPUT_PARAMETER},
            {"GetSFormattedEx size", [&] { return OBJ_GetSFormattedEx(width, buf, nullptr, nullptr, 0); },
             PH_INVALID_INPUT_PARAMETER},
            {"GetSArrayFormattedEx size",
             [&] { return OBJ_GetSArrayFormattedEx(width, buf, nullptr, nullptr, ", ", 0, INT_MAX, 0); },
             PH_INVALID_INPUT_PARAMETER},
            {"GetSWithInplaceConstruction text",
             [&] { return OBJ_GetSWithInplaceConstruction(width, strName, nullptr, &LibraryFixture::alloc, 0, 0); },
             PH_INVALID_INPUT_PARAMETER},
            {"GetSWithInplaceConstruction allocator",
             [&] {
                 // Here the output pointer is valid and only the allocator is null, so the
                 // allocator alone causes the refusal.
                 char* t = nullptr;
                 return OBJ_GetSWithInplaceConstruction(width, strName, &t, nullptr, 0, 0);
             },
             PH_INVALID_INPUT_PARAMETER},
            {"GetDictSize", [&] { return OBJ_GetDictSize(width, nullptr); }, PH_INVALID_INPUT_PARAMETER},
            {"IsConstantDefined", [&] { return OBJ_IsConstantDefined(width, limitMax, nullptr); },
             PH_INVALID_INPUT_PARAMETER},
            {"GetFlagsS", [&] { return OBJ_GetFlagsS(width, " | ", nullptr, 64); }, PH_INVALID_INPUT_PARAMETER},
            {"VisibilityToString", [&] { return OBJ_VisibilityToString(0, nullptr, 64); }, PH_INVALID_INPUT_PARAMETER},
            {"GetTypeS", [&] { return OBJ_GetTypeS(width, nullptr, 64); }, PH_INVALID_INPUT_PARAMETER},
            {"GetBinaryBufferSize", [&] { return OBJ_GetBinaryBufferSize(serial, nullptr, 0); },
             PH_INVALID_INPUT_PARAMETER},
            {"GetBinary", [&] { return OBJ_GetBinary(serial, nullptr, 4, 0); }, PH_INVALID_INPUT_PARAMETER},
            {"SetBinary", [&] { return OBJ_SetBinary(dataDir, nullptr, 4, 0); }, PH_INVALID_INPUT_PARAMETER},
            {"GetSelectedFeatures", [&] { return OBJ_GetSelectedFeatures(width, nullptr, nullptr); },
             PH_INVALID_INPUT_PARAMETER},
            {"CreateCallback out",
             [&] {
                 // A valid callback function with a null output handle; only the missing output is
                 // refused.
                 return OBJ_CreateCallback(
                     0, [](HOBJ, void*) {}, nullptr, nullptr);
             },
             PH_INVALID_INPUT_PARAMETER},
            {"CreateCallback function",
             [&] {
                 // A valid output handle with no function; only the missing function is refused.
                 CallbackHandle cb = nullptr;
                 return OBJ_CreateCallback(0, nullptr, nullptr, &cb);
             },
             PH_INVALID_INPUT_PARAMETER},
            {"Init", [&] { return DMR_Init(nullptr); }, DMR_INVALID_PARAMETER},
            {"GetDeviceCount", [&] { return DMR_GetDeviceCount(nullptr); }, DMR_INVALID_PARAMETER},
            {"GetDevice out", [&] { return DMR_GetDevice(nullptr, 1, "*", 0, '*'); }, DMR_INVALID_PARAMETER},
            {"GetDevice search", [&] { return DMR_GetDevice(&h, 1, nullptr, 0, '*'); }, DMR_INVALID_PARAMETER},
            {"GetDeviceInfoEx size", [&] { return DMR_GetDeviceInfoEx(dev, 1, &i, nullptr); }, DMR_INVALID_PARAMETER},
            {"GetDeviceInfoEx data",
             [&] {
                 // The size is given but the data pointer is null, so only the missing data buffer
                 // is refused.
                 size_t s = 4;
                 return DMR_GetDeviceInfoEx(dev, 1, nullptr, &s);
             },
             DMR_INVALID_PARAMETER},
            {"OpenDevice", [&] { return DMR_OpenDevice(dev, nullptr); }, DMR_INVALID_PARAMETER},
            {"GetDriverHandle", [&] { return DMR_GetDriverHandle(dev, nullptr); }, DMR_INVALID_PARAMETER},
            {"FindList", [&] { return DMR_FindList(drv, nullptr, dmltSetting, 0, nullptr); }, DMR_INVALID_PARAMETER},
            {"ImageRequestWaitFor", [&] { return DMR_ImageRequestWaitFor(drv, 0, 0, nullptr); }, DMR_INVALID_PARAMETER},
            {"GetImageRequestBuffer", [&] { return DMR_GetImageRequestBuffer(drv, 0, nullptr); },
             DMR_INVALID_PARAMETER},
            {"AllocImageRequestBufferDesc", [&] { return DMR_AllocImageRequestBufferDesc(nullptr, 1); },
             DMR_INVALID_PARAMETER},
            {"ReleaseImageRequestBufferDesc", [&] { return DMR_ReleaseImageRequestBufferDesc(nullptr); },
             DMR_INVALID_PARAMETER},
            {"ReleaseImageRequestBufferDesc of null", [&] { return DMR_ReleaseImageRequestBufferDesc(&img); },
             DMR_INVALID_PARAMETER},
            {"AllocImageBuffer", [&] { return DMR_AllocImageBuffer(nullptr, 1, 4, 4); }, DMR_INVALID_PARAMETER},
            {"ReleaseImageBuffer", [&] { return DMR_ReleaseImageBuffer(nullptr); }, DMR_INVALID_PARAMETER},
            {"ReleaseImageBuffer of null", [&] { return DMR_ReleaseImageBuffer(&img); }, DMR_INVALID_PARAMETER},
            {"CopyImageBuffer source", [&] { return DMR_CopyImageBuffer(nullptr, &img, 0); }, DMR_INVALID_PARAMETER},
            {"CreateSetting name", [&] { return DMR_CreateSetting(drv, nullptr, "Base", &h); },
             PH_INVALID_INPUT_PARAMETER},
            {"SaveSetting", [&] { return DMR_SaveSetting(drv, nullptr, sfNative, sUser); }, DMR_INVALID_PARAMETER},
            {"LoadSetting", [&] { return DMR_LoadSetting(drv, nullptr, sfNative, sUser); }, DMR_INVALID_PARAMETER},
            {"IsSettingAvailable", [&] { return OBJ_IsSettingAvailable(nullptr, sfNative, sUser); },
             DMR_INVALID_PARAMETER},
            {"DeleteSetting", [&] { return OBJ_DeleteSetting(nullptr, sfNative, sUser); }, DMR_INVALID_PARAMETER},
        };
        // Calls each entry and compares its code with the expected one, naming the call on
        // failure.
        for (const auto& c : calls) {
            EXPECT_EQ(std::get<1>(c)(), std::get<2>(c)) << std::get<0>(c);
        }
        (void)i64;
        (void)f;
        (void)size;
    }

    // Negative and huge indices, counts and numbers.
    {
        // Indices, counts and sizes outside what each call accepts, each with the code expected
        // back.
        int i = 0;
        int64_t i64 = 0;
        double f = 0;
        char buf[64];
        size_t size = sizeof buf;
        HOBJ h = -1;
        ImageBuffer* img = nullptr;
        char* text = nullptr;
        // Width is a single-value integer and ExposureTime a single-value float, so index 1 is
        // already past the end. Limit indices may be read but not written.
        const std::vector<std::tuple<const char*, std::function<int()>, int>> calls = {
            {"GetI64 below the limits", [&] { return OBJ_GetI64(width, &i64, -4); }, PH_VAL_ID_OUT_OF_BOUNDS},
            {"GetI64 INT_MIN", [&] { return OBJ_GetI64(width, &i64, INT_MIN); }, PH_VAL_ID_OUT_OF_BOUNDS},
            {"GetI64 INT_MAX", [&] { return OBJ_GetI64(width, &i64, INT_MAX); }, PH_VAL_ID_OUT_OF_BOUNDS},
            {"GetF past the end", [&] { return OBJ_GetF(expo, &f, 1); }, PH_VAL_ID_OUT_OF_BOUNDS},
            {"SetI64 at a limit index", [&] { return OBJ_SetI64(width, 64, limitMax); }, PH_VAL_ID_OUT_OF_BOUNDS},
            {"SetI64 INT_MAX", [&] { return OBJ_SetI64(width, 64, INT_MAX); }, PH_VAL_ID_OUT_OF_BOUNDS},
            {"SetF INT_MIN", [&] { return OBJ_SetF(expo, 1000.0, INT_MIN); }, PH_VAL_ID_OUT_OF_BOUNDS},
            {"SetIArray negative count", [&] { return OBJ_SetIArray(width, &i, -1, 0); }, PH_INVALID_INPUT_PARAMETER},
            {"SetFArray negative start", [&] { return OBJ_SetFArray(expo, &f, 1, -5); }, PH_VAL_ID_OUT_OF_BOUNDS},
            {"SetValCount huge", [&] { return OBJ_SetValCount(width, UINT_MAX); }, PH_NO_MODIFY_SIZE_RIGHTS},
            {"SetValCount 0 of a single value", [&] { return OBJ_SetValCount(width, 0); }, PH_NO_MODIFY_SIZE_RIGHTS},
            {"RemoveVal negative", [&] { return OBJ_RemoveVal(width, -1); }, PH_VAL_ID_OUT_OF_BOUNDS},
            {"RemoveVal huge", [&] { return OBJ_RemoveVal(width, INT_MAX); }, PH_VAL_ID_OUT_OF_BOUNDS},
            {"GetSFormattedEx huge index", [&] { return OBJ_GetSFormattedEx(width, buf, &size, nullptr, INT_MAX); },
             PH_VAL_ID_OUT_OF_BOUNDS},
            {"GetSArrayFormattedEx negative start",
             [&] { return OBJ_GetSArrayFormattedEx(width, buf, &size, nullptr, ", ", -1, INT_MAX, 0); },
             PH_INVALID_INPUT_PARAMETER},
            {"GetSArrayFormattedEx start past the end",
             [&] { return OBJ_GetSArrayFormattedEx(width, buf, &size, nullptr, ", ", INT_MAX, INT_MAX, 0); },
             PH_VAL_ID_OUT_OF_BOUNDS},
            {"string value huge index",
             [&] {
                 // Asks for the value text of a string property at an index far past its only
                 // value.
                 return OBJ_GetSWithInplaceConstruction(serial, strValue, &text, &LibraryFixture::alloc, 0, INT_MAX);
             },
             PH_VAL_ID_OUT_OF_BOUNDS},
            {"unknown string query",
             [&] { return OBJ_GetSWithInplaceConstruction(serial, 99, &text, &LibraryFixture::alloc, 0, 0); },
             PH_UNSUPPORTED_PARAMETER},
            {"dictionary count beyond its size",
             [&] { return OBJ_GetI64DictEntries(cam(drv, "AcquisitionMode"), nullptr, 0, &i64, SIZE_MAX); },
             PH_SIZE_MISMATCH},
            {"dictionary of a property without one", [&] { return OBJ_GetI64DictEntries(width, nullptr, 0, &i64, 1); },
             PH_TRANSLATION_TABLE_NOT_DEFINED},
            {"unknown limit", [&] { return OBJ_IsConstantDefined(width, 7, &i); }, PH_UNSUPPORTED_PARAMETER},
            {"visibility 4", [&] { return OBJ_VisibilityToString(4, buf, sizeof buf); }, PH_UNSUPPORTED_PARAMETER},
            {"visibility -1", [&] { return OBJ_VisibilityToString(-1, buf, sizeof buf); }, PH_UNSUPPORTED_PARAMETER},
            {"binary of a huge index", [&] { return OBJ_GetBinary(serial, buf, sizeof buf, INT_MAX); },
             PH_VAL_ID_OUT_OF_BOUNDS},
            {"callback type",
             [&] {
                 CallbackHandle cb = nullptr;
                 return OBJ_CreateCallback(
                     9, [](HOBJ, void*) {}, nullptr, &cb);
             },
             PH_UNSUPPORTED_PARAMETER},
            {"device number past the end", [&] { return DMR_GetDevice(&h, 1, "*", UINT_MAX, '*'); }, DMR_DEV_NOT_FOUND},
            {"unknown search mode", [&] { return DMR_GetDevice(&h, 99, "*", 0, '*'); }, DMR_INVALID_PARAMETER},
            {"unknown info type",
             [&] {
                 // Asks for an info type the call does not support, with a buffer of four bytes.
                 size_t s = 4;
                 return DMR_GetDeviceInfoEx(dev, 3, &i, &s);
             },
             PH_UNSUPPORTED_PARAMETER},
            {"info buffer too small",
             [&] {
                 // Offers two bytes where more are needed.
                 size_t s = 2;
                 const int rc = DMR_GetDeviceInfoEx(dev, 1, &i, &s);
                 // The lambda returns the call's code only if the call also reported the required
                 // size, 4, back in s. Otherwise it returns 0, which fails against
                 // DMR_INVALID_PARAMETER, so both the code and the reported size are checked.
                 return s == 4 ? rc : 0;
             },
             DMR_INVALID_PARAMETER},
            {"list type 7", [&] { return DMR_FindList(drv, nullptr, 7, 0, &h); }, PH_INVALID_LIST_ID},
            {"list type -1", [&] { return DMR_FindList(drv, nullptr, -1, 0, &h); }, PH_INVALID_LIST_ID},
            {"list type 99", [&] { return DMR_FindList(drv, "Base", 99, 0, &h); }, PH_INVALID_LIST_ID},
            {"request control", [&] { return DMR_ImageRequestSingle(drv, 0x7FFF, nullptr); },
             DMR_INVALID_REQUEST_CONTROL},
            {"request control negative", [&] { return DMR_ImageRequestSingle(drv, -1, nullptr); },
             DMR_INVALID_REQUEST_CONTROL},
            {"result queue", [&] { return DMR_ImageRequestWaitFor(drv, 0, 5, &i); }, DMR_INVALID_PARAMETER},
            {"negative wait polls", [&] { return DMR_ImageRequestWaitFor(drv, -100, 0, &i); }, DMR_WAIT_TIMEOUT},
            {"unlock negative", [&] { return DMR_ImageRequestUnlock(drv, -1); }, DMR_INVALID_REQUEST_NUMBER},
            {"unlock huge", [&] { return DMR_ImageRequestUnlock(drv, INT_MAX); }, DMR_INVALID_REQUEST_NUMBER},
            {"descriptor channels negative", [&] { return DMR_AllocImageRequestBufferDesc(&img, -1); },
             DMR_INVALID_PARAMETER},
            {"descriptor channels huge", [&] { return DMR_AllocImageRequestBufferDesc(&img, INT_MAX); },
             DMR_INVALID_PARAMETER},
            {"image width negative", [&] { return DMR_AllocImageBuffer(&img, ibpfMono8, -1, 4); },
             DMR_INVALID_PARAMETER},
            {"image format unknown", [&] { return DMR_AllocImageBuffer(&img, 99, 4, 4); }, DMR_INVALID_PARAMETER},
            {"image huge", [&] { return DMR_AllocImageBuffer(&img, ibpfMono8, INT_MAX, INT_MAX); },
             DMR_INVALID_PARAMETER},
            {"planar image beyond 2 GiB", [&] { return DMR_AllocImageBuffer(&img, ibpfRGBx888Planar, 40000, 40000); },
             DMR_INVALID_PARAMETER},
            {"planar image at the largest size",
             [&] { return DMR_AllocImageBuffer(&img, ibpfYUV422Planar, 65536, 65536); }, DMR_INVALID_PARAMETER},
            {"packed image beyond 2 GiB", [&] { return DMR_AllocImageBuffer(&img, ibpfRGB161616Packed, 65536, 8192); },
             DMR_INVALID_PARAMETER},
        };
        // Runs every entry and compares its code with the expected one.
        for (const auto& c : calls) {
            EXPECT_EQ(std::get<1>(c)(), std::get<2>(c)) << std::get<0>(c);
        }
        // None of the refused allocations or string queries may have written a result pointer.
        EXPECT_EQ(img, nullptr);
        EXPECT_EQ(text, nullptr);
        // Buffers the library did not hand out, or handed out for the other purpose, are refused.
        ImageBuffer onStack{};
        // A zero-initialised buffer on the stack was never handed out by the library, so both
        // release calls and the fetch into it must answer DMR_INVALID_BUFFER.
        ImageBuffer* stackPtr = &onStack;
        EXPECT_EQ(DMR_ReleaseImageBuffer(&stackPtr), DMR_INVALID_BUFFER);
        EXPECT_EQ(DMR_ReleaseImageRequestBufferDesc(&stackPtr), DMR_INVALID_BUFFER);
        // The check of the descriptor comes before the request number, since request 0 is not
        // checked here.
        EXPECT_EQ(DMR_GetImageRequestBuffer(drv, 0, &onStack), DMR_INVALID_BUFFER);
        ImageBuffer* desc = nullptr;
        // A real request-buffer descriptor, used below to test requests and buffer types that do
        // not match.
        ASSERT_EQ(DMR_AllocImageRequestBufferDesc(&desc, 1), 0);
        // With a valid descriptor, only the request number INT_MAX is wrong.
        EXPECT_EQ(DMR_GetImageRequestBuffer(drv, INT_MAX, desc), DMR_INVALID_REQUEST_NUMBER);
        // A request-buffer descriptor is not a stand-alone image buffer, so releasing it as one is
        // refused.
        EXPECT_EQ(DMR_ReleaseImageBuffer(&desc), DMR_INVALID_BUFFER);
        // The copy target points at the descriptor rather than at null or a stand-alone buffer.
        ImageBuffer* copy = desc;
        EXPECT_EQ(DMR_CopyImageBuffer(desc, &copy, 0), DMR_INVALID_BUFFER); // the target is not stand-alone
        // broken is a copy of the descriptor's struct. Its fields can be corrupted without
        // touching the descriptor itself, which is still released below.
        ImageBuffer broken = *desc;
        // A negative channel count is refused as a bad parameter, not as an unknown buffer.
        broken.channelCount = -1;
        copy = nullptr;
        EXPECT_EQ(DMR_CopyImageBuffer(&broken, &copy, 0), DMR_INVALID_PARAMETER);
        broken.channelCount = 1;
        broken.size = 100; // claims pixels it does not have
        EXPECT_EQ(DMR_CopyImageBuffer(&broken, &copy, 0), DMR_INVALID_PARAMETER);
        // Both refused copies left the target pointer null.
        EXPECT_EQ(copy, nullptr);
        // The real descriptor is still released normally after all the refused calls on it and its
        // copy.
        EXPECT_EQ(DMR_ReleaseImageRequestBufferDesc(&desc), 0);
        // Callback handles the library did not make.
        int token = 0;
        // The address of a local int stands in for a callback handle the library never created;
        // attach, detach and delete must all refuse it, as must a null handle.
        EXPECT_EQ(OBJ_AttachCallback(width, &token), PH_INVALID_INPUT_PARAMETER);
        EXPECT_EQ(OBJ_DetachCallback(width, &token), PH_INVALID_INPUT_PARAMETER);
        EXPECT_EQ(OBJ_DeleteCallback(&token), PH_INVALID_INPUT_PARAMETER);
        EXPECT_EQ(OBJ_DeleteCallback(nullptr), PH_INVALID_INPUT_PARAMETER);
    }

    // Over-long texts: refused or not found, the value unchanged.
    {
        // 2u << 20 is 2,097,152 characters of '9', used as an over-long value, name and search
        // text.
        const std::string huge(2u << 20, '9');
        const std::string dirBefore = text(dataDir);
        // Writing the text to a writeable string property is refused as too large, and the
        // property's text stays as it was.
        EXPECT_EQ(OBJ_SetS(dataDir, huge.c_str(), 0), PH_VAL_TOO_LARGE);
        EXPECT_EQ(text(dataDir), dirBefore);
        // The same text given to an integer or float property is too large, while a property with
        // a dictionary reports it as an invalid value.
        EXPECT_EQ(OBJ_SetS(width, huge.c_str(), 0), PH_VAL_TOO_LARGE);
        EXPECT_EQ(OBJ_SetS(cam(drv, "AcquisitionMode"), huge.c_str(), 0), PH_INVALID_VALUE);
        EXPECT_EQ(OBJ_SetS(expo, huge.c_str(), 0), PH_VAL_TOO_LARGE);
        HOBJ h = 5;
        // A lookup that finds nothing still returns 0 and reports the miss through the output,
        // which is reset from 5 to -1.
        EXPECT_EQ(OBJ_GetHandleEx(0, huge.c_str(), &h, 0, SEARCH_DEPTH_UNLIMITED), 0);
        EXPECT_EQ(h, -1);
        // 100,000 slashes between "Setting/" and "Base", searched at depth 0, must end as not
        // found rather than failing.
        const std::string longPath = "Setting/" + std::string(100000, '/') + "Base";
        EXPECT_EQ(OBJ_GetHandleEx(drv, longPath.c_str(), &h, 0, 0), 0);
        EXPECT_EQ(h, -1);
        // A search text this long is refused by DMR_GetDevice as a bad parameter.
        EXPECT_EQ(DMR_GetDevice(&h, 1, huge.c_str(), 0, '*'), DMR_INVALID_PARAMETER);
        // Many wildcards must not make the search explode.
        const std::string stars(4000, '*');
        // 4000 wildcards followed by 'Q' must finish with not found.
        EXPECT_EQ(DMR_GetDevice(&h, 1, (stars + "Q").c_str(), 0, '*'), DMR_DEV_NOT_FOUND);
        // A huge list name is simply not found.
        EXPECT_EQ(DMR_FindList(drv, huge.c_str(), dmltSetting, 0, &h), PH_COMPONENT_NOT_FOUND);
        // Saving under a huge name, checking for it, and saving to a file whose name has 5000
        // characters must all fail, with any nonzero code.
        EXPECT_NE(DMR_SaveSetting(drv, huge.c_str(), sfNative, sUser), 0);
        EXPECT_NE(OBJ_IsSettingAvailable(huge.c_str(), sfNative, sUser), 0);
        EXPECT_NE(DMR_SaveSetting(drv, (dir_ + "/" + std::string(5000, 'n') + ".xml").c_str(), sfFile, sGlobal), 0);
        // Setting creation is tested on VK300001, the device used elsewhere in this file for
        // creating settings.
        HDRV ds = open("VK300001");
        // A 5000-character setting name is refused as bad input. An unknown parent fails as not
        // found and leaves the output at -1.
        EXPECT_EQ(DMR_CreateSetting(ds, std::string(5000, 'n').c_str(), "Base", &h), PH_INVALID_INPUT_PARAMETER);
        EXPECT_EQ(DMR_CreateSetting(ds, "Child", huge.c_str(), &h), PH_COMPONENT_NOT_FOUND);
        EXPECT_EQ(h, -1);
        // Formats: too wide, two conversions, a conversion without argument type.
        char buf[64];
        // Each format below is refused as bad input: a huge width, two conversions, %n, a width
        // taken from an argument, a lone percent sign, and a huge precision.
        size_t size = sizeof buf;
        for (const char* f : {"%99999d", "%d%d", "%n", "%*d", "%", "%.9999f"}) {
            size = sizeof buf;
            EXPECT_EQ(OBJ_GetSFormattedEx(expo, buf, &size, f, 0), PH_INVALID_INPUT_PARAMETER) << f;
        }
        // A long text around a valid conversion is fine: the buffer form reports its size.
        const std::string longFormat = std::string(100000, 'x') + "%.1f";
        // The format is 100,000 'x' characters plus "%.1f", far more than the 64-byte buffer
        // holds.
        size = sizeof buf;
        // The call answers too small and reports a size above 100,000, so a caller can allocate
        // and ask again.
        EXPECT_EQ(OBJ_GetSFormattedEx(expo, buf, &size, longFormat.c_str(), 0), PH_INPUT_BUFFER_TOO_SMALL);
        EXPECT_GT(size, 100000u);
    }

    // Method parameter lists that do not match the signature.
    {
        // ResetStatistics is called with parameter lists that match or miss its signature.
        int result = 12345;
        // Each case gives the parameter text, the delimiter set and the code expected back.
        struct Case {
            const char* params;
            const char* delimiters;
            int expected;
        } cases[] = {
            {"1", " ", PH_WRONG_PARAM_COUNT},
            {"1 2 3", " ", PH_WRONG_PARAM_COUNT},
            {"   ", " ", 0},                 // only delimiters: no parameters
            {"", nullptr, 0},                // empty list
            {"x", "", PH_WRONG_PARAM_COUNT}, // no delimiter given: a blank separates
            {"a,b", ",", PH_WRONG_PARAM_COUNT},
        };
        // result is reset to 12345 before each call so that a refused call can be shown to have
        // left it alone.
        for (const Case& c : cases) {
            result = 12345;
            EXPECT_EQ(OBJ_Execute(reset, c.params, c.delimiters, &result), c.expected) << c.params;
            // Only refused calls are checked for an unchanged result; successful calls may write
            // one.
            if (c.expected != 0) {
                EXPECT_EQ(result, 12345) << "a refused call must not run the method";
            }
        }
        // A null result pointer is accepted, and the method still runs.
        EXPECT_EQ(OBJ_Execute(reset, nullptr, nullptr, nullptr), 0); // the result is optional
        // Executing a property or a list is refused as not a method.
        EXPECT_EQ(OBJ_Execute(width, nullptr, nullptr, &result), PH_NOT_A_METHOD);
        EXPECT_EQ(OBJ_Execute(drv, nullptr, nullptr, &result), PH_NOT_A_METHOD);
    }

    // Kind mismatches.
    {
        // Each call names a component of the wrong kind or value type for the operation.
        int i = 0;
        double f = 0;
        void* p = nullptr;
        HOBJ h = 0;
        // Integer and float access do not convert between each other, and a float property cannot
        // be read as a pointer.
        EXPECT_EQ(OBJ_GetF(width, &f, 0), PH_INVALID_VALUE_TYPE);
        EXPECT_EQ(OBJ_GetI(expo, &i, 0), PH_INVALID_VALUE_TYPE);
        EXPECT_EQ(OBJ_GetP(expo, &p, 0), PH_INVALID_VALUE_TYPE);
        EXPECT_EQ(OBJ_SetF(width, 1.0, 0), PH_INVALID_VALUE_TYPE);
        EXPECT_EQ(OBJ_SetI(serial, 1, 0), PH_INVALID_VALUE_TYPE);
        // Value access on a list or a method answers not a property; child access on a property or
        // method answers not a list.
        EXPECT_EQ(OBJ_GetI(drv, &i, 0), PH_NOT_A_PROPERTY);
        EXPECT_EQ(OBJ_GetI(reset, &i, 0), PH_NOT_A_PROPERTY);
        EXPECT_EQ(OBJ_GetFirstChild(width, &h), PH_NOT_A_LIST);
        EXPECT_EQ(OBJ_GetElementCount(reset, reinterpret_cast<unsigned*>(&i)), PH_NOT_A_LIST);
        EXPECT_EQ(OBJ_GetHandleEx(width, "x", &h, 0, 1), PH_NOT_A_LIST);
        EXPECT_EQ(OBJ_GetBinaryBufferMaxSize(width, reinterpret_cast<unsigned*>(&i)), PH_INVALID_VALUE_TYPE);
        // The serial is read-only: the write is refused and the text stays "VX100001".
        EXPECT_EQ(OBJ_SetS(serial, "VX999999", 0), PH_NO_WRITE_RIGHTS);
        EXPECT_EQ(text(serial), "VX100001");
    }
    // None of the refused calls changed a value.
    EXPECT_EQ(text(width), widthBefore);
    // After every refused call above, Width and ExposureTime still show the text recorded at the
    // start.
    EXPECT_EQ(text(expo), expoBefore);
}

// Restoring the defaults of a capture setting that still follows its parent changes nothing, so no counter moves;
// undoing an explicit write moves the counter once and the value follows the parent again.
TEST_F(Contract, RestoringAFollowingSettingMovesNoCounter) {
    // Creates a setting Child derived from Base, so Child's values follow Base until they are
    // written explicitly.
    HDRV drv = open("VK300001");
    HOBJ child = -1;
    ASSERT_EQ(DMR_CreateSetting(drv, "Child", "Base", &child), 0);
    // smListsOnly limits the search to lists, so "Camera" resolves to Child's Camera list.
    HOBJ childCamera = find(child, "Camera", smListsOnly);
    HOBJ expose = find(childCamera, "Expose_us");
    HOBJ baseExpose = cam(drv, "Expose_us");
    ASSERT_GE(expose, 0);
    // Counters are taken for the property, the Child list and the root, because restoring an
    // unchanged list must move none of them.
    const unsigned c0 = counter(expose), l0 = counter(child), r0 = counter(0);
    // Everything in Child still follows Base, so this restore changes nothing and no counter
    // moves.
    ASSERT_EQ(OBJ_RestoreDefault(childCamera), 0);
    EXPECT_EQ(counter(expose), c0);
    EXPECT_EQ(counter(child), l0);
    EXPECT_EQ(counter(0), r0);
    // An explicit write detaches the value from Base, so it is no longer the default.
    ASSERT_EQ(OBJ_SetI(expose, 25000, 0), 0);
    int isDefault = 1;
    ASSERT_EQ(OBJ_IsDefault(expose, &isDefault), 0);
    EXPECT_EQ(isDefault, 0);
    const unsigned c1 = counter(expose);
    // Restoring now changes exactly one value. Its counter goes up by one and it follows Base
    // again.
    ASSERT_EQ(OBJ_RestoreDefault(childCamera), 0);
    EXPECT_EQ(counter(expose), c1 + 1);
    ASSERT_EQ(OBJ_IsDefault(expose, &isDefault), 0);
    EXPECT_EQ(isDefault, 1);
    // Writing 30000 into Base's Expose_us now shows up in Child, which proves the restored value
    // follows its parent.
    ASSERT_EQ(OBJ_SetI(baseExpose, 30000, 0), 0);
    int v = 0;
    ASSERT_EQ(OBJ_GetI(expose, &v, 0), 0);
    EXPECT_EQ(v, 30000);
}

// A device is listed under the driver of the interface layout it is set to.
TEST_F(Contract, ChangingTheLayoutMovesTheDeviceToItsDriver) {
    // Collects the texts of the entries under Drivers/<driver>/Devices, which the checks below
    // compare with serial numbers.
    auto servedBy = [](const char* driver) {
        HOBJ devs = -1;
        // Depth 0 with smListsOnly resolves the whole path from the root as a list.
        EXPECT_EQ(OBJ_GetHandleEx(0, (std::string("Drivers/") + driver + "/Devices").c_str(), &devs, smListsOnly, 0),
                  0);
        std::set<std::string> serials;
        for (HOBJ c : children(devs)) {
            serials.insert(text(c));
        }
        return serials;
    };
    // VK400001 starts under the GenTL consumer driver and not under the virtual-device driver.
    EXPECT_EQ(servedBy("tzGenTLConsumer").count("VK400001"), 1u);
    EXPECT_EQ(servedBy("tzVirtualDevice").count("VK400001"), 0u);
    // The root's counter must move when the layout change moves the device to another driver.
    const unsigned m0 = counter(0);
    HOBJ layout = find(device("VK400001"), "InterfaceLayout");
    // Switching to DeviceSpecific takes VK400001 off tzGenTLConsumer's list and puts it on
    // tzVirtualDevice's, next to VK300001.
    ASSERT_EQ(OBJ_SetS(layout, "DeviceSpecific", 0), 0);
    EXPECT_NE(counter(0), m0);
    EXPECT_EQ(servedBy("tzGenTLConsumer").count("VK400001"), 0u);
    EXPECT_EQ(servedBy("tzVirtualDevice").count("VK400001"), 1u);
    EXPECT_EQ(servedBy("tzVirtualDevice").count("VK300001"), 1u);
    ASSERT_EQ(OBJ_SetS(layout, "GenICam", 0), 0);
    EXPECT_EQ(servedBy("tzGenTLConsumer").count("VK400001"), 1u);
    // After switching back to GenICam, tzGenTLConsumer lists four devices again.
    EXPECT_EQ(servedBy("tzGenTLConsumer").size(), 4u);
}

// The device's driver name and acquisition start behaviour follow the layout chosen while it is closed, and the
// opened driver behaves as they say.
TEST_F(Contract, DriverNameAndStartBehaviourFollowTheLayout) {
    // VK400001's layout is switched while it is closed, and each layout is opened once.
    const HDEV dev = device("VK400001");
    HOBJ features = -1;
    size_t size = sizeof features;
    // The info call writes the handle of the device's driver feature list into features, with size
    // given as the size of a handle.
    ASSERT_EQ(DMR_GetDeviceInfoEx(dev, diiDeviceDriverFeatureList, &features, &size), 0);
    const HOBJ driverName = find(features, "DriverName");
    const HOBJ behaviour = find(dev, "AcquisitionStartStopBehaviour");
    const HOBJ layout = find(dev, "InterfaceLayout");
    // Each case gives the layout to set, and the driver name, start-stop behaviour and start code
    // that should follow from it.
    struct Case {
        const char* layout;
        const char* driver;
        const char* behaviour;
        int startCode; // DMR_AcquisitionStart on the opened device
    };
    // DeviceSpecific comes last as well as first, so the switch back is also checked.
    const Case cases[] = {
        {"DeviceSpecific", "tzVirtualDevice", "Default", DMR_ACQUISITION_START_NOT_NEEDED},
        {"GenICam", "tzGenTLConsumer", "User", 0},
        {"DeviceSpecific", "tzVirtualDevice", "Default", DMR_ACQUISITION_START_NOT_NEEDED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        const unsigned before = counter(behaviour);
        // The layout is set while the device is closed; the driver name and behaviour must follow
        // at once, before any open.
        ASSERT_EQ(OBJ_SetS(layout, c.layout, 0), 0);
        EXPECT_EQ(text(driverName), c.driver);
        EXPECT_EQ(text(behaviour), c.behaviour);
        EXPECT_NE(counter(behaviour), before); // a tree showing it refreshes
        HDRV drv = -1;
        ASSERT_EQ(DMR_OpenDevice(dev, &drv), 0);
        // A DeviceSpecific driver answers that no start is needed; a GenICam driver starts
        // normally with 0.
        EXPECT_EQ(DMR_AcquisitionStart(drv), c.startCode);
        EXPECT_EQ(text(behaviour), c.behaviour);
        ASSERT_EQ(DMR_CloseDevice(drv, dev), 0);
    }
}

// The manager's counter moves when the device list changes, never because a device streams.
TEST_F(Contract, TheManagerStaysStillWhileADeviceStreams) {
    // Streams five frames and checks that only counters below the root move, never the manager's.
    HDRV drv = open("VX100001");
    // The manager's counter is taken before streaming starts.
    const unsigned m0 = counter(hDmr_);
    ASSERT_EQ(DMR_AcquisitionStart(drv), 0);
    // Queues requests until the driver refuses one, so every free request is in use.
    while (DMR_ImageRequestSingle(drv, 0, nullptr) == 0) {
    }
    // The root counter is taken after the requests are queued, so only the changes from finishing
    // requests are measured.
    const unsigned r0 = counter(0);
    int finished = 0;
    const auto t0 = std::chrono::steady_clock::now();
    // Stops after five finished requests or five seconds, whichever comes first, so a stalled
    // capture ends the loop.
    while (finished < 5 && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(5)) {
        int nr = -1;
        if (DMR_ImageRequestWaitFor(drv, 100, 0, &nr) == 0) {
            ++finished;
            EXPECT_EQ(DMR_ImageRequestUnlock(drv, nr), 0);
            // Each finished request is unlocked and queued again to keep capture going.
            DMR_ImageRequestSingle(drv, 0, nullptr);
        }
    }
    ASSERT_EQ(DMR_AcquisitionStop(drv), 0);
    EXPECT_GT(finished, 0);
    EXPECT_NE(counter(0), r0); // the requests changed below the root
    // Five finished requests moved the root's counter, yet the manager's counter is unchanged.
    EXPECT_EQ(counter(hDmr_), m0);
}

namespace {
// Records callback calls, which the test reads with waitFor while changes may still be arriving.
struct ListCallbackLog {
    // The mutex guards handles, which the callback appends to and the test reads under the same
    // lock.
    std::mutex m;
    std::vector<HOBJ> handles;
    // calls is atomic so that waitFor's predicate can poll it without taking the mutex.
    std::atomic<int> calls{0};
};
// user is the ListCallbackLog passed to OBJ_CreateCallback; the callback logs the handle it was
// called with.
void onListChange(HOBJ h, void* user) {
    auto* log = static_cast<ListCallbackLog*>(user);
    std::lock_guard<std::mutex> lk(log->m);
    log->handles.push_back(h);
    ++log->calls;
}
// Checks pred up to 400 times, 5 ms apart, about two seconds in all, then returns one final check.
bool waitFor(const std::function<bool()>& pred) {
    for (int i = 0; i < 400 && !pred(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
}
} // namespace

// A list's callback reports the list for a change anywhere below it; detached or closed, it stays quiet.
TEST_F(Contract, ListCallbacksReportTheListAndEndWithTheDevice) {
    // A callback on the Camera list is called for a change to a property below it and reports the
    // list rather than the property.
    HDEV dev = device("VX100001");
    HDRV drv = open("VX100001");
    HOBJ expo = cam(drv, "ExposureTime");
    HOBJ category = -1;
    // The parent of ExposureTime is used later as a list below Camera that is closed and created
    // again.
    ASSERT_EQ(OBJ_GetParent(expo, &category), 0);
    HOBJ camera = cam(drv, "Camera");
    ListCallbackLog log;
    CallbackHandle cb = nullptr;
    // &log becomes the user pointer the callback receives.
    ASSERT_EQ(OBJ_CreateCallback(ctOnChanged, &onListChange, &log, &cb), 0);
    ASSERT_EQ(OBJ_AttachCallback(camera, cb), 0);
    ASSERT_EQ(OBJ_AttachCallback(camera, cb), 0); // twice: still one subscription
    // ExposureTime is below camera, so this write is reported to camera's callback.
    ASSERT_EQ(OBJ_SetF(expo, 12345.0, 0), 0);
    // The callback may fire after OBJ_SetF returns, so the test waits for it.
    ASSERT_TRUE(waitFor([&] { return log.calls > 0; }));
    {
        std::lock_guard<std::mutex> lk(log.m);
        // Every call reports the list it was attached to, never the changed property or the
        // category in between.
        for (HOBJ h : log.handles) {
            EXPECT_EQ(h, camera);
        }
    }
    // One detach ends the subscription. A second detach is refused, which shows the earlier double
    // attach made only one subscription.
    ASSERT_EQ(OBJ_DetachCallback(camera, cb), 0);
    EXPECT_EQ(OBJ_DetachCallback(camera, cb), PH_INVALID_INPUT_PARAMETER);
    // Waits for any call already in flight to arrive before taking the baseline.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const int afterDetach = log.calls;
    // After the detach, a write below camera must not call the callback.
    ASSERT_EQ(OBJ_SetF(expo, 23456.0, 0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(log.calls.load(), afterDetach);
    // Attached to a component of a device that is then closed: the handle goes, the callback stays usable.
    ASSERT_EQ(OBJ_AttachCallback(category, cb), 0);
    // Closing the device removes the category handle the callback was attached to.
    ASSERT_EQ(DMR_CloseDevice(drv, dev), 0);
    // The old category handle is gone, but cb itself remains valid and can be attached again
    // below.
    EXPECT_EQ(OBJ_AttachCallback(category, cb), PH_COMPONENT_ID_INVALID);
    // Reopening creates new lists, whose handles are read again from the new ExposureTime.
    drv = open("VX100001");
    HOBJ expo2 = cam(drv, "ExposureTime");
    HOBJ category2 = -1;
    ASSERT_EQ(OBJ_GetParent(expo2, &category2), 0);
    // The write below is made before cb is attached to the new category, so the callback must not
    // be called.
    const int beforeReopen = log.calls;
    ASSERT_EQ(OBJ_SetF(expo2, 34567.0, 0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(log.calls.load(), beforeReopen) << "a recreated list must not inherit the closed one's subscription";
    // Attached to the new category, the callback is called again on the next write.
    ASSERT_EQ(OBJ_AttachCallback(category2, cb), 0);
    ASSERT_EQ(OBJ_SetF(expo2, 45678.0, 0), 0);
    EXPECT_TRUE(waitFor([&] { return log.calls > beforeReopen; }));
    // Deleting the callback succeeds once; a second delete of the same handle is refused.
    ASSERT_EQ(OBJ_DeleteCallback(cb), 0);
    EXPECT_EQ(OBJ_DeleteCallback(cb), PH_INVALID_INPUT_PARAMETER);
}

namespace {

// The text of every writeable value below a list, by full path (values of every index).
std::map<std::string, std::string> writeableValues(HOBJ root) {
    // Maps each writeable, non-pointer property below root to all its values joined with "|", or
    // to "error N" when formatting fails.
    std::vector<HOBJ> all;
    walk(root, all);
    std::map<std::string, std::string> out;
    for (HOBJ h : all) {
        const int kind = kindOf(h);
        // Lists, methods, pointer properties and read-only properties are left out of the
        // snapshot.
        if ((kind & ckProperty) == 0 || kind == ckPointerProperty || !(flagsOf(h) & cflWriteable)) {
            continue;
        }
        // Each property gets a 64 KiB buffer, so a longer array is recorded as its error code
        // rather than cut short.
        std::vector<char> buf(1 << 16);
        size_t size = buf.size();
        const int rc = OBJ_GetSArrayFormattedEx(h, buf.data(), &size, nullptr, "|", 0, INT_MAX, 0);
        // Because the path is the key, before and after snapshots compare component by component
        // even if handles differ.
        out[fullName(h)] = rc == 0 ? std::string(buf.data()) : "error " + std::to_string(rc);
    }
    return out;
}

// Writes a different value into every writeable property below root (whatever each accepts).
int changeEverything(HOBJ root) {
    // Writes a different value into each writeable, non-pointer property below root and counts the
    // writes that succeed.
    std::vector<HOBJ> all;
    walk(root, all);
    int changed = 0;
    for (HOBJ h : all) {
        const int kind = kindOf(h);
        const unsigned flags = flagsOf(h);
        if ((kind & ckProperty) == 0 || kind == ckPointerProperty || !(flags & cflWriteable)) {
            continue;
        }
        // Properties are skipped by path; the comment on the continue gives the reason.
        const std::string name = fullName(h);
        if (name.find("SequencerConfigurationMode") != std::string::npos ||
            name.find("SequencerMode") != std::string::npos || name.find("TriggerMode") != std::string::npos) {
            continue; // these only gate other writes
        }
        // A dictionary size above 1 means there is another listed value to switch to.
        unsigned dict = 0;
        OBJ_GetDictSize(h, &dict);
        int rc = -1;
        // Takes the first dictionary value, or the second if the first is already current. With
        // values {0, 1} and current 0, it writes 1.
        if ((kind == ckIntProperty || kind == ckInt64Property) && dict > 1) {
            std::vector<int64_t> values(dict);
            // Null text buffers with size 0 ask for values only.
            OBJ_GetI64DictEntries(h, nullptr, 0, values.data(), dict);
            int64_t cur = 0;
            OBJ_GetI64(h, &cur, 0);
            rc = OBJ_SetI64(h, values[0] == cur ? values[1] : values[0], 0);
        } else if (kind == ckIntProperty || kind == ckInt64Property) {
            // Integers without a dictionary are set to their minimum. If the value is already at
            // the minimum or no minimum is defined, rc stays -1 and nothing is counted.
            int64_t mn = 0, cur = 0;
            if (OBJ_GetI64(h, &mn, limitMin) == 0 && OBJ_GetI64(h, &cur, 0) == 0 && cur != mn) {
                rc = OBJ_SetI64(h, mn, 0);
            }
        } else if (kind == ckFloatProperty) {
            double mn = 0, mx = 0, cur = 0;
            // Floats go to their maximum, or to the minimum if already at the maximum. With limits
            // 10 and 100 and current 50, the write is 100.
            if (OBJ_GetF(h, &mn, limitMin) == 0 && OBJ_GetF(h, &mx, limitMax) == 0 && OBJ_GetF(h, &cur, 0) == 0) {
                rc = OBJ_SetF(h, cur == mx ? mn : mx, 0);
            }
        } else if (kind == ckStringProperty && !(flags & cflBinaryData)) {
            // Strings, apart from binary data, get the text "changed"; the property may refuse it,
            // which leaves the write uncounted.
            rc = OBJ_SetS(h, "changed", 0);
        }
        // Only writes that returned 0 are counted.
        changed += rc == 0 ? 1 : 0;
    }
    return changed;
}

} // namespace

// Save, change every value, load: every value is back, in both layouts and in derived settings, including values of
// selected features under a selector value other than the first.
TEST_F(Contract, LoadingASavedSettingRestoresEveryValue) {
    // Runs the same save, change and load round for one device of each layout.
    for (const char* serial : {"VX100001", "VK300001"}) {
        SCOPED_TRACE(serial);
        HDEV dev = device(serial);
        HDRV drv = open(serial);
        HOBJ settings = -1;
        ASSERT_EQ(DMR_FindList(drv, nullptr, dmltSetting, 0, &settings), 0);
        // For VK300001 a derived setting with its own exposure is created first, so that derived
        // values are saved and restored too.
        if (std::string(serial) == "VK300001") {
            HOBJ child = -1;
            ASSERT_EQ(DMR_CreateSetting(drv, "Child", "Base", &child), 0);
            ASSERT_EQ(OBJ_SetI(find(child, "Expose_us"), 4321, 0), 0);
        } else {
            // The digital gain is the value shown when the file is written.
            ASSERT_EQ(OBJ_SetS(cam(drv, "GainSelector"), "DigitalAll", 0), 0);
            ASSERT_EQ(OBJ_SetF(cam(drv, "Gain"), -3.0, 0), 0);
        }
        // The snapshot is taken after the setup writes, so those values are among the ones that
        // must come back.
        const auto before = writeableValues(settings);
        // More than 50 writeable values must be found, so the comparison covers a real tree.
        ASSERT_GT(before.size(), 50u);
        const std::string file = dir_ + "/" + serial + ".xml";
        // Saves the whole current state to a file in the fixture's directory.
        ASSERT_EQ(DMR_SaveSetting(drv, file.c_str(), sfFile, sGlobal), 0);
        // More than 20 writes must succeed, and the snapshot must differ from the saved one before
        // loading.
        EXPECT_GT(changeEverything(settings), 20);
        ASSERT_NE(writeableValues(settings), before);
        // Loading the file must bring back every value recorded before the changes.
        ASSERT_EQ(DMR_LoadSetting(drv, file.c_str(), sfFile, sGlobal), 0);
        const auto after = writeableValues(settings);
        // Each path from before must exist after loading with the same text; paths that exist only
        // after loading are not checked.
        for (const auto& [path, value] : before) {
            auto it = after.find(path);
            ASSERT_NE(it, after.end()) << path;
            EXPECT_EQ(it->second, value) << path;
        }
        ASSERT_EQ(DMR_CloseDevice(drv, dev), 0);
    }
}

// A device opened with read access shows and refuses every camera feature as not writeable, in every capture setting;
// the host side stays writeable. The next open with full access writes again.
TEST_F(Contract, ReadAccessLocksTheCameraFeatures) {
    // For each layout, opens with read access, checks that camera features are locked and host
    // features are not, then reopens with full access.
    for (const char* serial : {"VX100001", "VK300001"}) {
        SCOPED_TRACE(serial);
        HDEV dev = device(serial);
        // The requested access is set on the device while it is closed and takes effect at the
        // next open.
        HOBJ desired = find(dev, "DesiredAccess");
        ASSERT_EQ(OBJ_SetS(desired, "Read", 0), 0);
        HDRV drv = open(serial);
        // The access actually granted is read back and must be "Read".
        EXPECT_EQ(text(find(dev, "GrantedAccess")), "Read");
        HOBJ camera = cam(drv, "Camera");
        std::vector<HOBJ> below;
        // The walk includes the Camera list itself; lists are skipped below because only
        // properties and methods carry the writeable flag checked here.
        walk(camera, below);
        int properties = 0;
        for (HOBJ h : below) {
            if (kindOf(h) == ckList) {
                continue;
            }
            // No property or method below Camera may be flagged writeable.
            EXPECT_FALSE(flagsOf(h) & cflWriteable) << fullName(h);
            // More than 10 properties must be found, so the check covers a real feature set.
            properties += (kindOf(h) & ckProperty) != 0 ? 1 : 0;
        }
        EXPECT_GT(properties, 10);
        // The exposure property has a different name in each layout.
        const char* exposure = std::string(serial) == "VK300001" ? "Expose_us" : "ExposureTime";
        HOBJ expo = cam(drv, exposure);
        const std::string before = text(expo);
        // Writing a value and restoring defaults are both refused, and the exposure text stays the
        // same.
        EXPECT_EQ(OBJ_SetS(expo, "20000", 0), PH_NO_WRITE_RIGHTS);
        EXPECT_EQ(OBJ_RestoreDefault(camera), PH_NO_WRITE_RIGHTS);
        EXPECT_EQ(text(expo), before);
        int result = 0;
        HOBJ method = -1;
        // Takes the first method found below Camera, if there is one, to show that running it is
        // refused too.
        for (HOBJ h : below) {
            if (kindOf(h) == ckMethod) {
                method = h;
                break;
            }
        }
        if (method >= 0) {
            EXPECT_EQ(OBJ_Execute(method, nullptr, nullptr, &result), PH_NO_WRITE_RIGHTS) << fullName(method);
        }
        // The destination pixel format is not locked by read access and stays writeable.
        HOBJ destFormat = cam(drv, "ImageDestination/PixelFormat");
        EXPECT_TRUE(flagsOf(destFormat) & cflWriteable);
        const std::string file = dir_ + "/read.xml";
        ASSERT_EQ(DMR_SaveSetting(drv, file.c_str(), sfFile, sGlobal), 0);
        // Saving only reads values, so it succeeds; loading would write camera features, so it is
        // refused.
        EXPECT_EQ(DMR_LoadSetting(drv, file.c_str(), sfFile, sGlobal), PH_NO_WRITE_RIGHTS);
        if (std::string(serial) == "VK300001") {
            HOBJ child = -1;
            // A derived setting can still be created, but its camera values are locked too.
            ASSERT_EQ(DMR_CreateSetting(drv, "Child", "Base", &child), 0);
            HOBJ childExpo = find(child, "Expose_us");
            EXPECT_FALSE(flagsOf(childExpo) & cflWriteable);
            EXPECT_EQ(OBJ_SetI(childExpo, 20000, 0), PH_NO_WRITE_RIGHTS);
        } else {
            // Streaming locks lift when the acquisition stops, but not past the read access.
            ASSERT_EQ(DMR_AcquisitionStart(drv), 0);
            ASSERT_EQ(DMR_AcquisitionStop(drv), 0);
            // Starting and stopping capture does not make Width writeable while access is
            // read-only.
            EXPECT_FALSE(flagsOf(cam(drv, "Width")) & cflWriteable);
            // A selector switches the banks of its features without making them writeable.
            HOBJ gainSelector = cam(drv, "GainSelector");
            // Writing the selector itself is refused as well.
            EXPECT_EQ(OBJ_SetS(gainSelector, "DigitalAll", 0), PH_NO_WRITE_RIGHTS);
        }
        ASSERT_EQ(DMR_CloseDevice(drv, dev), 0);
        // With the device closed, the request goes back to Exclusive; after reopening, the
        // exposure is writeable and accepts 20000.
        ASSERT_EQ(OBJ_SetS(desired, "Exclusive", 0), 0);
        drv = open(serial);
        expo = cam(drv, exposure);
        EXPECT_TRUE(flagsOf(expo) & cflWriteable);
        EXPECT_EQ(OBJ_SetS(expo, "20000", 0), 0);
        ASSERT_EQ(DMR_CloseDevice(drv, dev), 0);
    }
}
