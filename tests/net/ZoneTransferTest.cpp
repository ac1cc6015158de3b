// Zone transfers (AXFR, IXFR) against the scripted test server on 127.0.0.1:
// the framed query, transfers of one and of several messages, and what every
// fault of the server or the connection leaves in RawReply and Results.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "IdQuenvar.h"
#include "ErrorOf.h"
#include "LanZone.h"
#include "RecordingIOHandler.h"
#include "ReplyBuilders.h"
#include "ScriptedServer.h"
#include "TcpClient.h"

namespace quenvar {
namespace {

using testing::Concat;
using testing::Framed;
using testing::kAxfrQuestion;
using testing::kIxfrQuestion;
using testing::kLan;
using testing::kMail;
using testing::kWww;
using testing::LanSoa;
using testing::Message;
using testing::ScriptedServer;
using testing::TcpStep;
using testing::UdpStep;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The first three records of a zone in one message, the rest in two more.
const TBytes kFirstOfThree = Message(kAxfrQuestion, {LanSoa(5), kWww});
const TBytes kSecondOfThree = Message("", {kMail});
// The closing SOA repeats the opening serial 5. That match is what ends an AXFR; the case
// ClosingSoaWithAnotherSerial shows what another serial does.
const TBytes kThirdOfThree = Message("", {LanSoa(5)});

// A message of exactly 32768 bytes: question, the zone's SOA and one record
// of an unknown type whose data fill the rest.
TBytes MessageOf32768Bytes() {
    // What is left for the last record's data: 12 bytes of header, 9 of question (5 name, 2 type,
    // 2 class), 37 of SOA (5 name, 10 fixed fields, 22 data) and 15 for the record's own name and
    // fixed fields. 32768 - 73 = 32695, which is 7FB7 in hex.
    const std::size_t dataLength = 32768 - 12 - 9 - 37 - 15;
    // Four hex digits and the terminating NUL.
    char rdlength[5];
    std::snprintf(rdlength, sizeof rdlength, "%04zX", dataLength);
    TBytes message =
        FromHex("0000 8400 0001 0002 0000 0000" + kAxfrQuestion + LanSoa(5) + kLan + "FF00 0001 00000E10" + rdlength);
    // Up to here the message is 73 bytes long. Growing it to 32768 supplies exactly the 32695
    // bytes that RDLENGTH announces, so the record ends where the message ends. The total, 8000 in
    // hex, sets the top bit of the length prefix, which a signed 16-bit reading would turn
    // negative.
    message.resize(32768, 0x5A);
    return message;
}

// Results as comparable lines, one per record.
std::vector<std::string> Lines(const TQueryResult& results) {
    // The lines keep the order of Results, so comparing them also checks the order of the records.
    // Only A and SOA records show their data; another type gives just its class and owner, as in
    // "TResultRecord lan". An OPT record, owned by the root, gives "TResultRecord " with the space
    // at its end.
    std::vector<std::string> lines;
    for (const auto& record : results) {
        std::string line = std::string(record->ClassName()) + " " + record->Name;
        if (const auto* a = dynamic_cast<const TARecord*>(record.get())) line += " " + a->IPAddress;
        if (const auto* soa = dynamic_cast<const TSOARecord*>(record.get())) line += " serial " + std::to_string(soa->Serial);
        lines.push_back(line);
    }
    return lines;
}

using testing::ErrorOf;

// An earlier lookup's reply (old.lan A 198.51.100.7), which a transfer that
// fails before it reads anything must leave behind.
const std::string kOldReply =
    "0000 8580 0001 0001 0000 0000 03 6F6C64" + kLan + "0001 0001 03 6F6C64" + kLan + "0001 0001 0000012C 0004 C6336407";
// What Lines gives for kOldReply. Tests that expect Results to be kept compare against this.
const std::vector<std::string> kOldLines = {"TARecord old.lan 198.51.100.7"};

// Each test gets a fresh server and resolver, since googletest builds the fixture anew for each
// one. The server is declared before the resolver, so its port is known when the constructor body
// runs, and it is destroyed after the resolver.
class ZoneTransferTest : public ::testing::Test {
protected:
    ZoneTransferTest() {
        resolver.Host = "127.0.0.1";
        resolver.Port = server.Port();
        // In milliseconds. The timing cases depend on it: two pauses of 600 ms overrun it
        // together, though neither does alone.
        resolver.WaitingTime = 1000;
    }

