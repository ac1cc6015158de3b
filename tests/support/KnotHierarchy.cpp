/*
 * Turns one table of zones into zone files, root hints and a set of running knotd instances.
 * ParentOf finds the delegations by comparing origins, ZoneText writes a zone from its own apex
 * and its children's Delegation entries, and Instances regroups the result by server address. The
 * constructor makes a temporary directory, writes the hints and calls Start; Stop undoes both,
 * from the destructor or when Start fails. Since parent and child text come from separate fields
 * of the same table, a fault is made by letting Delegation, Apex and Serving disagree.
 */
#include "KnotHierarchy.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <stdexcept>

namespace quenvar::testing {

namespace {

// The tree. Addresses: 127.0.0.2-3 the root, 4-5 test., 6 to 22 the zones
// below it; 127.0.0.7 (a server of clean.test.) is also named as a server of
// lame.test., which it does not serve.
const std::vector<HierarchyZone> Tree = {
    {".",
     {{"a.root.test.", "127.0.0.2"}, {"b.root.test.", "127.0.0.3"}},
     {{"a.root.test.", "127.0.0.2"}, {"b.root.test.", "127.0.0.3"}},
     {"127.0.0.2", "127.0.0.3"}, {}, "", "", ""},
    {"test.",
     {{"ns1.test.", "127.0.0.4"}, {"ns2.test.", "127.0.0.5"}},
     {{"ns1.test.", "127.0.0.4"}, {"ns2.test.", "127.0.0.5"}},
     {"127.0.0.4", "127.0.0.5"}, {},
     // The root servers' own names live here, below the root's cut at test.
     "a.root A 127.0.0.2\nb.root A 127.0.0.3\n", "", ""},
    {"clean.test.",
     {{"ns1.clean.test.", "127.0.0.6"}, {"ns2.clean.test.", "127.0.0.7"}},
     {{"ns1.clean.test.", "127.0.0.6"}, {"ns2.clean.test.", "127.0.0.7"}},
     {"127.0.0.6", "127.0.0.7"}, {},
     // ns-other serves outofzone.test.; gone.clean.test. is left out on purpose.
     "www A 192.0.2.1\nns-other A 127.0.0.19\n", "", ""},
    {"lame.test.",
     {{"ns1.lame.test.", "127.0.0.8"}, {"ns2.lame.test.", "127.0.0.7"}},
     {{"ns1.lame.test.", "127.0.0.8"}, {"ns2.lame.test.", "127.0.0.7"}},
     {"127.0.0.8"}, {}, "www A 192.0.2.3\n", "",
     "ns2.lame.test. (127.0.0.7) does not serve the zone and answers REFUSED"},
    {"serial.test.",
     {{"ns1.serial.test.", "127.0.0.9"}, {"ns2.serial.test.", "127.0.0.10"}},
     {{"ns1.serial.test.", "127.0.0.9"}, {"ns2.serial.test.", "127.0.0.10"}},
     {"127.0.0.9"}, {"127.0.0.10"}, "www A 192.0.2.20\n", "www A 192.0.2.10\n",
     "ns2.serial.test. (127.0.0.10) serves an older serial with another www address"},
    {"nsmismatch.test.",
     {{"ns1.nsmismatch.test.", "127.0.0.11"}, {"ns2.nsmismatch.test.", "127.0.0.12"}},
     {{"ns1.nsmismatch.test.", "127.0.0.11"}, {"ns3.nsmismatch.test.", "127.0.0.13"}},
     {"127.0.0.11", "127.0.0.12", "127.0.0.13"}, {}, "www A 192.0.2.4\n", "",
     "the parent names ns1 and ns2, the zone itself ns1 and ns3"},
    {"noglue.test.",
     {{"ns1.noglue.test.", "127.0.0.14"}, {"ns2.noglue.test.", ""}},
     {{"ns1.noglue.test.", "127.0.0.14"}, {"ns2.noglue.test.", "127.0.0.15"}},
     {"127.0.0.14", "127.0.0.15"}, {}, "www A 192.0.2.5\n", "",
     "the parent gives no glue for ns2.noglue.test., a name inside the zone"},
    {"badglue.test.",
     {{"ns1.badglue.test.", "127.0.0.16"}, {"ns2.badglue.test.", "127.0.0.16"}},
     {{"ns1.badglue.test.", "127.0.0.16"}, {"ns2.badglue.test.", "127.0.0.17"}},
     {"127.0.0.16", "127.0.0.17"}, {}, "www A 192.0.2.6\n", "",
     "the parent's glue for ns2.badglue.test. is 127.0.0.16, the zone's A 127.0.0.17"},
    {"nxns.test.",
     {{"ns1.nxns.test.", "127.0.0.18"}, {"gone.clean.test.", ""}},
     {{"ns1.nxns.test.", "127.0.0.18"}, {"gone.clean.test.", ""}},
     {"127.0.0.18"}, {}, "www A 192.0.2.7\n", "",
     "name server gone.clean.test. does not exist (NXDOMAIN)"},
    {"outofzone.test.",
     {{"ns-other.clean.test.", ""}},
     {{"ns-other.clean.test.", ""}},
     {"127.0.0.19"}, {}, "www A 192.0.2.8\n", "",
     "its only name server is in clean.test., without glue: found through the tree"},
    {"cname.test.",
     {{"ns1.cname.test.", "127.0.0.20"}},
     {{"ns1.cname.test.", "127.0.0.20"}},
     {"127.0.0.20"}, {}, "www CNAME www.clean.test.\n", "",
     "www.cname.test. is an alias of www.clean.test., in another zone"},
    {"stale.test.",
     {{"ns1.stale.test.", "127.0.0.21"}, {"ns2.stale.test.", "127.0.0.22"}},
     {{"ns1.stale.test.", "127.0.0.21"}, {"ns2.stale.test.", "127.0.0.22"}},
     {"127.0.0.21"}, {"127.0.0.22"}, "www A 192.0.2.9\n", "www A 192.0.2.9\n",
     "ns2.stale.test. (127.0.0.22) serves an older serial with the same www address"},
    // No server serves the next three.
    {"loop1.test.", {{"ns.loop2.test.", ""}}, {}, {}, {}, "", "",
     "its name server is inside loop2.test., whose name server is inside loop1.test."},
    {"loop2.test.", {{"ns.loop1.test.", ""}}, {}, {}, {}, "", "",
     "its name server is inside loop1.test., whose name server is inside loop2.test."},
    {"upward.test.", {{"ns1.test.", "127.0.0.4"}, {"ns2.test.", "127.0.0.5"}}, {}, {}, {}, "", "",
     "delegated to test.'s own servers, which refer back to themselves"},
};

// Whether name is origin or below it.
bool IsInside(const std::string& name, const std::string& origin) {
    // Needed apart: the test below would look for names ending in "..", and find none.
    if (origin == ".") return true;
    // The dot put before origin keeps the match on a label boundary: "xlame.test." ends with
    // "lame.test." but is not inside it.
    return name == origin || (name.size() > origin.size() && name.ends_with("." + origin));
}

// The zone of the tree whose cut is closest above origin; null for the root.
const HierarchyZone* ParentOf(const HierarchyZone& zone) {
    // Points into Tree, never to a copy, which is what lets ZoneText compare addresses.
    const HierarchyZone* parent = nullptr;
    for (const HierarchyZone& candidate : Tree) {
        if (candidate.Origin == zone.Origin || !IsInside(zone.Origin, candidate.Origin)) continue;
        // Comparing lengths in characters is enough, because every candidate here is a suffix of
        // the same origin and the longer one is therefore deeper. For lame.test. both "." and
        // "test." qualify, and "test." is kept.
        if (parent == nullptr || candidate.Origin.size() > parent->Origin.size()) parent = &candidate;
    }
    return parent;
}

// What each instance serves: its address and its zones' files.
std::map<std::string, std::vector<KnotZone>> Instances() {
    std::map<std::string, std::vector<KnotZone>> instances;
    for (const HierarchyZone& zone : Tree) {
        for (const std::string& address : zone.Serving)
            instances[address].push_back({zone.Origin, KnotHierarchy::ZoneText(zone)});
        for (const std::string& address : zone.ServingOlder)
            instances[address].push_back({zone.Origin, KnotHierarchy::ZoneText(zone, true)});
    }
    return instances;
}

}  // namespace

const std::vector<HierarchyZone>& KnotHierarchy::Zones() { return Tree; }

// Matches the whole origin, final dot included. The reference is to the table's own entry and can
// be passed on to ZoneText.
const HierarchyZone& KnotHierarchy::Zone(const std::string& origin) {
    for (const HierarchyZone& zone : Tree)
        if (zone.Origin == origin) return zone;
    throw std::out_of_range("no zone " + origin + " in the tree");
}

// Relies on the root being the first entry of Tree.
const std::vector<HierarchyNameServer>& KnotHierarchy::RootServers() { return Tree.front().Delegation; }

std::string KnotHierarchy::RootHintsText() {
    // Address records have no room for a port, so whoever reads the hints must take it from
    // Port(). The text depends on the table alone and can be written before a server runs.
    std::ostringstream text;
    text << "; The root servers of the test tree, on the tree's port.\n";
    for (const HierarchyNameServer& server : RootServers())
        text << ".                3600000  NS  " << server.Name << "\n"
             << server.Name << "     3600000  A   " << server.Address << "\n";
    return text.str();
}

// The zone must be an entry of Tree itself, as Zone() and Zones() give it. A copy would yield the
// same SOA and records but no delegations, since children are matched by the parent's address in
// memory.
std::string KnotHierarchy::ZoneText(const HierarchyZone& zone, bool older) {
    const std::string contact = "hostmaster." + (zone.Origin == "." ? "" : zone.Origin);
    // A zone with an empty Apex still gets an SOA with a primary name, though no NS lines.
    const std::string primary = zone.Apex.empty() ? "invalid." : zone.Apex.front().Name;
    std::ostringstream text;
    // The older version counts one down, from 2027010102 to 2027010101.
    text << "$ORIGIN " << zone.Origin << "\n$TTL 3600\n"
         << "@ SOA " << primary << " " << contact << " " << (older ? HierarchySerial - 1 : HierarchySerial)
         << " 7200 900 1209600 300\n";
    for (const HierarchyNameServer& server : zone.Apex) text << "@ NS " << server.Name << "\n";
    for (const HierarchyNameServer& server : zone.Apex)
        if (!server.Address.empty() && IsInside(server.Name, zone.Origin))
            text << server.Name << " A " << server.Address << "\n";
    text << (older ? zone.OlderRecords : zone.Records);
    // The delegations to the zones below, with glue only for names inside the child.
    for (const HierarchyZone& child : Tree) {
        // Takes direct children only: the root's file delegates test. but not clean.test., whose
        // closest parent is test.
        if (ParentOf(child) != &zone) continue;
        for (const HierarchyNameServer& server : child.Delegation)
            text << child.Origin << " NS " << server.Name << "\n";
        for (const HierarchyNameServer& server : child.Delegation)
            if (!server.Address.empty() && IsInside(server.Name, child.Origin))
                text << server.Name << " A " << server.Address << "\n";
    }
    return text.str();
}

KnotHierarchy::KnotHierarchy() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quenvar-tree-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so pattern holds the real path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    directory_ = pattern;
    rootHintsPath_ = directory_ + "/root.hints";
    std::ofstream(rootHintsPath_) << RootHintsText();
    try {
        Start();
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so without this call
        // the directory would stay behind.
        Stop();
        throw;
    }
}

KnotHierarchy::~KnotHierarchy() { Stop(); }

void KnotHierarchy::Start() {
    std::vector<KnotInstance> instances;
    // The map is a temporary that lives until the loop ends, so the zone texts can be moved out of
    // it; the address is a const key and is copied.
    for (auto& [address, zones] : Instances()) instances.push_back({address, std::move(zones)});
    // When this throws, servers_ is still empty and Stop has only the directory to remove.
    servers_ = StartKnotInstances(instances, port_, "the tree of knotd");
}

void KnotHierarchy::Stop() {
    StopKnotInstances(servers_);
    if (!directory_.empty()) {
        // With an error code, a file that cannot be deleted raises nothing. An exception here
        // would end the program when it left the destructor, or hide the reason for a failed start
        // in the constructor.
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
        // Together with the check above, makes a further call of Stop leave the file system alone.
        directory_.clear();
    }
}

}  // namespace quenvar::testing
