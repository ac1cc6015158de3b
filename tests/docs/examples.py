#!/usr/bin/env python3
"""The console examples of README.md and of the manual pages' EXAMPLES
sections, run against private knotd servers and compared with what they show.

    tests/docs/examples.py SOURCE_DIR QUENVAR_CLI

An example is a line "$ COMMAND" in a console block (a fenced block of
README.md whose first line begins with "$ ", or an .EX/.EE block of a page's
EXAMPLES section), followed by the output it shows: stdout and stderr as a
terminal shows them. Rules:
  - A block that shows no output at all is a list of commands to read, not to
    run (such as "quenvar-cli @SERVER -x 192.0.2.80"); it is reported as such.
  - Every other command runs in bash, in the block's order; "echo $?" gives the
    previous command's exit status.
  - Every command, run or not, must stay on this machine when a reader pastes
    it: the servers it names (@SERVER, -s, an --https URL's host) are on
    loopback, and a zone it asks --nssearch of is one of the zones below, whose
    name servers are all on loopback.
  - The port that a block names with -p is replaced by the port the servers got.
  - A line "..." stands for any number of lines; blank lines at the end of an
    output are only the gap before the next example.
  - What changes from run to run is masked on both sides (MASKS).

The servers, all on one port (as the README describes them):
  127.0.0.1  the demo zone docs/demo/demo.zone (quenvar.test., serial 2024010101;
             its name servers are 127.0.0.1 and 127.0.0.3, as scripts/demo serves it)
  127.0.0.2  silent: takes queries, never answers
  127.0.0.3  the demo zone one serial later (2024010102), as scripts/demo serves it
             too, and nss.test. (2024010101)
  127.0.0.4  nss.test. one serial later (2024010102)
  127.0.0.5  the root of the demo's tree, docs/demo/root.zone, for --trace
  127.0.0.6  test. of the demo's tree, docs/demo/test.zone, which delegates
             quenvar.test. to 127.0.0.1 and 127.0.0.3
nss.test.'s name servers are 127.0.0.3 and 127.0.0.4, for --nssearch.

Where it may, the script runs in a network namespace of its own (unshare
--net), so that no example can reach anything but these servers.
"""

import dataclasses
import difflib
import functools
import glob
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

PORT_SERVERS = ["127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"]
SILENT = "127.0.0.2"

NSS_ZONE = """$ORIGIN nss.test.
$TTL 3600
@   SOA ns1 hostmaster {serial} 7200 900 1209600 300
@   NS  ns1
@   NS  ns2
ns1 A   127.0.0.3
ns2 A   127.0.0.4
"""

# (pattern, replacement) for what differs from run to run.
MASKS = [
    (re.compile(r"\bid: \d+"), "id: ID"),
    (re.compile(r'"ID":\d+'), '"ID":ID'),
    (re.compile(r"Query time: \d+ msec"), "Query time: T msec"),
    (re.compile(r'"queryTimeMs":\d+'), '"queryTimeMs":T'),
    (re.compile(r"^;; WHEN: .*"), ";; WHEN: W"),
    # --repeat's tries and --nssearch's lines ("in 0.771 ms", "in 1 ms."), --repeat's summary
    (re.compile(r" in \d+(\.\d+)? ms\b"), " in T ms"),
    (re.compile(r"= [\d.]+/[\d.]+/[\d.]+ msec"), "= T/T/T msec"),
]


@dataclasses.dataclass
class Example:
    where: str  # "README.md:231"
    command: str
    shown: list


@dataclasses.dataclass
class Block:
    where: str
    examples: list

    def shows_output(self):
        return any(line.strip() for example in self.examples for line in example.shown)


def examples_of(lines, where):
    """The examples in a console block's (line number, text) pairs."""
    examples = []
    for number, line in lines:
        if line.startswith("$ "):
            examples.append(Example(f"{where}:{number}", line[2:], []))
        elif examples:
            examples[-1].shown.append(line)
    for example in examples:
        while example.shown and not example.shown[-1].strip():
            example.shown.pop()
    return examples


def readme_blocks(path):
    name = os.path.basename(path)
    blocks, block = [], None
    with open(path, encoding="utf-8") as readme:
        for number, line in enumerate(readme.read().splitlines(), 1):
            if line.startswith("```"):
                if block is None:
                    block = (number, [])
                else:
                    first, body = block
                    if body and body[0][1].startswith("$ "):
                        blocks.append(Block(f"{name}:{first}", examples_of(body, name)))
                    block = None
            elif block is not None:
                block[1].append((number, line))
    return blocks


def roff_text(line):
    """An example line of a page as the reader sees it."""
    line = re.sub(r"\\f(\(..|\[[^\]]*\]|.)", "", line)
    return line.replace("\\-", "-").replace("\\&", "").replace("\\e", "\\")