    // Fills RawReply and Results with a known reply over UDP, so that a test can tell "left
    // unchanged" from "emptied". It returns void because ASSERT_EQ needs that.
    void LookUpOldName() {
        // This replaces the query type, so a test sets its transfer type after calling this
        // helper, not before. The same goes for a changed port or IOHandler, which the lookup
        // would otherwise use.
        resolver.QueryType = {qtA};
        server.ScriptUdp({UdpStep::Answer(FromHex(kOldReply))});
        resolver.Resolve("old.lan");
        ASSERT_EQ(Lines(resolver.Results), kOldLines);
    }

    ScriptedServer server;
    TIdQuenvar resolver;
};

// One server behaviour per case, each after a lookup that left records behind.
struct TransferCase {
    // Also the name of the generated test, so it must be unique and hold only characters
    // googletest accepts there, such as letters and digits.
    const char* Name;
    TQueryRecordTypes Type;
    // Its CopyId is read twice: by the server when it answers, and by the test when it works out
    // the RawReply to expect.
    TcpStep Step;
    std::string Error;                                // empty: Resolve returns normally
    std::optional<std::vector<std::string>> Records;  // none: Results unchanged
    std::optional<TBytes> Raw;                        // none: RawReply unchanged; the query's ID is copied in
    bool ErrorIsPrefix = false;                       // the error starts with Error (it holds the random ID)
    // Without a value, Resolve is given no SOA at all, which is not the same as a held serial of
    // 0.
    std::optional<std::uint32_t> HeldSerial = std::nullopt;  // IXFR: the serial of the client's copy
};

// With holdOpen the connection stays open after the last byte. A transfer that then succeeds must
// have found its end in the records, and one that waits for more ends in a time-out instead of
// "the server closed the connection".
TcpStep Stream(TBytes stream, bool holdOpen = false, bool copyId = true) {
    return TcpStep{std::move(stream), copyId, {}, holdOpen};
}

// Sends the stream in pieces of the given sizes with a pause between them, and what the sizes do
// not cover last. Sizes {1, 1, 30, 40} split even the two-byte length prefix; {0, 2} starts with
// an empty piece, so that a pause comes before the prefix too.
TcpStep InPieces(TBytes stream, std::vector<std::size_t> pieces, int pauseMs = 20) {
    return TcpStep{std::move(stream), true, std::move(pieces), false, pauseMs};
}

// Only the first message carries the query's ID.
TcpStep LaterFramesWithOwnId(TBytes stream) {
    // With CopyId alone later frames would be given the query's ID as well. The limit of one frame
    // leaves 2222 in the second message, while 1111 in the first is overwritten and accepted.
    TcpStep step = Stream(std::move(stream), true);
    step.FramesGivenTheId = 1;
    return step;
}

// Keeps the first bytes only; callers pass a length below the present size, or resize would pad
// with zeros.
TBytes Cut(TBytes bytes, std::size_t length) {
    bytes.resize(length);
    return bytes;
}

// The closing SOA is kept as a record of its own, so a complete AXFR lists the SOA twice.
const std::vector<std::string> kWholeZone = {"TSOARecord lan serial 5", "TARecord www.lan 192.0.2.1",
                                             "TARecord mail.lan 192.0.2.25", "TSOARecord lan serial 5"};
// What remains when a transfer fails after its first message: records already taken in stay in
// Results.
const std::vector<std::string> kFirstRecords = {"TSOARecord lan serial 5", "TARecord www.lan 192.0.2.1"};
const TBytes kZoneInOne = Message(kAxfrQuestion, {LanSoa(5), kWww, kMail, LanSoa(5)});
// Flags 8405 are QR, AA and response code 5, Refused.
const TBytes kRefused = Message(kAxfrQuestion, {}, "0000", "8405");
const TBytes kEmptyIxfr = Message(kIxfrQuestion, {});
const TBytes kEmptyAxfr = Message(kAxfrQuestion, {});
// A sound IXFR reply, sent to an AXFR query: only the type in the question differs.
const TBytes kOtherQuestion = Message(kIxfrQuestion, {LanSoa(5)});
// Flags 0400 set AA but leave QR at 0, which marks a query.
const TBytes kNotAResponse = Message(kAxfrQuestion, {LanSoa(5)}, "0000", "0400");
// A single SOA means "you are current" when the client holds serial 7, and also when it named no
// serial.
const TBytes kIxfrCurrent = Message(kIxfrQuestion, {LanSoa(7)});
// An incremental reply from serial 5 to 7: the new SOA, then the old SOA with the removed www,
// then the new SOA with the added mail, and the new SOA once more to close. The third SOA has the
// closing serial but does not end the transfer, because the additions follow it.
const TBytes kIxfrDifference = Message(kIxfrQuestion, {LanSoa(7), LanSoa(5), kWww, LanSoa(7), kMail, LanSoa(7)});
// A complete small zone. It is refused for its ID only when the server leaves FFFF in place; with
// the query's ID copied in, it is a good transfer.
const TBytes kForeignId = Message(kAxfrQuestion, {LanSoa(5), kWww, LanSoa(5)}, "FFFF");
const TBytes kFirstWithId1111 = Message(kAxfrQuestion, {LanSoa(5), kWww}, "1111");
const TBytes kSecondWithId2222 = Message("", {kMail}, "2222");
// The second message's record stops inside its fixed fields (TYPE, CLASS, no TTL).
const TBytes kSecondCutInARecord = Message("", {"03 777777" + kLan + "0001 0001"});
// The zone's SOA does come, twice even, but not as the first record, and that alone makes the
// reply malformed.
const TBytes kAFirst = Message(kAxfrQuestion, {kWww, LanSoa(5), kMail, LanSoa(5)});
// Swaps the owner of the SOA: substr drops the hex text of lan from the front of the record, and
// com takes its place. The data stay those of LanSoa(5).
const TBytes kOtherZonesSoaFirst = Message(kAxfrQuestion, {"03 636F6D 00" + LanSoa(5).substr(kLan.size()), kWww});
const TBytes kRecordAfterTheEnd = Message(kAxfrQuestion, {LanSoa(5), kWww, LanSoa(5), kMail});
const TBytes kClosingSerialDiffers = Message(kAxfrQuestion, {LanSoa(5), kWww, LanSoa(6)});
// The zone's SOA in the additional section, and an OPT record there: neither
// ends the transfer nor belongs to the zone.
const std::string kOpt = "00 0029 04D0 00000000 0000";
// Results takes the records of all sections, so both additional records appear in the expected
// lines, between the answers of the first and second messages.
const TBytes kSoaInAdditional = Message(kAxfrQuestion, {LanSoa(5), kWww}, "0000", "8400", {LanSoa(5), kOpt});
// IXFR from serial 1 to 3, one record per message (as some servers send it).
const std::vector<TBytes> kOneRecordEach = {
    Message(kIxfrQuestion, {LanSoa(3)}), Message("", {LanSoa(1)}), Message("", {kWww}), Message("", {LanSoa(3)}),
    Message("", {kMail}),           Message("", {LanSoa(3)})};
// The second "lan serial 3" opens the additions and the third closes the transfer, so the end must
// be tracked across messages, not judged from one message alone.
const std::vector<std::string> kOneRecordEachLines = {
    "TSOARecord lan serial 3", "TSOARecord lan serial 1",      "TARecord www.lan 192.0.2.1",
    "TSOARecord lan serial 3", "TARecord mail.lan 192.0.2.25", "TSOARecord lan serial 3"};
// The opposite of kIxfrCurrent: the client holds serial 1, so a lone SOA of serial 3 is only the
// start and more must follow.
const TBytes kLoneSoa3 = Message(kIxfrQuestion, {LanSoa(3)});

// The number of records received goes between this and kClosed. It is 0 when the connection closes
// inside the first message, and 2 after kFirstOfThree.
const std::string kCutShortAfter = "Zone transfer cut short after ";
const std::string kClosed = " records (no closing SOA): the server closed the connection";
const std::string kMalformedLan = "Zone transfer of lan. is malformed: ";
const std::string kNoRecords = kMalformedLan + "its first message holds no records, not even the zone's SOA";

// RawReply holds the first message, even when later ones arrive or fail, and stays as it was if no
// first message with content came in whole. Results, by contrast, is emptied in those cases, so
// the old lookup's records do not pass for a zone.
const TransferCase kTransferCases[] = {
    {"FirstMessageWithAnotherIdentifier", qtAXFR, Stream(Framed(kForeignId), false, false), "Invalid Header Id ",
     std::vector<std::string>{}, kForeignId, true},
    {"WholeZoneInOneMessage", qtAXFR, Stream(Framed(kZoneInOne)), "", kWholeZone, kZoneInOne},
    {"ZoneOverThreeMessagesSentInPieces", qtAXFR,
     InPieces(Concat({Framed(kFirstOfThree), Framed(kSecondOfThree), Framed(kThirdOfThree)}), {1, 1, 30, 40}), "",
     kWholeZone, kFirstOfThree},
    {"LengthPrefix8000Is32768Bytes", qtAXFR, Stream(Concat({Framed(MessageOf32768Bytes()), Framed(kThirdOfThree)})), "",
     std::vector<std::string>{"TSOARecord lan serial 5", "TResultRecord lan", "TSOARecord lan serial 5"},
     MessageOf32768Bytes()},
    {"ThreeBytesAreTooShort", qtAXFR, Stream(FromHex("0003 AABBCC")),
     "Reply too short: a message of 3 bytes, where a DNS message has at least 12", std::vector<std::string>{},
     FromHex("AABBCC")},
    {"LengthZeroIsAnEmptyReply", qtAXFR, Stream(FromHex("0000"), true),
     "Empty reply: the server sent a message of length 0 over TCP", std::vector<std::string>{}, std::nullopt},
    {"ElevenBytesAreTooShort", qtAXFR, Stream(Framed(Cut(kZoneInOne, 11))),
     "Reply too short: a message of 11 bytes, where a DNS message has at least 12", std::vector<std::string>{},
     Cut(kZoneInOne, 11)},
    {"Refused", qtAXFR, Stream(Framed(kRefused)), "DNS Server Reports Query Refused Error", std::vector<std::string>{},
     kRefused},
    {"IxfrReplyWithoutRecords", qtIXFR, Stream(Framed(kEmptyIxfr)), kNoRecords, std::vector<std::string>{},
     kEmptyIxfr},
    {"AxfrReplyWithoutRecords", qtAXFR, Stream(Framed(kEmptyAxfr)), kNoRecords, std::vector<std::string>{},
     kEmptyAxfr},
    {"AxfrOpenedByAnARecord", qtAXFR, Stream(Framed(kAFirst)),
     kMalformedLan + "it must begin with the zone's SOA, and begins with www.lan. A",
     std::vector<std::string>{"TARecord www.lan 192.0.2.1", "TSOARecord lan serial 5", "TARecord mail.lan 192.0.2.25",
                              "TSOARecord lan serial 5"},
     kAFirst},
    {"AxfrOpenedByAnotherZonesSoa", qtAXFR, Stream(Framed(kOtherZonesSoaFirst)),
     kMalformedLan + "it must begin with the zone's SOA, and begins with com. SOA",
     std::vector<std::string>{"TSOARecord com serial 5", "TARecord www.lan 192.0.2.1"}, kOtherZonesSoaFirst},
    {"RecordAfterTheClosingSoa", qtAXFR, Stream(Framed(kRecordAfterTheEnd), true),
     kMalformedLan + "a record follows the closing SOA: mail.lan. A",
     std::vector<std::string>{"TSOARecord lan serial 5", "TARecord www.lan 192.0.2.1", "TSOARecord lan serial 5",
                              "TARecord mail.lan 192.0.2.25"},
     kRecordAfterTheEnd},
    {"ClosingSoaWithAnotherSerial", qtAXFR, Stream(Framed(kClosingSerialDiffers), true),
     kMalformedLan + "it closes with serial 6 but opened with 5",
     std::vector<std::string>{"TSOARecord lan serial 5", "TARecord www.lan 192.0.2.1", "TSOARecord lan serial 6"},
     kClosingSerialDiffers},
    {"SoaInTheAdditionalSectionEndsNothing", qtAXFR,
     Stream(Concat({Framed(kSoaInAdditional), Framed(kSecondOfThree), Framed(kThirdOfThree)})), "",
     {{"TSOARecord lan serial 5", "TARecord www.lan 192.0.2.1", "TSOARecord lan serial 5", "TResultRecord ",
       "TARecord mail.lan 192.0.2.25", "TSOARecord lan serial 5"}},
     kSoaInAdditional},
    {"ReplyToAnotherQuestion", qtAXFR, Stream(Framed(kOtherQuestion)), "Reply answers another question: lan. IXFR IN",
     std::vector<std::string>{}, kOtherQuestion},
    {"NotAResponse", qtAXFR, Stream(Framed(kNotAResponse)), "Reply is not a response: its QR bit is 0",
     std::vector<std::string>{}, kNotAResponse},
    {"ClosedBeforeAnyReply", qtAXFR, Stream({}), kCutShortAfter + "0" + kClosed, std::vector<std::string>{},
     std::nullopt},
    {"ClosedMidMessage", qtAXFR, Stream(Cut(Framed(kZoneInOne), 30)), kCutShortAfter + "0" + kClosed,
     std::vector<std::string>{}, std::nullopt},
    {"ClosedAfterTheFirstOfSeveralMessages", qtAXFR, Stream(Framed(kFirstOfThree)), kCutShortAfter + "2" + kClosed,
     kFirstRecords, kFirstOfThree},
    {"SilentServer", qtAXFR, Stream({}, true), "Read Timeout", std::vector<std::string>{}, std::nullopt},
    {"SilentAfterTheFirstMessage", qtAXFR, Stream(Framed(kFirstOfThree), true), "Read Timeout", kFirstRecords,
     kFirstOfThree},
    // The length prefix after 0.6 s, the body 0.6 s later: each part came
    // within the waiting time of 1 s, but the message did not.
    {"MessageSlowerThanTheWaitingTime", qtAXFR, InPieces(Framed(kZoneInOne), {0, 2}, 600), "Read Timeout",
     std::vector<std::string>{}, std::nullopt},
    {"LaterMessageOfLengthZero", qtAXFR, Stream(Concat({Framed(kFirstOfThree), FromHex("0000")}), true),
     "Empty reply: the server sent a message of length 0 over TCP", kFirstRecords, kFirstOfThree},
    {"LaterMessageWithAnotherIdentifier", qtAXFR,
     LaterFramesWithOwnId(Concat({Framed(kFirstWithId1111), Framed(kSecondWithId2222)})), "Invalid Header Id ",
     kFirstRecords, kFirstWithId1111, true},
    {"MalformedRecordInALaterMessage", qtAXFR,
     Stream(Concat({Framed(kFirstOfThree), Framed(kSecondCutInARecord)}), true),
     "Invalid Packet Size 3. (answer record 1, owner www.lan.: its TYPE, CLASS, TTL and RDLENGTH run past the end "
     "of the reply)",
     kFirstRecords, kFirstOfThree},
    {"IxfrClientIsCurrent", qtIXFR, Stream(Framed(kIxfrCurrent), true), "",
     std::vector<std::string>{"TSOARecord lan serial 7"}, kIxfrCurrent, false, 7},
    {"IxfrWithoutHeldSerialLoneSoaIsCurrent", qtIXFR, Stream(Framed(kIxfrCurrent), true), "",
     std::vector<std::string>{"TSOARecord lan serial 7"}, kIxfrCurrent},
    {"IxfrOneDifference", qtIXFR, Stream(Framed(kIxfrDifference), true), "",
     std::vector<std::string>{"TSOARecord lan serial 7", "TSOARecord lan serial 5", "TARecord www.lan 192.0.2.1",
                              "TSOARecord lan serial 7", "TARecord mail.lan 192.0.2.25", "TSOARecord lan serial 7"},
     kIxfrDifference, false, 5},
    {"IxfrOneRecordPerMessage", qtIXFR,
     Stream(Concat({Framed(kOneRecordEach[0]), Framed(kOneRecordEach[1]), Framed(kOneRecordEach[2]),
                    Framed(kOneRecordEach[3]), Framed(kOneRecordEach[4]), Framed(kOneRecordEach[5])}),
            true),
     "", kOneRecordEachLines, kOneRecordEach[0], false, 1},
    {"IxfrNewerLoneSoaThenClosed", qtIXFR, Stream(Framed(kLoneSoa3)), kCutShortAfter + "1" + kClosed,
     std::vector<std::string>{"TSOARecord lan serial 3"}, kLoneSoa3, false, 1},
};

// Googletest finds this by argument type and prints the name; otherwise it would dump the bytes of
// the struct.
void PrintTo(const TransferCase& c, std::ostream* out) { *out << c.Name; }

class TransferCaseTest : public ZoneTransferTest, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(TransferCaseTest, RaisesAndLeavesWhatTheCaseSays) {
    const TransferCase& c = GetParam();
    LookUpOldName();
    // A copy, because Resolve may replace RawReply. It is the expected value for cases whose Raw
    // is empty.
    const TBytes rawBefore = resolver.RawReply;
    server.ScriptTcp({c.Step});
    resolver.QueryType = {c.Type};
    TSOARecord held;
    held.Name = "lan";
    held.Serial = c.HeldSerial.value_or(0);

