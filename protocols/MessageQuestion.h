#pragma once
// The question entries of a message, read by the one reader of them: the
// check that a reply answers the query, the collecting of a reply's records
// and the output's question section alike.

#include <cstdint>
#include <string>
#include <vector>

#include "Bytes.h"

namespace quenvar {

struct TMessageQuestion {
    std::string Name;  // dotted, as the resolver reads names (TQueryResult::ReadDomainName)
    std::uint16_t Type = 0;
    std::uint16_t Class = 0;
    std::int64_t At = 0;  // where the entry, and so its name, begins in the message
};

// The fault of a question entry whose QTYPE and QCLASS the message cuts short.
inline constexpr const char* QuestionFieldsPastReply = "its QTYPE and QCLASS run past the end of the reply";

// Reads the question entry at position into question, whose name's buffer is
// used again, and moves position behind it. A name that cannot be read raises
// as ReadDomainName does, with position left at the entry; QTYPE and QCLASS
// past the end raise EIdMalformedWire "Invalid Packet Size 3" with
// QuestionFieldsPastReply, position left behind the name.
void ReadMessageQuestion(const TBytes& message, std::int32_t& position, TMessageQuestion& question);

// Reads the QTYPE and QCLASS at position, behind the name of the entry that
// begins at question.At, into question and moves position behind them;
// raises as ReadMessageQuestion does when they run past the end. For a
// reader that walks the name's labels itself (the answer check compares
// them, ASCII letter case ignored) and needs no text of it.
void ReadQuestionFields(const TBytes& message, std::int32_t& position, TMessageQuestion& question);

// The first count question entries of message, as far as they can be read:
// an entry cut short is left out with every one after it.
std::vector<TMessageQuestion> ReadMessageQuestions(const TBytes& message, int count);

}  // namespace quenvar
