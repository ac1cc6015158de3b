#pragma once
// What a walk from the root servers down to a name found: every zone whose
// servers were asked, what each server said, which of them said the same,
// where each step led, and the faults seen on the way. The engine that fills
// it is in TraceEngine.h; the outputs only read it.
//
// Names in this model are written as the resolver reads them (dotted, each
// label's bytes as they are) but fully qualified, with the trailing dot, and
// in lower case: "www.clean.test.", "." for the root.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Bytes.h"
#include "Edns.h"
#include "RootHints.h"
#include "Transport.h"

namespace quenvar {

// The bounds of one walk. None of them is set by an option: a walk that
// reaches one ends with TTraceError naming it, never with a part shown as the
// whole.
inline constexpr std::size_t TraceMaxAddressesPerZone = 32;  // addresses asked for one zone
inline constexpr std::size_t TraceMaxZoneCuts = 30;          // zones asked, side lookups included
inline constexpr std::size_t TraceMaxQueries = 400;          // queries sent, every server and check
inline constexpr std::size_t TraceMaxAliasSteps = 8;         // CNAME and DNAME answers followed
inline constexpr std::size_t TraceMaxLookupDepth = 4;        // side lookups inside side lookups

// Which addresses of the name servers are asked (-4, -6, or both).
enum class TTraceFamily { Any, IPv4, IPv6 };

// How a walk is asked.
struct TTraceSettings {
    std::int32_t Port = 53;                    // every server of the walk, the priming server too
    TTransport Transport = TTransport::UDP;    // UDP (TCP again for a truncated answer) or TCP
    TTraceFamily Family = TTraceFamily::Any;
    std::int32_t WaitingTime = 5000;           // ms for all the servers of one zone together
    TEdnsSettings Edns;                        // what every query carries beyond plain DNS
    // Where the walk starts: these root servers, unless PrimingServer is set.
    std::vector<TRootServer> RootServers;
    // A server address (as the user gave it with @) asked first for ". NS",
    // RD set; the root servers of its answer, with the addresses its
    // additional section gives (those it leaves out asked of it in one more
    // round), are then the start. Empty: RootServers.
    std::string PrimingServer;
};

// A question: a name, its TYPE and CLASS codes.
struct TTraceQuestion {
    std::string Name;          // "www.clean.test."
    std::uint16_t Type = 1;    // A
    std::uint16_t Class = 1;   // IN

    friend bool operator==(const TTraceQuestion&, const TTraceQuestion&) = default;
};

// One record of a reply, owning its values: those the walk works with
// decoded, the rest as the data bytes.
struct TTraceRecord {
    std::string Owner;            // "clean.test."
    std::uint16_t Type = 0;       // TYPE code
    std::uint16_t Class = 1;
    std::uint32_t TTL = 0;
    std::string Target;           // NS, CNAME, DNAME: the name in the data
    std::string Address;          // A, AAAA: the address as inet_ntop writes it
    std::uint32_t Serial = 0;     // SOA: the serial
    TBytes Data;                  // the data as they came (names in them may be compressed)

    friend bool operator==(const TTraceRecord&, const TTraceRecord&) = default;
};

// A name server and the address asked.
struct TTraceServer {
    std::string Name;     // "ns1.clean.test."; empty for a priming server given by its address
    std::string Address;  // "127.0.0.6"

