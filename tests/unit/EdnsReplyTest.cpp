// ProcessReply with EDNS on: the reply's OPT record in ReplyEdns and in
// Results, its RCODE of 12 bits, the cookie it returns; and with EDNS off,
// the reply checked as before, whatever OPT record it holds.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "IdQuenvar.h"

namespace quenvar {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Feeds hand-made replies to ProcessReply and checks what it leaves behind: ReplyEdns, Results,
// the kept server cookie, or the exception raised. Reply, Opt and CookieOption assemble the
// message as hex text, which FromHex turns into bytes. Tests that build no query rely on the
// fixture's Header.ID matching the 1A2B at the start of each reply; tests that call BuildQuery
// first pass the reply through AnswerTo to take over the new identifier. Many cases process a good
// reply first, so that the count in Results shows whether the second reply cleared it or added to
// it.
constexpr std::uint16_t kQueryId = 0x1A2B;

// A reply for example. A with flags and counts (QDCOUNT 1 implied) and records.
std::string Reply(const std::string& flags, const std::string& counts, const std::string& records) {
    // The counts are those of the answer, authority and additional sections, in that order, and
    // have to match the records given unless a mismatch is the point of the case.
    return "1A2B " + flags + " 0001 " + counts + " 07 6578616D706C65 00 0001 0001 " + records;
}

const std::string kAnswer = "C00C 0001 0001 00000E10 0004 C0000201 ";

// The first argument holds the upper eight RCODE bits and the version: "01 00" is upper bits 1,
// version 0. The length is counted from the decoded options, so spaces in the text do no harm:
// "0003 0002 6E31" counts as 6.
std::string Opt(const std::string& extendedRCodeAndVersion, const std::string& options) {
    const std::size_t length = FromHex(options).size();
    const TBytes rdlength = {static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xFF)};
    return "00 0029 04D0 " + extendedRCodeAndVersion + " 0000 " + ToHex(rdlength) + " " + options;
}

// The reply with the identifier of the query that resolver built.
TBytes AnswerTo(const TIdQuenvar& resolver, const std::string& hex) {
    TBytes reply = FromHex(hex);
    // High byte first, as on the wire. Header.ID has to be read after BuildQuery, since the reply
    // must answer that query.
    reply[0] = static_cast<std::uint8_t>(resolver.Header.ID >> 8);
    reply[1] = static_cast<std::uint8_t>(resolver.Header.ID & 0xFF);
    return reply;
}

std::string CookieOption(const std::string& cookie) {
    // The high length byte is fixed at zero, which holds for cookies of up to 255 bytes; the
    // longest here has 24.
    const TBytes length = {0, static_cast<std::uint8_t>(FromHex(cookie).size())};
    return "000A " + ToHex(length) + cookie;
}

// GoogleTest makes a new fixture object for each test, so the resolver's results and cookies never
// pass from one test to another, though they do pass between the cases looped over inside one.
class EdnsReplyTest : public ::testing::Test {
protected:
    EdnsReplyTest() {
        resolver.Header.ID = kQueryId;
        resolver.Edns.Enabled = true;
        resolver.Host = "192.0.2.53";
    }

    // The last argument asks for earlier results to be cleared; the tests that vary it call
    // ProcessReply directly.
    void Process(const std::string& hex) { resolver.ProcessReply(FromHex(hex), true, true); }

    TIdQuenvar resolver;
};

