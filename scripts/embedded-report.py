#!/usr/bin/env python3
"""Size report and stack check of the bare-metal build (cmake/embedded.cmake runs both as tests).

size:  arm-none-eabi-size of every object of the decoder library, then of each firmware, with
       the part of its flash and RAM that the decoder library's objects take after the linker
       dropped what the firmware never calls (read from the firmware's link map). --bound
       NAME=BYTES fails when the decoder's flash in firmware NAME is larger; --target NAME=BYTES
       only says whether it is within the goal, and by how much it is not.
stack: the deepest call chain from each public entry point, from the call graphs and stack use
       that -fcallgraph-info=su writes beside every object (<object>.ci). Calls into the C
       library (memcpy, memset, the allocator) count LIBRARY_CALL bytes; a call through a
       pointer goes to every function that --indirect CALLER=CALLEES names, or counts as a
       library call (the heap hooks, which a firmware leaves unset). --bound fails when the
       deepest open, press or query is deeper.
"""
import argparse
import os
import re
import subprocess
import sys

LIBRARY_CALL = 64  # newlib-nano's memcpy, memset, malloc and free need less than this

# The entry points an open, a press or a query goes through; recognition is reported apart.
PRESS_ENTRIES = re.compile(
    r"^(tolvane_(ctx_new|ctx_free|open_binary|decode|decode_combo|close|ac_\w+)|"
    r"dec_(open_binary|decode|decode_combo|close|ac_\w+))$")
RECOGNITION_ENTRIES = re.compile(r"^(tolvane|dec)_recognize$")


def run(cmd):
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout


# ---- size ----

