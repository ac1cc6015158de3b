/*
 * Turns the results of a DNSSEC validation into tab-separated comment lines. ValidationLines
 * writes the links in the order the verdict holds them, names their kind and result through the
 * two lookups, and closes with VerdictLine.
 */
#include "ValidationText.h"

namespace quenvar {

const char* LinkKindName(TDnssecLinkKind kind) {
    switch (kind) {
        case TDnssecLinkKind::TrustAnchor: return "trust anchor";
        case TDnssecLinkKind::DsToDnskey: return "DS to DNSKEY";
        case TDnssecLinkKind::RrsigToRRset: return "RRSIG";
        case TDnssecLinkKind::Denial: return "denial";
    }
    return "link";
}

const char* LinkResultName(TDnssecLinkResult result) {
    switch (result) {
        case TDnssecLinkResult::Passed: return "passed";
        case TDnssecLinkResult::Failed: return "failed";
        case TDnssecLinkResult::Unsupported: return "unsupported";
    }
    // A value outside the enumeration reads as failed, so it cannot pass for a success.
    return "failed";
}

std::string VerdictLine(const TDnssecVerdict& verdict) {
    std::string line = std::string(";; VALIDATION: ") + SecurityName(verdict.Security);
    // The reason is shown only for a verdict other than secure, and an empty one leaves no bare
    // parentheses.
    if (verdict.Security != TDnssecSecurity::Secure && !verdict.Reason.empty()) line += " (" + verdict.Reason + ")";
    return line + "\n";
}

std::string ValidationLines(const TDnssecVerdict& verdict) {
    std::string text = ";; VALIDATION CHAIN:\n";
    for (const TDnssecLink& link : verdict.Links)
        text += ";; " + link.Zone + "\t" + LinkKindName(link.Kind) + "\t" + LinkResultName(link.Result) + "\t" +
                link.Text + "\n";
    return text + VerdictLine(verdict);
}

}  // namespace quenvar
