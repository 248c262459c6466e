/*
 * Turns a finished benchmark result into text, either as aligned tables for reading or as JSON for
 * other programs. Both outputs walk the same list of show times and leave out the optional parts
 * that were not measured. Stage summaries already hold milliseconds, while the clock readings of
 * the floor runs hold seconds and are converted here. The tables pad each cell to a fixed width,
 * so a heading and its rows must use the same widths in the same order. The JSON writers nest:
 * each writes one complete value, and its caller supplies the key and the separators around it.
 */
#include "tools/framebench/report.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

namespace framebench {
namespace {

// Used by the stage table, which has one column per show time; the other tables have one row per
// show time and carry their own widths.
constexpr int labelWidth = 34;
constexpr int columnWidth = 15;

// The pattern must hold exactly one conversion for a double. Text beyond 63 characters would be
// cut off, since snprintf keeps the last byte for the terminator.
std::string format(const char* pattern, double a) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, a);
  return text;
}

std::string format(const char* pattern, double a, double b) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

// Text that fills or exceeds the width still gets one space, so neighbouring cells never run
// together; the rest of that row then shifts to the right.
std::string padded(const std::string& text, int width) {
  return text.size() >= static_cast<std::size_t>(width)
             ? text + " "
             : text + std::string(static_cast<std::size_t>(width) - text.size(), ' ');
}

std::string withThousands(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the number of digits left, this one included, is a multiple
    // of three. For 1234567 that happens at i = 1 (six left) and i = 4 (three left), giving
    // 1,234,567; the check on i keeps 123456 from starting with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) {
      text += ',';
    }
    text += digits[i];
  }
  return text;
}

// "a/b/c" over the depths from `first` on; "0" when there are none.
std::string perDepth(const std::vector<std::uint64_t>& counts, std::size_t first) {
  std::string text;
  // With counts {0, 1200, 35} and `first` = 1 the result is "1,200/35". The list ends at the
  // deepest level that was counted, so a cell can show fewer numbers than its heading names.
  for (std::size_t d = first; d < counts.size(); ++d) {
    if (!text.empty()) {
      text += '/';
    }
    text += withThousands(counts[d]);
  }
  return text.empty() ? "0" : text;
}

// The callback turns one show time into its cell, so that a row can be described by a label and a
// lambda while the column layout stays in one place.
void printRow(std::ostream& out, const std::string& label, const BenchResult& result,
              const std::function<std::string(const TimeResult&)>& cell) {
  out << padded(label, labelWidth);
  for (const TimeResult& time : result.times) {
    out << padded(cell(time), columnWidth);
  }
  out << '\n';
}

void printStages(std::ostream& out, const BenchResult& result) {
  out << "Per stage, median of " << result.framesPerTime << " frames on " << result.threads
      << " threads: CPU-ms (wall-ms)\n\n";
  printRow(out, "show time (s)", result,
           [](const TimeResult& t) { return format("%g", static_cast<double>(t.showTime)); });
  for (std::size_t i = 0; i < frameStageCount; ++i) {
    const auto stage = static_cast<FrameStage>(i);
    // The row is judged over all show times at once, because a row has a cell for each of them: a
    // single nonzero time keeps it. Only the OTHER stage may be dropped; any other stage is
    // printed even when it is zero throughout.
    const bool empty = std::all_of(result.times.begin(), result.times.end(), [i](const auto& t) {
      return t.bothCores.cpuMs[i] == 0.0 && t.bothCores.wallMs[i] == 0.0;
    });
    if (stage == FrameStage::OTHER && empty) {
      continue;
    }
    printRow(out, std::string(stageLabel(stage)), result, [i](const TimeResult& t) {
      return format("%.1f (%.1f)", t.bothCores.cpuMs[i], t.bothCores.wallMs[i]);
    });
  }
  printRow(out, "frame work", result, [](const TimeResult& t) {
    return format("%.1f (%.1f)", t.bothCores.workCpuMs, t.bothCores.workWallMs);
  });
  printRow(out, "  of it raster stages", result, [](const TimeResult& t) {
    return format("%.1f (%.1f)", t.bothCores.rasterCpuMs, t.bothCores.rasterWallMs);
  });
  printRow(out, "pause before shader tables, wall", result,
           [](const TimeResult& t) { return format("%.1f", t.bothCores.pauseBeforeTablesMs); });
  printRow(out, "pause after the wait, wall", result,
           [](const TimeResult& t) { return format("%.1f", t.bothCores.pauseAfterWaitMs); });
  printRow(out, "whole frame with pauses, wall", result,
           [](const TimeResult& t) { return format("%.1f", t.bothCores.frameWallMs); });
  out << '\n';
}

