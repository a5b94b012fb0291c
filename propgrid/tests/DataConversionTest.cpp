/*
 * Checks the text conversions used for property values: MAC addresses as six colon-separated hex
 * pairs, IPv4 addresses as dotted decimals, binary data as hex digit pairs, and signature letters
 * mapped to type names and printf formats. Also checks that the global storage's name map keeps
 * the first object registered under a name. Parsing that fails is reported as 0 for MAC addresses
 * and as false for IPv4 addresses.
 */
#include <gtest/gtest.h>

#include "DataConversion.h"

namespace {

TEST(DataConversion, MACAddressRoundTripAndRejectsMalformedText) {
    // The six bytes 00 0c 8d 01 02 03 are packed most significant byte first into the low 48 bits.
    const std::int64_t address = 0x000c8d010203LL;
    EXPECT_EQ(MACAddressToString(address), "00:0c:8d:01:02:03");
    EXPECT_EQ(MACAddressFromString("00:0c:8d:01:02:03"), address);
    // Hex digits are read in either case, but the text output is always lower case.
    EXPECT_EQ(MACAddressFromString("FF:ff:00:00:00:01"), 0xffff00000001LL);
    // Only exactly six parts of exactly two hex digits give a value.
    const char* const malformed[] = {"0:0c:8d:01:02:03",  "00:0c:8d:01:02",    "00:0c:8d:01:02:03:04",
                                     "00:0c:8d:01:02:0g", "000c8d010203",      "",
                                     "00:0c:8d:01:02:",   "00::0c:8d:01:02:03"};
    // Each malformed text gives 0, so an all-zero address cannot be told apart from a parse
    // failure by the result alone. The list covers a one-digit part, five and seven parts, a
    // non-hex digit, no colons, an empty string, an empty last part and an empty middle part.
    for (const char* text : malformed) {
        EXPECT_EQ(MACAddressFromString(text), 0) << text;
    }
    // Only the low 48 bits are shown.
    EXPECT_EQ(MACAddressToString(static_cast<std::int64_t>(0xabcd000c8d010203ULL)), "00:0c:8d:01:02:03");
}

// The first dotted number is the most significant byte: 0xC0A80001 is 192.168.0.1.
TEST(DataConversion, IPv4AddressesMostSignificantByteFirst) {
    EXPECT_EQ(IPv4AddressToString(0xC0A80001LL), "192.168.0.1");
    EXPECT_EQ(IPv4AddressToString(0), "0.0.0.0");
    std::int64_t value = 0;
    ASSERT_TRUE(IPv4AddressFromString("192.168.0.1", value));
    EXPECT_EQ(value, 0xC0A80001LL);
    ASSERT_TRUE(IPv4AddressFromString("255.255.255.255", value));
    EXPECT_EQ(value, 0xFFFFFFFFLL);
    // A part above 255, too few or too many parts, non-digits, an empty part, an empty string and
    // trailing whitespace are each refused with false.
    for (const char* text : {"256.1.1.1", "1.2.3", "1.2.3.4.5", "a.b.c.d", "1..2.3", "", "1.2.3.4 "}) {
        EXPECT_FALSE(IPv4AddressFromString(text, value)) << text;
    }
}

TEST(DataConversion, BinaryDataAsLowerCaseHex) {
    // Each byte becomes two lower-case hex digits, and a NUL byte is kept as "00" instead of
    // ending the string.
    EXPECT_EQ(BinaryDataToString(std::string("\x00\x0f\xab\xff", 4)), "000fabff");
    EXPECT_EQ(BinaryDataToString(std::string()), "");
    EXPECT_EQ(BinaryDataFromString("000fABff"), std::string("\x00\x0f\xab\xff", 4));
    // An odd length reads the last single character as one byte: (length + 1) / 2 bytes.
    EXPECT_EQ(BinaryDataFromString("01f"), std::string("\x01\x0f", 2));
    EXPECT_EQ(BinaryDataFromString(""), std::string());
    // All 256 byte values go through both directions, so no byte is lost or changed in the round
    // trip.
    const std::string all = [] {
        std::string bytes;
        for (int i = 0; i < 256; ++i) {
            bytes.push_back(static_cast<char>(i));
        }
        return bytes;
    }();
    EXPECT_EQ(BinaryDataFromString(BinaryDataToString(all)), all);
}

TEST(DataConversion, SignatureLetters) {
    struct Case {
        char letter;
        const char* type;
        const char* format;
    };
    // Known letters map to a type name and a printf format: 'v' has a type but an empty format,
    // and an unknown letter such as 'x' gives empty strings for both.
    const Case cases[] = {{'i', "int", "%d"},   {'I', "int64", "%ld"}, {'f', "float", "%f"}, {'p', "void*", "%p"},
                          {'s', "char*", "%s"}, {'v', "void", ""},     {'x', "", ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(charToType(c.letter), wxString(c.type)) << c.letter;
        EXPECT_EQ(charToFormat(c.letter), wxString(c.format)) << c.letter;
    }
}

TEST(DataConversion, NameMapKeepsTheFirstEntryPerName) {
    GlobalDataStorage* pStorage = GlobalDataStorage::Instance();
    // The pointers are never dereferenced; the name maps only store and compare them.
    PropData* const first = reinterpret_cast<PropData*>(0x10);
    PropData* const second = reinterpret_cast<PropData*>(0x20);
    // AddToNameMaps returns false for a name that is already present and keeps the existing entry.
    EXPECT_TRUE(pStorage->AddToNameMaps(wxT("Base/Camera/Gain"), first));
    EXPECT_FALSE(pStorage->AddToNameMaps(wxT("Base/Camera/Gain"), second));
    EXPECT_EQ(pStorage->FindFeature(wxT("Base/Camera/Gain")), first);
    // Removing the second object leaves the first one's entry alone.
    pStorage->RemoveFromNameMaps(second);
    EXPECT_EQ(pStorage->FindFeature(wxT("Base/Camera/Gain")), first);
    // Removing the object that owns the name also empties the reverse map from objects to names.
    pStorage->RemoveFromNameMaps(first);
    EXPECT_EQ(pStorage->FindFeature(wxT("Base/Camera/Gain")), nullptr);
    EXPECT_TRUE(pStorage->GetFeatureToNameMap().empty());
}

} // namespace
