// The resolver's EDNS: the OPT record its queries carry, the OPT record of a
// reply with its cookie and its RCODE of 12 bits, and the sign that a server
// does not know EDNS at all.

#include <algorithm>

#include "IdQuenvar.h"
#include "Random.h"

namespace quenvar {

namespace {

constexpr std::uint16_t RCodeFormatError = 1;
constexpr std::uint16_t RCodeNotImplemented = 4;

}  // namespace

void TIdQuenvar::AppendOptRecord() {
    clientCookieSent_.clear();
    TBytes cookie;
    if (Edns.Cookie) {
        if (!Cookies.Client) {
            TClientCookie drawn;
            FillRandom(drawn.data(), drawn.size());
            Cookies.Client = drawn;
        }
        clientCookieSent_.assign(Cookies.Client->begin(), Cookies.Client->end());
        cookie = clientCookieSent_;
        const TBytes server = Cookies.ServerCookie(Host, Port);
        cookie.insert(cookie.end(), server.begin(), server.end());
    }
    const TBytes opt = BuildOptRecord(Edns, cookie, PendingQuery.size());
    PendingQuery.insert(PendingQuery.end(), opt.begin(), opt.end());
    queryHasOpt_ = true;
}

std::uint16_t TIdQuenvar::TakeReplyEdns() {
    if (!ReplyEdns) return Header.RCode();
    for (TEdnsOption& option : ReplyEdns->Options) {
        auto* cookie = std::get_if<TCookieOption>(&option.Value);
        if (cookie == nullptr) continue;
        cookie->Verdict = JudgeCookie(*cookie, clientCookieSent_);
        // Only a server cookie that came back with our own client cookie is
        // the server's answer to us (RFC 7873, 5.3); it is kept even with
        // BADCOOKIE, which asks for exactly that cookie next time.
        if (cookie->Verdict == TCookieVerdict::Good) Cookies.KeepServerCookie(Host, Port, cookie->Server);
    }
    return ReplyEdns->RCode(Header.RCode());
}

std::optional<TBytes> TIdQuenvar::CookieToRetryWith(const TBytes& reply) const {
    if (!queryHasOpt_ || clientCookieSent_.empty() || RetriedAfterBadCookie) return std::nullopt;
    const std::optional<TDNSHeader> replyHeader = TDNSHeader::FromMessage(reply);
    if (!replyHeader || replyHeader->ID != Header.ID) return std::nullopt;
    std::optional<TEdnsData> edns;
    try {
        edns = ReadOptRecord(reply);
    } catch (const EIdMalformedReply&) {
        return std::nullopt;  // checking the reply reports it
    }
    if (!edns || edns->RCode(replyHeader->RCode()) != edns::RCodeBadCookie) return std::nullopt;
    for (const TEdnsOption& option : edns->Options) {
        const auto* cookie = std::get_if<TCookieOption>(&option.Value);
        if (cookie == nullptr) continue;
        // Only our own client cookie makes the server cookie beside it an
        // answer to us; reading the option has checked its length, and it is
        // checked here again since the cookie goes out on the wire.
        const bool sized = cookie->Server.size() >= edns::MinServerCookieSize &&
                           cookie->Server.size() <= edns::MaxServerCookieSize;
        if (JudgeCookie(*cookie, clientCookieSent_) == TCookieVerdict::Good && sized) return cookie->Server;
        return std::nullopt;
    }
    return std::nullopt;
}

bool TIdQuenvar::RetryAfterBadCookie(const TBytes& reply, const std::string& name, std::uint16_t queryClass,
                                     const Deadline& deadline) {
    const std::optional<TBytes> serverCookie = CookieToRetryWith(reply);
    if (!serverCookie) return false;
    Cookies.KeepServerCookie(Host, Port, *serverCookie);
    // A new query: a new ID, the cookie it now carries, and with a key a
    // new signature (new time, new MAC).
    BuildQueryMessage(name, nullptr, queryClass, true);
    RetriedAfterBadCookie = true;
    ExchangeQuery(deadline);
    return true;
}

bool TIdQuenvar::RefusesEdns(const TBytes& reply) const {
    const std::optional<TDNSHeader> replyHeader = TDNSHeader::FromMessage(reply);
    if (!replyHeader || replyHeader->ID != Header.ID) return false;
    if (replyHeader->RCode() != RCodeFormatError && replyHeader->RCode() != RCodeNotImplemented) return false;
    try {
        return !ReadOptRecord(reply);
    } catch (const EIdMalformedReply&) {
        return false;  // checking the reply reports it
    }
}

std::size_t TIdQuenvar::UdpReplyLimit() const {
    // Without EDNS a datagram is taken whole, whatever its size.
    if (!queryHasOpt_) return 0xFFFF;
    return std::max(Edns.UdpPayloadSize, edns::MinUdpPayload);
}

}  // namespace quenvar
