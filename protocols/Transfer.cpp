// Zone transfers (AXFR, IXFR): the query goes out over TCP and messages are
// read from the same connection until the transfer is whole. The connect and
// each read wait at most WaitingTime, however long the whole zone takes; a
// connection that ends before the transfer does is an error, never a zone.

#include <cstdint>

#include "AnswerCheck.h"
#include "Exchange.h"
#include "IdQuenvar.h"
#include "TcpClient.h"
#include "TransferEnd.h"
#include "WireReader.h"

namespace quenvar {

namespace {

// A first message this short is no answer at all.
constexpr std::size_t MostBytesOfNoAnswer = 4;

std::uint16_t MessageId(const TBytes& message) { return TWireReader(message).Word(0); }

// Every message of one transfer carries the same identifier (RFC 5936, 2.2);
// one that does not belongs to another exchange. Messages too short to hold a
// header are left to ProcessReply.
void CheckSameTransfer(std::uint16_t transferId, const TBytes& message) {
    if (message.size() >= static_cast<std::size_t>(TDNSHeader::Size) && MessageId(message) != transferId)
        throw EIdQuenvarError(ResolverErrorText(4, transferId));
}

}  // namespace

void TIdQuenvar::TransferZone(TQueryRecordTypes transferType) {
    TIdTCPClient client(IOHandler);
    SetUpTcpClient(client);
    try {
        SendFramed(client, PendingQuery, TTcpTimeLimit::EachStep(WaitingTime));
        Results.Clear();
        ReadTransfer(client.IOHandler(), transferType);
        client.Disconnect();
    } catch (const EIdConnectTimeout&) {
        RawReply.clear();
        throw EIdQuenvarTimeout(texts::TimedOut);
    } catch (const EIdConnectException&) {
        RawReply.clear();
        throw EIdQuenvarError(texts::CannotConnectToMaster);
    }
}

void TIdQuenvar::ReadTransfer(TIdIOHandler& io, TQueryRecordTypes transferType) {
    const bool incremental = transferType == qtIXFR;
    TTransferEnd end(incremental ? TTransferEnd::TKind::Incremental : TTransferEnd::TKind::Full);
    TTransferProgress progress;

    // The first message: kept as RawReply, its identifier taken as it is.
    const TBytes first = ReadFramedBytes(io);
    StoreRawReply(first);
    if (first.size() <= MostBytesOfNoAnswer) throw EIdQuenvarTimeout(texts::TimedOut);
    const std::uint16_t transferId = MessageId(first);

    auto collect = [&](const TBytes& message) {
        CheckSameTransfer(transferId, message);
        CheckResponseToQuestion(PendingQuery, message);
        progress.FirstOfMessage = Results.Count();
        ProcessReply(message, false, false);
        end.AddMessage(Results, progress.FirstOfMessage);
        progress.Bytes += message.size();
    };
    auto report = [&] {
        if (!OnTransferProgress) return;
        progress.Messages = end.Messages();
        progress.Records = Results.Count();
        progress.Complete = end.Complete();
        OnTransferProgress(progress);
    };

    collect(first);
    if (incremental && Results.Count() == 0) throw EIdQuenvarError(ResolverErrorText(2, 3));
    report();
    while (!end.Complete()) {
        collect(ReadFramedMessage(io));
        report();
    }
}

}  // namespace quenvar
