// When a zone transfer is complete: messages of hex records fed one by one.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "IdQuenvar.h"
#include "TransferEnd.h"

namespace quenvar {
namespace {

using TKind = TTransferEnd::TKind;

// The SOA of zone t. (owner 01 74 00) with the given serial; empty names.
std::string Soa(unsigned serial, const std::string& owner = "0174 00") {
    // Eight hex digits and the terminating NUL: serial 5 becomes 00000005.
    char value[9];
    std::snprintf(value, sizeof value, "%08X", serial);
    // The data length 0016 is 22 bytes: two root names of one byte each and five numbers of four
    // bytes. Only the serial varies; a longer name here would need another length.
    return owner + " 0006 0001 00000E10 0016 00 00 " + value + " 00000000 00000000 00000000 00000000";
}

// An A record of a.t.
const std::string A = "0161 0174 00 0001 0001 00000E10 0004 C0000201";

// A reply message without a question holding the records as answers.
TBytes Message(const std::vector<std::string>& records) {
    // Six groups of four digits with a space behind each take 30 characters, plus the NUL. The
    // answer count comes from the list itself, so it agrees with the records that follow; the
    // question, authority and additional counts stay 0.
    char header[40];
    std::snprintf(header, sizeof header, "0000 8400 0000 %04zX 0000 0000 ", records.size());
    std::string hex = header;
    for (const auto& record : records) hex += record + " ";
    return FromHex(hex);
}

// A stream of messages, and what the rules make of it: complete or not after
// each message, or the error that a message raises.
struct Case {
    // The defaults of the last three members let a row stop after completeAfter when it expects no
    // error, has no held serial and is not current. A row that needs a held serial must write the
    // error first, "" for none, since the values are filled in by position.
    const char* name;
    TKind kind;
    std::vector<std::vector<std::string>> messages;
    std::vector<bool> completeAfter;  // one per message read without error
    std::string error = {};           // raised by the last message, when not empty
    std::optional<std::uint32_t> heldSerial = std::nullopt;
    bool current = false;
};

// The zone name in this text is the one handed to TTransferEnd in the test below, so the two must
// change together.
const std::string kMalformed = "Zone transfer of t. is malformed: ";

TEST(TransferEnd, FollowsTheRecordsMessageByMessage) {
    // A full transfer ends at the second SOA of its zone with the opening serial. In an
    // incremental one the new serial also stands in front of the last additions, so that SOA does
    // not end it: for 5, 3, A, 5, A, 5 only the third 5 does. A lone first SOA means current when
    // it is not newer than the held serial. From 0xFFFFFFF0 to 3 is 19 steps forward, so a holder
    // of 3 is current there.
    const Case cases[] = {
        {"full, one message", TKind::Full, {{Soa(5), A, A, Soa(5)}}, {true}},
        {"full, three messages", TKind::Full, {{Soa(5), A}, {A}, {A, Soa(5)}}, {false, false, true}},
        {"full, the SOA alone first", TKind::Full, {{Soa(5)}, {A, Soa(5)}}, {false, true}},
        {"full, one record per message", TKind::Full, {{Soa(5)}, {A}, {A}, {Soa(5)}}, {false, false, false, true}},
        {"full, empty messages in between", TKind::Full, {{Soa(5), A}, {}, {Soa(5)}}, {false, false, true}},
        {"full, cut after two messages", TKind::Full, {{Soa(5), A}, {A}}, {false, false}},
        {"full, a zone of its SOA alone", TKind::Full, {{Soa(5), Soa(5)}}, {true}},
        {"full, another zone's SOA does not end it", TKind::Full, {{Soa(5), A, Soa(5, "0175 00"), A}, {Soa(5)}},
         {false, true}},
        {"full, the SOA's owner in other letter case ends it", TKind::Full, {{Soa(5), A, Soa(5, "0154 00")}}, {true}},
        {"full, no records at all", TKind::Full, {{}}, {},
         kMalformed + "its first message holds no records, not even the zone's SOA"},
        {"full, opened by another record", TKind::Full, {{A, Soa(5), A, Soa(5)}}, {},
         kMalformed + "it must begin with the zone's SOA, and begins with a.t. A"},
        {"full, opened by another zone's SOA", TKind::Full, {{Soa(5, "0175 00"), A, Soa(5)}}, {},
         kMalformed + "it must begin with the zone's SOA, and begins with u. SOA"},
        {"full, a record behind the closing SOA", TKind::Full, {{Soa(5), A, Soa(5), A}}, {},
         kMalformed + "a record follows the closing SOA: a.t. A"},
        {"full, closed by another serial", TKind::Full, {{Soa(5), A}, {Soa(6)}}, {false},
         kMalformed + "it closes with serial 6 but opened with 5"},
        {"full, a second SOA right after the first", TKind::Full, {{Soa(5), Soa(4)}}, {},
         kMalformed + "a second SOA with serial 4 follows the opening one with 5"},
        {"incremental, current without a held serial", TKind::Incremental, {{Soa(5)}}, {true}, "", {}, true},
        {"incremental, current: the held serial", TKind::Incremental, {{Soa(5)}}, {true}, "", 5, true},
        {"incremental, current: the held serial is newer", TKind::Incremental, {{Soa(5)}}, {true}, "", 6, true},
        {"incremental, current across the serial wrap", TKind::Incremental, {{Soa(0xFFFFFFF0)}}, {true}, "", 3, true},
        {"incremental, a newer lone SOA opens the transfer", TKind::Incremental,
         {{Soa(5)}, {Soa(3)}, {A}, {Soa(5)}, {A}, {Soa(5)}}, {false, false, false, false, false, true}, "", 3},
        {"incremental, newer across the serial wrap", TKind::Incremental, {{Soa(2)}, {Soa(0xFFFFFFFE), Soa(2)}, {Soa(2)}},
         {false, false, true}, "", 0xFFFFFFFE},
        {"incremental, a newer lone SOA and nothing more", TKind::Incremental, {{Soa(5)}}, {false}, "", 3},
        {"incremental in full form", TKind::Incremental, {{Soa(5), A}, {A, Soa(5)}}, {false, true}, "", 3},
        {"incremental, one difference", TKind::Incremental, {{Soa(5), Soa(3), A, Soa(5), A, Soa(5)}}, {true}, "", 3},
        {"incremental, the new SOA opening the last additions does not end it", TKind::Incremental,
         {{Soa(5), Soa(3), A, Soa(5)}, {A}, {Soa(5)}}, {false, false, true}, "", 3},
        {"incremental, two differences", TKind::Incremental,
         {{Soa(5), Soa(3), A, Soa(4), A}, {Soa(4), A, Soa(5), A}, {Soa(5)}}, {false, false, true}, "", 3},
        {"incremental, differences with nothing added or deleted", TKind::Incremental,
         {{Soa(5), Soa(3), Soa(5), Soa(5)}}, {true}, "", 3},
        {"incremental, no records at all", TKind::Incremental, {{}}, {},
         kMalformed + "its first message holds no records, not even the zone's SOA", 3},
        {"incremental, a record behind the closing SOA", TKind::Incremental, {{Soa(5), Soa(3), Soa(5), Soa(5), A}}, {},
         kMalformed + "a record follows the closing SOA: a.t. A", 3},
        {"incremental, a record behind the current SOA", TKind::Incremental, {{Soa(5), A}}, {false}, "", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One resolver serves all messages of a case, because its Results gather the records of
        // the whole stream. A new one per case keeps streams apart.
        TIdQuenvar resolver;
        TTransferEnd end(c.kind, "t.", c.heldSerial);
        std::string error;
        // The loop ends once a message has raised, as the state of the transfer behind an error is
        // not part of what is tested.
        for (std::size_t m = 0; m < c.messages.size() && error.empty(); ++m) {
            // The count before the reply is the index of its first record. With the difference
            // taken afterwards, AddMessage sees only this message's records: if two were held and
            // three arrive, it gets start 2 and count 3. An empty message gives count 0.
            const int before = resolver.Results.Count();
            resolver.ProcessReply(Message(c.messages[m]), false, false);
            try {
                end.AddMessage(resolver.Results, before, resolver.Results.Count() - before);
            } catch (const EIdMalformedReply& raised) {
                error = raised.Message();
                // An error must come from the last message listed. Raised earlier, it would leave
                // the remaining messages unread.
                EXPECT_EQ(m + 1, c.messages.size()) << "raised by message " << m + 1 << " of " << c.messages.size();
                break;
            }
            // This guards the index below, and it also catches a missing error: a row that expects
            // its first message to raise has an empty list, so reaching this point fails the test.
            ASSERT_LT(m, c.completeAfter.size());
            EXPECT_EQ(end.Complete(), c.completeAfter[m]) << "after message " << m + 1;
        }
        // Checked for rows without an error too, where both sides are empty.
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(end.Current(), c.current);
    }
}

// Records of the other sections are no zone data: the answer count decides.
TEST(TransferEnd, OnlyTheAnswersTakePart) {
    TIdQuenvar resolver;
    TTransferEnd end(TKind::Full, "t");
    resolver.ProcessReply(Message({Soa(5), A, Soa(5)}), false, false);
    // The message holds three records but a count of 2 is passed, as if the closing SOA at index 2
    // belonged to another section. It must then neither complete the transfer nor be counted. The
    // zone is given as "t" here, without the final dot, and still matches the owner.
    end.AddMessage(resolver.Results, 0, 2);
    EXPECT_FALSE(end.Complete());
    EXPECT_EQ(end.Records(), 2u);
}

TEST(TransferEnd, SerialsCompareInSequenceSpace) {
    // The distance is taken modulo 2^32, and a serial is newer when it is 1 to 0x7FFFFFFF steps
    // ahead. From 0xFFFFFFFF to 1 is two steps, hence newer although the number is smaller.
    EXPECT_TRUE(IsNewerSerial(2, 1));
    EXPECT_FALSE(IsNewerSerial(1, 1));
    EXPECT_FALSE(IsNewerSerial(1, 2));
    EXPECT_TRUE(IsNewerSerial(1, 0xFFFFFFFF));
    EXPECT_TRUE(IsNewerSerial(0x7FFFFFFF, 0));
    EXPECT_FALSE(IsNewerSerial(0x80000000, 0));  // undefined distance: not newer
}

}  // namespace
}  // namespace quenvar
