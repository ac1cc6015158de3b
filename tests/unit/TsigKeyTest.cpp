// TSIG keys as users give them: dig's -y text and the key files of
// tsig-keygen and keymgr -t. A refused key says why, and never quotes its secret.

#include <gtest/gtest.h>

#include <string>

#include "Base64.h"
#include "ErrorOf.h"
#include "TempFile.h"
#include "TsigKey.h"

namespace quenvar {
namespace {

using testing::ErrorOf;

// A throwaway secret: 32 bytes 00 01 02 ... 1f.
constexpr const char* Secret = "AAUIAtANDqtOTPzRFC1OWrPPAwXKESOQNOeeKrhjHt1=";

// Keys hold the secret as decoded bytes, so the expected key is built from the same base64 text
// that the cases hand to the parser.
TTsigKey KeyOf(const char* name, TTsigAlgorithm algorithm) { return {name, algorithm, *Base64Decode(Secret)}; }

struct TextCase {
    const char* Name;
    std::string Text;
    TTsigKey Key;
};

// Two parts mean name and secret, with hmac-sha256 as the algorithm; three parts put the algorithm
// first. Names are compared in lower case and without the trailing dot, so "Transfer.Key.:" must
// give transfer.key, and "HMAC-SHA512." is read as hmac-sha512.
const TextCase TextCases[] = {
    {"name and secret: hmac-sha256", std::string("transfer.key:") + Secret,
     KeyOf("transfer.key", TTsigAlgorithm::HmacSha256)},
    {"hmac-sha1", std::string("hmac-sha1:k:") + Secret, KeyOf("k", TTsigAlgorithm::HmacSha1)},
    {"hmac-sha224", std::string("hmac-sha224:k:") + Secret, KeyOf("k", TTsigAlgorithm::HmacSha224)},
    {"hmac-sha256", std::string("hmac-sha256:k:") + Secret, KeyOf("k", TTsigAlgorithm::HmacSha256)},
    {"hmac-sha384", std::string("hmac-sha384:k:") + Secret, KeyOf("k", TTsigAlgorithm::HmacSha384)},
    {"hmac-sha512", std::string("hmac-sha512:k:") + Secret, KeyOf("k", TTsigAlgorithm::HmacSha512)},
    {"algorithm in capitals, with a trailing dot", std::string("HMAC-SHA512.:k:") + Secret,
     KeyOf("k", TTsigAlgorithm::HmacSha512)},
    {"key name in capitals with a trailing dot", std::string("Transfer.Key.:") + Secret,
     KeyOf("transfer.key", TTsigAlgorithm::HmacSha256)},
};

TEST(TsigKeyFromText, TableOfGoodForms) {
    for (const TextCase& c : TextCases) EXPECT_EQ(TsigKeyFromText(c.Text), c.Key) << c.Name;
}

// Serves both tables of refusals: Input is the key text itself in RefusedTexts and the contents of
// the key file in RefusedFiles.
struct RefusedCase {
    const char* Name;
    std::string Input;
    const char* Error;  // a part of the error's text
};

// The secret "AAECAw=" has six letters and one padding sign, seven characters in all, where padded
// base64 comes in groups of four. The empty secret and the empty name have the right number of
// parts, and so need errors of their own.
const RefusedCase RefusedTexts[] = {
    {"no colon", "justaname", "[ALGORITHM:]NAME:SECRET"},
    {"four parts", std::string("hmac-sha256:a:b:") + Secret, "[ALGORITHM:]NAME:SECRET"},
    {"hmac-md5", std::string("hmac-md5:k:") + Secret, "hmac-md5 is not supported"},
    {"hmac-md5 by its wire name", std::string("hmac-md5.sig-alg.reg.int:k:") + Secret, "not supported"},
    {"unknown algorithm", std::string("hmac-sha3:k:") + Secret, "unknown TSIG algorithm \"hmac-sha3\""},
    {"secret not base64", "k:not*base64", "not valid base64"},
    {"secret with bits left over", "k:AAECAw=", "not valid base64"},
    {"empty secret", "hmac-sha256:k:", "empty secret"},
    {"empty name", std::string(":") + Secret, "without a name"},
    {"name with an empty label", std::string("a..b:") + Secret, "no domain name"},
};

TEST(TsigKeyFromText, TableOfRefusedForms) {
    for (const RefusedCase& c : RefusedTexts) {
        const std::string error = ErrorOf([&] { TsigKeyFromText(c.Input); });
        EXPECT_NE(error.find(c.Error), std::string::npos) << c.Name << ": " << error;
        // The part after the last ":" is where a secret stands.
        const std::string secret = c.Input.substr(c.Input.rfind(':') + 1);
        // An empty string is found in any text, so the case with the empty secret would fail here
        // for no reason.
        if (secret.size() > 3) {
            EXPECT_EQ(error.find(secret), std::string::npos) << c.Name << " quotes the secret";
        }
    }
}

using KeyFile = quenvar::testing::TempFile;

struct FileCase {
    const char* Name;
    std::string Contents;
    TTsigKey Key;
};

// Both syntaxes must end in the same normal form as the -y text: "xfr.example." and "q.key." lose
// their trailing dot. In the second case the key statement begins on the line where a block
// comment ends, and the last comment has no newline after it.
const FileCase FileCases[] = {
    {"as tsig-keygen writes it",
     std::string("key \"transfer.key\" {\n\talgorithm hmac-sha256;\n\tsecret \"") + Secret + "\";\n};\n",
     KeyOf("transfer.key", TTsigAlgorithm::HmacSha256)},
    {"BIND syntax on one line, with every kind of comment",
     std::string("# made for the tests\n// a second comment\n/* and a\nthird */ key xfr.example. { algorithm "
                 "hmac-sha384; /* in between */ secret \"") +
         Secret + "\"; }; # after",
     KeyOf("xfr.example", TTsigAlgorithm::HmacSha384)},
    {"as keymgr -t prints it",
     std::string("# hmac-sha512:knot.key:...\nkey:\n  - id: knot.key\n    algorithm: hmac-sha512\n    secret: ") +
         Secret + "\n",
     KeyOf("knot.key", TTsigAlgorithm::HmacSha512)},
    {"Knot syntax with quoted values", std::string("key:\n  - id: \"q.key.\"\n    algorithm: 'hmac-sha1'\n    secret: \"") +
                                           Secret + "\"\n",
     KeyOf("q.key", TTsigAlgorithm::HmacSha1)},
};

TEST(TsigKeyFromFile, TableOfKeyFiles) {
    for (const FileCase& c : FileCases) {
        // A new file for each case, kept in scope until it has been read.
        const KeyFile file(c.Contents);
        EXPECT_EQ(TsigKeyFromFile(file.Path()), c.Key) << c.Name;
    }
}

// Two keys are refused and neither is picked, because nothing in the call says which one is meant.
// The options statement carries the secret as its directory, so an error that quoted the foreign
// statement would be caught by the test below.
const RefusedCase RefusedFiles[] = {
    {"two BIND keys",
     std::string("key a { algorithm hmac-sha256; secret \"") + Secret + "\"; };\nkey b { algorithm hmac-sha256; secret \"" +
         Secret + "\"; };\n",
     "holds 2 keys: give a file with exactly one"},
    {"two Knot keys",
     std::string("key:\n  - id: a\n    algorithm: hmac-sha256\n    secret: ") + Secret +
         "\n  - id: b\n    algorithm: hmac-sha256\n    secret: " + Secret + "\n",
     "holds 2 keys"},
    {"empty file", "# nothing here\n", "holds no key"},
    {"hmac-md5 key", std::string("key k { algorithm hmac-md5; secret \"") + Secret + "\"; };", "hmac-md5 is not supported"},
    {"no algorithm", std::string("key k { secret \"") + Secret + "\"; };", "names no algorithm"},
    {"secret not base64", "key k { algorithm hmac-sha256; secret \"c2VjcmV0!!\"; };", "not valid base64"},
    {"unclosed comment", "/* key k {", "never closed"},
    {"no closing brace", std::string("key k { algorithm hmac-sha256; secret \"") + Secret + "\";", "ends where"},
    {"another statement", std::string("options { directory \"") + Secret + "\"; };", "only key statements"},
    {"Knot key without its id", std::string("key:\n    algorithm: hmac-sha256\n    secret: ") + Secret + "\n",
     "must start with \"- id:\""},
};

TEST(TsigKeyFromFile, TableOfRefusedFiles) {
    for (const RefusedCase& c : RefusedFiles) {
        const KeyFile file(c.Input);
        const std::string error = ErrorOf([&] { TsigKeyFromFile(file.Path()); });
        EXPECT_NE(error.find(c.Error), std::string::npos) << c.Name << ": " << error;
        // Holds for all cases, also for those refused over something other than the secret, such
        // as a second key or a missing brace.
        EXPECT_EQ(error.find(Secret), std::string::npos) << c.Name << " quotes the secret";
        // The letters before the "!!" of the case whose secret is not base64. Looking for this
        // part also catches an error that quotes the secret up to the first bad character.
        EXPECT_EQ(error.find("c2VjcmV0"), std::string::npos) << c.Name << " quotes the secret";
    }
}

TEST(TsigKeyFromFile, AFileThatCannotBeReadIsNamed) {
    // The whole message is compared, so the path must stand in it exactly as it was given.
    EXPECT_EQ(ErrorOf([] { TsigKeyFromFile("/nonexistent/quenvar.key"); }),
              "cannot read TSIG key file /nonexistent/quenvar.key");
}

}  // namespace
}  // namespace quenvar
