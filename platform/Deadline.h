#pragma once

#include <chrono>

namespace quenvar {

// A time limit in milliseconds as the clients take it: a negative value waits
// without limit, 0 does not wait at all.
class Deadline {
public:
    explicit Deadline(int timeoutMs)
        : unlimited_(timeoutMs < 0),
          end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs)) {}

    static Deadline Never() { return Deadline(-1); }

    // Whichever of the two limits comes first.
    static Deadline Sooner(const Deadline& a, const Deadline& b) {
        if (a.unlimited_) return b;
        if (b.unlimited_) return a;
        return a.end_ <= b.end_ ? a : b;
    }

    // Milliseconds left, rounded up, for poll(): -1 when unlimited, 0 once passed.
    int RemainingMs() const {
        if (unlimited_) return -1;
        auto left = end_ - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return 0;
        return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    }

private:
    bool unlimited_;
    std::chrono::steady_clock::time_point end_;
};

}  // namespace quenvar
