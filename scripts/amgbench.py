#!/usr/bin/env python3
"""Benchmark by hand: the engine's multigrid solver against type 33 and hypre's BoomerAMG-PCG.

For each box size it writes a study of a clamped box of 10-node tetrahedra (about 120 thousand
and 520 thousand equations by default), runs the whole program on it with the default solver
(type 33) and with the multigrid library forced (WARP_STRESS_AE_AMG=1, the library's report
on), on every thread count, after a first run that keeps the system the library received (the
program must be a build with -DTETSOLVE_AMG_EXPORT=ON; TETSOLVE_SOLAMG_EXPORT names the files). The exported system is then solved again, one solver per
process: by the library with the engine's arguments and by type 33 (tetsolve_amgexport) on every
thread count, and by BoomerAMG-PCG on R MPI ranks of one thread (tetsolve_hyprebox, a build with
-DTETSOLVE_HYPRE=ON) in three configurations: hypre's defaults, strong threshold 0.5, and three
functions with the node-wise map of the export's components. It prints every result line and a
table at the end.

  scripts/amgbench.py --tetsolve BUILD/app/tetsolve --amgexport BUILD/bench/tetsolve_amgexport
                      [--hyprebox BUILD/bench/tetsolve_hyprebox] [--threads 1,8] [--ranks 8]
                      [--sizes 17x17x16,28x28x26] [--dir DIR] [--skip-program]
                      [--hypre-timeout SECONDS]

A build for it:
  cmake -S . -B build-amgbench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTETSOLVE_TESTS=OFF \\
      -DTETSOLVE_BENCH=ON -DTETSOLVE_AMG_EXPORT=ON -DTETSOLVE_HYPRE=ON
  cmake --build build-amgbench --target tetsolve tetsolve_amgexport tetsolve_hyprebox
"""

import argparse
import os
import re
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "..", "tests", "tools", "gen_study.py")
HYPRE_CONFIGS = [
    ("defaults", ["--plain", "1"]),
    ("theta0.5", ["--plain", "1", "--theta", "0.5"]),
    ("3 functions", ["--plain", "1", "--functions", "3", "--dofmap", "{base}_iu.mtx"]),
]


def say(*text):
    print(*text, flush=True)


def run(cmd, env=None, cwd=None, timeout=None):
    """Runs cmd; its exit code (-9 after `timeout` seconds), wall time, output and peak memory
    (GB, through GNU time when present)."""
    full = list(cmd)
    timing = None
    if os.path.exists("/usr/bin/time"):
        timing = os.path.join(cwd or ".", ".peak")
        full = ["/usr/bin/time", "-f", "%M", "-o", timing] + full
    e = dict(os.environ)
    if env:
        e.update(env)
    t0 = time.monotonic()
    # A session of its own: a run past its time is ended with everything it started (mpirun
    # and its ranks).
    p = subprocess.Popen(full, env=e, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         text=True, start_new_session=True)
    try:
        out, _ = p.communicate(timeout=timeout)
        code = p.returncode
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        out, _ = p.communicate()
        code = -9
    wall = time.monotonic() - t0
    peak = 0.0
    if timing and os.path.exists(timing):
        try:
            peak = int(open(timing).read().split()[-1]) / 1048576.0
        except (ValueError, IndexError):
            pass
    return code, wall, out, peak


def program_runs(args, size, folder, table):
    """The whole program, type 33 and the library, on each thread count; the export's base."""
    nx, ny, nz = size
    study = os.path.join(folder, "box.udm")
    subprocess.run([sys.executable, GENERATOR, "-o", study, "--box", str(nx * 1e-3),
                    str(ny * 1e-3), str(nz * 1e-3), "--cells", str(nx), str(ny), str(nz),
                    "--clamp", "xmin", "--force", "xmax", "0", "0", "-100"], check=True)
    # The export first, in a run of its own: writing it would weigh on the timed runs.
    env = {"OMP_NUM_THREADS": str(args.threads[-1]), "WARP_STRESS_AE_AMG": "1",
           "TETSOLVE_SOLAMG_EXPORT": os.path.join(folder, "system")}
    code, wall, text, peak = run([args.tetsolve, "box.udm", "-output", "export", "-tet10"], env,
                                 folder)
    exported = re.findall(r"SOLAMG export (\S+)\.mtx: n (\d+) nnz (\d+) nsys (\d+) "
                          r"checksum (\w+)", text)
    if code != 4 or not exported:
        say("the export run failed (exit %d):\n%s" % (code, text[-2000:]))
        return None
    base = exported[0]
    for threads in args.threads:
        for road in ("type33", "amg"):
            env = {"OMP_NUM_THREADS": str(threads)}
            if road == "amg":
                env.update({"WARP_STRESS_AE_AMG": "1", "WARP_STRESS_AMG_INFO": "1"})
            out = "%s_%d" % (road, threads)
            code, wall, text, peak = run([args.tetsolve, "box.udm", "-output", out, "-tet10"],
                                         env, folder)
            open(os.path.join(folder, out + ".screen"), "w").write(text)
            sweeps = re.findall(r"NO\. OF SWEEPS\s*=\s*(\d+)", text)
            say("program %-6s %2d threads: exit %d, %.2f s, peak %.2f GB%s" % (
                road, threads, code, wall, peak,
                ", library iterations " + ",".join(sweeps) if sweeps else ""))
            table.append(("program", road, threads, wall, None, None, sweeps[0] if sweeps else "",
                          None, None, peak))
            if sweeps:
                args.sweeps[threads] = sweeps[0]
    return base


