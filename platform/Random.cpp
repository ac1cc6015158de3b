/*
 * Draws 16-bit identifiers through a replaceable function pointer, by default to getrandom, and
 * draws again when a value is unsuitable; the pointer is plain static state shared by the whole
 * process.
 */
#include "Random.h"

#include <sys/random.h>

#include <cerrno>

#include "Exceptions.h"

namespace quenvar {

namespace {

TRandomWordSource randomWordSource = SystemRandomWord;

}  // namespace

std::uint16_t SystemRandomWord() {
    std::uint16_t word = 0;
    for (;;) {
        ssize_t got = getrandom(&word, sizeof word, 0);
        if (got == static_cast<ssize_t>(sizeof word)) return word;
        // EINTR or a short count falls through and refills the word from its start.
        if (got < 0 && errno != EINTR) RaiseSocketError(errno);
    }
}

TRandomWordSource ReplaceRandomWordSource(TRandomWordSource source) {
    const TRandomWordSource previous = randomWordSource;
    randomWordSource = source;
    return previous;
}

std::uint16_t RandomMessageId() {
    // 65535 is never used; redrawing it keeps the other values equally likely.
    for (;;) {
        std::uint16_t id = randomWordSource();
        if (id != 0xFFFF) return id;
    }
}

}  // namespace quenvar
