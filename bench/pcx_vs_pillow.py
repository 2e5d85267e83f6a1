#!/usr/bin/python3
"""PCX decoding, Solmirada's gfxPcxPut against Pillow, in one run on the same files.

    bench/pcx_vs_pillow.sh [BUILD]      (installs python3-pil, then runs this)

The three kinds of picture: the demo magazine's background (long runs), its busy
241-colour picture 1, and random noise (a run of one for every byte of 192 or more).
Both sides open the file by name and decode every pixel: gfxPcxPut onto the headless
screen, Pillow's Image.open(...).load() into its own image. Figures are medians of
several repetitions, in milliseconds per picture.
"""
import json
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

from PIL import Image

REPETITIONS = 7


def pillow_ms(path):
    def once():
        with Image.open(path) as im:
            im.load()

    once()
    # Enough decodes per repetition for about 0.2 s.
    start = time.perf_counter()
    count = 0
    while time.perf_counter() - start < 0.05:
        once()
        count += 1
    per_batch = max(1, count * 4)
    samples = []
    for _ in range(REPETITIONS):
        start = time.perf_counter()
        for _ in range(per_batch):
            once()
        samples.append((time.perf_counter() - start) / per_batch * 1000)
    return statistics.median(samples)


def solmirada_ms(bench, paths):
    out = subprocess.run(
        [bench, "--benchmark_format=json", f"--benchmark_repetitions={REPETITIONS}",
         "--benchmark_report_aggregates_only=true", "--benchmark_min_time=0.2"] + paths,
        check=True, capture_output=True, text=True).stdout
    figures = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            name = b["run_name"].split("/", 1)[1]
            unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0}[b["time_unit"]]
            figures[name] = b["real_time"] * unit
    return [figures[os.path.basename(p)] for p in paths]


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    bench = os.path.join(build, "bench", "pcx_bench")
    sldtool = os.path.join(build, "tools", "sldtool", "sldtool")
    demo = os.path.join(build, "demo", "SLD.DAT")
    for need in (bench, sldtool, demo):
        if not os.path.exists(need):
            sys.exit(f"pcx_vs_pillow: {need} is missing; build {build} first (with Google Benchmark)")
    with tempfile.TemporaryDirectory(prefix="solmirada-pcx-bench-") as folder:
        background = os.path.join(folder, "background.pcx")
        busy = os.path.join(folder, "busy.pcx")
        noise = os.path.join(folder, "noise.pcx")
        subprocess.run([sldtool, "extract", demo, "2", "-o", background], check=True)
        subprocess.run([sldtool, "extract", demo, "5", "-o", busy], check=True)
        picture = Image.frombytes("P", (640, 480), random.Random(12).randbytes(640 * 480))
        picture.putpalette([(i * 7) % 256 for i in range(768)])
        picture.save(noise)
        pictures = [("background", background), ("busy 241-colour", busy), ("random noise", noise)]

        ours = solmirada_ms(bench, [p for _, p in pictures])
        theirs = [pillow_ms(p) for _, p in pictures]
        with Image.open(busy) as im:
            colours = len(set(im.tobytes()))
        print(f"{'picture':<18} {'file':>9} {'solmirada':>11} {'Pillow':>9} {'speed-up':>9}")
        for (name, path), a, b in zip(pictures, ours, theirs):
            size = os.path.getsize(path)
            label = name if name != "busy 241-colour" else f"busy {colours}-colour"
            print(f"{label:<18} {size / 1024:7.1f}KB {a:9.3f}ms {b:7.3f}ms {b / a:8.1f}x")


if __name__ == "__main__":
    main()