def map_shares(map_path, library):
    """Bytes of flash and RAM that the library's objects take in a linked firmware."""
    flash = ram = 0
    in_map = False
    section = None
    pending = None
    with open(map_path, encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith("Linker script and memory map"):
                in_map = True
                continue
            if not in_map:
                continue
            out = re.match(r"^(\.\w[\w.]*)\s", line)
            if out:
                section = out.group(1)
                continue
            m = re.match(r"^ (\.\S+)(?:\s+(0x[0-9a-f]+)\s+(0x[0-9a-f]+)\s+(\S+))?\s*$", line)
            if m and m.group(2) is None:
                pending = m.group(1)
                continue
            if m:
                size, origin = int(m.group(3), 16), m.group(4)
            else:
                cont = re.match(r"^\s+(0x[0-9a-f]+)\s+(0x[0-9a-f]+)\s+(\S+)\s*$", line)
                if not cont or pending is None:
                    pending = None
                    continue
                size, origin = int(cont.group(2), 16), cont.group(3)
            pending = None
            if os.path.basename(library) not in origin:
                continue
            if section in (".text", ".ARM.exidx", ".init_array"):
                flash += size
            elif section == ".data":
                flash += size
                ram += size
            elif section == ".bss":
                ram += size
    return flash, ram


def elf_size(tool, elf):
    """text, data and bss of a linked program, without the heap and stack reservations."""
    sections = {}
    for line in run([tool, "-A", elf]).splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[1].isdigit():
            sections[fields[0]] = int(fields[1])
    text = sum(sections.get(n, 0) for n in (".text", ".ARM.exidx", ".init_array"))
    return text, sections.get(".data", 0), sections.get(".bss", 0)


def caller_data(tool, elf):
    """Bytes of flash that the firmware's binary takes (FW_BINARY and its length): the caller's
    data, read in place, which the baseline has no copy of and which is not the decoder's."""
    nm = os.path.join(os.path.dirname(tool), os.path.basename(tool).replace("size", "nm"))
    total = 0
    for line in run([nm, "-S", elf]).splitlines():
        fields = line.split()
        if len(fields) == 4 and fields[3] in ("FW_BINARY", "FW_BINARY_LENGTH"):
            total += int(fields[1], 16)
    return total


def size_report(args):
    tool = args.size
    print(f"== objects of {os.path.basename(args.library)} (before the linker drops anything)")
    print(run([tool, "-t", args.library]).rstrip())
    bounds = dict(b.split("=", 1) for b in args.bound)
    targets = dict(t.split("=", 1) for t in args.target)
    flashes = {}
    failed = False
    base_text, base_data, base_bss = elf_size(tool, args.baseline)
    print("\n== firmware: flash = text + data, RAM = data + bss (the heap and stack that the link")
    print("   script reserves are not counted). The decoder's part is what its objects take after")
    print("   the linker dropped what the firmware never calls; with link-time optimisation (_lto)")
    print("   the objects merge, and the part is what the firmware takes beyond the baseline")
    print("   (startup, semihosting, the caller's ir_time) and the binary it opens (FW_BINARY,")
    print("   the caller's data), the C library functions that the decoder calls (allocator,")
    print("   memcpy, memset) included.")
    print(f"{'firmware':<26}{'flash':>8}{'RAM':>8}{'decoder flash':>15}{'decoder RAM':>13}")
    print(f"{'fw_baseline':<26}{base_text + base_data:>8}{base_data + base_bss:>8}")
    for pair in args.firmware:
        fw, library = pair.split("=", 1)
        text, data, bss = elf_size(tool, fw)
        if library:
            flash, ram = map_shares(fw + ".map", library)
        else:
            flash = text + data - base_text - base_data - caller_data(tool, fw)
            ram = data + bss - base_data - base_bss
        name = os.path.splitext(os.path.basename(fw))[0]
        print(f"{name:<26}{text + data:>8}{data + bss:>8}{flash:>15}{ram:>13}")
        flashes[name] = flash
        bound = bounds.get(name)
        if bound is not None and flash > int(bound):
            print(f"   the decoder takes {flash} bytes of flash in {name}, more than {bound}")
            failed = True
    if targets:
        print("\n== the decoder's flash against its goals")
        for name, target in targets.items():
            if name not in flashes:
                continue
            flash, goal = flashes[name], int(target)
            verdict = "met" if flash <= goal else f"not met, {flash - goal} B over"
            print(f"{name:<26}{flash:>8} B, goal {goal} B: {verdict}")
    return 1 if failed else 0


# ---- stack ----

def parse_callgraphs(directory):
    """Nodes (title -> (name, bytes or None, file)) and edges (title -> [target titles])."""
    nodes, edges = {}, {}
    node_re = re.compile(r'^node: \{ title: "([^"]*)" label: "([^"]*)"')
    edge_re = re.compile(r'^edge: \{ sourcename: "([^"]*)" targetname: "([^"]*)"')
    for root, _, files in os.walk(directory):
        for name in sorted(files):
            if not name.endswith(".ci"):
                continue
            with open(os.path.join(root, name), encoding="utf-8", errors="replace") as f:
                for line in f:
                    m = node_re.match(line)
                    if m:
                        parts = m.group(2).split("\\n")
                        used = re.match(r"(\d+) bytes", parts[-1]) if len(parts) >= 3 else None
                        if used or m.group(1) not in nodes:
                            nodes[m.group(1)] = (parts[0], int(used.group(1)) if used else None)
                        continue
                    m = edge_re.match(line)
                    if m:
                        edges.setdefault(m.group(1), []).append(m.group(2))
    return nodes, edges


def symbol(title):
    return title.rsplit(":", 1)[-1]


def stack_check(args):
    nodes, edges = parse_callgraphs(args.objects)
    # A function defined in one object is called by its bare symbol from the others.
    defined = {}
    for title, (_, used) in nodes.items():
        if used is not None:
            defined.setdefault(symbol(title), []).append(title)
    indirect = []
    for rule in args.indirect:
        caller, callees = rule.split("=", 1)
        indirect.append((re.compile(caller), re.compile(callees)))

    def resolve(title):
        if title in nodes and nodes[title][1] is not None:
            return [title]
        return [t for t in defined.get(symbol(title), []) if ":" in t] or []

    def targets(title):
        out = []
        for t in edges.get(title, []):
            if t == "__indirect_call":
                name = nodes[title][0]
                hits = [c for (caller, callees) in indirect if caller.search(name)
                        for c, (n, used) in nodes.items() if used is not None and callees.search(n)]
                out.extend(hits or [None])
                continue
            found = resolve(t)
            out.extend(found or [None])
        return out

    memo, active, cycles = {}, set(), []

    def deepest(title):
        """(bytes, chain of names) of the deepest path from title."""
        if title in memo:
            return memo[title]
        if title in active:
            cycles.append(nodes[title][0])
            return 0, [nodes[title][0] + " (recursion)"]
        active.add(title)
        name, used = nodes[title]
        best = (0, [])
        for t in targets(title):
            below = (LIBRARY_CALL, ["a C library call"]) if t is None else deepest(t)
            if below[0] > best[0]:
                best = below
        active.discard(title)
        memo[title] = (used + best[0], [f"{name} ({used} B)"] + best[1])
        return memo[title]

    entries = sorted({t for t in nodes if nodes[t][1] is not None and ":" not in t})
    worst, failed = None, False
    print(f"== deepest call chains (calls into the C library count {LIBRARY_CALL} B)")
    for group, pattern in (("open, press and queries", PRESS_ENTRIES),
                           ("recognition", RECOGNITION_ENTRIES)):
        print(f"-- {group}")
        group_worst = None
        for t in entries:
            if not pattern.match(symbol(t)):
                continue
            depth, chain = deepest(t)
            print(f"   {symbol(t):<40}{depth:>7} B")
            if group_worst is None or depth > group_worst[0]:
                group_worst = (depth, symbol(t), chain)
        if group_worst:
            print(f"   deepest: {group_worst[1]}, {group_worst[0]} B:")
            for step in group_worst[2]:
                print(f"     {step}")
        if pattern is PRESS_ENTRIES:
            worst = group_worst
    if cycles:
        print("recursion (counted once): " + ", ".join(sorted(set(cycles))))
    if worst is None:
        print("no entry point found in the call graphs")
        return 1
    if worst[0] > args.bound:
        print(f"the deepest open, press or query ({worst[1]}) takes {worst[0]} B of stack, "
              f"more than {args.bound}")
        failed = True
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = parser.add_subparsers(dest="command", required=True)
    s = sub.add_parser("size")
    s.add_argument("--size", default="arm-none-eabi-size")
    s.add_argument("--library", required=True)
    s.add_argument("--baseline", required=True, help="the same firmware without the decoder")
    s.add_argument("--firmware", action="append", default=[], metavar="ELF=LIBRARY",
                   help="a firmware and the decoder library it is linked with (empty: "
                   "linked with link-time optimisation, measured against the baseline)")
    s.add_argument("--bound", action="append", default=[])
    s.add_argument("--target", action="append", default=[])
    t = sub.add_parser("stack")
    t.add_argument("--objects", required=True)
    t.add_argument("--indirect", action="append", default=[])
    t.add_argument("--bound", type=int, required=True)
    args = parser.parse_args()
    return size_report(args) if args.command == "size" else stack_check(args)


if __name__ == "__main__":
    sys.exit(main())