def man_blocks(path):
    name = "docs/man/" + os.path.basename(path)
    blocks, body, section = [], None, ""
    with open(path, encoding="utf-8") as page:
        for number, line in enumerate(page.read().splitlines(), 1):
            if line.startswith(".SH"):
                section = line[3:].strip().strip('"')
            elif section != "EXAMPLES":
                continue
            elif line.startswith(".EX"):
                body = []
            elif line.startswith(".EE"):
                if body:
                    blocks.append(Block(f"{name}:{body[0][0]}", examples_of(body, name)))
                body = None
            elif body is not None and not line.startswith("."):
                body.append((number, roff_text(line)))
    return blocks


def masked(lines):
    result = []
    for line in lines:
        for pattern, replacement in MASKS:
            line = pattern.sub(replacement, line)
        result.append(line)
    return result


def matches(shown, printed):
    """Whether printed is shown, each "..." line standing for any lines."""

    @functools.cache
    def match(i, j):
        if i == len(shown):
            return j == len(printed)
        if shown[i] == "...":
            return match(i + 1, j) or (j < len(printed) and match(i, j + 1))
        return j < len(printed) and shown[i] == printed[j] and match(i + 1, j + 1)

    return match(0, 0)


def filled(shown, printed):
    """shown with each "..." replaced by the printed lines up to the next
    shown line: the diff then shows only what really differs."""
    def find(line, start):
        return printed.index(line, start) if line in printed[start:] else None

    result, j = [], 0
    for i, line in enumerate(shown):
        if line != "...":
            result.append(line)
            found = find(line, j)
            j = j if found is None else found + 1
            continue
        following = shown[i + 1] if i + 1 < len(shown) else None
        end = len(printed) if following is None else find(following, j)
        if end is None:
            result.append(line)
        else:
            result.extend(printed[j:end])
            j = end
    return result


def server_host(server):
    """The host of @SERVER text: [IPv6]:PORT, [IPv6], a bare IPv6 address, HOST:PORT or HOST."""
    if server.startswith("["):
        return server[1:].split("]")[0]
    return server if server.count(":") > 1 else server.split(":")[0]


def why_not_runnable(command):
    """Why a command may not run here (None when it may): each quenvar-cli in
    it that looks something up names its servers, all of them on loopback."""
    for part in re.split(r"[|;&]", command):
        if "quenvar-cli" not in part or re.search(r"\s(-h|--help|--version|--list-types)\b", part):
            continue
        servers = (re.findall(r"(?:^|\s)@(\S+)", part) + re.findall(r"(?:^|\s)-s\s*(\S+)", part) +
                   re.findall(r"--https=https://([^/\s]+)", part))
        if not servers:
            return "it names no server (an example must name its server)"
        outside = [server for server in servers
                   if server_host(server) != "::1" and not re.fullmatch(r"127\.\d+\.\d+\.\d+", server_host(server))]
        if outside:
            return f"it names {', '.join(outside)}, outside loopback (a block that shows no output is not run)"
    return None


def zone_name_server_addresses(zone_text):
    """The addresses of a zone file's name servers (its NS records' targets'
    A and AAAA records), for the simple zone files of this script and of
    docs/demo/: one record a line, owner names relative or @, IN optional."""
    targets, addresses = set(), {}
    for line in zone_text.splitlines():
        words = line.split(";")[0].split()
        if len(words) < 3 or line[0].isspace():
            continue
        if words[1] == "IN":
            words = [words[0]] + words[2:]
        owner, kind, data = words[0], words[1], words[2]
        if kind == "NS":
            targets.add(data)
        elif kind in ("A", "AAAA"):
            addresses.setdefault(owner, []).append(data)
    return sorted(address for target in targets for address in addresses.get(target, [f"{target} (no address)"]))


def is_loopback(address):
    return address == "::1" or re.fullmatch(r"127\.\d+\.\d+\.\d+", address) is not None


def why_off_the_machine(command, zones):
    """Why a command would ask a server outside loopback when pasted (None when
    it would not): a server it names, or a name server of the zone it asks
    --nssearch of. zones maps a zone's name to its file's text."""
    reason = why_not_runnable(command)
    if reason and "outside loopback" in reason:
        return reason
    for part in re.split(r"[|;&]", command):
        if not re.search(r"(?:^|\s)[-+]{1,2}nssearch\b", part):
            continue
        # The zone is the name of the question: a word with a dot that is no
        # option, no server and no address.
        for zone in [word for word in part.split()[1:] if "." in word and not word.startswith(("-", "+", "@"))
                     and not re.fullmatch(r"[\d.]+", word)]:
            reason = why_zone_leaves(zone, zones)
            if reason:
                return reason
    return None


