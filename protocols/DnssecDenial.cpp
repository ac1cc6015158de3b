/*
 * Sorts the denial records of a reply into NSEC and NSEC3 lists, then hands each question of
 * non-existence to the proof written for one kind. DenialRecordsOf comes first, and its result is
 * what the four Prove functions read. They choose alike: the NSEC records if there is at least
 * one, otherwise the NSEC3 records, otherwise a proof that fails for want of records. The two
 * kinds are not combined, and nothing is kept between calls.
 */
#include "DnssecDenial.h"

#include "IdQuenvar.h"
#include "Records.h"
#include "TypeBitMaps.h"

namespace quenvar {

namespace {

constexpr std::uint16_t TypeNSEC = 47;
constexpr std::uint16_t TypeNSEC3 = 50;

// A record without the field gives an empty string. The result is a copy, so it does not depend on
// the field object, which ends with this function.
std::string FieldText(const TResultRecord& record, const char* name) {
    const std::optional<TRecordField> field = record.Field(name);
    return field ? std::string(field->Text) : std::string();
}

// A missing field reads as 0, just as a field that holds 0 does.
std::uint32_t FieldNumber(const TResultRecord& record, const char* name) {
    const std::optional<TRecordField> field = record.Field(name);
    return field ? field->Number : 0;
}

TBytes FieldBytes(const TResultRecord& record, const char* name) {
    const std::optional<TRecordField> field = record.Field(name);
    return field ? TBytes(field->Bytes.begin(), field->Bytes.end()) : TBytes();
}

std::vector<std::uint16_t> FieldTypes(const TResultRecord& record) {
    // The bit maps are expanded only after they pass the check; ones that fail it give an empty
    // type list.
    const TBytes bitMaps = FieldBytes(record, "Types");
    return AreValidTypeBitMaps(bitMaps) ? TypesInBitMaps(bitMaps) : std::vector<std::uint16_t>{};
}

// Neither kind of record: the reply holds nothing to prove with.
TDenialProof NoRecords() {
    TDenialProof proof;
    proof.Failure = "the reply holds no NSEC or NSEC3 record";
    return proof;
}

}  // namespace

TDenialRecords DenialRecordsOf(std::span<const TResultRecord* const> records) {
    TDenialRecords denial;
    for (const TResultRecord* record : records) {
        // The code below reads decoded fields, so null pointers and records without decoded data
        // are passed over first.
        if (record == nullptr || !record->HasDecodedData()) continue;
        // The names the resolver writes read back as name text, label for label.
        if (record->TypeCode == TypeNSEC)
            denial.Nsec.push_back({NameTextLabels(record->Name), NameTextLabels(FieldText(*record, "NextDomainName")),
                                   FieldTypes(*record)});
        else if (record->TypeCode == TypeNSEC3)
            denial.Nsec3.push_back({NameTextLabels(record->Name),
                                    static_cast<std::uint8_t>(FieldNumber(*record, "HashAlgorithm")),
                                    static_cast<std::uint8_t>(FieldNumber(*record, "Flags")),
                                    static_cast<std::uint16_t>(FieldNumber(*record, "Iterations")),
                                    FieldBytes(*record, "Salt"), FieldBytes(*record, "NextHashedOwnerName"),
                                    FieldTypes(*record)});
    }
    return denial;
}

std::string DenialProofText(const TDenialProof& proof) {
    if (!proof.Proven) return proof.Failure;
    std::string text;
    // The separator goes before every finding but the first: two findings "a" and "b" give "a; b".
    for (const std::string& finding : proof.Findings) text += (text.empty() ? "" : "; ") + finding;
    if (proof.OptOut) text += (text.empty() ? "" : "; ") + std::string("an opt-out span: unsigned delegations may lie there");
    return text;
}

TDenialProof ProveNameError(const TDenialRecords& records, const TNameLabels& name) {
    // The choice rests on which records are present, not on how the proof ends: a failed NSEC
    // proof does not fall back to NSEC3.
    if (!records.Nsec.empty()) return ProveNameErrorByNsec(records.Nsec, name);
    if (!records.Nsec3.empty()) return ProveNameErrorByNsec3(records.Nsec3, name);
    return NoRecords();
}

TDenialProof ProveNoData(const TDenialRecords& records, const TNameLabels& name, std::uint16_t type) {
    if (!records.Nsec.empty()) return ProveNoDataByNsec(records.Nsec, name, type);
    if (!records.Nsec3.empty()) return ProveNoDataByNsec3(records.Nsec3, name, type);
    return NoRecords();
}

TDenialProof ProveNoDs(const TDenialRecords& records, const TNameLabels& delegation) {
    if (!records.Nsec.empty()) return ProveNoDsByNsec(records.Nsec, delegation);
    if (!records.Nsec3.empty()) return ProveNoDsByNsec3(records.Nsec3, delegation);
    return NoRecords();
}

TDenialProof ProveWildcardAnswer(const TDenialRecords& records, const TNameLabels& name,
                                 const TNameLabels& closestEncloser) {
    if (!records.Nsec.empty()) return ProveWildcardAnswerByNsec(records.Nsec, name, closestEncloser);
    if (!records.Nsec3.empty()) return ProveWildcardAnswerByNsec3(records.Nsec3, name, closestEncloser);
    return NoRecords();
}

}  // namespace quenvar
