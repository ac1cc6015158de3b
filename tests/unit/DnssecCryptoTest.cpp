// DNSSEC's cryptography against the examples of the RFCs that define each
// algorithm (RFC 5702: RSA/SHA-256 and SHA-512; RFC 6605: ECDSA P-256 and
// P-384; RFC 8080: Ed25519 and Ed448), and RSA/SHA-1 of algorithms 5 and 7 on
// records signed by dnssec-signzone; the DS digests of RFC 4034, 4509, 6605
// and 8080; and what a signature that does not fit its algorithm gives.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Base64.h"
#include "DnssecCanonical.h"
#include "DnssecCrypto.h"
#include "DnssecNames.h"
#include "DnssecRecord.h"
#include "KeyTag.h"
#include "WireWriter.h"

namespace quenvar {
namespace {

TBytes Base64(const std::string& text) {
    std::optional<TBytes> bytes = Base64Decode(text);
    // A constant that cannot be decoded ends the test with its own text in the message, where
    // dereferencing the empty optional would be undefined.
    if (!bytes) throw std::runtime_error("no base64: " + text);
    return *bytes;
}

// The name has to be readable, as the optional is not checked.
TWireName Name(const std::string& text) { return *WireNameFromText(text); }

TBytes DnskeyData(std::uint16_t flags, std::uint8_t algorithm, const std::string& key) {
    // The layout is that of DNSKEY data: two bytes of flags, the protocol, which has to be 3, the
    // algorithm, and then the key. The public key therefore starts at byte 4, and the verification
    // test relies on that when it cuts the head off again.
    TBytes data;
    AppendWord(data, flags);
    data.push_back(3);
    data.push_back(algorithm);
    const TBytes bytes = Base64(key);
    data.insert(data.end(), bytes.begin(), bytes.end());
    return data;
}

// One signed record of an example.
struct SignedExample {
    const char* name;
    std::uint16_t flags;
    const char* key;
    // This is the published tag. It is checked against the tag computed from the key data, so a
    // slip in the flags, algorithm or key shows up before any signature is blamed.
    std::uint16_t keyTag;
    const char* owner;
    std::uint16_t type;
    const char* data;  // hex
    TRrsigData rrsig;  // without the signature
    const char* signature;
};

// The bytes the example's RRSIG signs, put together here as RFC 4034,
// 3.1.8.1 says, the record's owner, type and data taken as they are.
TBytes SignedBytes(const SignedExample& example) {
    // The result is the RRSIG's data without the signature, followed by the one record in
    // canonical form. It is built without the validator's own code on purpose, so that it can
    // serve as the expected value for SignedData. Nothing is put in lower case here, so names in
    // the examples must already be written that way.
    const TRrsigData& r = example.rrsig;
    TBytes bytes;
    AppendWord(bytes, r.TypeCovered);
    bytes.push_back(r.Algorithm);
    bytes.push_back(r.Labels);
    AppendDWord(bytes, r.OriginalTTL);
    AppendDWord(bytes, r.Expiration);
    AppendDWord(bytes, r.Inception);
    AppendWord(bytes, r.KeyTag);
    bytes.insert(bytes.end(), r.SignerName.begin(), r.SignerName.end());
    const TWireName owner = Name(example.owner);
    const TBytes data = FromHex(example.data);
    bytes.insert(bytes.end(), owner.begin(), owner.end());
    AppendWord(bytes, example.type);
    AppendWord(bytes, 1);
    // The record is signed with the original TTL from the RRSIG, not with whatever TTL it arrives
    // with. This is why the same four bytes stand twice in the signed data.
    AppendDWord(bytes, r.OriginalTTL);
    AppendWord(bytes, static_cast<std::uint16_t>(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

TRrsigData Rrsig(std::uint16_t type, std::uint8_t algorithm, std::uint8_t labels, std::uint32_t expiration,
                 std::uint32_t inception, std::uint16_t tag, const char* signer) {
    // The original TTL is fixed at 3600, which each example uses; one with another TTL would need
    // it as a parameter. The signature stays empty because the example holds it apart as base64.
    return {type, algorithm, labels, 3600, expiration, inception, tag, Name(signer), {}};
}

const char* const MxMail = "000A 046D61696C 076578616D706C65 03636F6D 00";  // 10 mail.example.com.

// The order matters in one place: SignaturesThatDoNotFitTheirAlgorithm takes element 2 as the
// P-256 example. Add new examples at the end.
const SignedExample Examples[] = {
    {"RFC 5702, 6.1: RSASHA256", 256,
     "AwEAAcFcGsaxxdgiuuGmCkVImy4h99CqT7jwY3pexPGcnUFtR2Fh36BponcwtkZ4cAgtvd4Qs8PkxUdp6p/DlUmObdk=", 9033,
     "www.example.net.", 1, "C000025B", Rrsig(1, 8, 3, 1893456000, 946684800, 9033, "example.net."),
     "kRCOH6u7l0QGy9qpC9l1sLncJcOKFLJ7GhiUOibu4teYp5VE9RncriShZNz85mwlMgNEacFYK/lPtPiVYP4bwg=="},
    {"RFC 5702, 6.2: RSASHA512", 256,
     "AwEAAdHoNTOW+et86KuJOWRDp1pndvwb6Y83nSVXXyLA3DLroROUkN6X0O6pnWnjJQujX/AyhqFDxj13tOnD9u/1kTg7cV6rklMrZDtJ"
     "CQ5PCl/D7QNPsgVsMu1J2Q8gpMpztNFLpPBz1bWXjDtaR7ZQBlZ3PFY12ZTSncorffcGmhOL",
     3740, "www.example.net.", 1, "C000025B", Rrsig(1, 10, 3, 1893456000, 946684800, 3740, "example.net."),
     "tsb4wnjRUDnB1BUi+t6TMTXThjVnG+eCkWqjvvjhzQL1d0YRoOe0CbxrVDYd0xDtsuJRaeUw1ep94PzEWzr0iGYgZBWm/zpq+9fOuagYJ"
     "RfDqfReKBzMweOLDiNa8iP5g9vMhpuv6OPlvpXwm9Sa9ZXIbNl1MBGk0fthPgxdDLw="},
    {"RFC 6605, 6.1: ECDSAP256SHA256", 257,
     "GojIhhXUN/u4v54ZQqGSnyhWJwaubCvTmeexv7bR6edbkrSqQpF64cYbcB7wNcP+e+MAnLr+Wi9xMWyQLc8NAA==", 55648,
     "www.example.net.", 1, "C0000201", Rrsig(1, 13, 3, 1284026679, 1281607479, 55648, "example.net."),
     "qx6wLYqmh+l9oCKTN6qIc+bw6ya+KJ8oMz0YP107epXAyGmt+3SNruPFKG7tZoLBLlUzGGus7ZwmwWep666VCw=="},
    {"RFC 6605, 6.2: ECDSAP384SHA384", 257,
     "xKYaNhWdGOfJ+nPrL8/arkwf2EY3MDJ+SErKivBVSum1w/egsXvSADtNJhyem5RCOpgQ6K8X1DRSEkrbYQ+OB+v8/uX45NBwY8rp65F6G"
     "lur8I/mlVNgF6W/qTI37m40",
     10771, "www.example.net.", 1, "C0000201", Rrsig(1, 14, 3, 1284027625, 1281608425, 10771, "example.net."),
     "/L5hDKIvGDyI1fcARX3z65qrmPsVz73QD1Mr5CEqOiLP95hxQouuroGCeZOvzFaxsT8Glr74hbavRKayJNuydCuzWTSSPdz7wnqXL5bdcJ"
     "zusdnI0RSMROxxwGipWcJm"},
    // RFC 8080's examples count 3 labels for example.com., which has 2; the
    // signatures cover that byte as it is (erratum 4935 signs again with 2).
    {"RFC 8080, 6.1: ED25519", 257, "l02Woi0iS8Aa25FQkUd9RMzZHJpBoRQwAQEX1SxZJA4=", 3613, "example.com.", 15,
     MxMail, Rrsig(15, 15, 3, 1440021600, 1438207200, 3613, "example.com."),
     "Edk+IB9KNNWg0HAjm7FazXyrd5m3Rk8zNZbvNpAcM+eysqcUOMIjWoevFkjH5GaMWeG96GUVZu6ECKOQmemHDg=="},
    {"RFC 8080, erratum 4935: ED25519 with 2 labels", 257, "l02Woi0iS8Aa25FQkUd9RMzZHJpBoRQwAQEX1SxZJA4=", 3613,
     "example.com.", 15, MxMail, Rrsig(15, 15, 2, 1440021600, 1438207200, 3613, "example.com."),
     "oL9krJun7xfBOIWcGHi7mag5/hdZrKWw15jPGrHpjQeRAvTdszaPD+QLs3fx8A4M3e23mRZ9VrbpMngwcrqNAg=="},
    {"RFC 8080, 6.2: ED448", 257, "3kgROaDjrh0H2iuixWBrc8g2EpBBLCdGzHmn+G2MpTPhpj/OiBVHHSfPodx1FYYUcJKm1MDpJtIA", 9713,
     "example.com.", 15, MxMail, Rrsig(15, 16, 3, 1440021600, 1438207200, 9713, "example.com."),
     "Nmc0rgGKpr3GKYXcB1JmqqS4NYwhmechvJTqVzt3jR+Qy/lSLFoIk1L+9e39GPL+5tVzDPN3f9kAwiu8KCuPPjtl227ayaCZtRKZuJax7"
     "n9NuYlZJIusX0SOIOKBGzG+yWYtz1/jjbzl5GGkWvREUCUA"},
    {"dnssec-signzone: RSASHA1", 257,
     "AwEAAdDmus31qv3VA6yaFYYHd353ODh1uCe1XWqzypRnUNjVj6eyLwH/jzgCvhWP7ddxZ44NS2Hf65AkzKVEZQgjv/7g6ISat78R6K30rU3"
     "HbwbPJKmduc0cL5bWuc2H9bEt17yIX35doERq5w8AHUJa+zqI4XKtu8e2aG7cEDGKq6PB",
     65288, "www.sha1.test.", 1, "C0000205", Rrsig(1, 5, 3, 2114380800, 1798761600, 65288, "sha1.test."),
     "qKZ30CccdnNzIfwdAeTCSPjO6hFxrwsqdpQfDOg2kAhE2T35JoAVTTeD491Voo+dqh/+SQAngUlGQXUgeg0MlQN3/tlprpDc+SFvQ2ngUTE"
     "162qj8vLo6HpbZ14KY8z9XpCnR5ZgeDxJbKJTVh3k46QX6cZVD3cIF0+/boDI9x0="},
    {"dnssec-signzone: RSASHA1-NSEC3-SHA1", 257,
     "AwEAAaT2XX3qgx0NOG11ysQy/RizRyr9aw+wfk3+UxxtyMCk5msxrzXRwyRz2/hRoLlanEE9rhi5rOCYf9+L6Dz0JfFcdXcC+evhjSekXWk"
     "KN+IDwzCup6zrf3DS/jqczAucDgwnEqRsOQlZMPnPm7vQfSmOEqSVu2NNiHWs1/44lCdd",
     42508, "www.nsec3.test.", 1, "C0000207", Rrsig(1, 7, 3, 2114380800, 1798761600, 42508, "nsec3.test."),
     "JQGROP0w3zvBg3zI5pbziMx6oFUO6Ymlyf7/vVoNOVTsJt2ttyGfuOERPdpnc2P3BOV3IeHx7wFBMXV4oQ1PW3UJJdQ58V5p60Y5iqDFRoA"
     "hXf+h5LHebjdUU8u975WUYSvBCrQoskI62nMTzy0YOlut6nhAznKtB7sFwjFpaLo="},
};

TEST(DnssecCrypto, SignaturesOfEachAlgorithmVerify) {
    for (const SignedExample& example : Examples) {
        SCOPED_TRACE(example.name);
        const TBytes dnskey = DnskeyData(example.flags, example.rrsig.Algorithm, example.key);
        EXPECT_EQ(KeyTag(dnskey), example.keyTag);
        // The verification takes the bare public key, so the four bytes of flags, protocol and
        // algorithm are dropped. The key tag above needs them and is computed over the whole.
        const TBytes key(dnskey.begin() + 4, dnskey.end());
        const TBytes signature = Base64(example.signature);
        TBytes signedData = SignedBytes(example);
        EXPECT_EQ(VerifyDnssecSignature(example.rrsig.Algorithm, key, signedData, signature), TSignatureCheck::Valid);
        // One bit of the record's data changed: the signature is no longer its.
        signedData.back() ^= 1;
        // The last byte signed is the last byte of the record's data: the address C000025B becomes
        // C000025A, and in the MX examples the closing root byte 00 becomes 01. The result has to
        // be Invalid and not Unsupported, which shows that the algorithm was really tried.
        EXPECT_EQ(VerifyDnssecSignature(example.rrsig.Algorithm, key, signedData, signature), TSignatureCheck::Invalid);
    }
}

TEST(DnssecCrypto, CanonicalSignedDataIsWhatTheExamplesSigned) {
    // The validator's own signed data, from an owner in capitals and a TTL
    // that has counted down, for the examples whose labels fit their owner.
    for (const SignedExample& example : Examples) {
        // A label count above the owner's own cannot come from a well-formed record. This skips
        // the two RFC 8080 examples that count 3 labels for example.com., which has 2; the one
        // from the erratum stays in.
        if (example.rrsig.Labels > LabelCount(Name(example.owner))) continue;
        SCOPED_TRACE(example.name);
        TWireName owner = Name(example.owner);
        // The loop runs over the length bytes of the labels too, but those are at most 63, and 'a'
        // is 97, so only letters change. In www the byte 119 becomes 87.
        for (std::uint8_t& byte : owner)
            if (byte >= 'a' && byte <= 'z') byte = static_cast<std::uint8_t>(byte - 'a' + 'A');
        // The TTL of 17 differs from the signed 3600, and the owner is in capitals. If either got
        // into the signed data, the comparison below would fail.
        const TDnssecRecord record{owner, example.type, 1, 17, FromHex(example.data)};
        const std::optional<TBytes> signedData = SignedData(example.rrsig, std::span(&record, 1));
        ASSERT_TRUE(signedData.has_value());
        // Comparing as hex makes a mismatch readable: the first differing digits show which field
        // is wrong.
        EXPECT_EQ(ToHex(*signedData), ToHex(SignedBytes(example)));
    }
}

TEST(DnssecCrypto, SignaturesThatDoNotFitTheirAlgorithm) {
    // Key, signature and data of this example verify as they stand, so in the ECDSA cases the
    // single change made is what gives the result.
    const SignedExample& p256 = Examples[2];
    const TBytes key = Base64(p256.key);
    const TBytes signature = Base64(p256.signature);
    const TBytes data = SignedBytes(p256);
    // The two failing results mean different things: Unsupported says that the algorithm is not
    // checked at all, whatever the key looks like, and Invalid says that it is checked and the
    // input does not pass.
    struct Case {
        const char* name;
        std::uint8_t algorithm;
        TBytes key;
        TBytes signature;
        TSignatureCheck check;
    };
    // RSA keys start with the length of the exponent, either in one byte or as 00 and two more
    // bytes. "05 0102030405" spends all five bytes on the exponent and leaves no modulus; "00
    // 0100" announces 256 bytes and has none. P-384 wants 96 bytes each for key and signature, so
    // P-256's 64 are too short. Lengths must be checked before anything is read.
    const Case cases[] = {
        {"an algorithm no build checks (private, 253)", 253, key, signature, TSignatureCheck::Unsupported},
        {"RSAMD5, which must not be validated (RFC 8624)", 1, key, signature, TSignatureCheck::Unsupported},
        {"ECDSA: a key one byte short", 13, TBytes(key.begin(), key.end() - 1), signature, TSignatureCheck::Invalid},
        {"ECDSA: a signature one byte short", 13, key, TBytes(signature.begin() + 1, signature.end()),
         TSignatureCheck::Invalid},
        {"ECDSA: a point not on the curve", 13, TBytes(64, 0x01), signature, TSignatureCheck::Invalid},
        {"P-256's key and signature taken for P-384", 14, key, signature, TSignatureCheck::Invalid},
        {"RSA: no key at all", 8, {}, signature, TSignatureCheck::Invalid},
        {"RSA: an exponent as long as the whole key", 8, FromHex("05 0102030405"), signature, TSignatureCheck::Invalid},
        {"RSASHA1: a long exponent length with nothing after it", 5, FromHex("00 0100"), signature,
         TSignatureCheck::Invalid},
        {"ED25519: the signature empty", 15, TBytes(32, 0x02), {}, TSignatureCheck::Invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Malformed input has to come back as a result; an exception or a read past the end would
        // break the test as well.
        EXPECT_EQ(VerifyDnssecSignature(c.algorithm, c.key, data, c.signature), c.check);
    }
}

TEST(DnssecCrypto, DsDigestsOfTheRfcExamples) {
    struct Case {
        const char* name;
        const char* owner;
        std::uint16_t flags;
        std::uint8_t algorithm;
        const char* key;
        std::uint8_t digestType;
        const char* digest;
    };
    // The first two cases share this key and differ in the digest type, and the second also in the
    // letter case of the owner.
    const char* const rfc4034Key =
        "AQOeiiR0GOMYkDshWoSKz9XzfwJr1AYtsmx3TGkJaNXVbfi/2pHm822aJ5iI9BMzNXxeYCmZDRD99WYwYqUSdjMmmAphXdvxegXd/M5+X7O"
        "rzKBaMbCVdFLUUh6DhweJBjEVv5f2wwjM9XzcnOf+EPbtG9DMBmADjFDc2w/rljwvFw==";
    const Case cases[] = {
        {"RFC 4034, 5.4: SHA-1", "dskey.example.com.", 256, 5, rfc4034Key, 1,
         "2BB183AF5F22588179A53B0A98631FAD1A292118"},
        {"RFC 4509, 2.3: SHA-256, the owner in any case", "DSKEY.example.COM.", 256, 5, rfc4034Key, 2,
         "D4B7D520E7BB5F0F67674A0CCEB1E3E0614B93C4F9E99B8383F6A1E4469DA50A"},
        {"RFC 6605, 6.2: SHA-384", "example.net.", 257, 14,
         "xKYaNhWdGOfJ+nPrL8/arkwf2EY3MDJ+SErKivBVSum1w/egsXvSADtNJhyem5RCOpgQ6K8X1DRSEkrbYQ+OB+v8/uX45NBwY8rp65F6G"
         "lur8I/mlVNgF6W/qTI37m40",
         4, "72d7b62976ce06438e9c0bf319013cf801f09ecc84b8d7e9495f27e305c6a9b0563a9b5f4d288405c3008a946df983d6"},
        {"RFC 8080, 6.1: SHA-256 of an ED25519 key", "example.com.", 257, 15,
         "l02Woi0iS8Aa25FQkUd9RMzZHJpBoRQwAQEX1SxZJA4=", 2,
         "3aa5ab37efce57f737fc1627013fee07bdf241bd10f3b1964ab55c78e79a304b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A DS digest covers the owner's name in lower case followed by the whole DNSKEY data,
        // flags included. Without the lowering, DSKEY.example.COM. would give another digest than
        // the published one.
        TBytes digested = LowerCaseName(Name(c.owner));
        const TBytes dnskey = DnskeyData(c.flags, c.algorithm, c.key);
        digested.insert(digested.end(), dnskey.begin(), dnskey.end());
        const std::optional<TDigestHash> hash = DsHashOf(c.digestType);
        ASSERT_TRUE(hash.has_value());
        // The expected digests are written partly in capitals and partly in small letters; passing
        // them through FromHex and ToHex brings them to the same form as the computed one.
        EXPECT_EQ(ToHex(Digest(*hash, digested)), ToHex(FromHex(c.digest)));
    }
    EXPECT_FALSE(DsHashOf(3).has_value());  // GOST, which validators need not check (RFC 8624)
    // Digest type 0 is reserved, so there is no hash to give for it; callers have to test the
    // optional before they compute a digest.
    EXPECT_FALSE(DsHashOf(0).has_value());
}

}  // namespace
}  // namespace quenvar
