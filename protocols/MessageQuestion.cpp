/*
 * Reads question entries from a message's bytes, the name first and then the four bytes of type
 * and class, handing one position from step to step and from entry to entry.
 */
#include "MessageQuestion.h"

#include "Exceptions.h"
#include "IdDNSCommon.h"
#include "IdQuenvar.h"
#include "WireReader.h"

namespace quenvar {

void ReadMessageQuestion(const TBytes& message, std::int32_t& position, TMessageQuestion& question) {
    question.At = position;
    TQueryResult::ReadDomainName(message, position, static_cast<std::int64_t>(message.size()), question.Name);
    ReadQuestionFields(message, position, question);
}

void ReadQuestionFields(const TBytes& message, std::int32_t& position, TMessageQuestion& question) {
    const TWireReader wire(message);
    // Both fields are checked at once, so a cut entry leaves Type, Class and position as they
    // were.
    if (!wire.Has(position, 4)) TWireReader::RaisePastEnd(QuestionFieldsPastReply);
    question.Type = wire.Word(position);
    question.Class = wire.Word(position + 2);
    position += 4;
}

std::vector<TMessageQuestion> ReadMessageQuestions(const TBytes& message, int count) {
    std::vector<TMessageQuestion> questions;
    std::int32_t position = TDNSHeader::Size;
    try {
        for (int i = 0; i < count; ++i) {
            // A fresh entry each round joins the list only when wholly read.
            TMessageQuestion entry;
            ReadMessageQuestion(message, position, entry);
            questions.push_back(std::move(entry));
        }
    } catch (const Exception&) {
        // What was read before the cut stays.
    }
    return questions;
}

}  // namespace quenvar