TEST_F(EdnsReplyTest, TheOptRecordIsDecodedAndStaysAmongTheAdditionalRecords) {
    Process(Reply("8180", "0001 0000 0001", kAnswer + Opt("00 00", "0003 0002 6E31 000F 0002 0003")));
    // Fatal, since the lines below dereference the optional; the check on the option count guards
    // the indexing in the same way.
    ASSERT_TRUE(resolver.ReplyEdns);
    EXPECT_EQ(resolver.ReplyEdns->UdpPayloadSize, 1232);
    ASSERT_EQ(resolver.ReplyEdns->Options.size(), 2u);
    // std::get throws if the variant holds another type, so this checks the kind of option as well
    // as its content.
    EXPECT_EQ(std::get<TNsidOption>(resolver.ReplyEdns->Options[0].Value).Id, FromHex("6E31"));
    EXPECT_EQ(std::get<TExtendedError>(resolver.ReplyEdns->Options[1].Value).InfoCode, 3);
    ASSERT_EQ(resolver.Results.Count(), 2);
    EXPECT_EQ(resolver.Results.Items(1).TypeCode, 41);
    // In an OPT record the class field carries the payload size, and the record in Results keeps
    // that raw value.
    EXPECT_EQ(resolver.Results.Items(1).RecordClass, 1232);

    // The next reply without one leaves none behind.
    Process(Reply("8180", "0001 0000 0000", kAnswer));
    EXPECT_FALSE(resolver.ReplyEdns);
}

// The full code is the OPT record's upper bits times 16 plus the four header bits: 1 and 7 give
// 23, 1 and 0 give 16, 2 and 1 give 33.
TEST_F(EdnsReplyTest, TheRCodeOfTwelveBitsRaisesAndKeepsTheOptData) {
    const struct {
        const char* Name;
        std::string Reply;
        int RCode;
        std::string Message;
    } cases[] = {
        {"BADCOOKIE: 7 in the header, 1 above", Reply("8187", "0000 0000 0001", Opt("01 00", "")), 23,
         "DNS Server Reports BADCOOKIE (23)"},
        {"BADVERS: 0 in the header, 1 above", Reply("8180", "0000 0000 0001", Opt("01 00", "")), 16,
         "DNS Server Reports BADVERS (16)"},
        {"an unnamed code above 15", Reply("8181", "0000 0000 0001", Opt("02 00", "")), 33,
         "DNS Server Reports RCODE 33"},
        {"a header code with no upper bits", Reply("8183", "0000 0000 0001", Opt("00 00", "000F 0002 0012")), 3,
         "DNS Server Reports Query Name Error"},
        {"a header code and no OPT record", Reply("8185", "0000 0000 0000", ""), 5,
         "DNS Server Reports Query Refused Error"},
    };
    for (const auto& c : cases) {
        // Leaves one record in Results and no ReplyEdns, so whatever is found after the failing
        // reply can be told apart from what was there before.
        Process(Reply("8180", "0001 0000 0000", kAnswer));
        try {
            Process(c.Reply);
            ADD_FAILURE() << c.Name << ": nothing raised";
        } catch (const EIdServerError& error) {
            EXPECT_EQ(error.RCode(), c.RCode) << c.Name;
            EXPECT_EQ(error.Message(), c.Message) << c.Name;
        }
        EXPECT_EQ(resolver.Results.Count(), 1) << c.Name << ": the records are not collected";
        // Code 5 is the one case without an OPT record, so it alone must leave ReplyEdns empty,
        // even though every case raises.
        EXPECT_EQ(resolver.ReplyEdns.has_value(), c.RCode != 5) << c.Name << ": the OPT data say more about the error";
    }
}

