/*
 * Hands the reply and entry count straight to ReadMessageQuestions.
 */
#include "ReplyQuestions.h"

namespace quenvar {

std::vector<TQuestionEntry> ReadQuestions(const TBytes& reply, int count) { return ReadMessageQuestions(reply, count); }

}  // namespace quenvar
