#!/usr/bin/env python3
"""The package bench: builds its cases and measures them, interleaved.

Run by bench/run, which installs what is missing and builds the project
first; see bench/README.md. Not a test: it fails only when a case does not
do its job (wrong exit code, wrong output, a file left behind), never on a
time.
"""
import argparse
import datetime
import os
import platform
import pwd
import random
import re
import shutil
import statistics
import struct
import subprocess
import sys
import time

MIB = 1 << 20
BENCH = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(BENCH)
ARGUMENTS = "alpha beta"  # what every case passes on to the payload
PAYLOAD_EXIT = 42         # what the payload then returns (3 otherwise)
FILLER_VERSION = "1"      # change when make_payload's output changes

# Case kinds, in the order of each round and of the table.
KINDS = ["direct", "sxe-zlib", "sxe-szdd", "nsis", "limit-zlib", "limit-szdd", "msexpand"]
KIND_TEXT = {
    "direct": "payload started directly",
    "sxe-zlib": "our package, inflater (zlib)",
    "sxe-szdd": "our package, no inflater (SZDD)",
    "nsis": "NSIS peer (zlib)",
    "limit-zlib": "limit: host zlib into a file",
    "limit-szdd": "limit: host SZDD expander into a file",
    "msexpand": "host msexpand into a file",
}
WINE_KINDS = ("direct", "sxe-zlib", "sxe-szdd", "nsis")


def read_defines(path):
    """The `#define NAME number` lines of the C header at path, as a dict."""
    defines = {}
    with open(path) as f:
        for line in f:
            match = re.fullmatch(r"\s*#\s*define\s+(\w+)\s+(\d+)\s*", line)
            if match:
                defines[match[1]] = int(match[2])
    return defines


# The package's resource numbers, from the header that the launcher reads
# them by and mkpackage writes them by.
RESOURCE_NUMBERS = read_defines(os.path.join(ROOT, "launcher", "package_resources.h"))
PAYLOAD_TYPE = RESOURCE_NUMBERS["PAYLOAD_RESOURCE_TYPE"]
PAYLOAD_ID = RESOURCE_NUMBERS["PAYLOAD_RESOURCE_ID"]


def log(text):
    print(f"bench: {text}", file=sys.stderr, flush=True)


def run(command, **kwargs):
    subprocess.run(command, check=True, **kwargs)


def stale(target, *sources):
    """True when target is missing or older than one of its sources."""
    if not os.path.exists(target):
        return True
    built = os.path.getmtime(target)
    return any(os.path.getmtime(s) > built for s in sources)


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


# ---------------------------------------------------------------- the cases

def build_tools(out):
    """The harness and the payload program (mingw), the limit's inflater (host)."""
    bin_dir = os.path.join(out, "bin")
    os.makedirs(bin_dir, exist_ok=True)
    harness = os.path.join(bin_dir, "harness.exe")
    payload = os.path.join(bin_dir, "payload.exe")
    cc = "i686-w64-mingw32-gcc-posix"
    if stale(harness, os.path.join(BENCH, "harness.c")):
        run([cc, "-O2", "-s", "-Wall", "-Wextra", "-Werror", "-static-libgcc",
             "-o", harness, os.path.join(BENCH, "harness.c"), "-lpsapi"])
    if stale(payload, os.path.join(BENCH, "payload.c")):
        run([cc, "-Os", "-s", "-Wall", "-Wextra", "-Werror", "-ffreestanding",
             "-fno-asynchronous-unwind-tables", "-fno-stack-protector", "-mno-stack-arg-probe",
             "-nostdlib", "-Wl,-e,_PayloadEntry@0", "-Wl,--subsystem,windows",
             "-Wl,--no-insert-timestamp",
             "-o", payload, os.path.join(BENCH, "payload.c"), "-lkernel32"])
    host = {}
    for tool in ("hostrun", "zinflate", "szddexpand"):
        host[tool] = os.path.join(bin_dir, tool)
        if stale(host[tool], os.path.join(BENCH, tool + ".c")):
            run(["cc", "-O2", "-Wall", "-Wextra", "-Werror", "-o", host[tool],
                 os.path.join(BENCH, tool + ".c")] + (["-lz"] if tool == "zinflate" else []))
    return harness, payload, host


