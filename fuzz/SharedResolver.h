#pragma once
// The resolver that the targets reading replies (fuzz_process_reply,
// fuzz_present_reply, fuzz_reply_json, fuzz_transfer_end, fuzz_denial_proofs)
// hand every input to.

#include <cstddef>
#include <cstdint>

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

    // Hands the size bytes at data to ProcessReply as the reply, kept in
    // RawReply as a lookup keeps it (the lookup's JSON reads its question
    // entries from there). With checkId the resolver expects the reply's own
    // identifier, so that the check passes and the whole reply is read, and
    // the results are cleared first; without, nothing is checked and the
    // records join the earlier ones. Only the resolver's own exceptions
    // (EIdException and its kin, EListError) are expected; any other escapes
    // as a finding. RawReply was freed by Reset, so its buffer has the
    // reply's own size: AddressSanitizer sees a read past a vector's end only
    // where its memory ends, not where a shorter reply in it ends.
    void Process(const std::uint8_t* data, std::size_t size, bool checkId) {
        TBytes& reply = Resolver.RawReply;
        reply.assign(data, data + size);
        if (checkId && reply.size() >= 2) Resolver.Header.ID = static_cast<std::uint16_t>(reply[0] << 8 | reply[1]);
        try {
            Resolver.ProcessReply(reply, checkId, checkId);
        } catch (const EIdException&) {
        } catch (const EListError&) {
        }
    }

    // The same for a reply already in a buffer of its own.
    void Process(const TBytes& reply, bool checkId) { Process(reply.data(), reply.size(), checkId); }

    // Puts the resolver back in its first state and frees what the input left
    // in it. Freeing it within the same input matters: libFuzzer runs an input
    // again, looking for a leak, whenever it allocated more than it freed.
    void Reset() {
        Resolver.Header = initialHeader_;
        Resolver.RawReply = TBytes();
        Resolver.Results = TQueryResult();
    }

    TIdQuenvar Resolver;

private:
    SharedResolver() = default;
    const TDNSHeader initialHeader_ = Resolver.Header;
};

}  // namespace quenvar::fuzz