    friend bool operator==(const TTraceServer&, const TTraceServer&) = default;
};

// One query sent to one server, and what came of it.
struct TTraceExchange {
    TTraceServer Server;
    TTraceQuestion Question;
    std::int32_t Port = 53;
    TTransport Transport = TTransport::UDP;  // that carried the reply (TCP after a truncated one)
    double Milliseconds = 0;                 // from sending to the reply, or to giving up
    TBytes Query;                            // the message sent
    TBytes Reply;                            // the reply's bytes; empty when none came
    bool TimedOut = false;                   // no reply within the waiting time
    // The address cannot be reached from this host at all (no route to its
    // network, no such address family here): no fault of the server's, so
    // not flagged; the walk goes on with the others.
    bool Unreachable = false;
    std::string Error;                       // why there is no usable reply; empty when there is
    int Group = -1;                          // index of its group in TTraceStep::Groups; -1: no reply
};

// Servers whose replies were the same: the same RCODE, AA bit and records
// (TTLs and the order of records left out).
struct TTraceReplyGroup {
    std::vector<std::size_t> Members;  // indices in TTraceStep::Asked
    std::uint16_t RCode = 0;
    bool Authoritative = false;
};

// A delegation: the zone a reply refers to, its name servers and their glue.
struct TTraceNameServer {
    std::string Name;                  // "ns1.clean.test."
    std::vector<std::string> Glue;     // the addresses the referral gave for it, trusted ones only
    bool InsideZone = false;           // the name is inside the delegated zone (glue is required)

    friend bool operator==(const TTraceNameServer&, const TTraceNameServer&) = default;
};

struct TTraceDelegation {
    std::string Zone;                            // "clean.test."
    std::vector<TTraceNameServer> NameServers;   // in the order of the NS records

