/*
 * Builds a set of test keys and certificates by running certtool through the shell in a fresh
 * temporary directory. The constructor does all the work in order of need: templates, keys, CAs,
 * the certificates signed by one of them, and last the pins read from certtool's output. The
 * destructor removes the directory, so the paths handed out are good only while the object lives.
 */
#include "TestCertificates.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "ChildProcess.h"

namespace quenvar::testing {

namespace {

constexpr const char* CerttoolPath = "/usr/bin/certtool";

}  // namespace

bool TestCertificates::Available() { return ::access(CerttoolPath, X_OK) == 0; }

TestCertificates::TestCertificates() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quenvar-certs-XXXXXX").string();
    // mkdtemp replaces the X characters in pattern itself, so the real name is known only after
    // this call.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    directory_ = pattern;
    try {
        const std::string server = std::string("cn = \"") + ServerName + "\"\ndns_name = \"" + ServerName +
                                   "\"\ntls_www_server\nsigning_key\nencryption_key\n";
        Write("ca.tmpl", "cn = \"Quenvar test CA\"\nca\ncert_signing_key\nexpiration_days = 2\n");
        Write("other-ca.tmpl", "cn = \"Some other CA\"\nca\ncert_signing_key\nexpiration_days = 2\n");
        Write("server.tmpl", server + "ip_address = \"127.0.0.1\"\nexpiration_days = 2\n");
        Write("name-only.tmpl", server + "expiration_days = 2\n");
        Write("expired.tmpl", server + "ip_address = \"127.0.0.1\"\n"
                                       "activation_date = \"2020-01-01 00:00:00 UTC\"\n"
                                       "expiration_date = \"2020-02-01 00:00:00 UTC\"\n");
        // ECDSA keys: made in milliseconds, where RSA takes a while.
        for (const char* key : {"ca", "other-ca", "server", "other"})
            Run(std::string("--generate-privkey --key-type=ecdsa --outfile ") + key + ".key");
        Run("--generate-self-signed --load-privkey ca.key --template ca.tmpl --outfile ca.pem");
        Run("--generate-self-signed --load-privkey other-ca.key --template other-ca.tmpl --outfile other-ca.pem");
        // Signing needs ca.pem and ca.key from the steps above. All three certificates share
        // server.key, so one pin fits them all.
        for (const char* certificate : {"server", "name-only", "expired"})
            Run(std::string("--generate-certificate --load-privkey server.key --load-ca-certificate ca.pem "
                            "--load-ca-privkey ca.key --template ") +
                certificate + ".tmpl --outfile " + certificate + ".pem");
        pin_ = PinOf("server.key");
        otherPin_ = PinOf("other.key");
    } catch (...) {
        // A constructor that throws gets no destructor call, so the directory has to be removed
        // here.
        std::filesystem::remove_all(directory_);
        throw;
    }
}

TestCertificates::~TestCertificates() {
    std::error_code ignored;
    // The overload with an error code reports failure without throwing, which a destructor must
    // not do.
    std::filesystem::remove_all(directory_, ignored);
}

std::string TestCertificates::Run(const std::string& arguments) const {
    // The cd lets the arguments use bare file names. Error text joins the normal output, so the
    // exception below can show it.
    const std::string command = "cd '" + directory_ + "' && " + CerttoolPath + " " + arguments + " 2>&1";
    const ProcessOutcome outcome = RunProcess({"/bin/sh", "-c", command});
    if (outcome.ExitStatus != 0) throw std::runtime_error("certtool " + arguments + " failed:\n" + outcome.Out);
    return outcome.Out;
}

void TestCertificates::Write(const std::string& name, const std::string& text) const {
    std::ofstream out(directory_ + "/" + name, std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + name);
}

std::string TestCertificates::PinOf(const std::string& key) const {
    const std::string info = Run("--pubkey-info --load-privkey " + key);
    const std::string marker = "pin-sha256:";
    const std::size_t at = info.find(marker);
    if (at == std::string::npos) throw std::runtime_error("certtool gave no pin:\n" + info);
    const std::size_t start = at + marker.size();
    // The pin runs to the end of its line: "pin-sha256:AbC=" and a newline give "AbC=". Without a
    // line end, find_first_of returns npos and substr stops at the end of the text.
    return info.substr(start, info.find_first_of("\r\n", start) - start);
}

}  // namespace quenvar::testing
