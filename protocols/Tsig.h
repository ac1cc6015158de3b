#pragma once
// TSIG (RFC 8945): signing a query with a shared key, and checking that a
// reply, or every message of a zone transfer, was signed with the same key
// in answer to that query. Bytes in, bytes or an error out: the clock is the
// caller's (seconds since 1970), so that a test can set it anywhere.

#include <cstdint>
#include <memory>
#include <string>

#include "Bytes.h"
#include "TsigKey.h"

namespace quenvar {

class THmac;

namespace tsig {

constexpr std::uint16_t RecordType = 250;
constexpr std::uint16_t ClassAny = 255;
// How far the signer's clock and the checker's may differ, in seconds (RFC 8945, 10).
constexpr std::uint16_t Fudge = 300;

// The TSIG error field's codes (RFC 8945, 3).
constexpr std::uint16_t BadSig = 16;
constexpr std::uint16_t BadKey = 17;
constexpr std::uint16_t BadTime = 18;
constexpr std::uint16_t BadTrunc = 22;

}  // namespace tsig

// The TSIG error field's mnemonic: "NOERROR", "BADSIG", "BADKEY", "BADTIME",
// "BADMODE", "BADNAME", "BADALG", "BADTRUNC", and "error N" for another code.
std::string TsigErrorName(std::uint16_t error);

// The length of the algorithm's full MAC in bytes.
std::size_t TsigMacSize(TTsigAlgorithm algorithm);

// Appends to message the TSIG record that signs it with key at time now, and
// counts it in ARCOUNT. requestMac is empty for a query; a reply to a signed
// query passes that query's MAC (RFC 8945, 4.3.1). Returns the MAC, which the
// reply's check needs.
TBytes TsigSign(TBytes& message, const TTsigKey& key, std::uint64_t now, const TBytes& requestMac = {});

// Checks the messages that answer one signed query, in the order they came:
// one for a lookup, all of them for a zone transfer (RFC 8945, 5.3.1). The
// first must be signed; later ones may go unsigned, though never 100 in a
// row, and the last must be signed again: Finish says whether it was. A
// message that fails raises EIdTsigError naming why, and so does every call
// after it: the stream is done.
class TTsigVerifier {
public:
    TTsigVerifier(TTsigKey key, TBytes requestMac);
    ~TTsigVerifier();
    TTsigVerifier(const TTsigVerifier&) = delete;
    TTsigVerifier& operator=(const TTsigVerifier&) = delete;

    void Add(const TBytes& message, std::uint64_t now);
    // Raises EIdTsigError when messages came after the last signed one.
    void Finish() const;

private:
    void Check(const TBytes& message, std::uint64_t now);
    void StartRunningMac(const TBytes& priorMac);

    TTsigKey key_;
    int messages_ = 0;
    int unsignedSinceMac_ = 0;
    // Over the prior MAC and the unsigned messages since: the next signed
    // message's MAC goes on from there.
    std::unique_ptr<THmac> running_;
};

// The clock the resolver signs and checks by: seconds since 1970 (ResolverTsig.cpp).
std::uint64_t TsigClock();

// A reply to a signed query, checked as a stream of one message.
void TsigVerifyReply(const TBytes& reply, const TTsigKey& key, const TBytes& requestMac, std::uint64_t now);

}  // namespace quenvar