void printRays(std::ostream& out, const BenchResult& result) {
  out << "Rays per frame (depth = nesting level of the traced ray)\n\n";
  // These widths are repeated for the cells below and have to be changed together with them. The
  // last column needs no padding.
  out << padded("t", 7) << padded("primary (misses)", 22) << padded("probes depth 1/2/3", 28)
      << padded("cone rays depth 1/2/3", 28) << padded("shaded hits depth 0/1/2", 26) << "total\n";
  for (const TimeResult& time : result.times) {
    if (!time.rays) {
      continue;
    }
    const RayCounts& rays = *time.rays;
    // Probes and cone rays are children of a hit, so their depth starts at 1 and entry 0 is
    // skipped. Shaded hits start at 0, since a primary ray's hit can trace children too.
    out << padded(format("%g", static_cast<double>(time.showTime)), 7)
        << padded(withThousands(rays.primary) + " (" + withThousands(rays.primaryMisses) + ")", 22)
        << padded(perDepth(rays.probes, 1), 28) << padded(perDepth(rays.cones, 1), 28)
        << padded(perDepth(rays.shadedHits, 0), 26) << withThousands(rays.total);
    // Shown only when there are such rays. They are part of the total but of none of the probe or
    // cone columns.
    if (rays.unexpected > 0) {
      out << "  (" << withThousands(rays.unexpected) << " unexpected)";
    }
    out << '\n';
  }
  out << '\n';
}

std::string share(const HitAgreement& agreement) {
  // With nothing compared, dividing by 1 instead of 0 keeps the percentages finite. Both shares
  // are of the compared rays: 3 different hits in 2000 print as 0.150%.
  const double compared = agreement.compared > 0 ? static_cast<double>(agreement.compared) : 1.0;
  return format("%.3f%% (+%.3f%% ties)",
                100.0 * static_cast<double>(agreement.differentHits) / compared,
                100.0 * static_cast<double>(agreement.sharedEdgeTies) / compared);
}

// Converts seconds to milliseconds, with CPU time first and wall time in brackets, the same order
// as in the stage table.
std::string cpuWall(const ClockReading& r) {
  return format("%.1f (%.1f)", r.cpu * 1e3, r.wall * 1e3);
}

void printFloor(std::ostream& out, const BenchResult& result) {
  out << "The floor: the frame's rays through Embree alone on " << result.threads
      << " threads, packed before the clock starts, CPU-ms (wall-ms), medians\n\n";
  out << padded("t", 7) << padded("dispatch", 16) << padded("in Embree", 11)
      << padded("the rest", 10) << padded("one at a time", 16) << padded("16 coherent", 16)
      << padded("best floor", 16) << padded("dispatch/best", 15)
      << "hits differing (16 coherent / best)\n";
  for (const TimeResult& time : result.times) {
    if (!time.floor) {
      continue;
    }
    const FloorResult& floor = *time.floor;
    // These three are already in milliseconds, unlike `best` below, which is in seconds.
    const double dispatchCpu = time.bothCores.cpu(FrameStage::RAY_DISPATCH);
    const double dispatchWall = time.bothCores.wall(FrameStage::RAY_DISPATCH);
    const double inEmbree = time.bothCores.dispatchEmbreeCpuMs;
    const ClockReading best = floor.best();
    out << padded(format("%g", static_cast<double>(time.showTime)), 7)
        << padded(format("%.1f (%.1f)", dispatchCpu, dispatchWall), 16)
        << padded(format("%.1f", inEmbree), 11)
        << padded(format("%.1f", dispatchCpu - inEmbree), 10)
        << padded(cpuWall(floor.oneByOne.time), 16)
        << padded(cpuWall(floor.coherentPackets.time), 16) << padded(cpuWall(best), 16)
        << padded(format("%.2fx", best.cpu > 0.0 ? dispatchCpu / (best.cpu * 1e3) : 0.0), 15)
        << share(floor.coherentPackets.agreement) << " / " << share(floor.bestAgreement()) << '\n';
  }
  out << "(in Embree: the dispatch's threads' time inside its Embree calls, by a clock read around "
         "each batch of rays; the rest is "
         "its own. Ratio of CPU time. A hit differs when it is a miss on one side, another "
         "instance, or another triangle at another distance; ties: the other triangle of a "
         "shared edge at the same distance; occlusion queries are compared by hit or miss)\n\n";
  out << "The best floor by class of ray, CPU-ms (wall-ms)\n\n";
  // A second pass over the same show times, so that the breakdown by class follows the whole
  // comparison table instead of interrupting it.
  for (const TimeResult& time : result.times) {
    if (!time.floor) {
      continue;
    }
    out << "t = " << format("%g", static_cast<double>(time.showTime)) << " s\n";
    for (const KernelRun& run : time.floor->bestClasses) {
      out << "  " << padded(run.label, 38) << padded(withThousands(run.rays), 11)
          << padded(cpuWall(run.time), 16) << share(run.agreement) << '\n';
    }
  }
  out << '\n';
}

