// The resolver's TSIG: its queries signed with the key it was given, and
// every reply checked against the query's MAC before it is taken in.

#include <chrono>

#include "IdQuenvar.h"
#include "Tsig.h"
#include "WireReader.h"
#include "WireWriter.h"

namespace quenvar {

std::uint64_t TsigClock() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

void TIdQuenvar::SignPendingQuery() {
    unsignedQueryLength_ = PendingQuery.size();
    tsigRequestMac_ = TsigSign(PendingQuery, *Tsig, TsigClock());
}

void TIdQuenvar::SignPendingQueryAgain() {
    if (!Tsig || unsignedQueryLength_ == 0 || PendingQuery.size() <= unsignedQueryLength_) return;
    // The ID is part of what the MAC covers: the old TSIG goes, a new one comes.
    PendingQuery.resize(unsignedQueryLength_);
    PutWord(PendingQuery, 10, static_cast<std::uint16_t>(TWireReader(PendingQuery).Word(10) - 1));
    SignPendingQuery();
    PendingQueryLength = static_cast<std::int32_t>(PendingQuery.size());
}

void TIdQuenvar::VerifyReplyTsig(const TBytes& reply) const {
    if (Tsig) TsigVerifyReply(reply, *Tsig, tsigRequestMac_, TsigClock());
}

}  // namespace quenvar