def text_pool(rng, size):
    """Text-like bytes from a vocabulary of made-up words: deflate takes them
    to about a third, SZDD's LZSS to about a half."""
    letters = "etaoinshrdlcumwfgypbvkjxqz"
    weights = [12, 9, 8, 8, 7, 7, 6, 6, 6, 4, 4, 3, 3, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1]
    words = ["".join(rng.choices(letters, weights, k=rng.randint(2, 9))) for _ in range(4000)]
    ranks = [1.0 / (r + 1) for r in range(len(words))]
    chunks, length = [], 0
    while length < size:
        line = " ".join(rng.choices(words, ranks, k=rng.randint(6, 14))) + ".\r\n"
        chunks.append(line)
        length += len(line)
    return "".join(chunks).encode()[:size]


def make_payload(program, target, size):
    """The payload program with filler appended up to `size` bytes:
    alternate blocks of 64 KiB of text-like (compressible) and random
    (incompressible) bytes, the same for every run."""
    rng = random.Random(size)
    pool = text_pool(rng, 4 * MIB)
    block = 64 * 1024
    with open(program, "rb") as f:
        image = f.read()
    with open(target + ".part", "wb") as f:
        f.write(image)
        left, compressible = size - len(image), True
        while left > 0:
            n = min(block, left)
            if compressible:
                start = rng.randrange(len(pool) - n)
                f.write(pool[start:start + n])
            else:
                f.write(rng.randbytes(n))
            left -= n
            compressible = not compressible
    os.replace(target + ".part", target)


def resource_data(image_path, type_id, entry_id):
    """The bytes of resource type_id/entry_id (numbers) of a PE image."""
    with open(image_path, "rb") as f:
        image = f.read()
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    sections = struct.unpack_from("<H", image, pe + 6)[0]
    optional = struct.unpack_from("<H", image, pe + 20)[0]
    opt = pe + 24
    magic = struct.unpack_from("<H", image, opt)[0]
    directories = opt + (96 if magic == 0x10B else 112)
    rsrc_rva = struct.unpack_from("<I", image, directories + 2 * 8)[0]
    table = []
    for i in range(sections):
        s = opt + optional + 40 * i
        vsize, rva, rawsize, raw = struct.unpack_from("<IIII", image, s + 8)
        table.append((rva, max(vsize, rawsize), raw))

    def offset(rva):
        for start, size, raw in table:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError("RVA outside the sections")

    base = offset(rsrc_rva)

    def lookup(directory, wanted):
        named, numbered = struct.unpack_from("<HH", image, base + directory + 12)
        entry = base + directory + 16
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", image, entry + 8 * i)
            if not name & 0x80000000 and name == wanted:
                return target
        raise KeyError(wanted)

    level2 = lookup(0, type_id) & 0x7FFFFFFF
    level3 = lookup(level2, entry_id) & 0x7FFFFFFF
    _, first = struct.unpack_from("<II", image, base + level3 + 16)
    data_rva, data_size = struct.unpack_from("<II", image, base + first)
    start = offset(data_rva)
    return image[start:start + data_size]


def build_variant(args, name):
    """The launcher and inflater images of variant `name`: patches of
    bench/variants/ applied to a copy of the sources, built with the
    project's own build; "copy" changes nothing (packages equal to the
    project's, under other names: a control of the noise). Returns
    (launcher, inflater)."""
    parts = name.split("+")
    patches = [p for p in parts if p != "copy"]
    for p in patches:
        if not os.path.exists(os.path.join(BENCH, "variants", p + ".patch")):
            sys.exit(f"bench: no variant {p}: bench/variants/{p}.patch is missing")
    if not patches:
        return (os.path.join(args.build_dir, "launcher", "launcher.exe"),
                os.path.join(args.build_dir, "inflater", "inflate.dll"))
    top = os.path.join(args.out, "variants", name)
    source, build = os.path.join(top, "src"), os.path.join(top, "build")
    log(f"variant {name}: copying the sources and applying {', '.join(patches)}")
    shutil.rmtree(source, ignore_errors=True)
    listed = subprocess.run(["git", "-C", ROOT, "ls-files", "-co", "--exclude-standard", "-z"],
                            check=True, capture_output=True).stdout.decode().split("\0")
    for rel in filter(None, listed):
        if rel.startswith("bench/") or not os.path.isfile(os.path.join(ROOT, rel)):
            continue
        os.makedirs(os.path.dirname(os.path.join(source, rel)), exist_ok=True)
        shutil.copy2(os.path.join(ROOT, rel), os.path.join(source, rel))
    for p in patches:
        run(["patch", "-s", "-p1", "-d", source, "-i", os.path.join(BENCH, "variants", p + ".patch")])
    run(["cmake", "-S", source, "-B", build, "-G", "Ninja",
         f"-DCMAKE_TOOLCHAIN_FILE={source}/cmake/toolchain-mingw-i686.cmake"], stdout=subprocess.DEVNULL)
    run(["cmake", "--build", build, "--target", "launcher", "inflater"], stdout=subprocess.DEVNULL)
    # Kept where they are unless their bytes change (the build is
    # reproducible), so that the packages are not made again for nothing.
    images = []
    for built in (os.path.join(build, "launcher", "launcher.exe"),
                  os.path.join(build, "inflater", "inflate.dll")):
        kept = os.path.join(top, os.path.basename(built))
        if not os.path.exists(kept) or open(kept, "rb").read() != open(built, "rb").read():
            shutil.copyfile(built, kept)
        images.append(kept)
    return images[0], images[1]


