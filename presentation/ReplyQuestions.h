#pragma once
// The question entries of a reply, read from its bytes.

#include <vector>

#include "Bytes.h"
#include "MessageQuestion.h"

namespace quenvar {

using TQuestionEntry = TMessageQuestion;

// The first count question entries of reply, as far as they can be read: an
// entry cut short is left out with every one after it. The resolver keeps the
// question only while collecting records, and only a single one, so a reply
// without records (or with an error status) has its question read here, by
// the reader the collecting takes (ReadMessageQuestion).
std::vector<TQuestionEntry> ReadQuestions(const TBytes& reply, int count);

}  // namespace quenvar
