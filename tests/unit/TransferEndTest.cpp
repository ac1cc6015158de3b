// When a zone transfer is complete: messages of hex records fed one by one.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "IdQuenvar.h"
#include "TransferEnd.h"

namespace quenvar {
namespace {

using TKind = TTransferEnd::TKind;

// The SOA of zone t. (owner 01 74 00) with the given serial; empty names.
std::string Soa(unsigned serial, const std::string& owner = "0174 00") {
    char value[9];
    std::snprintf(value, sizeof value, "%08X", serial);
    return owner + " 0006 0001 00000E10 0016 00 00 " + value + " 00000000 00000000 00000000 00000000";
}

// An A record of a.t.
const std::string A = "0161 0174 00 0001 0001 00000E10 0004 C0000201";

// A reply message without a question holding the records as answers.
TBytes Message(const std::vector<std::string>& records) {
    char header[40];
    std::snprintf(header, sizeof header, "0000 8400 0000 %04zX 0000 0000 ", records.size());
    std::string hex = header;
    for (const auto& record : records) hex += record + " ";
    return FromHex(hex);
}

struct Case {
    const char* name;
    TKind kind;
    std::vector<std::vector<std::string>> messages;
    std::vector<bool> completeAfter;  // one per message
};

TEST(TransferEnd, FollowsTheRecordsMessageByMessage) {
    const Case cases[] = {
        {"full, one message", TKind::Full, {{Soa(5), A, A, Soa(5)}}, {true}},
        {"full, three messages", TKind::Full, {{Soa(5), A}, {A}, {A, Soa(5)}}, {false, false, true}},
        {"full, the SOA alone first", TKind::Full, {{Soa(5)}, {A, Soa(5)}}, {false, true}},
        {"full, cut after two messages", TKind::Full, {{Soa(5), A}, {A}}, {false, false}},
        {"full, a zone of its SOA alone", TKind::Full, {{Soa(5), Soa(5)}}, {true}},
        {"full, another zone's SOA does not end it", TKind::Full, {{Soa(5), A, Soa(5, "0175 00"), A}, {Soa(5)}},
         {false, true}},
        {"full, the SOA's owner in other letter case ends it", TKind::Full, {{Soa(5), A, Soa(5, "0154 00")}}, {true}},
        {"no opening SOA: one message", TKind::Full, {{A, A}}, {true}},
        {"incremental, the client is current", TKind::Incremental, {{Soa(5)}}, {true}},
        {"incremental in full form", TKind::Incremental, {{Soa(5), A}, {A, Soa(5)}}, {false, true}},
        {"incremental, one difference", TKind::Incremental, {{Soa(5), Soa(3), A, Soa(5), A, Soa(5)}}, {true}},
        {"incremental, the new SOA opening the last additions does not end it", TKind::Incremental,
         {{Soa(5), Soa(3), A, Soa(5)}, {A}, {Soa(5)}}, {false, false, true}},
        {"incremental, two differences", TKind::Incremental,
         {{Soa(5), Soa(3), A, Soa(4), A}, {Soa(4), A, Soa(5), A}, {Soa(5)}}, {false, false, true}},
        {"incremental, differences with nothing added or deleted", TKind::Incremental,
         {{Soa(5), Soa(3), Soa(5), Soa(5)}}, {true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TIdQuenvar resolver;
        TTransferEnd end(c.kind);
        for (std::size_t m = 0; m < c.messages.size(); ++m) {
            const int before = resolver.Results.Count();
            resolver.ProcessReply(Message(c.messages[m]), false, false);
            end.AddMessage(resolver.Results, before);
            EXPECT_EQ(end.Complete(), c.completeAfter[m]) << "after message " << m + 1;
        }
        EXPECT_EQ(end.Messages(), static_cast<int>(c.messages.size()));
    }
}

}  // namespace
}  // namespace quenvar