def build_cases(args, payload_program):
    cases_dir = os.path.join(args.out, "cases")
    os.makedirs(cases_dir, exist_ok=True)
    mkpackage = os.path.join(args.build_dir, "host-tools", "mkpackage", "mkpackage")
    images = [os.path.join(args.build_dir, "launcher", "launcher.exe"),
              os.path.join(args.build_dir, "inflater", "inflate.dll")]
    for needed in [mkpackage] + images:
        if not os.path.exists(needed):
            sys.exit(f"bench: {needed} is missing: build the project first (bench/run does)")
    nsi = os.path.join(BENCH, "peer.nsi")
    files = {}
    for mib in args.sizes:
        name = lambda kind, ext: os.path.join(cases_dir, f"{kind}-{mib}M.{ext}")
        payload = name("payload", "exe")
        stamp = payload + ".filler"
        if stale(payload, payload_program) or not os.path.exists(stamp) or \
                open(stamp).read() != FILLER_VERSION:
            log(f"payload of {mib} MiB")
            make_payload(payload_program, payload, mib * MIB)
            with open(stamp, "w") as f:
                f.write(FILLER_VERSION)
        zlib_pkg, szdd_pkg, nsis_pkg = name("sxe-zlib", "exe"), name("sxe-szdd", "exe"), name("nsis", "exe")
        if stale(zlib_pkg, payload, mkpackage, *images):
            log(f"package {os.path.basename(zlib_pkg)}")
            run([mkpackage, "-o", zlib_pkg, payload])
        if stale(szdd_pkg, payload, mkpackage, *images):
            log(f"package {os.path.basename(szdd_pkg)}")
            run([mkpackage, "--no-inflater", "-o", szdd_pkg, payload])
        if stale(nsis_pkg, payload, nsi):
            log(f"NSIS peer {os.path.basename(nsis_pkg)}")
            run(["makensis", "-V1", f"-DPAYLOAD={payload}", f"-DOUTFILE={nsis_pkg}", nsi],
                stdout=subprocess.DEVNULL)
        zlib_stream, szdd_stream = name("stream", "zlib"), name("stream", "szdd")
        for package, stream in ((zlib_pkg, zlib_stream), (szdd_pkg, szdd_stream)):
            if stale(stream, package):
                with open(stream, "wb") as f:
                    f.write(resource_data(package, PAYLOAD_TYPE, PAYLOAD_ID))
        files[mib] = dict(payload=payload, zlib_pkg=zlib_pkg, szdd_pkg=szdd_pkg,
                          nsis_pkg=nsis_pkg, zlib_stream=zlib_stream, szdd_stream=szdd_stream)
        # A variant's SZDD package takes the project package's SZDD stream
        # as it is (the same bytes that mkpackage --no-inflater would make
        # again, slowly, with mscompress).
        for variant, (launcher, inflater) in args.variant_images.items():
            for kind, content in (("sxe-zlib", ["--inflater", inflater, payload]),
                                  ("sxe-szdd", ["--entry", f"{PAYLOAD_TYPE}/{PAYLOAD_ID}={szdd_stream}"])):
                package = os.path.join(cases_dir, f"{kind}@{variant}-{mib}M.exe")
                if stale(package, payload, szdd_stream, mkpackage, launcher, inflater):
                    log(f"package {os.path.basename(package)}")
                    run([mkpackage, "--launcher", launcher, "-o", package] + content)
                files[mib][f"{kind}@{variant}"] = package
    return cases_dir, files


