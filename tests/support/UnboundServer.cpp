/*
 * Runs a validating unbound on loopback as a child process, in front of authoritative servers that
 * the test provides. Both constructors end in Launch, which makes a directory, picks a port,
 * writes the configuration, forks and then waits for an answer to the probe name. KeySigningKeys
 * can be called beforehand to read a zone's keys from a running server in the form the
 * constructors take as trust anchors. From the fork on, pid_ above zero means there is a child to
 * end and reap.
 */
#include "UnboundServer.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "Base64.h"
#include "IdQuenvar.h"
#include "ServerStartup.h"
#include "KnotServer.h"

namespace quenvar::testing {

namespace {

constexpr const char* UnboundPath = "/usr/sbin/unbound";
constexpr std::uint16_t TypeDNSKEY = 48;
// 256 for a zone key plus 1 for a secure entry point; zone-signing keys, with 256, are passed
// over.
constexpr std::uint16_t KeySigningKeyFlags = 257;

}  // namespace

bool UnboundServer::Available() { return ::access(UnboundPath, X_OK) == 0; }

std::vector<std::string> UnboundServer::KeySigningKeys(int port, const std::string& zone) {
    TIdQuenvar resolver;
    resolver.Host = "127.0.0.1";
    resolver.Port = port;
    resolver.QueryTypeCodes = {TypeDNSKEY};
    // A DNSKEY set can outgrow the 512 bytes that DNS over UDP allows without EDNS.
    resolver.Edns.Enabled = true;
    resolver.Edns.UdpPayloadSize = 4096;
    resolver.Resolve(zone);
    std::vector<std::string> anchors;
    for (const auto& record : resolver.Results) {
        const TBytes& data = record->RData;
        // The four bytes are the fixed fields read below; shorter data would be read past its end.
        if (record->TypeCode != TypeDNSKEY || data.size() < 4) continue;
        // High byte first: the bytes 1 and 1 give 1 * 256 + 1 = 257.
        const int flags = data[0] << 8 | data[1];
        if (flags != KeySigningKeyFlags) continue;
        // flags, protocol, algorithm, then the key itself in base64.
        anchors.push_back(zone + (zone.ends_with('.') ? "" : ".") + " DNSKEY " + std::to_string(flags) + " " +
                          std::to_string(data[2]) + " " + std::to_string(data[3]) + " " +
                          Base64Encode(TBytes(data.begin() + 4, data.end())));
    }
    if (anchors.empty()) throw std::runtime_error("no key-signing DNSKEY for " + zone);
    return anchors;
}

UnboundServer::UnboundServer(int authorityPort, std::vector<std::string> trustAnchors, std::string probeName) {
    // Each trusted zone is asked of the authority; so is the root, so that
    // no other name leads anywhere but to loopback.
    const std::string authority = "127.0.0.1@" + std::to_string(authorityPort);
    std::vector<UnboundStub> stubs;
    // The zone is the anchor's text up to the first blank: "alg13.test. DNSKEY 257 ..." gives
    // "alg13.test.".
    for (const std::string& anchor : trustAnchors) stubs.push_back({anchor.substr(0, anchor.find(' ')), {authority}});
    stubs.push_back({".", {authority}});
    Launch(stubs, trustAnchors, probeName);
}

UnboundServer::UnboundServer(std::vector<UnboundStub> stubs, std::vector<std::string> trustAnchors,
                             std::string probeName) {
    Launch(stubs, trustAnchors, probeName);
}

void UnboundServer::Launch(const std::vector<UnboundStub>& stubs, const std::vector<std::string>& trustAnchors,
                           const std::string& probeName) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quenvar-unbound-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    directory_ = pattern;
    port_ = FreeLoopbackPort();
    // The port must be chosen by now, as it goes into the file, and the file must exist before the
    // child starts.
    WriteConfig(stubs, trustAnchors);

