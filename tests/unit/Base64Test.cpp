// Base64 as pins (standard alphabet, padded) and DNS over HTTPS GET requests
// (URL alphabet, no padding) need it, against the vectors of RFC 4648.

#include <gtest/gtest.h>

#include <optional>

#include "Base64.h"

namespace quenvar {
namespace {

struct EncodingCase {
    std::string Bytes;
    const char* Standard;
    const char* Url;
};

const EncodingCase EncodingCases[] = {
    {"", "", ""},
    {"f", "Zg==", "Zg"},
    {"fo", "Zm8=", "Zm8"},
    {"foo", "Zm9v", "Zm9v"},
    {"foob", "Zm9vYg==", "Zm9vYg"},
    {"fooba", "Zm9vYmE=", "Zm9vYmE"},
    {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
    // The two alphabets differ in the last two digits only.
    {std::string("\xFB\xFF\xBF", 3), "+/+/", "-_-_"},
    {std::string("\x00\x00", 2), "AAA=", "AAA"},
};

TBytes BytesOf(const std::string& text) { return TBytes(text.begin(), text.end()); }

TEST(Base64, EncodesTheVectorsInBothAlphabets) {
    for (const auto& c : EncodingCases) {
        EXPECT_EQ(Base64Encode(BytesOf(c.Bytes)), c.Standard);
        EXPECT_EQ(Base64UrlEncode(BytesOf(c.Bytes)), c.Url);
    }
}

TEST(Base64, DecodesWhatItEncodes) {
    for (const auto& c : EncodingCases) EXPECT_EQ(Base64Decode(c.Standard), BytesOf(c.Bytes)) << c.Standard;
}

TEST(Base64, RefusesTextThatIsNotPaddedStandardBase64) {
    for (const char* text : {"Zg",        // padding missing
                             "Zg=",       // length not a multiple of 4
                             "Z===",      // three padding characters
                             "Zh==",      // bits left over that are not zero
                             "Zm9v!A==",  // a character outside the alphabet
                             "-_-_",      // the URL alphabet
                             "Zg==Zg==",  // padding inside
                             "Zm 9v"})
        EXPECT_EQ(Base64Decode(text), std::nullopt) << text;
}

}  // namespace
}  // namespace quenvar