// The reply's records and its OPT record are read in one walk; a record
// that cannot be read still leaves the OPT record its say, before the fault.
TEST_F(EdnsReplyTest, TheOptRecordBesideARecordThatCannotBeReadHasItsSayFirst) {
    // The NS data point to offset 255, far beyond the end of this short reply. The record's own
    // length is right, so the walk can still go on to the OPT record behind it.
    const std::string badPointerNs = "C00C 0002 0001 00000E10 0002 C0FF ";
    // The first byte of a compression pointer without its second, so the record breaks off inside
    // its owner name.
    const std::string ownerCut = "C0";
    const struct {
        const char* Name;
        std::string Reply;
        int RCode;          // of the EIdServerError raised; 0: the malformed record is raised
        bool Edns;          // ReplyEdns afterwards
        int Count;          // records in Results afterwards (one from the reply before)
    } cases[] = {
        {"BADVERS behind a record whose data cannot be read", Reply("8180", "0001 0000 0001", badPointerNs + Opt("01 00", "")),
         16, true, 1},
        {"BADVERS before a record cut short", Reply("8180", "0000 0000 0002", Opt("01 00", "") + ownerCut), 16, true, 1},
        {"a sound OPT record before a record cut short", Reply("8180", "0001 0000 0002", kAnswer + Opt("00 00", "") + ownerCut),
         0, true, 2},
        {"an error status and a record cut short", Reply("8183", "0001 0000 0000", ownerCut), 3, false, 1},
    };
    for (const auto& c : cases) {
        for (const bool clearResults : {true, false}) {
            // Always clears, whatever the case under test does, so each round starts with exactly
            // one record.
            resolver.ProcessReply(FromHex(Reply("8180", "0001 0000 0000", kAnswer)), true, true);
            try {
                resolver.ProcessReply(FromHex(c.Reply), true, clearResults);
                ADD_FAILURE() << c.Name << ": nothing raised";
            } catch (const EIdServerError& error) {
                EXPECT_EQ(error.RCode(), c.RCode) << c.Name;
            } catch (const EIdMalformedReply&) {
                // Reached when the malformed record is what gets raised, which is right only for
                // the case marked with code 0.
                EXPECT_EQ(c.RCode, 0) << c.Name;
            }
            EXPECT_EQ(resolver.ReplyEdns.has_value(), c.Edns) << c.Name;
            // Only the case with code 0 collects records: the answer and the OPT record read
            // before the fault, 2 when cleared and 3 when added to the one already there. An error
            // status leaves the single earlier record in both modes.
            const int expected = c.RCode == 0 && !clearResults ? c.Count + 1 : c.Count;
            EXPECT_EQ(resolver.Results.Count(), expected) << c.Name << (clearResults ? ", cleared" : ", added to");
        }
    }
}

// A reply whose records are not read (it counts none, or it is a truncated
// header alone) changes the results with EDNS on as little as with it off.
TEST_F(EdnsReplyTest, AReplyWhoseRecordsAreNotReadLeavesTheResultsAsWithoutEdns) {
    const struct {
        const char* Name;
        std::string Reply;
    } cases[] = {
        {"no records counted", Reply("8180", "0000 0000 0000", "")},
        {"a truncated header alone", "1A2B 8380 0001 0001 0000 0000"},
    };
    for (const auto& c : cases) {
        for (const bool edns : {true, false}) {
            resolver.Edns.Enabled = edns;
            Process(Reply("8180", "0001 0000 0000", kAnswer));
            Process(c.Reply);
            // Process asks for clearing, yet the earlier record stays: a reply whose records are
            // not read does not empty Results either.
            EXPECT_EQ(resolver.Results.Count(), 1) << c.Name << (edns ? ", EDNS on" : ", EDNS off");
        }
    }
}

TEST_F(EdnsReplyTest, AMisplacedOptRecordMakesTheReplyMalformedBeforeItsRCode) {
    // The header carries RCODE 3, which would raise a server error by itself; the second OPT
    // record has to be reported in its place.
    const std::string twoOpts = Reply("8183", "0000 0000 0002", Opt("00 00", "") + Opt("00 00", ""));
    EXPECT_THAT([&] { Process(twoOpts); },
                ThrowsMessage<EIdMalformedReply>(StrEq("Malformed reply: a second OPT record (a message holds one at most)")));
}

TEST_F(EdnsReplyTest, WithEdnsOffTheReplyIsCheckedAsBefore) {
    resolver.Edns.Enabled = false;
    // Upper RCODE bits are not looked at, and two OPT records are two records.
    Process(Reply("8180", "0000 0000 0002", Opt("01 00", "") + Opt("00 00", "0003 0000")));
    EXPECT_FALSE(resolver.ReplyEdns);
    EXPECT_EQ(resolver.Results.Count(), 2);
    // Only the header's 7 counts here, so the older wording for an unknown code appears and not
    // BADCOOKIE (23), which the same reply gives with EDNS on.
    EXPECT_THAT([&] { Process(Reply("8187", "0000 0000 0001", Opt("01 00", ""))); },
                ThrowsMessage<EIdServerError>(StrEq("Server Returned Unknown Error")));
}

