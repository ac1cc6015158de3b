/*
 * Walks the question entries that follow the header with a single position, which the name reader
 * moves past each name before type and class are read.
 */
#include "ReplyQuestions.h"

#include "IdDNSCommon.h"
#include "IdQuenvar.h"
#include "WireReader.h"

namespace quenvar {

std::vector<TQuestionEntry> ReadQuestions(const TBytes& reply, int count) {
    std::vector<TQuestionEntry> questions;
    const TWireReader wire(reply);
    std::int32_t position = TDNSHeader::Size;
    try {
        for (int i = 0; i < count; ++i) {
            TQuestionEntry entry;
            entry.Name = TQueryResult::ReadDomainName(reply, position);
            entry.Type = wire.Word(position);
            entry.Class = wire.Word(position + 2);
            position += 4;
            // Stored only once all its parts are read, so an exception leaves no half-filled entry
            // in the result.
            questions.push_back(std::move(entry));
        }
    } catch (const Exception&) {
        // What was read before the cut stays.
    }
    return questions;
}

}  // namespace quenvar
