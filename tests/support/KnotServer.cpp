/*
 * Runs real knotd processes for tests, each with a temporary directory holding its zone files,
 * configuration and log. The constructor writes the zone files and the configuration, forks knotd
 * and returns once its zones answer; Stop ends the process before it removes the directory.
 * ReplaceZone depends on the same paths and configuration, and failures carry the log text that
 * Log reads back. StartKnotInstances builds several servers in parallel on one port picked by
 * PortFreeOnAddresses, and StopKnotInstances takes them down in parallel.
 */
#include "KnotServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "IdQuenvar.h"
#include "ServerStartup.h"

namespace quenvar::testing {

namespace {

constexpr const char* KnotdPath = "/usr/sbin/knotd";
constexpr const char* KnotcPath = "/usr/sbin/knotc";

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::trunc);
    out << text;
    // One check covers both steps: a stream that failed to open also fails the write.
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

// A loopback port free for both UDP and TCP right now.
int FreeLoopbackPort() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        // The UDP socket stays open while TCP is tried, so the port remains claimed until both
        // answers are known.
        int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Binding with port 0 lets the kernel choose; getsockname then puts the chosen port into
        // the same structure, which the TCP bind reuses.
        socklen_t length = sizeof address;
        ::bind(udp, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(udp, reinterpret_cast<sockaddr*>(&address), &length);
        int tcp = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bool free = ::bind(tcp, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(tcp);
        ::close(udp);
        if (free) return ntohs(address.sin_port);
    }
    throw std::runtime_error("no free loopback port");
}

int PortFreeOnAddresses(const std::vector<std::string>& addresses) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        // The kernel's pick on 127.0.0.1, then checked on each address.
        int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof any;
        ::bind(probe, reinterpret_cast<sockaddr*>(&any), sizeof any);
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&any), &length);
        ::close(probe);
        bool free = true;
        for (const std::string& text : addresses) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            // Copied as it stands, already in network byte order; only the returned value goes
            // through ntohs.
            address.sin_port = any.sin_port;
            ::inet_pton(AF_INET, text.c_str(), &address.sin_addr);
            for (int type : {SOCK_DGRAM, SOCK_STREAM}) {
                int socket = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
                // After one failed bind the short circuit skips further binds, but the socket is
                // still made and closed on each pass.
                free = free && ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
                ::close(socket);
            }
            if (!free) break;
        }
        if (free) return ntohs(any.sin_port);
    }
    throw std::runtime_error("no port free on every address of the tree");
}

bool KnotServer::Available() { return ::access(KnotdPath, X_OK) == 0; }