def why_zone_leaves(zone, zones):
    """Why --nssearch of a zone would ask outside loopback (None when it would not)."""
    text = zones.get(zone.rstrip(".") + ".")
    if text is None:
        return f"--nssearch {zone}: a zone that no docs server serves, whose name servers may be anywhere"
    outside = [address for address in zone_name_server_addresses(text) if not is_loopback(address)]
    if outside:
        return f"--nssearch {zone} asks the zone's name servers {', '.join(outside)}, outside loopback"
    return None


def port_replacer(block, port):
    """Replaces the port that the block's commands give with -p by port, in
    commands and in shown output."""
    documented = re.search(r"-p (\d+)", " ".join(example.command for example in block.examples))
    if documented is None:
        return lambda text: text
    pattern = re.compile(rf"(?<![\d.]){documented.group(1)}(?!\d)")
    return lambda text: pattern.sub(str(port), text)


def run_block(block, port, cli_dir, config_home):
    """Runs a block's examples; returns the failures' reports."""
    with_port = port_replacer(block, port)
    # An empty XDG_CONFIG_HOME: the reader's own options file does not shape the examples.
    env = dict(os.environ, PATH=cli_dir + os.pathsep + os.environ.get("PATH", ""), XDG_CONFIG_HOME=config_home)
    failures, status = [], 0
    for example in block.examples:
        reason = why_not_runnable(example.command)
        if reason:
            failures.append(f"{example.where}: cannot run $ {example.command}\n  {reason}")
            continue
        run = subprocess.run(["bash", "-c", f"(exit {status}); {with_port(example.command)}"], env=env,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             timeout=60)
        status = run.returncode
        printed = run.stdout.decode("utf-8", "replace").splitlines()
        while printed and not printed[-1].strip():
            printed.pop()
        shown = masked([with_port(line) for line in example.shown])
        printed = masked(printed)
        if matches(shown, printed):
            print(f"ok    {example.where}: $ {example.command}")
            continue
        diff = difflib.unified_diff(filled(shown, printed), printed, f"shown in {example.where}",
                                    "printed now (port replaced, run-to-run values masked)", lineterm="")
        failures.append(f"{example.where}: the example is stale: $ {example.command}\n" + "\n".join(diff))
    return failures


# --- the servers ---

def free_port():
    """A port free for UDP and TCP on every server address."""
    for _ in range(50):
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        taken = []
        try:
            for address in PORT_SERVERS:
                for kind in (socket.SOCK_DGRAM, socket.SOCK_STREAM):
                    taken.append(socket.socket(socket.AF_INET, kind))
                    taken[-1].bind((address, port))
            return port
        except OSError:
            continue
        finally:
            for held in taken:
                held.close()
    raise SystemExit("examples: no port free on all of " + ", ".join(PORT_SERVERS))


class Knotd:
    """A private knotd on address@port serving the zones {origin: text}."""

    def __init__(self, address, port, zones, cli):
        self.address, self.port, self.zones = address, port, zones
        self.folder = tempfile.mkdtemp(prefix="quenvar-examples-knot.")
        zone_entries = ""
        for origin, text in zones.items():
            path = os.path.join(self.folder, origin + "zone")
            with open(path, "w", encoding="utf-8") as zone:
                zone.write(text)
            zone_entries += f'  - domain: "{origin}"\n    file: "{path}"\n    zonefile-sync: -1\n'
        config = os.path.join(self.folder, "knot.conf")
        with open(config, "w", encoding="utf-8") as conf:
            conf.write(f"""server:
    rundir: "{self.folder}"
    listen: {address}@{port}
database:
    storage: "{self.folder}"
control:
    listen: "{self.folder}/knot.sock"
log:
  - target: stderr
    any: warning
acl:
  - id: loopback-transfer
    address: [127.0.0.0/8, ::1]
    action: transfer
template:
  - id: default
    acl: loopback-transfer
zone:
{zone_entries}""")
        self.log = open(os.path.join(self.folder, "knotd.log"), "w+", encoding="utf-8")
        self.process = subprocess.Popen([find_tool("knotd"), "-c", config], stdout=self.log, stderr=self.log,
                                        stdin=subprocess.DEVNULL)
        try:
            self.wait_until_serving(cli)
        except BaseException:
            self.stop()
            raise

    def wait_until_serving(self, cli):
        for origin in self.zones:
            for _ in range(100):
                if self.process.poll() is not None:
                    break
                probe = subprocess.run([cli, f"@{self.address}", "-p", str(self.port), "-w", "500", "--short",
                                        origin, "SOA"], capture_output=True)
                if probe.returncode == 0 and probe.stdout.strip():
                    break
                time.sleep(0.1)
            else:
                self.fail(f"does not serve {origin}")
            if self.process.poll() is not None:
                self.fail("stopped")

    def fail(self, what):
        self.log.seek(0)
        raise SystemExit(f"examples: knotd on {self.address}@{self.port} {what}; its log:\n{self.log.read()}")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait()
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def find_tool(name):
    """A program on PATH or in /usr/sbin, where knotd is but a user's PATH may not look."""
    return shutil.which(name) or shutil.which(name, path="/usr/sbin")