class Case:
    def __init__(self, kind, mib, size_bytes, payload, wine_command=None, host_command=None):
        self.kind, self.mib, self.size_bytes, self.payload = kind, mib, size_bytes, payload
        self.wine_command = wine_command
        self.host_command = host_command  # hostrun's fields, tab-separated
        self.host_output = None
        self.times = []           # seconds, one per timed round
        self.peak_ws = None       # bytes
        self.peak_private = None  # bytes


def make_cases(args, files, host):
    scratch = os.path.join(args.out, "scratch")
    os.makedirs(scratch, exist_ok=True)
    cases = []
    for mib in args.sizes:
        f = files[mib]
        out_file = os.path.join(scratch, f"limit-{mib}M.out")
        for kind in KINDS:
            if kind in WINE_KINDS:
                exe = f[{"direct": "payload", "sxe-zlib": "zlib_pkg", "sxe-szdd": "szdd_pkg",
                         "nsis": "nsis_pkg"}[kind]]
                c = Case(kind, mib, os.path.getsize(exe), f["payload"],
                         wine_command=f'"{windows_path(exe)}" {ARGUMENTS}')
            elif kind == "limit-zlib":
                c = Case(kind, mib, os.path.getsize(f["zlib_stream"]), f["payload"],
                         host_command=[host["zinflate"], f["zlib_stream"], out_file])
            elif kind == "limit-szdd":
                c = Case(kind, mib, os.path.getsize(f["szdd_stream"]), f["payload"],
                         host_command=[host["szddexpand"], f["szdd_stream"], out_file])
            elif mib <= args.msexpand_max:
                c = Case(kind, mib, os.path.getsize(f["szdd_stream"]), f["payload"],
                         host_command=["<" + f["szdd_stream"], ">" + out_file, "msexpand"])
            else:
                continue
            if c.host_command:
                c.host_output = out_file
            cases.append(c)
            if kind in ("sxe-zlib", "sxe-szdd"):
                for variant in args.variant_images:
                    exe = f[f"{kind}@{variant}"]
                    cases.append(Case(f"{kind}@{variant}", mib, os.path.getsize(exe), f["payload"],
                                      wine_command=f'"{windows_path(exe)}" {ARGUMENTS}'))
    return cases


# ---------------------------------------------------------------- measuring

class Wine:
    """The bench's own prefix, its wineserver kept running, and the harness."""

    def __init__(self, out, harness):
        self.env = dict(os.environ)
        self.env.update(WINEPREFIX=os.path.join(out, "wineprefix"), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        run([os.path.join(ROOT, "cmake", "wine-prefix"), self.env["WINEPREFIX"]], env=self.env)
        # A persistent server: its start-up is in no figure, and it does not
        # go away between cases.
        subprocess.run(["wineserver", "-p"], env=self.env)  # 2 when it runs already
        self.harness = subprocess.Popen(["wine", harness], env=self.env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True, bufsize=1)

    def ask(self, verb, command):
        self.harness.stdin.write(f"{verb} {command}\n")
        self.harness.stdin.flush()
        reply = self.harness.stdout.readline().split()
        if not reply or reply[0] != "ok":
            raise RuntimeError(f"harness: {command}: {' '.join(reply) or 'no answer'}")
        return [int(x) for x in reply[1:]]

    def temp_folder(self):
        return os.path.join(self.env["WINEPREFIX"], "drive_c", "users",
                            pwd.getpwuid(os.getuid()).pw_name, "Temp")

    def close(self):
        try:
            self.harness.stdin.write("quit\n")
            self.harness.stdin.close()
            self.harness.wait(timeout=30)
        finally:
            subprocess.run(["wineserver", "-k"], env=self.env)


class Host:
    """The host-side timer, hostrun, kept running like the harness."""

    def __init__(self, hostrun):
        self.process = subprocess.Popen([hostrun], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, bufsize=1)

    def run(self, case):
        """Seconds from fork to reaped, and the peak resident set in bytes."""
        self.process.stdin.write("run\t" + "\t".join(case.host_command) + "\n")
        self.process.stdin.flush()
        reply = self.process.stdout.readline().split()
        if not reply or reply[0] != "ok":
            raise RuntimeError(f"hostrun: {case.kind} {case.mib} MiB: {' '.join(reply) or 'no answer'}")
        if int(reply[2]) != 0:
            raise RuntimeError(f"{case.kind} {case.mib} MiB: exit code {reply[2]}")
        return int(reply[1]) / 1e9, int(reply[3])

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)