// "wall1 wallN speed-up (cpu1 cpuN)": the speed-up needs the machine to itself; CPU time
// shows what running on more threads costs whatever else the machine is doing.
std::string scalingCells(double wall1, double wallN, double cpu1, double cpuN) {
  char text[96];
  // Wall times come first here, the reverse of the other tables. Going from 80 ms to 25 ms prints
  // 3.20x; a zero wall time for N threads prints 0.00x. The fixed field widths keep the figures
  // aligned within the cell.
  std::snprintf(text, sizeof text, "%7.1f %7.1f %5.2fx  (%.1f %.1f)", wall1, wallN,
                wallN > 0.0 ? wall1 / wallN : 0.0, cpu1, cpuN);
  return text;
}

void printScaling(std::ostream& out, const BenchResult& result) {
  out << "Thread scaling, medians: wall-ms on 1 thread and on " << result.threads
      << ", speed-up (CPU-ms on 1 and on " << result.threads << ")\n\n";
  out << padded("t", 7) << padded("ray dispatch", 42) << "raster stages\n";
  for (const TimeResult& time : result.times) {
    if (!time.oneThread) {
      continue;
    }
    // Both summaries belong to the same show time and differ in how many threads were allowed, so
    // their ratio is the speed-up.
    const StageSummary& one = *time.oneThread;
    const StageSummary& all = time.bothCores;
    const FrameStage dispatch = FrameStage::RAY_DISPATCH;
    out << padded(format("%g", static_cast<double>(time.showTime)), 7)
        << padded(scalingCells(one.wall(dispatch), all.wall(dispatch), one.cpu(dispatch),
                               all.cpu(dispatch)),
                  42)
        << scalingCells(one.rasterWallMs, all.rasterWallMs, one.rasterCpuMs, all.rasterCpuMs)
        << '\n';
  }
  out << '\n';
}

// JSON ------------------------------------------------------------------------------------

std::string number(double value) {
  return format("%.4f", value);
}

// Unlike the table cells, the array keeps entry 0, so a reader can use the array index as the
// nesting depth. No counts give "[]".
std::string counts(const std::vector<std::uint64_t>& values) {
  std::string text = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    text += (i > 0 ? ", " : "") + std::to_string(values[i]);
  }
  return text + "]";
}

// Starts at the current position, right after the caller's key, and ends without a newline so that
// the caller can add a comma. `indent` goes in front of the lines that follow the first.
void writeSummary(std::ostream& out, const StageSummary& s, const char* indent) {
  out << "{\n" << indent << "  \"frames\": " << s.frames << ",\n";
  out << indent << "  \"stages\": {\n";
  // Writes each stage, including an OTHER stage that is zero and that the table would hide, so the
  // set of keys does not depend on the measurements.
  for (std::size_t i = 0; i < frameStageCount; ++i) {
    out << indent << "    \"" << stageKey(static_cast<FrameStage>(i))
        << "\": {\"cpu_ms\": " << number(s.cpuMs[i]) << ", \"wall_ms\": " << number(s.wallMs[i])
        << "}" << (i + 1 < frameStageCount ? "," : "") << "\n";
  }
  out << indent << "  },\n";
  out << indent << "  \"work\": {\"cpu_ms\": " << number(s.workCpuMs)
      << ", \"wall_ms\": " << number(s.workWallMs) << "},\n";
  out << indent << "  \"raster\": {\"cpu_ms\": " << number(s.rasterCpuMs)
      << ", \"wall_ms\": " << number(s.rasterWallMs) << "},\n";
  out << indent << "  \"pause_before_tables_wall_ms\": " << number(s.pauseBeforeTablesMs) << ",\n";
  out << indent << "  \"pause_after_wait_wall_ms\": " << number(s.pauseAfterWaitMs) << ",\n";
  out << indent << "  \"frame_wall_ms\": " << number(s.frameWallMs) << ",\n";
  out << indent << "  \"dispatch_in_embree_cpu_ms\": " << number(s.dispatchEmbreeCpuMs) << "\n"
      << indent << "}";
}

