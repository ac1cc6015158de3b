#pragma once
// How the resolver's files talk to a server: one datagram each way over UDP,
// and messages behind a two-byte length over TCP (RFC 1035, 4.2.2).

#include <string>

#include "Bytes.h"
#include "Deadline.h"
#include "HostLookup.h"
#include "TcpClient.h"

namespace quenvar {

// The time limits of a TCP exchange.
struct TTcpTimeLimit {
    int StepMs = -1;                       // for the connect and for each read or write
    Deadline Overall = Deadline::Never();  // for all of them together

    // An ordinary lookup: the answer is complete by the deadline or not at all.
    static TTcpTimeLimit WholeExchange(const Deadline& deadline) { return {-1, deadline}; }

    // A zone transfer: many messages may take longer than one waiting time, but
    // the connect and every single read end within it.
    static TTcpTimeLimit EachStep(int waitingTimeMs) { return {waitingTimeMs, Deadline::Never()}; }
};

// Sends query as one datagram to host:port and returns the one datagram that
// arrives from there before the deadline; empty when none does. With tries
// above 1 and a deadline that has a limit, the same datagram goes out again
// on the same socket whenever an even share of the time left passes in
// silence, up to tries sends in all; the first datagram back, whichever send
// it answers, ends the exchange. A datagram longer than maxReply bytes
// raises EIdMalformedReply.
TBytes ExchangeDatagram(const std::string& host, int port, TIdIPVersion ipVersion, const TBytes& query,
                        const Deadline& deadline, std::size_t maxReply = 0xFFFF, int tries = 1);

// Connects client (Host, Port and IPVersion set) under the time limit and
// sends query behind its length. The limit stays with the client's I/O
// handler for the reads that follow.
void SendFramed(TIdTCPClient& client, const TBytes& query, const TTcpTimeLimit& limit);

// Writes query behind its length on a connected handler.
void WriteFramed(TIdIOHandler& io, const TBytes& query);

// SendFramed, then one framed message read. The connection stays open; the
// client closes it when it goes.
TBytes ExchangeFramed(TIdTCPClient& client, const TBytes& query, const TTcpTimeLimit& limit);

// The bytes behind a two-byte big-endian length, however few: a length of 0
// gives none.
TBytes ReadFramedBytes(TIdIOHandler& io);

// One message behind its length. A length of 0 is no message at all and
// raises EIdQuenvarError.
TBytes ReadFramedMessage(TIdIOHandler& io);

}  // namespace quenvar