def export_runs(args, base, table):
    """The exported system through tetsolve_amgexport (a process per solver) and hypre."""
    path, n, nnz, nsys, checksum = base
    say("export %s: n %s nnz %s nsys %s checksum %s" % (path, n, nnz, nsys, checksum))
    for solver in ("amg", "type33"):
        code, wall, text, peak = run([args.amgexport, path, "--threads",
                                      ",".join(str(t) for t in args.threads), "--solvers", solver])
        say(text.rstrip())
        m = re.search(r"checksum (\w+)", text)
        if m and m.group(1) != checksum:
            say("  THE SYSTEM READ BACK DIFFERS FROM THE EXPORT (checksum %s)" % m.group(1))
        for line in text.splitlines():
            f = line.split()
            if f and f[0] == solver:
                v = dict(zip(f[2::2], f[3::2]))
                table.append(("export", solver, int(f[1]), float(v["total"]), float(v["setup"]),
                              float(v["solve"]), v["iterations"], float(v["relres"]),
                              v.get("complexity"), peak))
                run_its = args.sweeps.get(int(f[1]))
                if solver == "amg" and run_its is not None:
                    say("  %d threads: %s iterations, the program's run %s: %s" % (
                        int(f[1]), v["iterations"], run_its,
                        "the same" if run_its == v["iterations"] else "DIFFERENT"))
    if not args.hyprebox:
        return
    for name, options in HYPRE_CONFIGS:
        cmd = ["mpirun", "--allow-run-as-root", "--bind-to", "none", "-np", str(args.ranks),
               "-x", "OMP_NUM_THREADS=1", args.hyprebox, path + ".mtx", path + "_rhs.mtx",
               "--nodes", path + "_node.mtx", "--stats", "1"]
        cmd += [o.format(base=path) for o in options]
        code, wall, text, peak = run(cmd, timeout=args.hypre_timeout)
        m = re.search(r"^peer (\S+) (\S+) (\d+) (\S+) (\S+)", text, re.M)
        oc = re.search(r"operator\s*=\s*([0-9.]+)", text)
        if code != 0 or not m:
            say("hypre %s failed (exit %d):\n%s" % (name, code, text[-2000:]))
            continue
        su, so, its, rr, gb = m.groups()
        say("hypre %-12s %d ranks: set-up %s s, solve %s s, %s iterations, relres %s, "
            "operator complexity %s, peak %s GB" % (name, args.ranks, su, so, its, rr,
                                                   oc.group(1) if oc else "?", gb))
        table.append(("export", "hypre " + name, args.ranks, float(su) + float(so), float(su),
                      float(so), its, float(rr), oc.group(1) if oc else None, float(gb)))


def fmt(v, form):
    return "" if v is None or v == "" else form % v


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--tetsolve", required=True, help="the program, built with TETSOLVE_AMG_EXPORT")
    p.add_argument("--amgexport", required=True, help="bench/tetsolve_amgexport")
    p.add_argument("--hyprebox", help="bench/tetsolve_hyprebox (no hypre runs without it)")
    p.add_argument("--threads", default="1,8", help="thread counts (default 1,8)")
    p.add_argument("--ranks", type=int, default=8, help="MPI ranks of hypre (default 8)")
    p.add_argument("--sizes", default="17x17x16,28x28x26",
                   help="cells of the boxes (default about 120k and 520k equations)")
    p.add_argument("--hypre-timeout", type=float,
                   help="seconds after which a hypre run is ended (default: none)")
    p.add_argument("--dir", default="amgbench", help="folder of the studies and exports")
    p.add_argument("--skip-program", action="store_true",
                   help="reuse the exports of an earlier run in --dir")
    args = p.parse_args()
    args.threads = [int(t) for t in args.threads.split(",") if t]
    args.sweeps = {}  # the library's iterations in the program's runs, by thread count
    for tool in ("tetsolve", "amgexport", "hyprebox"):
        v = getattr(args, tool)
        if v:
            setattr(args, tool, os.path.abspath(v))
    load = open("/proc/loadavg").read().split()[0] if os.path.exists("/proc/loadavg") else "?"
    say("load average %s, %d processors" % (load, os.cpu_count() or 0))
    for text in args.sizes.split(","):
        size = tuple(int(v) for v in text.split("x"))
        folder = os.path.abspath(os.path.join(args.dir, text))
        os.makedirs(folder, exist_ok=True)
        say("\n== box of %s cells" % text)
        table = []
        args.sweeps = {}
        if args.skip_program:
            base = None
            mtx = os.path.join(folder, "system_1.mtx")
            head = open(mtx).read(4096) if os.path.exists(mtx) else ""
            m = re.search(r"n (\d+) nnz (\d+) nsys (\d+) checksum (\w+)", head)
            if m:
                base = (mtx[:-4],) + m.groups()
        else:
            base = program_runs(args, size, folder, table)
        if not base:
            say("no export: is the program built with -DTETSOLVE_AMG_EXPORT=ON?")
            continue
        export_runs(args, base, table)
        n = int(base[1])
        say("\n| %s | run | solver | workers | total s | set-up s | solve s | its | relres | "
            "complexity | us/eq | peak GB |" % text)
        say("|---|---|---|---|---|---|---|---|---|---|---|---|")
        for kind, solver, workers, total, setup, solve, its, rr, cx, peak in table:
            say("| %d eq | %s | %s | %d | %.2f | %s | %s | %s | %s | %s | %.2f | %s |" % (
                n, kind, solver, workers, total, fmt(setup, "%.2f"), fmt(solve, "%.2f"), its,
                fmt(rr, "%.2e"), cx or "", 1e6 * total / n, fmt(peak, "%.2f")))


if __name__ == "__main__":
    main()