    const std::string config = directory_ + "/unbound.conf";
    const std::string log = directory_ + "/unbound.log";
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    // The child sends its error stream to the log and then points standard output at the same
    // file. Option -d keeps unbound in the foreground, so pid_ is the server itself. If it cannot
    // be executed, the child exits with 127, which AwaitAnswers reports as an exit at start.
    if (pid_ == 0) {
        std::FILE* out = std::freopen(log.c_str(), "w", stderr);
        if (out) ::dup2(::fileno(stderr), STDOUT_FILENO);
        ::execl(UnboundPath, "unbound", "-d", "-c", config.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // A constructor that throws gets no destructor call, so the child and the directory are dealt
    // with here. The exception already carries the log's text.
    try {
        WaitUntilServing(probeName);
    } catch (...) {
        Stop();
        throw;
    }
}

UnboundServer::~UnboundServer() { Stop(); }

// May be called again: pid_ and directory_ are reset once dealt with. After AwaitAnswers has
// reaped the child pid_ is -1, so no signal goes to a process id that may be in use again.
void UnboundServer::Stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    // With QUENVAR_KEEP_UNBOUND_DIR set, to whatever value, the configuration and log stay on disk
    // to be looked at.
    if (!directory_.empty() && std::getenv("QUENVAR_KEEP_UNBOUND_DIR") == nullptr) {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
        directory_.clear();
    }
}

void UnboundServer::WriteConfig(const std::vector<UnboundStub>& stubs,
                                const std::vector<std::string>& trustAnchors) const {
    std::ostringstream conf;
    conf << "server:\n"
         << "    interface: 127.0.0.1@" << port_ << "\n"
         << "    port: " << port_ << "\n"
         << "    do-ip6: no\n"
         // The authority is on loopback, and queries leave from there alone.
         << "    do-not-query-localhost: no\n"
         << "    outgoing-interface: 127.0.0.1\n"
         << "    username: \"\"\n"
         << "    chroot: \"\"\n"
         << "    directory: \"" << directory_ << "\"\n"
         << "    pidfile: \"" << directory_ << "/unbound.pid\"\n"
         << "    use-syslog: no\n"
         << "    logfile: \"\"\n"
         << "    verbosity: 1\n"
         // Why an answer is bogus, in the log and as an extended error in the reply.
         << "    val-log-level: 2\n"
         << "    ede: yes\n"
         << "    module-config: \"validator iterator\"\n"
         << "    qname-minimisation: no\n"
         // Unbound answers names under test. itself (RFC 6761) unless told not to.
         << "    local-zone: \"test.\" nodefault\n";
    // These lines belong to the server: clause, so they have to come before the first stub-zone:
    // line opens another.
    for (const std::string& anchor : trustAnchors) conf << "    trust-anchor: \"" << anchor << "\"\n";
    for (const UnboundStub& stub : stubs) {
        conf << "stub-zone:\n"
             << "    name: \"" << stub.Zone << "\"\n";
        for (const std::string& server : stub.Servers) conf << "    stub-addr: " << server << "\n";
    }
    conf << "remote-control:\n"
         << "    control-enable: no\n";
    std::ofstream out(directory_ + "/unbound.conf", std::ios::trunc);
    out << conf.str();
    if (!out) throw std::runtime_error("cannot write " + directory_ + "/unbound.conf");
}

void UnboundServer::WaitUntilServing(const std::string& probeName) {
    TIdQuenvar probe;
    probe.Host = "127.0.0.1";
    probe.Port = port_;
    probe.WaitingTime = 1000;
    probe.QueryType = {qtSOA};
    // pid_ goes in by reference and comes back as -1 if unbound exits early. The log is read
    // through the lambda when a failure is reported, so it holds what was written up to then.
    AwaitAnswers(probe, {probeName}, pid_, "unbound", [this] { return Log(); }, std::chrono::milliseconds(50));
}

// Reads the file anew at each call, so it can be used while unbound is still writing.
std::string UnboundServer::Log() const {
    std::ifstream in(directory_ + "/unbound.log");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace quenvar::testing
