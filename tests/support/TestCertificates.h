#pragma once
// Throwaway certificates for TLS tests, made by certtool in a temporary
// directory: a CA, a server certificate from it for dns.quenvar.test and
// 127.0.0.1, one that expired long ago, one that names the host only, and an
// unrelated CA that trusts none of them. Removed again at the end.

#include <string>

namespace quenvar::testing {

class TestCertificates {
public:
    // The name and address every server certificate here is made for.
    static constexpr const char* ServerName = "dns.quenvar.test";

    // Throws std::runtime_error with certtool's output when it fails.
    TestCertificates();
    ~TestCertificates();
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    // Whether certtool is installed here.
    static bool Available();

    std::string CA() const { return directory_ + "/ca.pem"; }
    std::string OtherCA() const { return directory_ + "/other-ca.pem"; }
    std::string ServerKey() const { return directory_ + "/server.key"; }
    std::string Server() const { return directory_ + "/server.pem"; }     // name and address
    std::string Expired() const { return directory_ + "/expired.pem"; }   // 2020, same key
    std::string NameOnly() const { return directory_ + "/name-only.pem"; }  // no IP address, same key
    // The server key's pin as certtool computes it: base64 of the SHA-256 of
    // its SubjectPublicKeyInfo.
    const std::string& ServerKeyPin() const { return pin_; }
    // A well-formed pin of another key.
    const std::string& OtherKeyPin() const { return otherPin_; }

private:
    std::string Run(const std::string& arguments) const;
    void Write(const std::string& name, const std::string& text) const;
    std::string PinOf(const std::string& key) const;

    std::string directory_;
    std::string pin_;
    std::string otherPin_;
};

}  // namespace quenvar::testing
