#pragma once
// A validating resolver for integration tests: Unbound on 127.0.0.1 and a
// free port, trusting the keys it is given, asking only an authoritative
// server of the tests' own on loopback (every zone, the root included, is a
// stub to it, and queries leave from 127.0.0.1 alone), everything it writes
// in a temporary directory, and stopped by its PID.

#include <sys/types.h>

#include <string>
#include <vector>

namespace quenvar::testing {

// A zone that Unbound asks only of these servers ("127.0.0.61@5353"); every
// server's port is its own, as root hints cannot say.
struct UnboundStub {
    std::string Zone;
    std::vector<std::string> Servers;
};

class UnboundServer {
public:
    // Starts Unbound and waits until it answers for the first zone of
    // trustAnchors' owners; throws std::runtime_error with its log when it
    // does not come up. trustAnchors are DNSKEY or DS records in zone-file
    // form ("signed.test. DNSKEY 257 3 13 ..."); every query goes to
    // 127.0.0.1 at authorityPort.
    UnboundServer(int authorityPort, std::vector<std::string> trustAnchors, std::string probeName);
    // The same, asking each zone of a tree of servers at its own servers:
    // the root's stub stands for the root hints (whose addresses carry no
    // port; Unbound takes a root hints file and a stub of "." as two hints
    // and ignores the second), and every zone below for the referral to it,
    // so that every query goes to loopback.
    UnboundServer(std::vector<UnboundStub> stubs, std::vector<std::string> trustAnchors, std::string probeName);
    ~UnboundServer();
    UnboundServer(const UnboundServer&) = delete;
    UnboundServer& operator=(const UnboundServer&) = delete;

    int Port() const { return port_; }

    // Whether Unbound is installed here.
    static bool Available();

    // The key-signing keys (flags 257) that the server at 127.0.0.1:port
    // publishes for zone, as trust anchors in zone-file form.
    static std::vector<std::string> KeySigningKeys(int port, const std::string& zone);

private:
    void Launch(const std::vector<UnboundStub>& stubs, const std::vector<std::string>& trustAnchors,
                const std::string& probeName);
    void WriteConfig(const std::vector<UnboundStub>& stubs, const std::vector<std::string>& trustAnchors) const;
    void WaitUntilServing(const std::string& probeName);
    std::string Log() const;
    void Stop();

    std::string directory_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace quenvar::testing
