#pragma once
// A real authoritative server for integration tests: knotd, started on
// 127.0.0.1 and a free port with the tests' own zones, everything it writes in
// a temporary directory, and stopped by its PID.

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace quenvar::testing {

struct KnotZone {
    std::string Origin;  // "example.test."
    std::string Text;    // the zone file
    // "nsec" or "nsec3": knotd signs the zone itself (ECDSA P-256 keys it
    // makes, NSEC or NSEC3 with 8 bytes of salt); empty: not signed.
    std::string Signing = {};
    // A TSIG key ("hmac-sha256:NAME:BASE64", as dig's -y writes it) that
    // knotd knows and requires for transfers of this zone; empty: transfers
    // go to any loopback client unsigned.
    std::string TransferKey = {};
    // When set, knotd's mod-cookies guards the zone with badcookie-slip 1:
    // a UDP query without a server cookie that knotd made (a first query
    // with only a client cookie) is answered BADCOOKIE with a fresh server
    // cookie; queries without any cookie are answered as usual.
    bool StrictCookies = false;
};

// A loopback port free for both UDP and TCP right now.
int FreeLoopbackPort();

// A port free for UDP and TCP on every one of these loopback addresses right
// now, for a tree of servers on one port.
int PortFreeOnAddresses(const std::vector<std::string>& addresses);

class KnotServer {
public:
    // The identifier that knotd gives when asked for it (NSID).
    static constexpr const char* Nsid = "quenvar-knot";

    // Starts knotd and waits until it answers for every zone's SOA; throws
    // std::runtime_error with knotd's log when it does not come up. It listens
    // on the loopback address given, on the port given or else a free one:
    // knotds on 127.0.0.2, 127.0.0.3, ... with one port stand for the name
    // servers of a zone.
    explicit KnotServer(std::vector<KnotZone> zones, std::string address = "127.0.0.1", int port = 0);
    explicit KnotServer(KnotZone zone) : KnotServer(std::vector<KnotZone>{std::move(zone)}) {}
    ~KnotServer();
    KnotServer(const KnotServer&) = delete;
    KnotServer& operator=(const KnotServer&) = delete;

    int Port() const { return port_; }
    const std::string& Directory() const { return directory_; }

    // Rewrites a zone's file and makes knotd load it again (for IXFR tests).
    void ReplaceZone(const KnotZone& zone);

    // Whether knotd is installed here.
    static bool Available();

private:
    std::string ZonePath(const std::string& origin) const;
    void WriteConfig() const;
    std::string StrictCookiesModule() const;
    void WaitUntilServing();
    std::string Log() const;
    void Stop();

    std::vector<KnotZone> zones_;
    std::string directory_;
    std::string address_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// knotd instances that share one port, each on an address of its own with its own zones.
struct KnotInstance {
    std::string Address;
    std::vector<KnotZone> Zones;
};

// Starts every instance at once on a port free on all their addresses, sets
// port to it, and returns them when each answers. A port free when checked
// may be taken before knotd binds it (another test picking at the same time):
// one more try on a new port then. Throws std::runtime_error, its text
// starting with what, when one does not come up.
std::vector<std::unique_ptr<KnotServer>> StartKnotInstances(const std::vector<KnotInstance>& instances, int& port,
                                                            const std::string& what);
// Stops them all at once, since knotd takes a moment to shut down.
void StopKnotInstances(std::vector<std::unique_ptr<KnotServer>>& servers);

}  // namespace quenvar::testing
