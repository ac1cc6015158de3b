// libFuzzer target: the OPT record reader and its presentation.
//
// Input layout: byte 0 picks what the rest is. Low bit clear: a whole
// message, given to ReadOptRecord. Low bit set: OPT record data, given to
// ParseEdnsOptions.
//
// What must hold: only EIdMalformedReply is raised; decoded options give
// back exactly the data they came from; each option's decoded parts agree
// with its bytes (a cookie of 8 client bytes and 0 or 8 to 32 server bytes,
// a subnet address of the bytes its prefix covers, padding of its length);
// and the pseudo-section lines and the JSON are printable ASCII.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Edns.h"
#include "Exceptions.h"
#include "OptPseudoSection.h"

namespace {

using namespace quenvar;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "OPT record: %s\n", what);
    std::abort();
}

void CheckPrintable(const std::string& text) {
    for (const char c : text)
        if (c < 0x20 || c > 0x7E) Fail("a byte outside printable ASCII in the presentation");
}

// Lines of printable ASCII, each ended by a line break.
void CheckLines(const std::string& text) {
    if (!text.empty() && text.back() != '\n') Fail("a pseudo-section that does not end its last line");
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        CheckPrintable(text.substr(start, end - start));
        start = end + 1;
    }
}

void CheckDecoded(const TEdnsOption& option) {
    if (const auto* nsid = std::get_if<TNsidOption>(&option.Value)) {
        if (nsid->Id != option.Data) Fail("an NSID other than its data");
    } else if (const auto* cookie = std::get_if<TCookieOption>(&option.Value)) {
        const std::size_t server = cookie->Server.size();
        if (cookie->Client.size() != edns::ClientCookieSize || (server != 0 && (server < 8 || server > 32)))
            Fail("a cookie of a size its standard does not allow");
    } else if (const auto* subnet = std::get_if<TClientSubnet>(&option.Value)) {
        if (subnet->Address.size() != (subnet->SourcePrefix + 7u) / 8u) Fail("a subnet address unlike its prefix");
    } else if (const auto* padding = std::get_if<TPaddingOption>(&option.Value)) {
        if (padding->Length != option.Data.size()) Fail("padding of another length than its data");
    }
    CheckPrintable(OptionLine(option));
}

void CheckPresented(const TEdnsData& opt) {
    for (const TEdnsOption& option : opt.Options) CheckDecoded(option);
    CheckLines(OptPseudoSection(opt));
    CheckPrintable(OptAsJson(opt).dump());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const TBytes rest(data + 1, data + size);
    try {
        if ((data[0] & 1) == 0) {
            const std::optional<TEdnsData> opt = ReadOptRecord(rest);
            if (opt) CheckPresented(*opt);
            return 0;
        }
        TEdnsData opt;
        opt.Options = ParseEdnsOptions(rest);
        if (EncodeEdnsOptions(opt.Options) != rest) Fail("options that do not give back their data");
        CheckPresented(opt);
    } catch (const EIdMalformedReply&) {
        // A malformed OPT record: the one failure allowed.
    }
    return 0;
}
