// TSIG signing and checking (RFC 8945). What the MAC covers:
//   a query:            the message, then the TSIG variables (4.3.3);
//   a reply:            the query's MAC (with its length), the message as the
//                       signer saw it, then the TSIG variables (4.3.1);
//   a later message of  the prior MAC, any unsigned messages since, this
//   a zone transfer:    message as the signer saw it, then the timers (4.3.2).
// "As the signer saw it" is the message without its TSIG record: ARCOUNT one
// less, and the ID put back to the TSIG's original ID.

#include "Tsig.h"

#include <cctype>

#include "Exceptions.h"
#include "Hmac.h"
#include "IdDNSCommon.h"
#include "IdQuenvar.h"
#include "WireReader.h"
#include "WireWriter.h"

namespace quenvar {

namespace {

constexpr std::size_t ArCountAt = 10;
// A truncated MAC keeps at least this many bytes, and half the full MAC (RFC 8945, 5.2.2.1).
constexpr std::size_t ShortestMac = 10;
// A zone transfer signs at least every 100th message (RFC 8945, 5.3.1).
constexpr int MostUnsignedInARow = 99;

THmacHash HashOf(TTsigAlgorithm algorithm) {
    switch (algorithm) {
        case TTsigAlgorithm::HmacSha1: return THmacHash::Sha1;
        case TTsigAlgorithm::HmacSha224: return THmacHash::Sha224;
        case TTsigAlgorithm::HmacSha256: return THmacHash::Sha256;
        case TTsigAlgorithm::HmacSha384: return THmacHash::Sha384;
        case TTsigAlgorithm::HmacSha512: return THmacHash::Sha512;
    }
    return THmacHash::Sha256;
}

std::string LowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A name in canonical wire form: uncompressed, lower case, closing zero byte.
TBytes CanonicalName(const std::string& name) {
    TBytes wire = EncodeDomainName(LowerCase(name));
    wire.push_back(0);
    return wire;
}

void AppendBytes(TBytes& to, const TBytes& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

void AppendTime(TBytes& to, std::uint64_t time) {
    AppendWord(to, static_cast<std::uint16_t>(time >> 32 & 0xFFFF));
    AppendDWord(to, static_cast<std::uint32_t>(time & 0xFFFFFFFF));
}

// Time signed and fudge: all that later messages of a transfer add.
TBytes Timers(std::uint64_t timeSigned, std::uint16_t fudge) {
    TBytes timers;
    AppendTime(timers, timeSigned);
    AppendWord(timers, fudge);
    return timers;
}

TBytes Variables(const TTsigKey& key, std::uint64_t timeSigned, std::uint16_t fudge, std::uint16_t error,
                 const TBytes& other) {
    TBytes variables = CanonicalName(key.Name);
    AppendWord(variables, tsig::ClassAny);
    AppendDWord(variables, 0);  // TTL
    AppendBytes(variables, CanonicalName(TsigAlgorithmName(key.Algorithm)));
    AppendBytes(variables, Timers(timeSigned, fudge));
    AppendWord(variables, error);
    AppendWord(variables, static_cast<std::uint16_t>(other.size()));
    AppendBytes(variables, other);
    return variables;
}

void AddMacWithLength(THmac& hmac, const TBytes& mac) {
    TBytes length;
    AppendWord(length, static_cast<std::uint16_t>(mac.size()));
    hmac.Add(length);
    hmac.Add(mac);
}

// The TSIG record of a message, as read from it.
struct TTsigRecord {
    std::size_t Start = 0;  // where the record begins: the signed message ends there
    std::string KeyName;
    std::string Algorithm;
    std::uint64_t TimeSigned = 0;
    std::uint16_t Fudge = 0;
    TBytes Mac;
    std::uint16_t OriginalId = 0;
    std::uint16_t Error = 0;
    TBytes Other;
};

[[noreturn]] void Refuse(const std::string& why) { throw EIdTsigError("TSIG check failed: " + why); }

TTsigRecord ReadTsigData(const TBytes& message, std::int64_t at, std::int64_t end) {
    TTsigRecord tsig;
    TWireCursor data(message, at, end);
    data.ReadUncompressedName(tsig.Algorithm);
    const std::uint64_t high = data.Word();
    tsig.TimeSigned = high << 32 | data.DWord();
    tsig.Fudge = data.Word();
    const auto mac = data.Bytes(data.Word());
    tsig.Mac.assign(mac.begin(), mac.end());
    tsig.OriginalId = data.Word();
    tsig.Error = data.Word();
    const auto other = data.Bytes(data.Word());
    tsig.Other.assign(other.begin(), other.end());
    if (!data.AtEnd()) Refuse("the TSIG record has bytes after its other data");
    return tsig;
}

// The TSIG record that ends message, or none when the message is unsigned.
// A TSIG anywhere but last, or a message with bytes after its records,
// raises: neither can be checked.
std::optional<TTsigRecord> FindTsig(const TBytes& message) {
    const auto header = TDNSHeader::FromMessage(message);
    if (!header) Refuse("the message is shorter than a DNS header");
    try {
        std::int64_t position = TDNSHeader::Size;
        std::string name;
        for (int i = 0; i < header->QDCount; ++i) {
            TWireCursor question(message, position, static_cast<std::int64_t>(message.size()));
            question.ReadName(name);
            question.Skip(4);
            position = question.Position();
        }
        const int records = header->ANCount + header->NSCount + header->ARCount;
        for (int i = 0; i < records; ++i) {
            const std::int64_t start = position;
            TWireCursor record(message, position, static_cast<std::int64_t>(message.size()));
            record.ReadName(name);
            const std::uint16_t type = record.Word();
            const std::uint16_t recordClass = record.Word();
            const std::uint32_t ttl = record.DWord();
            const std::uint16_t length = record.Word();
            const std::int64_t dataAt = record.Position();
            record.Skip(length);
            position = record.Position();
            if (type != tsig::RecordType) continue;
            if (i != records - 1 || i < header->ANCount + header->NSCount)
                Refuse("a TSIG record that is not the last record of the message");
            if (position != static_cast<std::int64_t>(message.size()))
                Refuse("bytes after the TSIG record");
            if (recordClass != tsig::ClassAny || ttl != 0) Refuse("a TSIG record not of class ANY with TTL 0");
            TTsigRecord tsig = ReadTsigData(message, dataAt, position);
            tsig.Start = static_cast<std::size_t>(start);
            tsig.KeyName = name;
            return tsig;
        }
    } catch (const EIdTsigError&) {
        throw;
    } catch (const EIdException&) {
        // A name that runs past the end or points outside the message: as
        // broken for this check as a record cut short.
        Refuse("the message ends inside its records, so its TSIG cannot be found");
    }
    return std::nullopt;
}

// The message as its signer saw it before the TSIG went on.
TBytes SignedPart(const TBytes& message, const TTsigRecord& tsig) {
    TBytes part(message.begin(), message.begin() + static_cast<std::ptrdiff_t>(tsig.Start));
    PutWord(part, 0, tsig.OriginalId);
    PutWord(part, ArCountAt, static_cast<std::uint16_t>(TWireReader(message).Word(ArCountAt) - 1));
    return part;
}

std::string ServerRefusalText(std::uint16_t error) {
    std::string why;
    switch (error) {
        case tsig::BadSig: why = " (the MAC of the query did not verify: another secret?)"; break;
        case tsig::BadKey: why = " (the server does not know the key by that name and algorithm)"; break;
        case tsig::BadTime: why = " (the server's clock and this one differ by more than the fudge)"; break;
        case tsig::BadTrunc: why = " (the MAC was truncated too far)"; break;
        default: break;
    }
    return "the server refused the TSIG key: " + TsigErrorName(error) + why;
}

// The checks before the MAC's: the record belongs to this key, carries no
// error from the server, and has a MAC of a size that may be checked.
void CheckRecordFields(const TTsigRecord& tsig, const TTsigKey& key) {
    if (LowerCase(tsig.KeyName) != key.Name)
        Refuse("the reply is signed with the key " + tsig.KeyName + ", not " + key.Name);
    if (LowerCase(tsig.Algorithm) != TsigAlgorithmName(key.Algorithm))
        Refuse("the reply is signed with " + tsig.Algorithm + ", not " + TsigAlgorithmName(key.Algorithm));
    if (tsig.Error != 0) throw EIdTsigError(ServerRefusalText(tsig.Error));
    const std::size_t full = TsigMacSize(key.Algorithm);
    if (tsig.Mac.size() > full)
        Refuse("a MAC of " + std::to_string(tsig.Mac.size()) + " bytes, longer than " +
               TsigAlgorithmName(key.Algorithm) + "'s " + std::to_string(full));
    if (tsig.Mac.size() < ShortestMac || tsig.Mac.size() < full / 2)
        Refuse("a MAC truncated to " + std::to_string(tsig.Mac.size()) + " bytes, shorter than allowed (" +
               TsigErrorName(tsig::BadTrunc) + ")");
}

void CheckTime(const TTsigRecord& tsig, std::uint64_t now) {
    const std::uint64_t apart = now > tsig.TimeSigned ? now - tsig.TimeSigned : tsig.TimeSigned - now;
    if (apart > tsig.Fudge)
        Refuse("the reply was signed " + std::to_string(apart) + " s away from this clock, more than its fudge of " +
               std::to_string(tsig.Fudge) + " s (" + TsigErrorName(tsig::BadTime) + ")");
}

}  // namespace

std::string TsigErrorName(std::uint16_t error) {
    switch (error) {
        case 0: return "NOERROR";
        case tsig::BadSig: return "BADSIG";
        case tsig::BadKey: return "BADKEY";
        case tsig::BadTime: return "BADTIME";
        case 19: return "BADMODE";
        case 20: return "BADNAME";
        case 21: return "BADALG";
        case tsig::BadTrunc: return "BADTRUNC";
        default: return "error " + std::to_string(error);
    }
}

std::size_t TsigMacSize(TTsigAlgorithm algorithm) { return HmacSize(HashOf(algorithm)); }

TBytes TsigSign(TBytes& message, const TTsigKey& key, std::uint64_t now, const TBytes& requestMac) {
    if (message.size() < static_cast<std::size_t>(TDNSHeader::Size))
        throw EIdQuenvarError("A message shorter than its header cannot be signed");
    const std::uint16_t id = TWireReader(message).Word(0);
    THmac hmac(HashOf(key.Algorithm), key.Secret);
    if (!requestMac.empty()) AddMacWithLength(hmac, requestMac);
    hmac.Add(message);
    hmac.Add(Variables(key, now, tsig::Fudge, 0, {}));
    const TBytes mac = hmac.Finish();

    TBytes data = CanonicalName(TsigAlgorithmName(key.Algorithm));
    AppendBytes(data, Timers(now, tsig::Fudge));
    AppendWord(data, static_cast<std::uint16_t>(mac.size()));
    AppendBytes(data, mac);
    AppendWord(data, id);
    AppendWord(data, 0);  // error
    AppendWord(data, 0);  // other len

    AppendBytes(message, CanonicalName(key.Name));
    AppendWord(message, tsig::RecordType);
    AppendWord(message, tsig::ClassAny);
    AppendDWord(message, 0);
    AppendWord(message, static_cast<std::uint16_t>(data.size()));
    AppendBytes(message, data);
    PutWord(message, ArCountAt, static_cast<std::uint16_t>(TWireReader(message).Word(ArCountAt) + 1));
    return mac;
}

TTsigVerifier::TTsigVerifier(TTsigKey key, TBytes requestMac) : key_(std::move(key)) { StartRunningMac(requestMac); }

TTsigVerifier::~TTsigVerifier() = default;

void TTsigVerifier::StartRunningMac(const TBytes& priorMac) {
    running_ = std::make_unique<THmac>(HashOf(key_.Algorithm), key_.Secret);
    AddMacWithLength(*running_, priorMac);
}

void TTsigVerifier::Add(const TBytes& message, std::uint64_t now) {
    // A stream that failed once stays failed: its running MAC is gone.
    if (!running_) Refuse("an earlier message of the transfer failed its check");
    try {
        Check(message, now);
    } catch (...) {
        running_.reset();
        throw;
    }
}

void TTsigVerifier::Check(const TBytes& message, std::uint64_t now) {
    const bool first = messages_ == 0;
    ++messages_;
    const std::optional<TTsigRecord> tsig = FindTsig(message);
    if (!tsig) {
        const auto header = TDNSHeader::FromMessage(message);
        if (first) {
            const std::uint16_t rcode = header ? header->RCode() : 0;
            Refuse(rcode == 0 ? "the reply is not signed" : "the reply is not signed (the server answered: " + RCodeText(rcode) + ")");
        }
        if (++unsignedSinceMac_ > MostUnsignedInARow)
            Refuse("message " + std::to_string(messages_) + " of the transfer is the 100th in a row without a TSIG");
        running_->Add(message);
        return;
    }
    CheckRecordFields(*tsig, key_);
    running_->Add(SignedPart(message, *tsig));
    running_->Add(first ? Variables(key_, tsig->TimeSigned, tsig->Fudge, tsig->Error, tsig->Other)
                        : Timers(tsig->TimeSigned, tsig->Fudge));
    const TBytes expected = running_->Finish();
    running_.reset();
    const std::span<const std::uint8_t> compared(expected.data(), tsig->Mac.size());
    if (!EqualInConstantTime(compared, tsig->Mac))
        Refuse(first ? "the MAC of the reply is wrong (" + TsigErrorName(tsig::BadSig) + ")"
                     : "the MAC of message " + std::to_string(messages_) + " of the transfer is wrong (" +
                           TsigErrorName(tsig::BadSig) + ")");
    CheckTime(*tsig, now);
    unsignedSinceMac_ = 0;
    StartRunningMac(tsig->Mac);
}

void TTsigVerifier::Finish() const {
    if (!running_) Refuse("an earlier message of the transfer failed its check");
    if (unsignedSinceMac_ > 0)
        Refuse("the last " + std::to_string(unsignedSinceMac_) + " messages of the transfer are not signed");
}

void TsigVerifyReply(const TBytes& reply, const TTsigKey& key, const TBytes& requestMac, std::uint64_t now) {
    TTsigVerifier verifier(key, requestMac);
    verifier.Add(reply, now);
    verifier.Finish();
}

}  // namespace quenvar