KnotServer::KnotServer(std::vector<KnotZone> zones, std::string address, int port)
    : zones_(std::move(zones)), address_(std::move(address)) {
    if (zones_.empty()) throw std::runtime_error("knotd needs at least one zone");
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string
    // and afterwards holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "quenvar-knot-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    directory_ = pattern;
    // The port must be settled before WriteConfig, which puts it into the listen line.
    port_ = port != 0 ? port : FreeLoopbackPort();
    for (const KnotZone& zone : zones_) WriteFile(ZonePath(zone.Origin), zone.Text);
    WriteConfig();

    const std::string config = directory_ + "/knot.conf";
    const std::string log = directory_ + "/knotd.log";
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    // The child sends stderr and stdout to knotd.log, the file that Log reads, and then becomes
    // knotd. If execl fails, _exit ends the child with 127 without running the exit handlers
    // inherited from the test process.
    if (pid_ == 0) {
        std::FILE* out = std::freopen(log.c_str(), "w", stderr);
        if (out) ::dup2(::fileno(stderr), STDOUT_FILENO);
        ::execl(KnotdPath, "knotd", "-c", config.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    try {
        WaitUntilServing();
    } catch (...) {
        // A constructor that throws gets no destructor call, so the process and the directory have
        // to be cleaned up here.
        Stop();
        throw;
    }
}

KnotServer::~KnotServer() { Stop(); }

// May be called repeatedly: each half resets the member that guards it.
void KnotServer::Stop() {
    // The guard matters because kill with a pid of -1 would signal every process the user may
    // signal. Waiting afterwards reaps the child and ensures knotd no longer uses the directory
    // when it is removed.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    // Setting the variable to anything, even an empty value, keeps the directory for inspection.
    if (!directory_.empty() && std::getenv("QUENVAR_KEEP_KNOT_DIR") == nullptr) {
        // The error_code overload reports file system errors without throwing, which suits a call
        // made from the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
        directory_.clear();
    }
}

std::string KnotServer::ZonePath(const std::string& origin) const {
    std::string file = origin;
    // "example.test." becomes example.test.zone in the directory; the root "." becomes empty here
    // and is stored as root.zone.
    if (!file.empty() && file.back() == '.') file.pop_back();
    return directory_ + "/" + (file.empty() ? "root" : file) + ".zone";
}

// The mod-cookies instance of zones with StrictCookies: every query with a
// client cookie and no valid server cookie gets BADCOOKIE (slip 1).
std::string KnotServer::StrictCookiesModule() const {
    for (const KnotZone& zone : zones_)
        if (zone.StrictCookies)
            return "mod-cookies:\n"
                   "  - id: strict\n"
                   "    badcookie-slip: 1\n";
    // An empty string adds nothing to the configuration, so the module section appears only when
    // some zone refers to it.
    return {};
}

// The sections are written so that keys, ACLs, policies, the module and the template precede the
// zones that name them. In the template, zonefile-sync -1 stops knotd from writing zone files
// back, while zonefile-load difference with journalled changes turns a rewritten file into the
// increments that IXFR serves.
void KnotServer::WriteConfig() const {
    std::ostringstream conf;
    conf << "server:\n"
         << "    rundir: \"" << directory_ << "\"\n"
         << "    listen: " << address_ << "@" << port_ << "\n"
         << "    nsid: \"" << Nsid << "\"\n"
         // A transfer client that pauses between messages must not be cut off.
         << "    tcp-io-timeout: 30000\n"
         << "    tcp-remote-io-timeout: 30000\n"
         << "database:\n"
         << "    storage: \"" << directory_ << "\"\n"
         << "    journal-db: \"" << directory_ << "/journal\"\n"
         << "    timer-db: \"" << directory_ << "/timers\"\n"
         << "control:\n"
         << "    listen: \"" << directory_ << "/knot.sock\"\n"
         << "log:\n"
         << "  - target: stderr\n"
         << "    any: info\n";
    // Each zone's transfer key: known to knotd (keys before the ACLs that
    // name them), and the only way to transfer that zone.
    std::ostringstream keys;
    std::ostringstream keyAcls;
    std::set<std::string> named;
    for (const KnotZone& zone : zones_) {
        if (zone.TransferKey.empty()) continue;
        const std::size_t first = zone.TransferKey.find(':');
        const std::size_t last = zone.TransferKey.rfind(':');
        // For "hmac-sha256:NAME:BASE64" first is 11 and last is 16, so the name is the 4
        // characters from position 12.
        const std::string name = zone.TransferKey.substr(first + 1, last - first - 1);
        // The first zone to use a name decides its algorithm and secret; a later key with the same
        // name is not compared with it.
        if (!named.insert(name).second) continue;  // zones may share a key
        keys << "  - id: " << name << "\n"
             << "    algorithm: " << zone.TransferKey.substr(0, first) << "\n"
             << "    secret: " << zone.TransferKey.substr(last + 1) << "\n";
        keyAcls << "  - id: transfer-with-" << name << "\n"
                << "    address: [127.0.0.0/8, ::1]\n"
                << "    key: " << name << "\n"
                << "    action: transfer\n";
    }
    if (!keys.str().empty()) conf << "key:\n" << keys.str();
    conf << "acl:\n"
         << "  - id: loopback-transfer\n"
         << "    address: [127.0.0.0/8, ::1]\n"
         << "    action: transfer\n"
         << keyAcls.str()
         << "policy:\n"
         << "  - id: nsec\n"
         << "    nsec3: off\n"
         << "  - id: nsec3\n"
         << "    nsec3: on\n"
         << "    nsec3-iterations: 1\n"
         << "    nsec3-salt-length: 8\n"
         << StrictCookiesModule()
         << "template:\n"
         << "  - id: default\n"
         << "    storage: \"" << directory_ << "\"\n"
         << "    zonefile-sync: -1\n"
         << "    zonefile-load: difference\n"
         << "    journal-content: changes\n"
         << "    semantic-checks: off\n"
         << "    acl: loopback-transfer\n"
         << "zone:\n";
    for (const KnotZone& zone : zones_) {
        conf << "  - domain: \"" << zone.Origin << "\"\n"
             << "    file: \"" << ZonePath(zone.Origin) << "\"\n";
        // The value is used directly as a policy id, so it has to be "nsec" or "nsec3", the two
        // defined above.
        if (!zone.Signing.empty())
            conf << "    dnssec-signing: on\n"
                 << "    dnssec-policy: " << zone.Signing << "\n";
        if (zone.StrictCookies) conf << "    module: mod-cookies/strict\n";
        // An acl line in the zone replaces the template's loopback-transfer, which is what rules
        // out unsigned transfers here.
        if (!zone.TransferKey.empty()) {
            const std::size_t first = zone.TransferKey.find(':');
            conf << "    acl: transfer-with-"
                 << zone.TransferKey.substr(first + 1, zone.TransferKey.rfind(':') - first - 1) << "\n";
        }
    }
    WriteFile(directory_ + "/knot.conf", conf.str());
}

void KnotServer::WaitUntilServing() {
    TIdQuenvar probe;
    probe.Host = address_;
    probe.Port = port_;
    probe.WaitingTime = 1000;  // per probe; a busy machine may answer a first query slowly
    probe.QueryType = {qtSOA};
    // knotd loads its zones one by one: each must answer before the tests ask.
    // The library writes the root as the empty name.
    std::vector<std::string> origins;
    for (const KnotZone& zone : zones_) origins.push_back(zone.Origin == "." ? "" : zone.Origin);
    // The log is passed as a callable so that it is read when asked for, not before knotd has
    // written to it.
    AwaitAnswers(probe, origins, pid_, "knotd", [this] { return Log(); }, std::chrono::milliseconds(50));
}

// The origin must be one given to the constructor, because knot.conf is not rewritten; zones_ also
// keeps the earlier text.
void KnotServer::ReplaceZone(const KnotZone& zone) {
    WriteFile(ZonePath(zone.Origin), zone.Text);
    // The command goes through the shell, hence the single quotes around the path and the origin.
    // Only standard output is discarded.
    const std::string command = std::string(KnotcPath) + " -c '" + directory_ + "/knot.conf' zone-reload '" +
                                zone.Origin + "' >/dev/null";
    // knotd answers queries a little before its control socket takes
    // commands, so a reload right after start-up is tried again for a while.
    for (int attempt = 0; std::system(command.c_str()) != 0; ++attempt) {
        // The command runs up to 51 times with 50 sleeps of 100 ms between, so even a lasting
        // error takes at least 5 seconds to surface.
        if (attempt == 50) throw std::runtime_error("knotc zone-reload failed:\n" + Log());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Reads whatever has been written so far; a log file that cannot be opened gives an empty string.
std::string KnotServer::Log() const {
    std::ifstream in(directory_ + "/knotd.log");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::unique_ptr<KnotServer>> StartKnotInstances(const std::vector<KnotInstance>& instances, int& port,
                                                            const std::string& what) {
    std::vector<std::string> addresses;
    for (const KnotInstance& instance : instances) addresses.push_back(instance.Address);
    for (int attempt = 1;; ++attempt) {
        port = PortFreeOnAddresses(addresses);
        // Each server is built on its own thread, since its constructor blocks until knotd
        // answers. The tasks hold references into instances, which stay valid because every future
        // is collected before the function leaves.
        std::vector<std::future<std::unique_ptr<KnotServer>>> starting;
        for (const KnotInstance& instance : instances)
            starting.push_back(std::async(std::launch::async, [&instance, port] {
                return std::make_unique<KnotServer>(instance.Zones, instance.Address, port);
            }));
        std::vector<std::unique_ptr<KnotServer>> servers;
        std::string failure;
        for (auto& server : starting) {
            try {
                servers.push_back(server.get());
            } catch (const std::exception& error) {
                // The loop goes on after a failure, so servers that did start are still collected
                // and can be stopped. The first error in instance order is the one reported.
                if (failure.empty()) failure = error.what();
            }
        }
        if (failure.empty()) return servers;
        // The servers that came up are stopped before the next attempt, which picks a port afresh.
        StopKnotInstances(servers);
        if (attempt == 2) throw std::runtime_error(what + " did not come up: " + failure);
    }
}

void StopKnotInstances(std::vector<std::unique_ptr<KnotServer>>& servers) {
    std::vector<std::future<void>> stopping;
    // Ownership moves into the task, and the lambda is mutable so that it can reset the pointer,
    // which runs the destructor and waits for that knotd to exit.
    for (auto& server : servers)
        stopping.push_back(
            std::async(std::launch::async, [stopped = std::move(server)]() mutable { stopped.reset(); }));
    for (auto& stopped : stopping) stopped.get();
    // Only moved-from null pointers remain by now; clearing leaves the caller an empty vector.
    servers.clear();
}

}  // namespace quenvar::testing
