// NSEC3's hashed owner names against RFC 5155, appendix A (salt aabbccdd, 12
// iterations), and base32hex both ways.

#include <gtest/gtest.h>

#include "Base32Hex.h"
#include "Bytes.h"
#include "IdQuenvar.h"
#include "Nsec3Hash.h"

namespace quenvar {
namespace {

TEST(Nsec3Hash, TheHashesOfRfc5155AppendixA) {
    struct Case {
        const char* Name;
        const char* Label;
    };
    const Case cases[] = {
        {"example", "0p9mhaveqvm6t7vbl5lop2u3t2rp3tom"},
        {"a.example", "35mthgpgcu1qg68fab165klnsnk3dpvl"},
        {"ai.example", "gjeqe526plbf1g8mklp59enfd789njgi"},
        {"ns1.example", "2t7b4g4vsa5smi47k61mv5bv1a22bojr"},
        {"ns2.example", "q04jkcevqvmu85r014c7dkba38o0ji5r"},
        {"w.example", "k8udemvp1j2f7eg6jebps17vp3n8i58h"},
        {"*.w.example", "r53bq7cc2uvmubfu5ocmm6pers9tk9en"},
        {"x.w.example", "b4um86eghhds6nea196smvmlo4ors995"},
        {"y.w.example", "ji6neoaepv8b5o6k4ev33abha8ht9fgc"},
        {"x.y.w.example", "2vptu5timamqttgl4luu9kg21e0aor3s"},
        {"xx.example", "t644ebqk9bibcna874givr6joj62mlhv"},
        // Hashed in lower case, as the canonical form has the name.
        {"X.W.Example", "b4um86eghhds6nea196smvmlo4ors995"},
    };
    const TBytes salt = FromHex("aabbccdd");
    for (const Case& c : cases)
        EXPECT_EQ(Nsec3OwnerLabel(Nsec3Hash(NameTextLabels(c.Name), salt, 12)), c.Label) << c.Name;
}

TEST(Nsec3Hash, NoSaltAndNoFurtherIterationsIsOneSha1OfTheName) {
    // SHA-1 of the root's wire form, the single byte 00.
    EXPECT_EQ(ToHex(Nsec3Hash({}, {}, 0)), ToHex(FromHex("5ba93c9db0cff93f52b521d7420e43f6eda2784f")));
}

TEST(Base32Hex, DecodesWhatItEncodes) {
    struct Case {
        const char* Name;
        const char* Hex;
        const char* Text;
    };
    // RFC 4648, 10, without the padding.
    const Case cases[] = {
        {"nothing", "", ""},
        {"f", "66", "co"},
        {"fo", "666f", "cpng"},
        {"foo", "666f6f", "cpnmu"},
        {"foob", "666f6f62", "cpnmuog"},
        {"fooba", "666f6f6261", "cpnmuoj1"},
        {"foobar", "666f6f626172", "cpnmuoj1e8"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Base32HexEncode(FromHex(c.Hex)), c.Text) << c.Name;
        EXPECT_EQ(Base32HexDecode(c.Text), FromHex(c.Hex)) << c.Name;
    }
    EXPECT_EQ(Base32HexDecode("CPNMUOJ1E8"), FromHex("666f6f626172")) << "upper case";
}

TEST(Base32Hex, RefusesWhatNoBytesEncodeTo) {
    const char* refused[] = {
        "cw",         // w is outside the alphabet
        "c",          // one character is less than a byte
        "cpn",        // three characters leave a byte and 7 bits
        "cp",         // the 2 bits over are not zero
        "cpnmuoj1=",  // padding is not taken
    };
    for (const char* text : refused) EXPECT_FALSE(Base32HexDecode(text).has_value()) << text;
}

}  // namespace
}  // namespace quenvar