def check_left_behind(folder, what, prefix="sxe"):
    left = [n for n in os.listdir(folder) if n.lower().startswith(prefix) and n.lower().endswith(".tmp")]
    if left:
        raise RuntimeError(f"{what}: left behind in {folder}: {', '.join(left)}")


def measure_once(wine, host, case, cases_dir, verb="run", verify=False):
    if case.wine_command:
        reply = wine.ask(verb, case.wine_command)
        if reply[1] != PAYLOAD_EXIT:
            raise RuntimeError(f"{case.kind} {case.mib} MiB: exit code {reply[1]}, not {PAYLOAD_EXIT}")
        check_left_behind(cases_dir, f"{case.kind} {case.mib} MiB")
        if case.kind.startswith("nsis"):
            check_left_behind(wine.temp_folder(), "nsis", prefix="ns")
        return reply[0] / 1e9, reply[2:]
    elapsed, peak = host.run(case)
    if verify:
        with open(case.host_output, "rb") as a, open(case.payload, "rb") as b:
            while True:
                x, y = a.read(MIB), b.read(MIB)
                if x != y:
                    raise RuntimeError(f"{case.kind} {case.mib} MiB: output differs from the payload")
                if not x:
                    break
    os.remove(case.host_output)
    return elapsed, [peak, 0]


def measure(args, wine, host, cases, cases_dir):
    log(f"warm-up round over {len(cases)} cases (outputs checked)")
    for case in cases:
        measure_once(wine, host, case, cases_dir, verify=True)
    for r in range(args.runs):
        log(f"round {r + 1} of {args.runs}")
        # Every other round goes backwards, so that no case always follows
        # the same one, and a drift of the machine weighs on all alike.
        for case in cases if r % 2 == 0 else reversed(cases):
            case.times.append(measure_once(wine, host, case, cases_dir)[0])
    log("memory round (sampled, not timed)")
    for case in cases:
        _, peaks = measure_once(wine, host, case, cases_dir, verb="mem")
        case.peak_ws = peaks[0]
        case.peak_private = peaks[1] if case.wine_command else None


# ---------------------------------------------------------------- the table

def fit(points):
    """Least squares t = a + b * x; returns (a, b)."""
    n = len(points)
    mx = sum(x for x, _ in points) / n
    my = sum(y for _, y in points) / n
    sxx = sum((x - mx) ** 2 for x, _ in points)
    if sxx == 0:
        return my, 0.0
    b = sum((x - mx) * (y - my) for x, y in points) / sxx
    return my - b * mx, b


def ms(seconds):
    return f"{seconds * 1000:.1f}" if seconds < 10 else f"{seconds * 1000:.0f}"


def mib_text(n):
    if n is None:
        return "–"
    return f"{n / MIB:.2f}" if n < 10 * MIB else f"{n / MIB:.1f}"


def environment_text(args):
    def first_line(command):
        try:
            return subprocess.run(command, capture_output=True, text=True).stdout.splitlines()[0].strip()
        except (OSError, IndexError):
            return "?"
    cpu = "?"
    try:
        with open("/proc/cpuinfo") as f:
            cpu = next(l.split(":", 1)[1].strip() for l in f if l.startswith("model name"))
    except (OSError, StopIteration):
        pass
    return (f"{datetime.date.today().isoformat()}, {first_line(['wine', '--version'])}, "
            f"makensis {first_line(['makensis', '-VERSION'])}, host zlib {args.zlib_version}, "
            f"{cpu}, {os.cpu_count()} CPUs ({args.cpu_text}), Linux {platform.release()}; "
            f"median of {args.runs} interleaved rounds after one warm-up round")


