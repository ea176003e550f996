#!/usr/bin/env python3
"""The samplescope host beside aplay, through ALSA's default device to a
PulseAudio daemon of this script's own, all measured in one run:

  (e) CPU to play the same 60 s 44.1 kHz 16-bit stereo file: the process
      (every thread) plus the sound server, with the server's idle cost
      taken off; also `samplescope play --view` on an Xvfb of our own, with
      the X server's share;
  (f) first sound: from starting the command to the first frame of the file
      that the server's sink renders (median of several short runs);
  (g) `samplescope devices` against `aplay -L` (median wall time);
  (h) the null output: how often its thread wakes (context switches of the
      host's busiest thread besides the main one) against the 4096-byte
      blocks it plays.

Goals: (e) <= 1.5 x aplay, (f) <= 1.5 x aplay, (g) <= 2 x aplay -L,
(h) <= 1 wake a block. The
numbers are printed, not judged. aplay comes with Debian's alsa-utils.

usage: run-aplay-bench.py [--build-dir DIR] [--seconds S] [--rounds N] [--runs N]
                          [--no-view]
"""
import argparse
import contextlib
import os
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
RATE = 44100
FRAME = 4  # 16-bit stereo


def write_wav(path, seconds):
    """Noise with no all-zero frame, so the first sound is easy to find."""
    data = bytearray(os.urandom(int(RATE * seconds) * FRAME))
    for at in range(0, len(data), FRAME):
        if data[at:at + FRAME] == b"\0\0\0\0":
            data[at] = 1
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack(
        "<IHHIIHH", 16, 1, 2, RATE, RATE * FRAME, FRAME, 16) + b"data" + struct.pack("<I", len(data))
    with open(path, "wb") as out:
        out.write(header)
        out.write(data)


