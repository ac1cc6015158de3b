// The registry of TYPE codes: words to codes, codes to mnemonics and record
// objects, and the specified classes' fields against their type's layout.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "IdQuenvar.h"

namespace quenvar {
namespace {

TEST(TypeRegistry, WordsNameTheirCodes) {
    struct Case {
        const char* word;
        std::optional<std::uint16_t> code;
    };
    const Case cases[] = {
        {"A", 1},          {"mx", 15},         {"Https", 65},      {"nsap-ptr", 23},  {"NSEC3PARAM", 51},
        {"caa", 257},      {"TYPE99", 99},     {"type0", 0},       {"TYPE65535", 65535},
        {"x25", 19},       {"tkey", 249},      {"TSIG", 250},      {"Maila", 254},    {"mailb", 253},
        {"TA", 32768},     {"dlv", 32769},     {"TYPE250", 250},
        {"TYPE65536", std::nullopt},           {"TYPE", std::nullopt},                {"TYPE-1", std::nullopt},
        {"TYPE1x", std::nullopt},              {"BOGUS", std::nullopt},                 {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(TypeCodeFromWord(c.word), c.code) << c.word;
}

TEST(TypeRegistry, EveryMnemonicNamesItsOwnRowAndNoOther) {
    for (const TRecordType& type : RecordTypes()) {
        EXPECT_EQ(TypeMnemonic(type.Code), type.Mnemonic);
        EXPECT_EQ(TypeCodeFromWord(type.Mnemonic), type.Code);
        EXPECT_EQ(FindRecordType(type.Code), &type);
    }
    EXPECT_EQ(TypeMnemonic(54), "TYPE54");
    EXPECT_EQ(TypeMnemonic(65280), "TYPE65280");
    EXPECT_EQ(FindRecordType(65280), nullptr);
}

TEST(TypeRegistry, RecordObjectsByCode) {
    struct Case {
        std::uint16_t code;
        const char* className;
        TQueryRecordTypes recordType;
    };
    // Codes without a record type of their own carry qtA, so RecordType cannot tell 33 from a real
    // A record; TypeCode keeps the true number.
    const Case cases[] = {
        {1, "TARecord", qtA},          {2, "TNSRecord", qtNS},     {5, "TNAMERecord", qtName},
        {7, "TResultRecord", qtMB},    {13, "THINFORecord", qtHINFO}, {28, "TAAAARecord", qtAAAA},
        {33, "TResultRecord", qtA},    {46, "TResultRecord", qtA}, {65280, "TResultRecord", qtA},
    };
    for (const Case& c : cases) {
        const auto record = CreateRecordForType(c.code);
        EXPECT_STREQ(record->ClassName(), c.className) << c.code;
        EXPECT_EQ(record->RecordType, c.recordType) << c.code;
        EXPECT_EQ(record->TypeCode, c.code);
    }
    // ClassName is TResultRecord for both 33 and 65280, so only the cast shows which object holds
    // decoded fields.
    EXPECT_NE(dynamic_cast<TGenericRecord*>(CreateRecordForType(33).get()), nullptr) << "SRV keeps its fields";
    EXPECT_EQ(dynamic_cast<TGenericRecord*>(CreateRecordForType(65280).get()), nullptr) << "no layout, no fields";
}

// A specified class names its members once; they must stand in the layout's
// order and be of its kinds, or the decoder would fill the wrong member.
TEST(TypeRegistry, SpecifiedClassesShowTheirLayoutsFields) {
    // These are codes with a class of their own, whose members are declared by hand and can drift
    // from the layout.
    for (const std::uint16_t code : {1, 2, 5, 6, 11, 12, 13, 14, 15, 16, 28}) {
        const auto record = CreateRecordForType(code);
        std::vector<std::pair<std::string, TFieldKind>> fields;
        // Members that merely repeat data, such as the Text of HINFO, are not in the layout and
        // are left out before comparing.
        for (const TRecordField& field : record->Fields())
            if (field.InData) fields.emplace_back(field.Name, field.Kind);
        std::vector<std::pair<std::string, TFieldKind>> layout;
        for (const TFieldSpec& spec : LayoutOf(code)) layout.emplace_back(spec.Name, spec.Kind);
        EXPECT_EQ(fields, layout) << TypeMnemonic(code);
    }
}

}  // namespace
}  // namespace quenvar
