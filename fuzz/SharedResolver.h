#pragma once
// The resolver that the reply targets (fuzz_process_reply,
// fuzz_present_reply) hand every input to.

#include "IdQuenvar.h"

namespace quenvar::fuzz {

// One resolver for every input: constructing one draws a random identifier,
// a system call. Each input starts from the same state, so a result depends
// on the input alone.
class SharedResolver {
public:
    static SharedResolver& Get() {
        static SharedResolver shared;
        return shared;
    }

    // Puts the resolver back in its first state and frees what the input left
    // in it. Freeing it within the same input matters: libFuzzer runs an input
    // again, looking for a leak, whenever it allocated more than it freed.
    void Reset() {
        Resolver.Header = initialHeader_;
        Resolver.Results = TQueryResult();
    }

    TIdQuenvar Resolver;

private:
    SharedResolver() = default;
    const TDNSHeader initialHeader_ = Resolver.Header;
};

}  // namespace quenvar::fuzz