def cpu_of(pid):
    """Seconds a running process has run on a CPU, all its threads, to the
    nanosecond (the scheduler's own count; /proc/PID/stat counts in ticks)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as stat:
                total += int(stat.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that ended meanwhile
    return total / 1e9


class SoundServer:
    """A PulseAudio daemon with one sink that renders into a pipe, in real
    time; a thread drains the pipe and notes when sound starts."""

    def __init__(self, folder):
        self.folder = folder
        self.fifo = os.path.join(folder, "sink.fifo")
        self.socket = os.path.join(folder, "native")
        os.mkfifo(self.fifo)
        self.reader = os.open(self.fifo, os.O_RDONLY | os.O_NONBLOCK)
        script = os.path.join(folder, "server.pa")
        with open(script, "w") as out:
            out.write(f"load-module module-native-protocol-unix socket={self.socket} auth-anonymous=1\n"
                      f"load-module module-pipe-sink sink_name=heard file={self.fifo} format=s16le rate=44100 "
                      "channels=2 use_system_clock_for_timing=yes\nset-default-sink heard\n")
        environment = dict(os.environ)
        for name in ("HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH"):
            environment[name] = folder
        self.process = subprocess.Popen(
            ["pulseaudio", "-n", "-F", script, "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
             "--use-pid-file=no", "--log-target=file:" + os.path.join(folder, "server.log")],
            env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(200):
            if os.path.exists(self.socket):
                break
            time.sleep(0.05)
        else:
            raise RuntimeError("the sound server made no socket within 10 s")
        config = os.path.join(folder, "asound.conf")
        with open(config, "w") as out:
            out.write("pcm.!default { type pulse }\nctl.!default { type pulse }\n")
        self.environment = dict(os.environ)
        self.environment["ALSA_CONFIG_PATH"] = "/usr/share/alsa/alsa.conf:" + config
        self.environment["PULSE_SERVER"] = "unix:" + self.socket
        self.lock = threading.Lock()
        self.armed_at = None
        self.sound_at = None
        self.stopping = False
        self.thread = threading.Thread(target=self.drain, daemon=True)
        self.thread.start()

    def drain(self):
        pending = b""
        while not self.stopping:
            if not select.select([self.reader], [], [], 0.02)[0]:
                continue
            try:
                chunk = os.read(self.reader, 65536)
            except BlockingIOError:
                continue
            if not chunk:
                time.sleep(0.005)
                continue
            now = time.monotonic()
            with self.lock:
                if self.armed_at is None or self.sound_at is not None:
                    continue
                pending += chunk
                whole = len(pending) - len(pending) % FRAME
                for at in range(0, whole, FRAME):
                    if pending[at:at + FRAME] != b"\0\0\0\0":
                        self.sound_at = now
                        break
                pending = pending[whole:]

    def arm(self):
        with self.lock:
            self.armed_at = time.monotonic()
            self.sound_at = None

    def first_sound(self):
        with self.lock:
            return None if self.sound_at is None else self.sound_at - self.armed_at

    def cpu(self):
        return cpu_of(self.process.pid)

    def stop(self):
        self.stopping = True
        self.thread.join()
        self.process.terminate()
        self.process.wait()
        os.close(self.reader)


@contextlib.contextmanager
def own_xvfb():
    """(display, pid) of an Xvfb of our own, or (None, None)."""
    program = shutil.which("Xvfb")
    if not program:
        yield None, None
        return
    read_end, write_end = os.pipe()
    server = subprocess.Popen([program, "-displayfd", str(write_end), "-screen", "0", "800x600x24", "-nolisten",
                               "tcp", "-noreset"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    os.close(write_end)
    try:
        text = b""
        deadline = time.monotonic() + 20
        while not text.endswith(b"\n") and time.monotonic() < deadline:
            if select.select([read_end], [], [], 1)[0]:
                chunk = os.read(read_end, 64)
                if not chunk:
                    break
                text += chunk
        yield (":" + text.decode().strip(), server.pid) if text.endswith(b"\n") else (None, None)
    finally:
        os.close(read_end)
        server.terminate()
        server.wait()


def run_measured(command, environment, server, xserver_pid=None):
    """Runs command to its end; returns (process CPU s, server CPU s, X CPU s, wall s)."""
    server_before = server.cpu()
    x_before = cpu_of(xserver_pid) if xserver_pid else 0
    start = time.monotonic()
    process = subprocess.Popen(command, env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    errors = process.stderr.read().decode(errors="replace").strip()
    process.stderr.close()
    if process.returncode != 0:
        raise RuntimeError(f"{command[0]} exited with {process.returncode}: {errors}")
    x_cpu = cpu_of(xserver_pid) - x_before if xserver_pid else 0
    return usage.ru_utime + usage.ru_stime, server.cpu() - server_before, x_cpu, wall


def first_sound(command, environment, server):
    server.arm()
    process = subprocess.Popen(command, env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while server.first_sound() is None and time.monotonic() < deadline:
        time.sleep(0.001)
    process.wait()
    return server.first_sound()


def wall_time(command, environment):
    start = time.monotonic()
    subprocess.run(command, env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.monotonic() - start


def thread_switches(pid):
    """Context switches of each thread but the main one, by thread id."""
    counts = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        if task == str(pid):
            continue
        try:
            with open(f"/proc/{pid}/task/{task}/status") as status:
                fields = dict(line.split(":", 1) for line in status if ":" in line)
            counts[task] = int(fields["voluntary_ctxt_switches"]) + int(fields["nonvoluntary_ctxt_switches"])
        except (FileNotFoundError, ProcessLookupError, KeyError):
            pass
    return counts


def null_output_wakes(host, path, seconds, environment):
    """(wakes, seconds) of the busiest thread of `samplescope play --output null`."""
    process = subprocess.Popen([host, "-q", "play", "--output", "null", path], env=environment,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    first = thread_switches(process.pid)
    start = time.monotonic()
    time.sleep(seconds)
    last = thread_switches(process.pid)
    elapsed = time.monotonic() - start
    process.terminate()
    process.wait()
    wakes = max((count - first.get(task, 0) for task, count in last.items()), default=0)
    return wakes, elapsed


def idle_rate(server, seconds):
    """The server's CPU seconds a second with nothing to play."""
    start, cpu = time.monotonic(), server.cpu()
    time.sleep(seconds)
    return (server.cpu() - cpu) / (time.monotonic() - start)


