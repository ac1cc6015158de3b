/*
 * Runs a dnsdist process as a child for as long as its object lives. Construction makes a
 * temporary directory, picks four different TCP ports, writes a configuration that listens on
 * them, starts the program and then queries it until it answers. The process ID and the directory
 * are the state that the steps share: the log lies beside the configuration, and its text is
 * handed to the wait for use when the start fails. Teardown ends the process first and removes the
 * directory after it.
 */
#include "DnsdistServer.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "IdQuenvar.h"
#include "ServerStartup.h"

namespace quenvar::testing {

namespace {

constexpr const char* DnsdistPath = "/usr/bin/dnsdist";

std::string Local(int port) { return "\"127.0.0.1:" + std::to_string(port) + "\""; }

// Nothing is escaped, so the text must hold no quotation mark, backslash or line break, or the
// configuration no longer parses.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

// Binds to port 0, for which the kernel picks an unused port, and reads the number back. The port
// is not reserved after the close: another process may take it, and two calls may give the same
// number.
int FreeTcpPort() {
    int tcp = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = ::bind(tcp, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(tcp, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(tcp);
    if (!bound) throw std::runtime_error("no free loopback port");
    return ntohs(address.sin_port);
}

bool DnsdistServer::Available() { return ::access(DnsdistPath, X_OK) == 0; }

DnsdistServer::DnsdistServer(int backendPort, const std::string& probeName, const TestCertificates& certificates) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quenvar-dnsdist-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    directory_ = pattern;
    tlsPort_ = FreeTcpPort();
    // Each loop draws again until the port differs from those already chosen, because two
    // listeners cannot share one.
    do httpsPort_ = FreeTcpPort(); while (httpsPort_ == tlsPort_);
    do expiredTlsPort_ = FreeTcpPort(); while (expiredTlsPort_ == tlsPort_ || expiredTlsPort_ == httpsPort_);
    do nameOnlyTlsPort_ = FreeTcpPort();
    while (nameOnlyTlsPort_ == tlsPort_ || nameOnlyTlsPort_ == httpsPort_ || nameOnlyTlsPort_ == expiredTlsPort_);

    // The one key goes with all three certificates, so it must match each of them.
    const std::string key = Quoted(certificates.ServerKey());
    std::ostringstream conf;
    // No security-status query through the system's resolver: nothing but
    // the tests' own knotd is ever asked. No plain DNS listener either.
    conf << "setSecurityPollSuffix(\"\")\n"
         << "newServer{address=\"127.0.0.1:" << backendPort << "\", checkName=" << Quoted(probeName)
         << ", checkType=\"SOA\"}\n"
         << "addTLSLocal(" << Local(tlsPort_) << ", " << Quoted(certificates.Server()) << ", " << key << ")\n"
         << "addDOHLocal(" << Local(httpsPort_) << ", " << Quoted(certificates.Server()) << ", " << key
         << ", \"/dns-query\")\n"
         << "addTLSLocal(" << Local(expiredTlsPort_) << ", " << Quoted(certificates.Expired()) << ", " << key << ")\n"
         << "addTLSLocal(" << Local(nameOnlyTlsPort_) << ", " << Quoted(certificates.NameOnly()) << ", " << key
         << ")\n";
    const std::string config = directory_ + "/dnsdist.conf";
    // The temporary stream is flushed and closed at the end of this statement, before the child
    // can read the file.
    std::ofstream(config) << conf.str();

    const std::string log = directory_ + "/dnsdist.log";
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        std::FILE* out = std::freopen(log.c_str(), "w", stderr);
        if (out) ::dup2(::fileno(stderr), STDOUT_FILENO);
        ::execl(DnsdistPath, "dnsdist", "--supervised", "--disable-syslog", "-C", config.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    try {
        WaitUntilServing(probeName, certificates.CA());
    } catch (...) {
        // A constructor that throws gets no destructor call, so the child and the directory must
        // go here.
        Stop();
        throw;
    }
}

DnsdistServer::~DnsdistServer() { Stop(); }

// May run twice: each part resets its own field. The test for a positive PID matters, since kill
// with -1 signals every process it may reach.
void DnsdistServer::Stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    if (!directory_.empty()) {
        // With an error code the removal does not throw on a file system error, which would end
        // the program from the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
        directory_.clear();
    }
}

void DnsdistServer::WaitUntilServing(const std::string& probeName, const std::string& caFile) {
    TIdQuenvar probe;
    probe.Host = "127.0.0.1";
    probe.Port = tlsPort_;
    probe.Transport = TTransport::TLS;
    probe.Tls.CAFile = caFile;
    probe.WaitingTime = 1000;
    probe.QueryType = {qtSOA};
    // Not answering yet may also be its backend not yet marked up.
    AwaitAnswers(probe, {probeName}, pid_, "dnsdist over TLS", [this] { return Log(); },
                 std::chrono::milliseconds(100));
}

std::string DnsdistServer::Log() const {
    std::ifstream in(directory_ + "/dnsdist.log");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace quenvar::testing