// A server cookie is kept only when it came back with our client cookie; the
// verdict says how the returned cookie compared.
TEST_F(EdnsReplyTest, AServerCookieIsKeptWhenItComesWithOurClientCookie) {
    // The same eight bytes as the client cookie set below. In a returned option they come first
    // and the server cookie is the rest.
    const std::string ours = "0102030405060708";
    const std::string server = "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF";
    const struct {
        const char* Name;
        std::string Cookie;  // returned
        bool Sent;
        TCookieVerdict Verdict;
        std::string Kept;
    } cases[] = {
        {"ours with a server cookie", ours + server, true, TCookieVerdict::Good, server},
        {"ours alone", ours, true, TCookieVerdict::Echoed, ""},
        {"another client cookie", "1111111111111111" + server, true, TCookieVerdict::Bad, ""},
        {"none sent", ours + server, false, TCookieVerdict::NotSent, ""},
    };
    for (const auto& c : cases) {
        TIdQuenvar fresh;
        fresh.Host = "192.0.2.53";
        fresh.QueryType = {qtA};
        fresh.Edns.Enabled = true;
        // The client cookie is set in every case, so "none sent" differs only in that the query
        // did not carry it; having one is not enough for the reply's cookie to be accepted.
        fresh.Edns.Cookie = c.Sent;
        fresh.Cookies.Client = TClientCookie{1, 2, 3, 4, 5, 6, 7, 8};
        // Asks for the name and type that Reply puts in its question section.
        fresh.BuildQuery("example", nullptr, 1);
        fresh.ProcessReply(AnswerTo(fresh, Reply("8180", "0000 0000 0001", Opt("00 00", CookieOption(c.Cookie)))),
                           true, true);
        ASSERT_TRUE(fresh.ReplyEdns) << c.Name;
        EXPECT_EQ(std::get<TCookieOption>(fresh.ReplyEdns->Options.at(0).Value).Verdict, c.Verdict) << c.Name;
        // The port is never set on this resolver, so the lookup also relies on its default being
        // 53. An empty result means that no cookie was kept.
        EXPECT_EQ(ToHex(fresh.Cookies.ServerCookie("192.0.2.53", 53)), ToHex(FromHex(c.Kept))) << c.Name;
    }
}

// BADCOOKIE is raised as an error, but the server cookie in that same reply must be stored before
// the exception leaves ProcessReply, so that a repeated query can carry it.
TEST_F(EdnsReplyTest, BadCookieStillKeepsTheServerCookieForTheNextQuery) {
    resolver.QueryType = {qtA};
    resolver.Edns.Cookie = true;
    resolver.Cookies.Client = TClientCookie{1, 2, 3, 4, 5, 6, 7, 8};
    resolver.BuildQuery("example", nullptr, 1);
    // Serves twice: as the option the server returns and, byte for byte, as the one expected in
    // the next query, since both hold our client cookie followed by the server's.
    const std::string cookie = CookieOption("0102030405060708 B0B1B2B3B4B5B6B7");
    const TBytes reply = AnswerTo(resolver, Reply("8187", "0000 0000 0001", Opt("01 00", cookie)));
    EXPECT_THROW(resolver.ProcessReply(reply, true, true), EIdServerError);

    resolver.BuildQuery("example", nullptr, 1);
    const TBytes expectedOption = FromHex(cookie);
    // The option is 4 + 8 + 8 = 20 bytes long and ends the query, as no padding is asked for.
    EXPECT_TRUE(std::equal(expectedOption.begin(), expectedOption.end(),
                           resolver.PendingQuery.end() - static_cast<std::ptrdiff_t>(expectedOption.size())));
}

}  // namespace
}  // namespace quenvar
