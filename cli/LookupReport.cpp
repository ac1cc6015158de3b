/*
 * Condenses one finished lookup in a single walk over its records: answer records become
 * comparable text lines in a set, and the first usable SOA gives the serial.
 */
#include "LookupReport.h"

#include <algorithm>
#include <cctype>

#include "RecordText.h"
#include "Sections.h"
#include "TextEscapes.h"

namespace quenvar::cli {

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// "owner CLASS TYPE DATA": the zone-file line without its TTL.
std::string RecordWithoutTtl(const TResultRecord& record) {
    return Lower(PresentName(record.Name)) + " " + ClassMnemonic(record.RecordClass) + " " +
           TypeMnemonic(record.TypeCode) + " " + PresentData(record);
}

}  // namespace

TLookupReport ReportOf(const TIdQuenvar& resolver, long long queryTimeMs) {
    TLookupReport report;
    report.Replied = true;
    report.RCode = resolver.Header.RCode();
    report.QueryTimeMs = queryTimeMs;
    int index = 0;
    for (const auto& record : resolver.Results) {
        // The section follows from the record's position, so index advances for each record, used
        // or not.
        const TSection section = SectionOf(index++, resolver.Header);
        if (section == TSection::Answer) report.Answers.insert(RecordWithoutTtl(*record));
        // An SOA in the authority section counts too, as in a negative answer; the first decoded
        // one wins.
        if (section == TSection::Additional || report.SoaSerial) continue;
        if (const auto* soa = dynamic_cast<const TSOARecord*>(record.get()); soa && soa->HasDecodedData())
            report.SoaSerial = soa->Serial;
    }
    return report;
}

}  // namespace quenvar::cli