def ratio(a, b):
    return a / b if b > 0 else float("inf")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    parser.add_argument("--seconds", type=float, default=60, help="length of the CPU file (default 60)")
    parser.add_argument("--rounds", type=int, default=3, help="rounds of the CPU row (default 3)")
    parser.add_argument("--runs", type=int, default=15, help="runs of the first-sound and listing rows (default 9)")
    parser.add_argument("--no-view", action="store_true", help="leave out the run with --view on Xvfb")
    args = parser.parse_args()

    host = os.path.join(os.path.abspath(args.build_dir), "samplescope")
    aplay = shutil.which("aplay")
    if not aplay:
        sys.exit("aplay not found: install alsa-utils")
    if not os.access(host, os.X_OK):
        sys.exit(f"{host} not found: build the target samplescope first")

    with tempfile.TemporaryDirectory() as work:
        long_file = os.path.join(work, "long.wav")
        short_file = os.path.join(work, "short.wav")
        write_wav(long_file, args.seconds)
        write_wav(short_file, 0.5)
        server = SoundServer(work)
        try:
            environment = server.environment
            environment.pop("SAMPLESCOPE_OUTPUT", None)
            time.sleep(1)
            print(f"player beside aplay through ALSA to a PulseAudio of our own (pipe sink, real time)")
            print(f"(e) CPU for one {args.seconds:g} s 44.1 kHz 16-bit stereo file; the server's idle rate, "
                  "measured for 2 s before and after each run, taken off", flush=True)
            # Rounds in turn, the order swapped each round; medians, since
            # other work on the machine may slow either side in one round.
            rounds = {"aplay": [], "samplescope": []}
            commands = {"aplay": [aplay, "-q", long_file], "samplescope": [host, "-q", "play", long_file]}
            for number in range(args.rounds):
                order = ("aplay", "samplescope") if number % 2 == 0 else ("samplescope", "aplay")
                idles = []
                for name in order:
                    # The sink renders silence while idle, and what that costs
                    # drifts with the machine's load: it is measured beside
                    # each run rather than once.
                    before = idle_rate(server, 2)
                    own, srv, _, wall = run_measured(commands[name], environment, server)
                    idle = (before + idle_rate(server, 2)) / 2
                    idles.append(idle)
                    rounds[name].append((own, max(0.0, srv - idle * wall)))
                a = rounds["aplay"][-1]
                s = rounds["samplescope"][-1]
                print(f"    round {number + 1}: aplay {1000 * sum(a):.1f} ms, samplescope {1000 * sum(s):.1f} ms "
                      f"= {ratio(sum(s), sum(a)):.2f} x (idle {1000 * min(idles):.1f}-{1000 * max(idles):.1f} ms/s)",
                      flush=True)
            idle_rate_now = idle_rate(server, 2)
            rows = {name: (statistics.median(r[0] for r in runs), statistics.median(r[1] for r in runs))
                    for name, runs in rounds.items()}
            a_own, a_srv = rows["aplay"]
            for name in ("aplay", "samplescope"):
                own, srv = rows[name]
                print(f"    {name:12} median process {1000 * own:7.1f} ms + server {1000 * srv:7.1f} ms = "
                      f"{1000 * (own + srv):7.1f} ms = {ratio(own + srv, a_own + a_srv):.2f} x aplay"
                      f" (process {ratio(own, a_own):.2f} x, server {ratio(srv, a_srv):.2f} x)")
            if not args.no_view:
                with own_xvfb() as (display, x_pid):
                    if not display:
                        print("    --view skipped: no Xvfb")
                    else:
                        viewed = dict(environment, DISPLAY=display)
                        x_start, x_cpu0 = time.monotonic(), cpu_of(x_pid)
                        time.sleep(2)
                        x_idle = (cpu_of(x_pid) - x_cpu0) / (time.monotonic() - x_start)
                        own, srv, xcpu, wall = run_measured([host, "-q", "play", "--view", long_file], viewed,
                                                            server, x_pid)
                        srv = max(0.0, srv - idle_rate_now * wall)
                        xcpu = max(0.0, xcpu - x_idle * wall)
                        print(f"    {'--view':12} process {1000 * own:7.1f} ms + server {1000 * srv:7.1f} ms = "
                              f"{1000 * (own + srv):7.1f} ms = {ratio(own + srv, a_own + a_srv):.2f} x aplay; "
                              f"the X server {1000 * xcpu:.1f} ms more "
                              f"({ratio(own + srv + xcpu, a_own + a_srv):.2f} x aplay with it)")

            times = {"aplay": [], "samplescope": []}
            for _ in range(args.runs):
                for name, command in (("aplay", [aplay, "-q", short_file]),
                                      ("samplescope", [host, "-q", "play", short_file])):
                    heard = first_sound(command, environment, server)
                    if heard is not None:
                        times[name].append(heard)
            if times["aplay"] and times["samplescope"]:
                a, s = statistics.median(times["aplay"]), statistics.median(times["samplescope"])
                print(f"(f) first sound after the start, median of {args.runs}: aplay {1000 * a:.1f} ms, "
                      f"samplescope {1000 * s:.1f} ms = {ratio(s, a):.2f} x aplay")
            else:
                print("(f) no first sound was heard")

            listing = {"aplay -L": [], "samplescope devices": []}
            for _ in range(args.runs):
                listing["aplay -L"].append(wall_time([aplay, "-L"], environment))
                listing["samplescope devices"].append(wall_time([host, "devices"], environment))
            a, s = statistics.median(listing["aplay -L"]), statistics.median(listing["samplescope devices"])
            print(f"(g) listing the devices, median of {args.runs}: aplay -L {1000 * a:.1f} ms, "
                  f"samplescope devices {1000 * s:.1f} ms = {ratio(s, a):.2f} x aplay -L")

            wakes, elapsed = null_output_wakes(host, long_file, min(10.0, args.seconds - 1), environment)
            blocks = elapsed * RATE * FRAME / 4096
            print(f"(h) the null output over {elapsed:.1f} s: {wakes / elapsed:.1f} wakes a second for "
                  f"{blocks / elapsed:.1f} blocks a second = {ratio(wakes, blocks):.2f} wakes a block")
        finally:
            server.stop()


if __name__ == "__main__":
    main()
