// Zone transfers (AXFR, IXFR): the query goes out over TCP, TLS or on a QUIC
// stream, and messages are read from the same connection or stream until the
// transfer rules (TransferEnd.h) say
// that the transfer is whole. The connect and each message wait at most
// WaitingTime, the whole transfer at most TransferTimeLimit (looked at
// before every message, however fast they come); a connection
// that ends before the transfer does is an error, never a zone.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AnswerCheck.h"
#include "Deadline.h"
#include "FramedConnection.h"
#include "IdQuenvar.h"
#include "MessageExchange.h"
#include "PooledConnection.h"
#include "QuicClient.h"
#include "TransferEnd.h"
#include "Tsig.h"
#include "WireReader.h"

namespace quenvar {

namespace {

std::uint16_t MessageId(const TBytes& message) { return TWireReader(message).Word(0); }

[[noreturn]] void RaiseCutShort(std::uint64_t records) {
    throw EIdTransferCutShort("Zone transfer cut short after " + std::to_string(records) +
                              " records (no closing SOA): the server closed the connection");
}

[[noreturn]] void RaiseTransferTimeout(int overallMs, std::uint64_t records) {
    throw EIdQuenvarTimeout("Zone transfer not complete within " + std::to_string(overallMs) + " ms, after " +
                            std::to_string(records) + " records");
}

// Reads the next message of the transfer: its length prefix and its body
// within one waiting time, and never past the overall limit. The limit is
// looked at before every message, not only when a read has to wait: a
// server that sends without pause never lets a read wait, and its bytes may
// already be buffered. Every failure says what it means for the transfer.
TBytes ReadTransferMessage(const std::function<TBytes(const Deadline&)>& nextMessage, int waitingTimeMs,
                           const Deadline& overall, int overallMs, std::uint64_t recordsSoFar) {
    if (overall.RemainingMs() == 0) RaiseTransferTimeout(overallMs, recordsSoFar);
    TBytes message;
    try {
        message = nextMessage(Deadline::Sooner(Deadline(waitingTimeMs), overall));
    } catch (const EIdConnClosedGracefully&) {
        RaiseCutShort(recordsSoFar);
    } catch (const EIdReadTimeout&) {
        if (overall.RemainingMs() != 0) throw;
        RaiseTransferTimeout(overallMs, recordsSoFar);
    }
    return message;
}

void CheckHoldsAHeader(const TBytes& message) {
    if (message.size() < static_cast<std::size_t>(TDNSHeader::Size))
        throw EIdMalformedReply("Reply too short: a message of " + std::to_string(message.size()) +
                                " bytes, where a DNS message has at least 12");
}

}  // namespace

void TIdQuenvar::TransferZone(TQueryRecordTypes transferType, const std::string& zone,
                              const TResultRecord* zoneRecord) {
    // Over TLS (RFC 9103: only where the server chose ALPN "dot") or TCP, on a
    // connection of its own, checked as lookups are.
    // A transfer asked with UDP goes over TCP, as the answer would not fit a datagram.
    const TTransport carrier = Transport == TTransport::UDP ? TTransport::TCP : Transport;
    if (carrier == TTransport::QUIC) return TransferZoneOverQuic(transferType, zone, zoneRecord);
    const auto makeConnection = TransportRow(carrier).MakeConnection;
    if (makeConnection == nullptr)
        throw EIdQuenvarError("Zone transfers over " + TransportName(carrier) +
                              " are not supported: transfer over TLS, QUIC or TCP");
    const std::unique_ptr<TFramedConnection> connection = makeConnection(ExchangeSettings());
    ReplyTransport = carrier;
    try {
        TIdIOHandler& io = connection->IO();
        // Many messages may take longer than one waiting time, but the
        // connect and every single read end within it.
        io.ConnectTimeout = WaitingTime;
        io.ReadTimeout = WaitingTime;
        io.SetDeadline(Deadline::Never());
        connection->Connect();
        if (carrier == TTransport::TLS && !Tls.TransferWithoutAlpn) RequireDotForTransfer(*connection);
        WriteFramed(io, PendingQuery);
        Results.Clear();
        ReadTransfer(
            [&io](const Deadline& deadline) {
                io.ReadTimeout = -1;
                io.SetDeadline(deadline);
                return ReadFramedMessage(io, "TCP");
            },
            transferType, zone, zoneRecord);
        connection->Close();
    } catch (const EIdConnectTimeout&) {
        RawReply.clear();
        throw EIdQuenvarTimeout(texts::TimedOut);
    } catch (const EIdConnectException&) {
        RawReply.clear();
        throw EIdQuenvarError(texts::CannotConnectToMaster);
    }
}

void TIdQuenvar::TransferZoneOverQuic(TQueryRecordTypes transferType, const std::string& zone,
                                      const TResultRecord* zoneRecord) {
    // ID 0, as on every stream (RFC 9250, 4.2.1); every message must carry it.
    SetPendingId(0);
    ReplyTransport = TTransport::QUIC;
    CheckFramedSize(PendingQuery, "QUIC");
    const Deadline opening(WaitingTime);
    const TLeased<TIdQuicClient> quic = LeaseQuicConnection(ExchangeSettings(), opening);
    const std::int64_t stream = quic->Send(FramedMessage(PendingQuery), opening);
    Results.Clear();
    try {
        ReadTransfer(
            [&](const Deadline& deadline) {
                const TBytes length = quic->ReadBytes(stream, 2, deadline);
                TBytes message = quic->ReadBytes(stream, TWireReader(length).Word(0), deadline);
                if (message.empty())
                    throw EIdMalformedReply("Empty reply: the server sent a message of length 0 over QUIC");
                CheckQuicReplyId(message, quic->ServerText());
                return message;
            },
            transferType, zone, zoneRecord);
    } catch (const EIdQuicStreamReset& reset) {
        // What a server that takes no transfers over QUIC may do with one.
        throw EIdQuicStreamReset("Zone transfer over QUIC refused: " + reset.Message());
    }
    // The stream ends with the closing message: anything after it is no
    // part of the zone. A server that never ends the stream, or resets it
    // now, has still sent the whole zone: the stream is given up after one
    // waiting time, or as the server ended it.
    TBytes rest;
    try {
        rest = quic->ReadToEnd(stream, 2 + MaxFramedMessage, Deadline(WaitingTime));
    } catch (const EIdReadTimeout&) {
        quic->Cancel(stream);
    } catch (const EIdQuicStreamReset&) {
    }
    if (!rest.empty())
        throw EIdMalformedReply("Zone transfer over QUIC: the server sent " + std::to_string(rest.size()) +
                                " bytes after the closing SOA on the transfer's stream");
}

void TIdQuenvar::ReadTransfer(const TTransferReader& nextMessage, TQueryRecordTypes transferType,
                              const std::string& zone, const TResultRecord* zoneRecord) {
    const bool incremental = transferType == qtIXFR;
    std::optional<std::uint32_t> heldSerial;
    if (const auto* soa = dynamic_cast<const TSOARecord*>(zoneRecord); incremental && soa != nullptr)
        heldSerial = soa->Serial;
    TTransferEnd end(incremental ? TTransferEnd::TKind::Incremental : TTransferEnd::TKind::Full, zone, heldSerial);

    const std::uint16_t queryId = Header.ID;
    const bool streaming = static_cast<bool>(OnTransferMessage);
    const Deadline overall(TransferTimeLimit);
    TTransferProgress progress;
    // With a key, every message takes part in one running MAC (RFC 8945, 5.3.1).
    std::optional<TTsigVerifier> tsig;
    if (Tsig) tsig.emplace(*Tsig, tsigRequestMac_);
    do {
        const TBytes message =
            ReadTransferMessage(nextMessage, WaitingTime, overall, TransferTimeLimit, end.Records());
        if (progress.Messages == 0) StoreRawReply(message);
        CheckHoldsAHeader(message);
        // Every message, the first included, belongs to this query (RFC 5936, 2.2).
        if (MessageId(message) != queryId) throw EIdForeignReply(ResolverErrorText(4, queryId));
        CheckResponseToQuestion(PendingQuery, message);
        if (tsig) tsig->Add(message, TsigClock());

        progress.FirstOfMessage = streaming ? 0 : Results.Count();
        ProcessReply(message, false, streaming);
        // The zone data are the answers; records in the other sections never
        // open, close or belong to the zone.
        progress.AnswersOfMessage = std::min<int>(Header.ANCount, Results.Count() - progress.FirstOfMessage);
        end.AddMessage(Results, progress.FirstOfMessage, progress.AnswersOfMessage);

        progress.Messages = end.Messages();
        progress.Records = end.Records();
        progress.Bytes += message.size();
        progress.Complete = end.Complete();
        // The closing message must be signed before its records are handed over.
        if (tsig && progress.Complete) tsig->Finish();
        if (streaming) {
            OnTransferMessage(progress);
            Results.Clear();
        }
    } while (!end.Complete());
}

}  // namespace quenvar