    friend bool operator==(const TTraceDelegation&, const TTraceDelegation&) = default;
};

// Where a step led.
enum class TTraceConclusion {
    Referral,  // to a zone below, in Referral
    Answer,    // the records asked for, in Answer
    Alias,     // a CNAME or DNAME to AliasTarget, in Answer; the walk goes on with the target
               // (also one inside the zone whose records the server left out)
    NxDomain,  // the name does not exist; Soa when the reply gave one
    NoData,    // the name exists without records of the type; Soa when the reply gave one
    Failure,   // no server gave a usable reply (all lame, silent or in error)
};

// Why a step was taken.
enum class TTraceStepKind {
    Priming,         // ". NS" asked at the priming server, and the root servers' addresses it left out
    Main,            // the walk to the question (and to the targets of its aliases)
    NameServerLookup,  // the address of a name server given without glue
};

// One zone whose servers were all asked the same question at once.
struct TTraceStep {
    TTraceStepKind Kind = TTraceStepKind::Main;
    // A name server lookup: the zone whose name server is looked up, and how
    // deep inside other lookups (1 for a lookup of the main walk).
    std::string ForZone;
    std::size_t Depth = 0;
    std::string Zone;               // the zone whose servers were asked: "." first
    TTraceQuestion Question;
    std::vector<TTraceExchange> Asked;          // one per address, in the order asked
    std::vector<TTraceReplyGroup> Groups;       // the different replies, largest group first
    // The queries asked beside the question, for the comparisons: "ZONE NS"
    // at every server, then "ZONE SOA" at every server, the first time the
    // zone is asked (either left out when it is the question).
    std::vector<TTraceExchange> Checks;
    TTraceConclusion Conclusion = TTraceConclusion::Failure;
    int ChosenReply = -1;                       // index in Asked of the reply the conclusion follows; -1: none
    std::optional<TTraceDelegation> Referral;   // Conclusion Referral
    std::string AliasTarget;                    // Conclusion Alias
    std::vector<TTraceRecord> Answer;           // the chosen reply's answer section
    std::optional<TTraceRecord> Soa;            // NxDomain and NoData: the SOA of the authority section
};

// The kinds of faults a walk flags. Each is flagged once per zone, naming
// every server it concerns.
enum class TTraceProblemKind {
    LameTimeout,             // a server of the zone gave no reply
    LameRefused,             // ... answered REFUSED
    LameServerFailure,       // ... answered SERVFAIL
    LameNotAuth,             // ... answered NOTAUTH
    LameOtherError,          // ... answered another error (FORMERR, NOTIMP, ...) or a reply that is no answer
    LameNotAuthoritative,    // ... answered for its own zone without AA
    LameReferralToItself,    // ... referred to the zone it was asked as a server of
    LameReferralUpwards,     // ... referred to a zone above it, or beside the name asked
    AnswersDiffer,           // servers of one zone gave different replies to the question
    NsSetsDiffer,            // servers of one zone gave different NS sets for it
    SerialsDiffer,           // servers of one zone serve different SOA serials
    ParentChildNsDiffer,     // the parent's NS set is not the one the zone's own servers give
    MissingGlue,             // a name server inside the delegated zone came without an address
    GlueDiffers,             // the glue is not what the zone's own servers give for the name
    NameServerUnresolvable,  // a name server's name does not resolve (NXDOMAIN, no answer)
    NameServerNoAddress,     // a name server's name has no address of the family asked
};

// A short fixed name for the kind, as JSON shows it: "lame-timeout", "serials-differ", ...
const char* TraceProblemKindName(TTraceProblemKind kind);

struct TTraceProblem {
    TTraceProblemKind Kind;
    std::string Zone;                    // the zone it concerns
    std::vector<TTraceServer> Servers;   // the servers it concerns; none for a fault of the delegation
    std::string NameServer;              // the name server name it concerns, for glue and lookups
    // The words of the warning line, without a prefix: "ns2.lame.test.
    // (127.0.0.7) answered REFUSED: lame for lame.test.".
    std::string Text;
};

// How the walk ended, as a plain lookup of the last name at the last zone's
// servers would have.
enum class TTraceStatus {
    Answer,     // NOERROR with the records asked for
    NoData,     // NOERROR without them
    NxDomain,   // NXDOMAIN
    NoReply,    // no server of the last zone answered in time: a plain lookup's time-out
    Failed,     // the walk could not go on: Error says why
};

// Why a walk could not go on.
enum class TTraceErrorKind {
    None,
    NoUsableServer,   // every server of a zone was silent, lame or in error
    NoAddresses,      // a zone's name servers have no address that may be asked
    ReferralLoop,     // the referrals came back to a zone or name server lookup already under way
    AliasLoop,        // a CNAME or DNAME led back to a name already followed
    TooManyAliases,   // more than TraceMaxAliasSteps aliases
    TooManyZoneCuts,  // more than TraceMaxZoneCuts zones
    TooManyQueries,   // more than TraceMaxQueries queries
    TooManyAddresses, // a zone with more than TraceMaxAddressesPerZone addresses
    TooDeep,          // name server lookups nested deeper than TraceMaxLookupDepth
    PrimingFailed,    // the priming server gave no root servers
    Interrupted,      // Ctrl-C broke a round's waits: the walk went no further
};

// The address lookup of a name server that a referral named without glue
// (outside the delegated zone), through the walk's own steps.
struct TTraceNameServerLookup {
    std::string Zone;                     // the zone whose name server it is
    std::string Name;                     // the name server: "ns-other.clean.test."
    std::vector<std::string> Addresses;   // what it resolved to, of the families asked
    // Answer when an address was found; NoData, NxDomain as the name's zone
    // said; Failed or NoReply when the lookup could not finish (Error says why).
    TTraceStatus Status = TTraceStatus::Failed;
    TTraceErrorKind ErrorKind = TTraceErrorKind::None;
    std::string Error;
};

struct TTraceResult {
    TTraceQuestion Question;                 // as asked, fully qualified
    std::vector<TTraceStep> Steps;           // in the order taken, side lookups where they happened
    std::vector<TTraceNameServerLookup> Lookups;  // name servers looked up, in the order done
    std::vector<TTraceProblem> Problems;     // in the order found
    TTraceStatus Status = TTraceStatus::Failed;
    std::uint16_t RCode = 0;                 // the last reply's RCODE (Answer, NoData, NxDomain)
    TTraceErrorKind ErrorKind = TTraceErrorKind::None;
    std::string Error;                       // clear words for a walk that could not go on; empty otherwise
    std::size_t QueriesSent = 0;
    // The last step of the main walk: whose chosen reply is the answer, or
    // where the walk could not go on; -1 when it stopped before (priming, a bound).
    int FinalStep = -1;
};

}  // namespace quenvar