void writeRays(std::ostream& out, const RayCounts& rays) {
  out << "{\"total\": " << rays.total << ", \"primary\": " << rays.primary
      << ", \"primary_misses\": " << rays.primaryMisses
      << ", \"probes_by_depth\": " << counts(rays.probes)
      << ", \"cones_by_depth\": " << counts(rays.cones)
      << ", \"shaded_hits_by_depth\": " << counts(rays.shadedHits)
      << ", \"unexpected\": " << rays.unexpected << "}";
}

// Raw counts rather than shares. The count of different distances appears only here, not in the
// tables.
void writeAgreement(std::ostream& out, const HitAgreement& agreement) {
  out << "{\"compared\": " << agreement.compared
      << ", \"different_hits\": " << agreement.differentHits
      << ", \"shared_edge_ties\": " << agreement.sharedEdgeTies
      << ", \"different_distances\": " << agreement.differentDistances << "}";
}

// The label is written as it is, without escaping, so it must not contain quotes, backslashes or
// control characters.
void writeRun(std::ostream& out, const KernelRun& run) {
  out << "{\"label\": \"" << run.label << "\", \"rays\": " << run.rays
      << ", \"cpu_ms\": " << number(run.time.cpu * 1e3)
      << ", \"wall_ms\": " << number(run.time.wall * 1e3) << ", \"agreement\": ";
  writeAgreement(out, run.agreement);
  out << "}";
}

// The indentation is fixed to match the depth at which the JSON for one show time places this
// value.
void writeFloor(std::ostream& out, const FloorResult& floor) {
  out << "{\n      \"one_at_a_time\": ";
  writeRun(out, floor.oneByOne);
  out << ",\n      \"packets16_coherent\": ";
  writeRun(out, floor.coherentPackets);
  out << ",\n      \"best\": {\"cpu_ms\": " << number(floor.best().cpu * 1e3)
      << ", \"wall_ms\": " << number(floor.best().wall * 1e3) << ", \"classes\": [";
  for (std::size_t i = 0; i < floor.bestClasses.size(); ++i) {
    // The separator goes before each element, so the first gets only a line break and no comma is
    // left after the last. An empty list becomes "[]".
    out << (i > 0 ? ",\n        " : "\n        ");
    writeRun(out, floor.bestClasses[i]);
  }
  out << "]}\n    }";
}

}  // namespace

void printTables(std::ostream& out, const BenchResult& result) {
  printHeader(out, result.header);
  printStages(out, result);
  // Each optional table is printed if at least one show time has its data, which avoids a heading
  // with no rows; the table itself then skips the times that lack it.
  const bool anyRays = std::any_of(result.times.begin(), result.times.end(),
                                   [](const TimeResult& t) { return t.rays.has_value(); });
  const bool anyFloor = std::any_of(result.times.begin(), result.times.end(),
                                    [](const TimeResult& t) { return t.floor.has_value(); });
  const bool anyScaling = std::any_of(result.times.begin(), result.times.end(),
                                      [](const TimeResult& t) { return t.oneThread.has_value(); });
  if (anyRays) {
    printRays(out, result);
  }
  if (anyFloor) {
    printFloor(out, result);
  }
  if (anyScaling) {
    printScaling(out, result);
  }
}

void writeJson(std::ostream& out, const BenchResult& result) {
  out << "{\n";
  // Writes members into the object just opened. They have to end with a comma, since the thread
  // count follows directly as the next member.
  writeHeaderJson(out, result.header);
  out << "  \"threads\": " << result.threads << ",\n  \"frames_per_time\": " << result.framesPerTime
      << ",\n  \"times\": [\n";
  for (std::size_t i = 0; i < result.times.size(); ++i) {
    const TimeResult& time = result.times[i];
    out << "    {\n    \"show_time\": " << number(time.showTime) << ",\n    \"both_cores\": ";
    writeSummary(out, time.bothCores, "    ");
    // An optional part brings its own leading comma, which works because the "both_cores" member
    // always comes before it. A part that was not measured has no key at all, rather than a null
    // value.
    if (time.oneThread) {
      out << ",\n    \"one_thread\": ";
      writeSummary(out, *time.oneThread, "    ");
    }
    if (time.rays) {
      out << ",\n    \"rays\": ";
      writeRays(out, *time.rays);
    }
    if (time.floor) {
      out << ",\n    \"embree_floor\": ";
      writeFloor(out, *time.floor);
    }
    // The comma depends on the index so that the last show time has none, as JSON allows no
    // trailing comma.
    out << "\n    }" << (i + 1 < result.times.size() ? "," : "") << "\n";
  }
  out << "  ]\n}\n";
}

}  // namespace framebench
