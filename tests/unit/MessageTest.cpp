// ParseMessage: any message's bytes read whole, without a resolver, into its
// header, questions, three sections and OPT record.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "IdQuenvar.h"
#include "Message.h"

namespace quenvar {
namespace {

// example. A IN answered: one A record, the zone's NS in the authority
// section, the server's address and an OPT record with NSID "n1" beside it.
const std::string kHeader = "1A2B 8180 0001 0001 0001 0002";
const std::string kQuestion = "07 6578616D706C65 00 0001 0001";                      // at 12
const std::string kAnswer = "C00C 0001 0001 00000E10 0004 C0000201";                 // at 25
const std::string kAuthority = "C00C 0002 0001 00000E10 0005 02 6E73 C00C";          // ns.example at 53
const std::string kGlue = "C035 0001 0001 00000E10 0004 C0000235";
const std::string kOpt = "00 0029 04D0 00 00 0000 0006 0003 0002 6E31";

TEST(ParseMessage, ReadsEveryEntryIntoItsSection) {
    const TBytes bytes = FromHex(kHeader + kQuestion + kAnswer + kAuthority + kGlue + kOpt);
    const TMessage message = ParseMessage(bytes);

    EXPECT_EQ(message.Bytes, bytes);
    EXPECT_EQ(message.Header.ID, 0x1A2B);
    ASSERT_EQ(message.Questions.size(), 1u);
    EXPECT_EQ(message.Questions[0].Name, "example");
    EXPECT_EQ(message.Questions[0].Type, 1);
    EXPECT_EQ(message.Questions[0].Class, 1);
    EXPECT_EQ(message.Questions[0].At, 12);

    ASSERT_EQ(message.Answers().size(), 1u);
    EXPECT_EQ(message.Answers()[0]->Name, "example");
    EXPECT_EQ(message.Answers()[0]->TypeCode, 1);
    ASSERT_EQ(message.Authority().size(), 1u);
    EXPECT_EQ(message.Authority()[0]->TypeCode, 2);
    ASSERT_EQ(message.Additional().size(), 2u);
    EXPECT_EQ(message.Additional()[0]->Name, "ns.example");
    EXPECT_EQ(message.Additional()[1]->TypeCode, 41);

    ASSERT_TRUE(message.Edns);
    EXPECT_EQ(message.Edns->UdpPayloadSize, 1232);
    ASSERT_EQ(message.Edns->Options.size(), 1u);
    EXPECT_EQ(std::get<TNsidOption>(message.Edns->Options[0].Value).Id, FromHex("6E31"));
}

// The status and the QR bit are the caller's to judge: a name error and a
// query are read as any other message.
TEST(ParseMessage, TakesEveryStatusAndQueriesAlike) {
    const TMessage nameError = ParseMessage(FromHex("1A2B 8183 0001 0000 0000 0000" + kQuestion));
    EXPECT_EQ(nameError.Header.RCode(), 3);
    EXPECT_EQ(nameError.Questions.size(), 1u);
    EXPECT_TRUE(nameError.Answers().empty());

    TIdQuenvar resolver;
    resolver.QueryType = {qtMX};
    resolver.Edns.Enabled = true;
    resolver.BuildQuery("mail.example", nullptr, 1);
    const TMessage query = ParseMessage(resolver.PendingQuery);
    EXPECT_FALSE(query.Header.HasFlag(TDNSHeader::FlagResponse));
    ASSERT_EQ(query.Questions.size(), 1u);
    EXPECT_EQ(query.Questions[0].Name, "mail.example");
    EXPECT_EQ(query.Questions[0].Type, 15);
    EXPECT_TRUE(query.Edns);
    EXPECT_EQ(query.Additional().size(), 1u);

    // A truncated reply of its header alone holds none of what it counts.
    const TMessage headerAlone = ParseMessage(FromHex("1A2B 8380 0001 0001 0000 0000"));
    EXPECT_TRUE(headerAlone.Questions.empty());
    EXPECT_TRUE(headerAlone.Answers().empty());
}

// A message that cannot be read raises the text the resolver's collecting
// of the same reply raises.
TEST(ParseMessage, RaisesWhatTheCollectingOfTheReplyRaises) {
    const struct {
        const char* Name;
        std::string Message;
    } cases[] = {
        {"a question cut short", "1A2B 8180 0001 0001 0000 0000 07 6578616D706C65 00 0001"},
        {"an answer counted past the end", "1A2B 8180 0001 0002 0000 0000" + kQuestion + kAnswer},
        {"a pointer forward in an owner", kHeader + kQuestion + "C0FF 0001 0001 00000E10 0004 C0000201"},
        {"an OPT record in the answer section", "1A2B 8180 0001 0001 0000 0000" + kQuestion + kOpt},
        {"a second OPT record", "1A2B 8180 0001 0000 0000 0002" + kQuestion + kOpt + kOpt},
        {"OPT data cut short", "1A2B 8180 0001 0000 0000 0001" + kQuestion + "00 0029 04D0 00 00 0000 0006 0003"},
        {"shorter than a header", "1A2B 8180 0001"},
    };
    // The text of what reading bytes raised, by its class: the resolver
    // raises a name read past the reply as a broken assumption.
    const auto raised = [](const auto& read) -> std::string {
        try {
            read();
        } catch (const EIdMalformedReply& error) {
            return std::string("EIdMalformedReply: ") + error.what();
        } catch (const EAssertionFailed& error) {
            return std::string("EAssertionFailed: ") + error.what();
        }
        return {};
    };
    for (const auto& c : cases) {
        const TBytes bytes = FromHex(c.Message);
        const std::string collected = raised([&] {
            TIdQuenvar resolver;
            resolver.Edns.Enabled = true;
            resolver.ProcessReply(bytes, false, true);
        });
        ASSERT_FALSE(collected.empty()) << c.Name << ": the collecting raised nothing";
        EXPECT_EQ(raised([&] { ParseMessage(bytes); }), collected) << c.Name;
    }
}

}  // namespace
}  // namespace quenvar
