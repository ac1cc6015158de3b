#pragma once
// A small DNS tree of real servers for following names down from the root:
// knotd instances on 127.0.0.2 .. 127.0.0.22, all on one port, each serving
// only the zones the tree gives it. The root `.` and `test.` have two servers
// each; below test. every zone but clean.test. holds one fault that a walk
// from the root should notice (a lame server, an older serial with other
// data, an older serial with the same data, NS sets of parent and child that
// differ, missing or wrong glue, a name server that does not exist, a loop
// of referrals). The zone files are written from the table
// in KnotHierarchy.cpp, so the description here is what the servers serve.
// A tree is 21 knotd of some 40 threads each: the ctest cases that start one
// take RESOURCE_LOCK knot_hierarchy, so that one runs at a time.

#include <memory>
#include <string>
#include <vector>

#include "KnotServer.h"

namespace quenvar::testing {

// A name server as an NS record names it, with an address: in a delegation
// the one that the parent's referral gives (glue, or the parent's own A record
// of a name inside the parent), at a zone's apex the A record inside the zone.
// Empty: none there.
struct HierarchyNameServer {
    std::string Name;     // "ns1.clean.test."
    std::string Address;  // "127.0.0.6", or empty
};

struct HierarchyZone {
    std::string Origin;  // "clean.test."
    // What the parent's delegation says: its NS records and their glue. For
    // the root: the root hints.
    std::vector<HierarchyNameServer> Delegation;
    // What the zone's own apex says: its NS records, and the A records of
    // those inside the zone.
    std::vector<HierarchyNameServer> Apex;
    // The addresses of the instances that serve the zone as it is now.
    std::vector<std::string> Serving;
    // Instances that serve an older version: serial one lower, OlderRecords.
    std::vector<std::string> ServingOlder;
    std::string Records;       // further lines of the zone, names relative to Origin
    std::string OlderRecords;  // the same lines in the older version
    std::string Fault;         // what is wrong with the zone, for messages; empty when nothing
};

// The serial of every zone as it is now; the older version has Serial - 1.
inline constexpr unsigned long HierarchySerial = 2027010102;

class KnotHierarchy {
public:
    // Starts every instance of the tree at once on one port free on all of
    // their addresses, and returns when each answers for its zones; throws
    // std::runtime_error with knotd's log when one does not come up. The root
    // hints file is written before the servers start.
    KnotHierarchy();
    ~KnotHierarchy();
    KnotHierarchy(const KnotHierarchy&) = delete;
    KnotHierarchy& operator=(const KnotHierarchy&) = delete;

    // The port every instance listens on.
    int Port() const { return port_; }

    // Every zone of the tree, the root first, then test., then the zones below it.
    static const std::vector<HierarchyZone>& Zones();
    // The zone with this origin ("lame.test."); throws std::out_of_range for another.
    static const HierarchyZone& Zone(const std::string& origin);
    // The root servers' names and addresses (the root's delegation).
    static const std::vector<HierarchyNameServer>& RootServers();

    // The root hints in zone-file form: an NS record of "." for each root
    // server and the A record of its address, as /usr/share/dns/root.hints
    // writes them.
    static std::string RootHintsText();
    // A file holding RootHintsText(), removed with the tree.
    const std::string& RootHintsPath() const { return rootHintsPath_; }

    // The zone file of a zone as it is now, or in its older version.
    static std::string ZoneText(const HierarchyZone& zone, bool older = false);

private:
    void Start();
    void Stop();

    std::string directory_;
    std::string rootHintsPath_;
    int port_ = 0;
    std::vector<std::unique_ptr<KnotServer>> servers_;
};

}  // namespace quenvar::testing
