#!/usr/bin/python3
"""Plots the show's frame costs from the frame benchmark's JSON.

    build/glowroom-framebench --times 0:102.5:0.5 --frames 1 --no-floor --no-scaling \\
        --json frame-costs.json
    scripts/plot-frame-costs.py frame-costs.json docs/frame-costs.png [--wall]

Draws each stage's median frame work stacked against show time (CPU-ms, or wall-ms with
--wall) and the rays traced per frame on a second axis. Needs matplotlib: on Debian,
apt-get install python3-matplotlib (Debian's python3, hence the first line).
"""

import argparse
import json
import sys

try:
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
except ImportError:
    sys.exit("plot-frame-costs: matplotlib is missing; on Debian: apt-get install python3-matplotlib")

# The benchmark's stage keys, in the order they are stacked, with their labels and colours.
STAGES = [
    ("line_grid", "line-grid background", "#6a3d9a"),
    ("circles", "circles/metaballs background", "#cab2d6"),
    ("texts_and_box", "texts and box", "#1f78b4"),
    ("clears_and_sprite", "clears, sprite", "#a6cee3"),
    ("top_level_and_recording", "top-level build, recording", "#b15928"),
    ("ray_dispatch", "ray dispatch", "#e31a1c"),
    ("copies", "copy-out", "#fb9a99"),
    ("composite", "composite", "#33a02c"),
    ("presentation", "presentation", "#b2df8a"),
    ("other", "other commands", "#999999"),
]


def parse_arguments():
    parser = argparse.ArgumentParser(description="Plot the frame benchmark's JSON.")
    parser.add_argument("json_file")
    parser.add_argument("png_file")
    parser.add_argument("--wall", action="store_true", help="wall-ms instead of CPU-ms")
    return parser.parse_args()


def main():
    args = parse_arguments()
    with open(args.json_file, encoding="utf-8") as f:
        bench = json.load(f)
    times = bench["times"]
    if not times:
        sys.exit("plot-frame-costs: no show times in " + args.json_file)
    unit = "wall_ms" if args.wall else "cpu_ms"
    show_times = [t["show_time"] for t in times]

    figure, costs = plt.subplots(figsize=(11, 6), dpi=100)
    series, labels, colours = [], [], []
    for key, label, colour in STAGES:
        values = [t["both_cores"]["stages"].get(key, {}).get(unit, 0.0) for t in times]
        if any(v > 0.0 for v in values):
            series.append(values)
            labels.append(label)
            colours.append(colour)
    costs.stackplot(show_times, series, labels=labels, colors=colours, linewidth=0)
    costs.set_xlim(min(show_times), max(show_times))
    costs.set_ylim(bottom=0)
    costs.set_xlabel("show time (s)")
    kind = "wall-ms" if args.wall else "CPU-ms (all threads)"
    costs.set_ylabel("frame work per stage, " + kind)
    costs.grid(axis="y", alpha=0.3)

    handles, legend_labels = costs.get_legend_handles_labels()
    rays = [(t["show_time"], t["rays"]["total"]) for t in times if "rays" in t]
    if rays:
        ray_axis = costs.twinx()
        (line,) = ray_axis.plot(
            [r[0] for r in rays], [r[1] / 1e6 for r in rays], color="black", linewidth=1.2
        )
        ray_axis.set_ylabel("rays per frame (millions)")
        ray_axis.set_ylim(bottom=0)
        handles.append(line)
        legend_labels.append("rays per frame")
    costs.legend(
        handles,
        legend_labels,
        loc="upper center",
        bbox_to_anchor=(0.5, -0.12),
        ncol=4,
        fontsize=8,
        frameon=False,
    )

    frames = bench.get("frames_per_time", 1)
    costs.set_title(
        "Glowroom frame work by stage over the show "
        f"({bench.get('threads', '?')} threads, median of {frames} frame{'s' if frames != 1 else ''} per time)",
        fontsize=11,
    )
    figure.tight_layout()
    figure.savefig(args.png_file)


if __name__ == "__main__":
    main()
