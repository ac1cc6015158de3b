/*
 * Empties Results, has CollectRecords read as many records as the header's three counts add up to,
 * and turns an Exception into false.
 */
#include "ErrorReply.h"

namespace quenvar {

bool CollectErrorReplyRecords(TIdQuenvar& resolver) {
    resolver.Results.Clear();
    const TDNSHeader& header = resolver.Header;
    const int count = header.ANCount + header.NSCount + header.ARCount;
    if (count == 0) return true;
    try {
        resolver.CollectRecords(header, resolver.RawReply, true, count);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

}  // namespace quenvar
