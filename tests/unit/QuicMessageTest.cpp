// DNS over QUIC's messages and codes: the one framed message of a lookup's
// stream, the ID 0 of every reply, and the names of the error codes that a
// server resets a stream or closes a connection with.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ErrorOf.h"
#include "MessageExchange.h"
#include "QuicErrors.h"

namespace quenvar {
namespace {

using ::testing::HasSubstr;
using testing::ErrorOf;

// The header of a reply with ID 0, QR and RD set, no entries.
constexpr const char* kHeader = "0000 8100 0000 0000 0000 0000";

struct StreamCase {
    const char* Label;
    const char* Stream;  // hex: all the bytes of the stream, up to its FIN
    const char* Error;   // a part of the message; empty: the header comes out
};

const StreamCase StreamCases[] = {
    {"one message behind its length", "000C 0000 8100 0000 0000 0000 0000", ""},
    {"nothing before the FIN", "", "ended the query's stream without a reply"},
    {"a lone byte of the length", "00", "ended the query's stream inside the reply's length"},
    {"a length of 0", "0000", "Empty reply: the server sent a message of length 0 over QUIC"},
    {"a message shorter than its length", "000D 0000 8100 0000 0000 0000 0000",
     "ended the query's stream after 12 bytes of a reply of 13"},
    {"a second message behind the first", "000C 0000 8100 0000 0000 0000 0000 000C 0000 8100 0000 0000 0000 0000",
     "sent 14 bytes after the reply on the query's stream, where one message belongs"},
    {"a byte after the message", "000C 0000 8100 0000 0000 0000 0000 00", "sent 1 bytes after the reply"},
};

TEST(UnframeQuicReply, TableOfStreams) {
    for (const auto& c : StreamCases) {
        TBytes message;
        const std::string error = ErrorOf([&] { message = UnframeQuicReply(FromHex(c.Stream), "192.0.2.1 port 853"); });
        if (std::string(c.Error).empty()) {
            EXPECT_EQ(error, "") << c.Label;
            EXPECT_EQ(message, FromHex(kHeader)) << c.Label;
        } else {
            EXPECT_THAT(error, HasSubstr(c.Error)) << c.Label;
        }
    }
}

TEST(UnframeQuicReply, AStreamCutShortIsACutReplyAndTwoMessagesAreMalformed) {
    EXPECT_THROW(UnframeQuicReply(FromHex("000D 0000 8100 0000 0000 0000 0000"), "s"), EIdReplyCutShort);
    EXPECT_THROW(UnframeQuicReply(FromHex("0001 00 0001 00"), "s"), EIdMalformedReply);
}

TEST(CheckQuicReplyId, EveryReplyCarriesIdZero) {
    EXPECT_NO_THROW(CheckQuicReplyId(FromHex(kHeader), "s"));
    EXPECT_THROW(CheckQuicReplyId(FromHex("1234 8100 0000 0000 0000 0000"), "192.0.2.1 port 853"), EIdForeignReply);
    EXPECT_EQ(ErrorOf([] { CheckQuicReplyId(FromHex("1234 8100 0000 0000 0000 0000"), "192.0.2.1 port 853"); }),
              "QUIC: 192.0.2.1 port 853 answered with the message ID 4660, where DNS over QUIC has 0 (RFC 9250, "
              "4.2.1)");
}

struct CodeCase {
    std::uint64_t Code;
    const char* Text;
};

TEST(DoqErrorText, TableOfCodes) {
    const CodeCase cases[] = {
        {0x0, "DOQ_NO_ERROR (0x0)"},
        {0x1, "DOQ_INTERNAL_ERROR (0x1)"},
        {0x2, "DOQ_PROTOCOL_ERROR (0x2)"},
        {0x3, "DOQ_REQUEST_CANCELLED (0x3)"},
        {0x4, "DOQ_EXCESSIVE_LOAD (0x4)"},
        {0x5, "DOQ_UNSPECIFIED_ERROR (0x5)"},
        {0xd098ea5e, "DOQ_ERROR_RESERVED (0xd098ea5e)"},
        {0x6, "unknown DoQ error 0x6"},
        {0x4000000000000000, "unknown DoQ error 0x4000000000000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(DoqErrorText(c.Code), c.Text) << c.Code;
}

TEST(QuicTransportErrorText, TableOfCodes) {
    const CodeCase cases[] = {
        {0x0, "NO_ERROR (0x0)"},
        {0xa, "PROTOCOL_VIOLATION (0xa)"},
        {0x10, "NO_VIABLE_PATH (0x10)"},
        {0x11, "unknown QUIC error 0x11"},
        {0x178, "CRYPTO_ERROR (0x178, TLS alert No supported application protocol)"},
        {0x12a, "CRYPTO_ERROR (0x12a, TLS alert 0x2a)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuicTransportErrorText(c.Code, c.Code == 0x178 ? "No supported application protocol" : ""), c.Text)
            << c.Code;
}

}  // namespace
}  // namespace quenvar
