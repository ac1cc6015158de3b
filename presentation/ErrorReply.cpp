/*
 * Reads a raw reply's three record sections in one call, turning a reading exception into a false
 * result.
 */
#include "ErrorReply.h"

namespace quenvar {

bool CollectErrorReplyRecords(TIdQuenvar& resolver, std::string* failure) {
    // Clearing comes first, so a reply that counts no records leaves no stale results.
    resolver.Results.Clear();
    const TDNSHeader& header = resolver.Header;
    const int count = header.ANCount + header.NSCount + header.ARCount;
    if (count == 0) return true;
    try {
        resolver.CollectRecords(header, resolver.RawReply, true, count);
        return true;
    } catch (const Exception& error) {
        if (failure != nullptr) *failure = error.Message();
        return false;
    }
}

}  // namespace quenvar
