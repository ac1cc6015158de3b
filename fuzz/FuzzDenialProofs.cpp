// libFuzzer target: the denial proofs over the NSEC and NSEC3 records that
// TIdQuenvar::ProcessReply collects from arbitrary bytes.
//
// Input layout: byte 0's low two bits pick the proof (0 NXDOMAIN, 1 NODATA,
// 2 no DS at a delegation, 3 a wildcard answer), bit 2 the type NODATA asks
// about (A or DS); the rest is the reply, read with its identifier checked,
// and when its status is an error (NXDOMAIN) read again as the command line
// reads such a reply's records.
// The names asked about come from the records, so that mutations reach the
// comparisons: "nx" below the first NSEC record's owner or the first NSEC3
// record's zone, and for a wildcard answer that name as the wildcard's parent.
//
// What must hold: the proofs raise nothing, and a proof says either what it
// found or why it fails.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "DnssecDenial.h"
#include "ErrorReply.h"
#include "SharedResolver.h"

namespace {

using namespace quenvar;
using fuzz::SharedResolver;

TDenialProof Prove(const TDenialRecords& records, std::uint8_t choice) {
    // An NSEC record's owner, or the zone of an NSEC3 record's hashed owner.
    TNameLabels owner = !records.Nsec.empty() ? records.Nsec.front().Owner : records.Nsec3.front().Owner;
    if (records.Nsec.empty() && !owner.empty()) owner.erase(owner.begin());
    TNameLabels below = owner;
    below.insert(below.begin(), "nx");
    switch (choice & 3) {
        case 0: return ProveNameError(records, below);
        case 1: return ProveNoData(records, below, (choice & 4) != 0 ? 43 : 1);
        case 2: return ProveNoDs(records, owner);
        default: return ProveWildcardAnswer(records, below, owner);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    SharedResolver& shared = SharedResolver::Get();
    const TBytes reply(data + 1, data + size);
    shared.Process(reply, true);
    TIdQuenvar& resolver = shared.Resolver;
    if (resolver.Results.Count() == 0 && resolver.Header.RCode() != 0) {
        resolver.RawReply = reply;
        CollectErrorReplyRecords(resolver);
        resolver.RawReply.clear();
    }
    std::vector<const TResultRecord*> records;
    for (const auto& record : resolver.Results) records.push_back(record.get());
    const TDenialRecords denial = DenialRecordsOf(records);
    if (!denial.Nsec.empty() || !denial.Nsec3.empty()) {
        const TDenialProof proof = Prove(denial, data[0]);
        // A proof that holds has findings and no failure; one that fails says why.
        if (proof.Proven != proof.Failure.empty()) std::abort();
        if (proof.Proven && proof.Findings.empty()) std::abort();
    }
    shared.Reset();
    return 0;
}