def with_serial(zone_text, old, new):
    if old not in zone_text:
        raise SystemExit(f"examples: the demo zone has no serial {old}")
    return zone_text.replace(old, new, 1)


def start_servers(source, port, cli):
    with open(os.path.join(source, "docs/demo/demo.zone"), encoding="utf-8") as demo_file:
        demo = demo_file.read()
    tree = {}
    for origin, name in ((".", "root.zone"), ("test.", "test.zone")):
        with open(os.path.join(source, "docs/demo", name), encoding="utf-8") as zone_file:
            tree[origin] = zone_file.read()
    silent = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)  # queries queue up unread
    silent.bind((SILENT, port))
    servers = []
    try:
        for address, zones in [
            ("127.0.0.1", {"quenvar.test.": demo}),
            ("127.0.0.3", {"quenvar.test.": with_serial(demo, "2024010101", "2024010102"),
                           "nss.test.": NSS_ZONE.format(serial="2024010101")}),
            ("127.0.0.4", {"nss.test.": NSS_ZONE.format(serial="2024010102")}),
            ("127.0.0.5", {".": tree["."]}),
            ("127.0.0.6", {"test.": tree["test."]}),
        ]:
            servers.append(Knotd(address, port, zones, cli))
    except BaseException:
        for server in servers:
            server.stop()
        silent.close()
        raise
    return silent, servers


def in_own_network():
    """Re-runs this script in a network namespace of its own with loopback up,
    where unshare may make one; returns when it may not (or already runs there)."""
    if os.environ.get("QUENVAR_EXAMPLES_NETNS"):
        subprocess.run([find_tool("ip"), "link", "set", "lo", "up"], check=True)
        print("examples: in a network namespace of its own")
        return
    if find_tool("unshare") is None or find_tool("ip") is None:
        return
    unshare = [find_tool("unshare"), "--net"] + ([] if os.geteuid() == 0 else ["--map-root-user"])
    if subprocess.run(unshare + ["true"], capture_output=True).returncode != 0:
        print("examples: no network namespace could be made; the examples ask loopback servers only")
        return
    os.environ["QUENVAR_EXAMPLES_NETNS"] = "1"
    os.execvp(unshare[0], unshare + [sys.executable] + sys.argv)


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: examples.py SOURCE_DIR QUENVAR_CLI")
    source, cli = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    for tool in ("knotd", "jq"):
        if find_tool(tool) is None:
            raise SystemExit(f"examples: {tool} is missing; scripts/setup installs it")
    in_own_network()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))

    blocks = readme_blocks(os.path.join(source, "README.md"))
    for page in sorted(glob.glob(os.path.join(source, "docs/man/*.1"))):
        blocks += man_blocks(page)
    runnable = [block for block in blocks if block.shows_output()]
    for block in blocks:
        if not block.shows_output():
            print(f"not run, shows no output: {block.where}")
    if not runnable:
        raise SystemExit("examples: no example that shows output was found")

    # Checked before anything runs, for the examples that are not run too.
    with open(os.path.join(source, "docs/demo/demo.zone"), encoding="utf-8") as demo_file:
        zones = {"quenvar.test.": demo_file.read(), "nss.test.": NSS_ZONE.format(serial="2024010101")}
    leaving = [f"{example.where}: $ {example.command}\n  {reason}"
               for block in blocks for example in block.examples
               if (reason := why_off_the_machine(example.command, zones))]
    if leaving:
        for failure in leaving:
            print("\nFAIL  " + failure)
        print(f"\n{len(leaving)} example(s) would ask servers outside this machine; none is run")
        return 1

    port = free_port()
    silent, servers = start_servers(source, port, cli)
    try:
        failures = []
        with tempfile.TemporaryDirectory(prefix="quenvar-examples-config.") as config_home:
            for block in runnable:
                failures += run_block(block, port, os.path.dirname(cli), config_home)
    finally:
        for server in servers:
            server.stop()
        silent.close()
    for failure in failures:
        print("\nFAIL  " + failure)
    print(f"\n{len(failures)} stale or unrunnable example(s)" if failures else "\nevery example shows what it prints")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
