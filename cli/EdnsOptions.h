#pragma once
// The command line's EDNS options, and what they make of a resolver.
//
// EDNS is on by default with a 1232-byte payload, as dig and kdig send it:
//   --noedns            the plain query, without an OPT record
//   --bufsize N         the UDP payload size advertised (0 to 65535)
//   --dnssec            the DO bit: DNSSEC records wanted
//   --nsid              ask for the server's identifier
//   --cookie[=HEX]      send a cookie: a random client cookie, or HEX (a client
//                       cookie of 8 bytes, maybe followed by a server cookie
//                       of 8 to 32)
//   --subnet ADDR/LEN   the client subnet option
//   --padding[=BLOCK]   pad the query to a multiple of BLOCK bytes (default 128)

#include <functional>
#include <optional>
#include <string>

#include "Edns.h"
#include "IdQuenvar.h"

namespace quenvar::cli {

struct TCliEdns {
    TEdnsSettings Settings = DefaultSettings();
    TBytes Cookie;  // as given with --cookie=HEX; empty: the resolver's own
    bool NoEdns = false;
    std::optional<std::string> FirstOption;  // the first option that needs EDNS, for --noedns's complaint

    static TEdnsSettings DefaultSettings() {
        TEdnsSettings settings;
        settings.Enabled = true;
        settings.UdpPayloadSize = 1232;
        return settings;
    }

    friend bool operator==(const TCliEdns&, const TCliEdns&) = default;
};

// Takes the option called name when it is an EDNS option, with attached the
// value written into its word ("--cookie=..."); value() reads a value that
// the option needs from the next argument. False for every other option.
// A bad value raises EUsageError.
bool TakeEdnsOption(const std::string& name, const std::optional<std::string>& attached,
                    const std::function<std::string()>& value, TCliEdns& edns);

// After all options: --noedns with an option that needs EDNS raises EUsageError.
void CheckEdnsOptions(TCliEdns& edns);

// Sets the resolver's EDNS, and a given cookie for the server it asks.
void ConfigureEdns(TIdQuenvar& resolver, const TCliEdns& edns);

}  // namespace quenvar::cli
