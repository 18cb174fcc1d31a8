#!/usr/bin/env python3
"""What the running program costs, side by side with xzoom.

    bench/live_cost.py BUILD_DIR [--runs 3] [--settle 10] [--seconds 30]
                       [--modes normal,autotrack,focusmeter]

Starts a private Xvfb (1920x1080x24) with starsim's still star field and the
pointer resting on its star. Then, for each run and each mode, alternately
starts glintwell in that mode and xzoom (10x, 10 frames a second, over the
same star field), lets each settle, and counts over the measuring time the
CPU time of the whole process (every thread), the X server's CPU time in the
same span, and the process's context switches (voluntary and not, every
thread), per refresh tick (ten a second). Prints each run and the medians,
and the ratio of glintwell's client + server CPU to xzoom's.

Needs Xvfb, xdotool and xzoom (Debian: apt-get install xzoom).
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

TICKS_PER_SECOND = 10
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User + system CPU time of every thread of a process, in seconds."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def context_switches(pid):
    """Voluntary + involuntary context switches, summed over every thread."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as status:
                for line in status:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except FileNotFoundError:  # a thread that ended meanwhile
            pass
    return total


def xdotool(display, *arguments):
    return subprocess.run(["xdotool", *arguments], env=display, capture_output=True,
                          text=True, check=False).stdout.strip()


def wait_for_window(display, name, timeout=20):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        found = xdotool(display, "search", "--onlyvisible", "--name", f"^{name}$")
        if found:
            return found.split()[0]
        time.sleep(0.2)
    sys.exit(f"live_cost: no window named {name} appeared")


class Xvfb:
    def __init__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
             "-noreset"], pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):  # written once the server listens
            part = os.read(read, 16)
            if not part:
                break
            number += part
        number = number.decode().strip()
        os.close(read)
        if not number:
            sys.exit("live_cost: Xvfb did not start")
        self.env = dict(os.environ, DISPLAY=f":{number}")
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.pop("QT_QPA_PLATFORM", None)

    def stop(self):
        self.process.terminate()
        self.process.wait()


def start_glintwell(build, display, mode):
    config = tempfile.mkdtemp(prefix="glintwell-live-")
    env = dict(display, XDG_CONFIG_HOME=config)
    process = subprocess.Popen([os.path.join(build, "bin", "glintwell")], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for_window(display, "Display Window")
    if mode == "autotrack":
        xdotool(display, "keydown", "super+alt")
        time.sleep(0.4)
        xdotool(display, "keyup", "super+alt")
    elif mode == "focusmeter":
        panel = wait_for_window(display, "Control Panel")
        xdotool(display, "windowfocus", "--sync", panel)
        xdotool(display, "key", "ctrl+f")
        wait_for_window(display, "Focus Meter")
    # The pointer back on the star, where the menus or chords may have left it.
    xdotool(display, "mousemove", "1200", "700")
    return process, config


def start_xzoom(display):
    # 51 x 33 points round the star at 10x: the Display Window's own view.
    process = subprocess.Popen(["xzoom", "-mag", "10", "-source", "51x33+1175+684"], env=display,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window = wait_for_window(display, "xzoom.*")
    # xzoom starts at 5 frames a second; 'd' steps it to 10.
    xdotool(display, "windowfocus", "--sync", window)
    xdotool(display, "key", "--window", window, "d")
    xdotool(display, "mousemove", "1200", "700")
    return process, None


def measure(process, server, settle, seconds):
    time.sleep(settle)
    client0, server0, switches0 = cpu_seconds(process.pid), cpu_seconds(server.pid), context_switches(process.pid)
    time.sleep(seconds)
    client1, server1, switches1 = cpu_seconds(process.pid), cpu_seconds(server.pid), context_switches(process.pid)
    ticks = seconds * TICKS_PER_SECOND
    return {"client": 100 * (client1 - client0) / seconds,   # percent of a core
            "server": 100 * (server1 - server0) / seconds,
            "switches": (switches1 - switches0) / ticks}


def stop(process, config):
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    if config:
        shutil.rmtree(config, ignore_errors=True)


def show(label, figures):
    print(f"  {label:<24} client {figures['client']:5.2f} %  server {figures['server']:5.2f} %  "
          f"together {figures['client'] + figures['server']:5.2f} %  "
          f"{figures['switches']:5.1f} switches a tick", flush=True)


def median_of(runs):
    return {key: statistics.median(run[key] for run in runs) for key in runs[0]}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", help="the build folder, holding bin/glintwell and bin/starsim")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--settle", type=float, default=10)
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--modes", default="normal,autotrack,focusmeter")
    options = parser.parse_args()
    modes = options.modes.split(",")
    unknown = set(modes) - {"normal", "autotrack", "focusmeter"}
    if unknown:
        sys.exit(f"live_cost: unknown mode {', '.join(sorted(unknown))}")
    for tool in ("Xvfb", "xdotool", "xzoom"):
        if not shutil.which(tool):
            sys.exit(f"live_cost: {tool} is missing (Debian: apt-get install "
                     f"{ {'Xvfb': 'xvfb'}.get(tool, tool) })")

    server = Xvfb()
    starsim = subprocess.Popen([os.path.join(options.build, "bin", "starsim"), "--geometry",
                                "600x400+900+500", "--sigma", "2"], env=server.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for_window(server.env, "starsim")
        results = {mode: [] for mode in modes}
        results["xzoom"] = []
        for run in range(options.runs):
            print(f"run {run + 1} of {options.runs}", flush=True)
            for mode in modes:
                for subject in (mode, "xzoom"):
                    if subject == "xzoom":
                        process, config = start_xzoom(server.env)
                    else:
                        process, config = start_glintwell(options.build, server.env, subject)
                    figures = measure(process, server.process, options.settle, options.seconds)
                    stop(process, config)
                    results[subject].append(figures)
                    show(subject, figures)
        print(f"medians of {options.runs} runs (CPU in % of one core; ticks at "
              f"{TICKS_PER_SECOND} a second):")
        xzoom = median_of(results["xzoom"])
        show("xzoom", xzoom)
        xzoom_total = xzoom["client"] + xzoom["server"]
        normal_total = None
        for mode in modes:
            figures = median_of(results[mode])
            show(mode, figures)
            total = figures["client"] + figures["server"]
            line = f"  {mode}: {total / xzoom_total:.2f} x xzoom"
            if mode == "normal":
                normal_total = total
            elif normal_total:
                line += f", {total / normal_total:.2f} x normal"
            print(line, flush=True)
    finally:
        starsim.terminate()
        starsim.wait()
        server.stop()


if __name__ == "__main__":
    main()
