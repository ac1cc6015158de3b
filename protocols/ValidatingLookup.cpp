#include "ValidatingLookup.h"

#include "ChainFetch.h"
#include "IdQuenvar.h"
#include "Transport.h"

namespace quenvar {

namespace {

constexpr std::uint16_t CnameType = 5;

// Asks the chain's questions, counting them against the bound.
class TChainAsker {
public:
    explicit TChainAsker(const TResolverMaker& make) : make_(make) {}

    // The reply to name type; an empty one when the bound is reached or the
    // lookup failed (its records are then missing from the chain).
    TReplyRecords Ask(std::span<const std::uint8_t> name, std::uint16_t type) {
        if (asked_ >= MaxChainQueries) return {};
        ++asked_;
        std::unique_ptr<TIdQuenvar> resolver = Prepared(type);
        try {
            resolver->Resolve(WireNameText(name));
        } catch (const std::exception&) {
            return {};
        }
        return ReplyRecordsOf(resolver->Results, resolver->Header);
    }

    // The replies to zone DNSKEY and zone DS. Over a transport that carries
    // several queries on one connection the two go out together.
    std::pair<TReplyRecords, TReplyRecords> AskKeysAndDs(std::span<const std::uint8_t> zone) {
        if (asked_ + 2 > MaxChainQueries) return {Ask(zone, DnskeyType), Ask(zone, DsType)};
        std::unique_ptr<TIdQuenvar> keys = Prepared(DnskeyType);
        if (!AsksTogether(keys->Transport)) return {Ask(zone, DnskeyType), Ask(zone, DsType)};
        asked_ += 2;
        std::unique_ptr<TIdQuenvar> ds = Prepared(DsType);
        const std::string name = WireNameText(zone);
        const std::vector<std::exception_ptr> failures = TIdQuenvar::ResolveTogether({keys.get(), ds.get()}, name);
        const auto replyOf = [&](const TIdQuenvar& resolver, std::size_t index) {
            return failures.at(index) ? TReplyRecords{} : ReplyRecordsOf(resolver.Results, resolver.Header);
        };
        return {replyOf(*keys, 0), replyOf(*ds, 1)};
    }

private:
    static bool AsksTogether(TTransport transport) {
        return transport == TTransport::TCP || transport == TTransport::TLS || transport == TTransport::HTTPS;
    }

    std::unique_ptr<TIdQuenvar> Prepared(std::uint16_t type) const {
        std::unique_ptr<TIdQuenvar> resolver = make_();
        AskForDnssecRecords(*resolver);
        resolver->QueryTypeCodes = {type};
        return resolver;
    }

    const TResolverMaker& make_;
    int asked_ = 0;
};

TWireName ParentName(std::span<const std::uint8_t> name) {
    return LastLabels(name, LabelCount(name) == 0 ? 0 : LabelCount(name) - 1);
}

// Whether child lies strictly below parent.
bool StrictlyBelow(std::span<const std::uint8_t> child, std::span<const std::uint8_t> parent) {
    return IsAtOrBelow(child, parent) && !SameName(child, parent);
}

// Where the answer carries no signature: the zone the name lies in, found by
// asking DS for the name and each name above it. An unsigned reply means an
// unsigned zone below; a signed one either proves the cut to that unsigned
// zone (which joins the chain with its proof) or shows that the name lies in
// the signed zone that answered. Returns the zone to start the chain's keys
// from.
TWireName ZoneOfUnsignedAnswer(std::span<const std::uint8_t> name, std::span<const std::uint8_t> anchor,
                               TChainAsker& asker, std::vector<TChainZone>& zones) {
    bool sawUnsigned = false;
    for (TWireName at(name.begin(), name.end()); StrictlyBelow(at, anchor); at = ParentName(at)) {
        const TReplyRecords reply = asker.Ask(at, DsType);
        const TSignedRRset ds = RRsetOf(reply.Answer, at, DsType);
        if (!ds.Records.empty()) return at;
        const TWireName signer = SignerOf(reply.Authority);
        if (signer.empty()) {
            sawUnsigned = true;
            continue;
        }
        TSignedDenial noDs = NoDsDenialOf(reply, at);
        if (!noDs.Proof.Proven && !sawUnsigned) return signer;
        zones.push_back({at, {}, {}, std::move(noDs)});
        return signer;
    }
    return TWireName(anchor.begin(), anchor.end());
}

// The answer RRset: the records of the type asked at the name, or the CNAME there.
TSignedRRset AnswerOf(const TReplyRecords& reply, std::span<const std::uint8_t> name, std::uint16_t type) {
    TSignedRRset answer = RRsetOf(reply.Answer, name, type);
    if (answer.Records.empty() && type != CnameType) answer = RRsetOf(reply.Answer, name, CnameType);
    return answer;
}

}  // namespace

void AskForDnssecRecords(TIdQuenvar& resolver) {
    resolver.Edns.Enabled = true;
    resolver.Edns.DnssecOk = true;
    resolver.QueryCDFlag = true;
}

TDnssecVerdict ValidateLookup(TIdQuenvar& answered, const std::string& name, std::uint16_t type,
                              const std::vector<TDnssecRecord>& anchors, std::int64_t now, const TResolverMaker& make) {
    TValidationInput input;
    input.TrustAnchors = anchors;
    input.Now = now;
    input.QueryType = type;
    input.QueryName = WireNameFromText(name.empty() || name.back() != '.' ? name + "." : name).value_or(TWireName{0});
    const TReplyRecords reply = ReplyRecordsOf(answered.Results, answered.Header);
    input.Answer = AnswerOf(reply, input.QueryName, type);
    input.Denial = AnswerDenialOf(reply, input.Answer, input.QueryName, type);

    TChainAsker asker(make);
    const TWireName anchor = anchors.empty() ? TWireName{0} : anchors.front().Owner;
    TWireName zone = SignerOf(input.Answer.Signatures);
    if (zone.empty() && input.Denial) zone = input.Denial->Zone;
    if (zone.empty() && !anchors.empty()) zone = ZoneOfUnsignedAnswer(input.QueryName, anchor, asker, input.Zones);

    // From the signer up: each zone's DNSKEY RRset, and its DS RRset in the
    // parent, whose signer is the next zone up.
    while (!zone.empty() && IsAtOrBelow(zone, anchor) && static_cast<int>(input.Zones.size()) < MaxChainZones) {
        TChainZone link;
        link.Zone = zone;
        if (SameName(zone, anchor)) {
            link.Dnskeys = RRsetOf(asker.Ask(zone, DnskeyType).Answer, zone, DnskeyType);
            input.Zones.push_back(std::move(link));
            break;
        }
        const auto [keysReply, dsReply] = asker.AskKeysAndDs(zone);
        link.Dnskeys = RRsetOf(keysReply.Answer, zone, DnskeyType);
        link.Ds = RRsetOf(dsReply.Answer, zone, DsType);
        TWireName parent = SignerOf(link.Ds.Signatures);
        if (link.Ds.Records.empty()) {
            link.NoDs = NoDsDenialOf(dsReply, zone);
            parent = link.NoDs->Zone;
            if (link.NoDs->RRsets.empty()) link.NoDs.reset();
        }
        input.Zones.push_back(std::move(link));
        if (parent.empty() || !StrictlyBelow(zone, parent)) parent = ParentName(zone);
        zone = parent;
    }
    answered.Validation = ValidateAnswer(input);
    return *answered.Validation;
}

}  // namespace quenvar
