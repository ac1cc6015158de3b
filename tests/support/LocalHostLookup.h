#pragma once
// Whether a failing host lookup stays on this machine, for tests that make one.

#include <fstream>
#include <sstream>
#include <string>

namespace quenvar::testing {

// True when getaddrinfo consults only /etc/hosts and glibc's own DNS resolver,
// which refuses a name with a 64-byte label before it opens any socket.
inline bool HostLookupOfBadLabelStaysLocal() {
    std::ifstream nsswitch("/etc/nsswitch.conf");
    std::string line;
    while (std::getline(nsswitch, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key != "hosts:") continue;
        for (std::string source; words >> source;) {
            if (source.front() == '[') continue;  // an action such as [NOTFOUND=return]
            if (source != "files" && source != "dns") return false;
        }
        return true;
    }
    return false;
}

}  // namespace quenvar::testing
