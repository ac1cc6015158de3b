#include "Random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "Exceptions.h"

namespace quenvar {

namespace {

TRandomWordSource randomWordSource = SystemRandomWord;

// Random bytes drawn from the system a block at a time: a batch of many
// lookups needs two draws each (an ID and a cookie), and one getrandom per
// block instead of per draw keeps them off the system call path. Each
// thread keeps its own block, so that lookups sent in parallel share none.
class TRandomPool {
public:
    void Take(std::uint8_t* data, std::size_t size) {
        if (size > Block) return Draw(data, size);
        if (size > left_) {
            Draw(block_, Block);
            left_ = Block;
        }
        std::memcpy(data, block_ + (Block - left_), size);
        // Bytes handed out once are not kept.
        std::memset(block_ + (Block - left_), 0, size);
        left_ -= size;
    }

private:
    static constexpr std::size_t Block = 256;

    static void Draw(std::uint8_t* data, std::size_t size) {
        for (;;) {
            ssize_t got = getrandom(data, size, 0);
            if (got == static_cast<ssize_t>(size)) return;
            if (got < 0 && errno != EINTR) RaiseSocketError(errno);
        }
    }

    std::uint8_t block_[Block] = {};
    std::size_t left_ = 0;
};

thread_local TRandomPool randomPool;

}  // namespace

std::uint16_t SystemRandomWord() {
    std::uint8_t bytes[2];
    randomPool.Take(bytes, sizeof bytes);
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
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

void FillRandom(std::uint8_t* data, std::size_t size) { randomPool.Take(data, size); }

}  // namespace quenvar