def growth_table(args, med):
    lines = []
    lines += ["", "Growth with the payload's size (least squares over the sizes; MiB/s: payload "
              "MiB per second of the time that grows with the size):", "",
              "| case | fixed ms | ms per MiB | MiB/s | " +
              " | ".join(f"{m} MiB ÷ {args.sizes[0]} MiB" for m in args.sizes[1:]) + " |",
              "|---|---:|---:|---:|" + "---:|" * (len(args.sizes) - 1)]
    for kind in KINDS:
        sizes = [m for m in args.sizes if (kind, m) in med]
        if len(sizes) < 2:
            continue
        a, b = fit([(m, med[(kind, m)]) for m in sizes])
        rate = f"{1 / b:.0f}" if b * 1000 > 0.05 else "–"
        growth = " | ".join(f"{med[(kind, m)] / med[(kind, sizes[0])]:.1f}" if (kind, m) in med else "–"
                            for m in args.sizes[1:])
        lines.append(f"| {KIND_TEXT[kind]} | {ms(max(a, 0))} | {b * 1000:.2f} | {rate} | {growth} |")
    return lines


def table(args, cases):
    by = {(c.kind, c.mib): c for c in cases}
    med = {k: statistics.median(c.times) for k, c in by.items()}
    limit_of = {"sxe-zlib": "limit-zlib", "nsis": "limit-zlib", "sxe-szdd": "limit-szdd"}
    lines = [f"Measured {args.environment}.", ""]
    lines += ["| payload | case | median ms | min–max ms | file MiB | peak WS MiB | private MiB "
              "| − direct ms | × limit | × NSIS |",
              "|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for mib in args.sizes:
        for kind in KINDS:
            c = by.get((kind, mib))
            if c is None:
                continue
            t = med[(kind, mib)]
            over = ms(t - med[("direct", mib)]) if kind in limit_of else "–"
            x_limit = f"{t / med[(limit_of[kind], mib)]:.1f}" if kind in limit_of else "–"
            x_peer = f"{t / med[('nsis', mib)]:.2f}" if kind in ("sxe-zlib", "sxe-szdd") else "–"
            lines.append(f"| {mib} MiB | {KIND_TEXT[kind]} | {ms(t)} | {ms(min(c.times))}–{ms(max(c.times))} "
                         f"| {mib_text(c.size_bytes)} | {mib_text(c.peak_ws)} | {mib_text(c.peak_private)} "
                         f"| {over} | {x_limit} | {x_peer} |")
    if len(args.sizes) > 1:
        lines += growth_table(args, med)
    small, big = args.sizes[0], args.sizes[-1]
    lines += ["", "Over the direct start (package minus payload started directly):", ""]
    variant_kinds = [f"{road}@{v}" for v in args.variants for road in ("sxe-zlib", "sxe-szdd")]
    for kind in ["sxe-zlib", "sxe-szdd", "nsis"] + variant_kinds:
        fixed = med[(kind, small)] - med[("direct", small)]
        extra = med[(kind, big)] - med[("direct", big)]
        road, _, variant = kind.partition("@")
        text = KIND_TEXT[road] + (f", variant {variant}" if variant else "")
        line = f"- {text}: {ms(fixed)} ms at {small} MiB"
        if big != small and extra > 0:
            line += f"; {ms(extra)} ms at {big} MiB, that is {big / extra:.0f} MiB/s (fixed cost included)"
        lines.append(line)
    if args.variants:
        lines += ["", "Variants, measured in the same rounds (Δ: the median over the rounds of the "
                  "difference to the project's package of the same payload and road in the same "
                  "round):", "",
                  "| payload | variant | zlib ms | Δ zlib | zlib private MiB | SZDD ms | Δ SZDD "
                  "| SZDD private MiB |",
                  "|---:|---|---:|---:|---:|---:|---:|---:|"]
        for mib in args.sizes:
            for variant in args.variants:
                cells = []
                for road in ("sxe-zlib", "sxe-szdd"):
                    t, base = med[(f"{road}@{variant}", mib)], med[(road, mib)]
                    delta = statistics.median(
                        v - b for v, b in zip(by[(f"{road}@{variant}", mib)].times, by[(road, mib)].times))
                    cells += [ms(t), f"{ms(delta)} ms ({delta / base * 100:+.0f} %)",
                              mib_text(by[(f"{road}@{variant}", mib)].peak_private)]
                lines.append(f"| {mib} MiB | {variant} | " + " | ".join(cells) + " |")
    return "\n".join(lines) + "\n"


def parse_cpus(text):
    cpus = set()
    for item in text.split(","):
        first, _, last = item.partition("-")
        cpus.update(range(int(first), int(last or first) + 1))
    return cpus


def default_cpus():
    """Four CPUs of the ones this process may use, the last four, on a
    machine with at least eight; none (no pinning) on a smaller one."""
    allowed = sorted(os.sched_getaffinity(0))
    return set(allowed[-4:]) if len(allowed) >= 8 else set()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", required=True, help="the project's build folder")
    parser.add_argument("--out", required=True, help="the bench's output folder")
    parser.add_argument("--runs", type=int, default=5, help="timed rounds (default 5)")
    parser.add_argument("--sizes", default="1,16,64,256", help="payload sizes in MiB")
    parser.add_argument("--msexpand-max", type=int, default=1,
                        help="largest payload (MiB) that Debian's msexpand is timed on "
                             "(default 1: it makes one system call per byte)")
    parser.add_argument("--variants", default="",
                        help="comma-separated variants of the launcher or the inflater, measured "
                             "beside the project's: each a patch name of bench/variants/, "
                             "copy, or several joined with + (see bench/README.md)")
    parser.add_argument("--cpus", default="",
                        help="CPUs to pin every measured process to, e.g. 4-7 (default: the "
                             "last four on a machine of eight or more), or all")
    parser.add_argument("--tables-only", action="store_true",
                        help="measure nothing: write results.md again from results.tsv")
    args = parser.parse_args()
    args.out = os.path.abspath(args.out)
    if args.tables_only:
        write_tables(args, *read_results(args))
        return
    args.cpu_text = "not pinned"
    args.sizes = [int(s) for s in args.sizes.split(",")]
    args.variants = [v for v in args.variants.split(",") if v]
    os.makedirs(args.out, exist_ok=True)

    if args.cpus != "all":
        cpus = parse_cpus(args.cpus) if args.cpus else default_cpus()
        if cpus:
            # Wine's processes, its server and the host cases inherit it.
            os.sched_setaffinity(0, cpus)
            args.cpu_text = f"pinned to CPUs {','.join(map(str, sorted(cpus)))}"
    harness, payload_program, host_tools = build_tools(args.out)
    args.variant_images = {v: build_variant(args, v) for v in args.variants}
    cases_dir, files = build_cases(args, payload_program)
    cases = make_cases(args, files, host_tools)
    args.zlib_version = subprocess.run([host_tools["zinflate"], "--version"], capture_output=True,
                                       text=True).stdout.strip()
    host = Host(host_tools["hostrun"])
    wine = Wine(args.out, harness)
    try:
        measure(args, wine, host, cases, cases_dir)
    finally:
        wine.close()
        host.close()

    args.environment = environment_text(args)
    with open(os.path.join(args.out, "results.tsv"), "w") as f:
        f.write(f"# {args.environment}\n")
        f.write("kind\tpayload_mib\tsize_bytes\tpeak_ws\tpeak_private\ttimes_s\n")
        for c in cases:
            f.write(f"{c.kind}\t{c.mib}\t{c.size_bytes}\t{c.peak_ws}\t{c.peak_private}\t"
                    + ",".join(f"{t:.6f}" for t in c.times) + "\n")
    write_tables(args, cases)


def write_tables(args, cases):
    text = table(args, cases)
    with open(os.path.join(args.out, "results.md"), "w") as f:
        f.write(text)
    print(text)
    log(f"written {os.path.join(args.out, 'results.md')} and results.tsv")


def read_results(args):
    """The cases of results.tsv, and args filled in as for the run that wrote it."""
    with open(os.path.join(args.out, "results.tsv")) as f:
        lines = f.read().splitlines()
    args.environment = lines[0][2:] if lines[0].startswith("# ") else "(unknown)"
    cases, sizes, variants = [], [], []
    for line in lines[1:]:
        if line.startswith("kind\t"):
            continue
        kind, mib, size, ws, private, times = line.split("\t")
        c = Case(kind, int(mib), int(size), None)
        c.peak_ws = None if ws == "None" else int(ws)
        c.peak_private = None if private == "None" else int(private)
        c.times = [float(t) for t in times.split(",")]
        cases.append(c)
        if c.mib not in sizes:
            sizes.append(c.mib)
        variant = kind.partition("@")[2]
        if variant and variant not in variants:
            variants.append(variant)
    args.sizes, args.variants = sizes, variants
    args.runs = len(cases[0].times)
    return (cases,)


if __name__ == "__main__":
    main()
