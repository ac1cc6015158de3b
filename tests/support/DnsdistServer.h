#pragma once
// A real DNS over TLS and DNS over HTTPS server for integration tests:
// dnsdist on 127.0.0.1 and free ports, in front of a knotd of the tests, with
// the throwaway certificates of TestCertificates. It asks nobody but that
// knotd (no security polling, no other backend), and is stopped by its PID.

#include <sys/types.h>

#include <string>

#include "TestCertificates.h"

namespace quenvar::testing {

class DnsdistServer {
public:
    // Starts dnsdist in front of the DNS server at 127.0.0.1:backendPort and
    // waits until it answers probeName's SOA over TLS; throws
    // std::runtime_error with dnsdist's log when it does not come up.
    DnsdistServer(int backendPort, const std::string& probeName, const TestCertificates& certificates);
    ~DnsdistServer();
    DnsdistServer(const DnsdistServer&) = delete;
    DnsdistServer& operator=(const DnsdistServer&) = delete;

    // Whether dnsdist is installed here.
    static bool Available();

    int TlsPort() const { return tlsPort_; }                  // the good certificate
    int HttpsPort() const { return httpsPort_; }              // the good certificate, path /dns-query
    int ExpiredTlsPort() const { return expiredTlsPort_; }    // a certificate that expired in 2020
    int NameOnlyTlsPort() const { return nameOnlyTlsPort_; }  // a certificate without IP address

private:
    void WaitUntilServing(const std::string& probeName, const std::string& caFile);
    std::string Log() const;
    void Stop();

    std::string directory_;
    int tlsPort_ = 0;
    int httpsPort_ = 0;
    int expiredTlsPort_ = 0;
    int nameOnlyTlsPort_ = 0;
    pid_t pid_ = -1;
};

// A loopback TCP port on which nothing listens right now.
int FreeTcpPort();

}  // namespace quenvar::testing