    const std::string error = ErrorOf([&] { resolver.Resolve("lan", c.HeldSerial ? &held : nullptr); });
    if (c.ErrorIsPrefix) EXPECT_THAT(error, StartsWith(c.Error));
    else EXPECT_EQ(error, c.Error);

    // Stops the test here if no query came, since the next line reads the first one.
    ASSERT_EQ(server.AwaitTcpQueries(1).size(), 1u);
    // Both sides are without the two-byte length prefix, so the identifier is at bytes 0 and 1.
    EXPECT_EQ(server.TcpQueries()[0], resolver.PendingQuery);
    EXPECT_EQ(Lines(resolver.Results), c.Records.value_or(kOldLines));
    TBytes raw = c.Raw.value_or(rawBefore);
    // The server wrote the query's random ID over the first two bytes, so the expected bytes get
    // it too: AABBCC becomes the ID followed by CC. A RawReply expected to be unchanged is not
    // patched, as it belongs to the earlier query.
    if (c.Raw && c.Step.CopyId && raw.size() >= 2) {
        raw[0] = resolver.PendingQuery[0];
        raw[1] = resolver.PendingQuery[1];
    }
    EXPECT_EQ(resolver.RawReply, raw);
}

INSTANTIATE_TEST_SUITE_P(Cases, TransferCaseTest, ::testing::ValuesIn(kTransferCases),
                         [](const auto& info) { return std::string(info.param.Name); });

using testing::TRecordingIOHandler;

TEST_F(ZoneTransferTest, SendsTheFramedQueryThroughTheResolversIOHandler) {
    TRecordingIOHandler handler;
    resolver.IOHandler = &handler;
    resolver.QueryType = {qtAXFR};
    server.ScriptTcp({Stream(Framed(kZoneInOne))});

    resolver.Resolve("lan");

    EXPECT_EQ(handler.Opens, 1);
    // 2 bytes of length, 12 of header and 9 of question.
    ASSERT_EQ(handler.Written.size(), 23u);
    TBytes written = handler.Written;
    EXPECT_EQ(written[2] << 8 | written[3], resolver.PendingQuery[0] << 8 | resolver.PendingQuery[1]);
    // The ID is random, so once it is checked against PendingQuery a fixed one replaces it in the
    // copy and the rest can be compared byte for byte.
    written[2] = 0x1A;
    written[3] = 0x2B;
    // The prefix 0015 is 21, the 12 + 9 bytes behind it; 00FC is 252, the type AXFR.
    EXPECT_EQ(written, FromHex("0015 1A2B 0100 0001 0000 0000 0000 03 6C616E 00 00FC 0001"));
    EXPECT_FALSE(handler.Connected());  // closed at the end, not left open
    EXPECT_EQ(Lines(resolver.Results), kWholeZone);
    EXPECT_EQ(resolver.Results.QuestionName, "lan");
    EXPECT_EQ(resolver.Results.QuestionType, 252);
}

// AXFR takes over the whole request: the A type beside it causes neither a UDP query nor a second
// one over TCP.
TEST_F(ZoneTransferTest, AxfrWithATransfersAndSendsNoDatagram) {
    resolver.QueryType = {qtAXFR, qtA};
    server.ScriptTcp({Stream(Framed(kZoneInOne))});

    resolver.Resolve("lan");

    EXPECT_THAT(server.UdpQueries(), IsEmpty());
    EXPECT_EQ(server.TcpQueries().size(), 1u);
    EXPECT_EQ(Lines(resolver.Results), kWholeZone);
}

// Nothing of a transfer's connection outlives it.
TEST_F(ZoneTransferTest, EachTransferOpensItsOwnConnection) {
    resolver.QueryType = {qtAXFR};
    // Both connections are held open, so a reused one would be possible. The second stream also
    // has the query's ID copied in, and its zone lacks mail, which shows whose records Results
    // holds at the end.
    server.ScriptTcp({Stream(Framed(kZoneInOne), true), Stream(Framed(kForeignId), true)});

    resolver.Resolve("lan");
    resolver.Resolve("lan");

    EXPECT_EQ(server.TcpQueries().size(), 2u);
    EXPECT_EQ(Lines(resolver.Results), std::vector<std::string>({"TSOARecord lan serial 5", "TARecord www.lan 192.0.2.1",
                                                                 "TSOARecord lan serial 5"}));
}

// An IXFR handed the client's SOA sends it in the authority section.
TEST_F(ZoneTransferTest, IxfrQueryCarriesTheZoneRecord) {
    // Only name and serial are set. The remaining fields go out as zero or as the root name,
    // giving 0016, or 22, bytes of data: 1 + 1 + 5 * 4.
    TSOARecord held;
    held.Name = "lan";
    held.Serial = 7;
    resolver.QueryType = {qtIXFR};
    server.ScriptTcp({Stream(Framed(kIxfrCurrent), true)});

    resolver.Resolve("lan", &held);

    ASSERT_EQ(server.TcpQueries().size(), 1u);
    const TBytes query = server.TcpQueries()[0];
    // Behind the identifier: RD, one question, one authority record.
    EXPECT_EQ(TBytes(query.begin() + 2, query.end()),
              FromHex("0100 0001 0000 0001 0000" + kIxfrQuestion + kLan +
                      "0006 0001 00000000 0016 00 00 00000007 00000000 00000000 00000000 00000000"));
    EXPECT_EQ(Lines(resolver.Results), std::vector<std::string>{"TSOARecord lan serial 7"});
}

TEST_F(ZoneTransferTest, RefusedConnectionRaisesSocketErrorAndChangesNothing) {
    LookUpOldName();
    const TBytes rawBefore = resolver.RawReply;
    // Changed only after the lookup, which still needs the server's port.
    resolver.Port = testing::UnusedTcpPort();
    resolver.QueryType = {qtAXFR};

    try {
        resolver.Resolve("lan");
        FAIL() << "no error raised";
    } catch (const EIdSocketError& error) {
        // 111 is ECONNREFUSED on Linux.
        EXPECT_THAT(error.Message(), StartsWith("Socket Error # 111\r\n"));
        EXPECT_THAT(error.Message(), HasSubstr("Connection refused"));
    }
    // A refused connection leaves RawReply alone, unlike the connect failures of an IOHandler in
    // the next test, which empty it.
    EXPECT_EQ(resolver.RawReply, rawBefore);
    EXPECT_EQ(Lines(resolver.Results), kOldLines);
}

// A timed connect that fails: its time-out and any other failure become the
// resolver's own errors, RawReply emptied, Results kept.
TEST_F(ZoneTransferTest, ConnectFailuresOfTheIOHandlerBecomeResolverErrors) {
    const struct {
        const char* Name;
        std::function<void()> Failure;
        std::string Error;
    } cases[] = {
        {"connect time-out", [] { throw EIdConnectTimeout(); }, "TimedOut"},
        {"other connect failure", [] { throw EIdConnectException("Host unreachable"); },
         "Cannt connect to the Master server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Repeated for each case, because the failure before it emptied RawReply and the check
        // below needs something there to be emptied.
        LookUpOldName();
        TRecordingIOHandler handler;
        handler.ConnectFailure = c.Failure;
        resolver.IOHandler = &handler;
        resolver.QueryType = {qtAXFR};

        try {
            resolver.Resolve("lan");
            // Not FAIL, which would return from the test and skip the remaining cases.
            ADD_FAILURE() << "no error raised";
        } catch (const EIdQuenvarError& error) {
            EXPECT_EQ(error.Message(), c.Error);
        }
        EXPECT_EQ(handler.Opens, 1);
        EXPECT_THAT(resolver.RawReply, IsEmpty());
        EXPECT_EQ(Lines(resolver.Results), kOldLines);
        // The handler dies with this pass of the loop, and the next pass begins with a lookup on
        // the same resolver, so the pointer must not outlive it.
        resolver.IOHandler = nullptr;
    }
}

// With a handler, the transfer streams: the handler sees each message's
// records alone, the answers among them are the zone, and nothing is kept.
TEST_F(ZoneTransferTest, AHandlerIsGivenEachMessageAndNothingIsKept) {
    std::vector<std::string> told;
    // Messages, Records and Bytes are running totals, while AnswersOfMessage and FirstOfMessage
    // describe the current message and index into Results as it stands during the call.
    resolver.OnTransferMessage = [&](const TTransferProgress& progress) {
        std::string line = std::to_string(progress.Messages) + " messages, " + std::to_string(progress.Records) +
                           " records, " + std::to_string(progress.Bytes) + " bytes" +
                           (progress.Complete ? ", complete:" : ":");
        // The first message puts four records in Results, two of them additional ones; the loop
        // stops after its two answers.
        for (int i = 0; i < progress.AnswersOfMessage; ++i)
            line += " " + Lines(resolver.Results)[progress.FirstOfMessage + i];
        told.push_back(line);
    };
    resolver.QueryType = {qtAXFR};
    server.ScriptTcp({Stream(Concat({Framed(kSoaInAdditional), Framed(kSecondOfThree), Framed(kThirdOfThree)}))});

    resolver.Resolve("lan");

    // Bytes counts the messages without their length prefixes, hence the sizes of the unframed
    // messages, added up.
    const std::size_t first = kSoaInAdditional.size();
    const std::size_t second = first + kSecondOfThree.size();
    const std::size_t third = second + kThirdOfThree.size();
    EXPECT_THAT(told, ElementsAre("1 messages, 2 records, " + std::to_string(first) +
                                      " bytes: TSOARecord lan serial 5 TARecord www.lan 192.0.2.1",
                                  "2 messages, 3 records, " + std::to_string(second) +
                                      " bytes: TARecord mail.lan 192.0.2.25",
                                  "3 messages, 4 records, " + std::to_string(third) +
                                      " bytes, complete: TSOARecord lan serial 5"));
    EXPECT_EQ(resolver.Results.Count(), 0);
}

// However long a server goes on, the transfer ends by its overall limit, and
// as a time-out, not as a zone.
TEST_F(ZoneTransferTest, TheOverallLimitEndsATransferThatNeverEnds) {
    std::vector<TBytes> frames = {Framed(kFirstOfThree)};
    // None of these frames holds a closing SOA, so the transfer can't end as a zone.
    for (int i = 0; i < 40; ++i) frames.push_back(Framed(kSecondOfThree));
    // One piece per frame: each later frame has the size of frames[1], and the first gets its own
    // size on the next line.
    std::vector<std::size_t> pieces(frames.size(), frames[1].size());
    pieces[0] = frames[0].size();
    resolver.QueryType = {qtAXFR};
    // Forty pauses of 20 ms make about 800 ms, well past this limit, while each message arrives
    // far within the waiting time of 1000 ms. Only the overall limit can end this transfer.
    resolver.TransferTimeLimit = 300;
    int messages = 0;
    resolver.OnTransferMessage = [&](const TTransferProgress& progress) { messages = progress.Messages; };
    server.ScriptTcp({InPieces(Concat(frames), pieces, 20)});

    try {
        resolver.Resolve("lan");
        FAIL() << "no error raised";
    } catch (const EIdQuenvarTimeout& error) {
        EXPECT_THAT(error.Message(), StartsWith("Zone transfer not complete within 300 ms, after "));
    }
    // More than one message shows that the transfer was under way when the limit struck; fewer
    // than the 41 sent shows that it did not wait for the last.
    EXPECT_GT(messages, 1);
    EXPECT_LT(messages, 41);
}

}  // namespace
}  // namespace quenvar
