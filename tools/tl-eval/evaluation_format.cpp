// Text and JSON forms of an evaluation run.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "evaluation_run.h"
#include "light_types.h"
#include "number_text.h"

namespace tl {
namespace {

// Gives a bare JSON token, either a number with six decimals or null, to be inserted without
// quotes.
std::string ratioJson(const std::optional<double>& ratio) {
  return ratio ? formatted("%.6f", *ratio) : std::string("null");
}

std::string lightTypeName(int32_t type) {
  return colourOfLightType(type) + " " + shapeOfLightType(type);
}

// `right` puts the text at the right edge, as for numbers. Text that is too long is kept whole, so
// a column must be wider than its longest entry for the columns to stay apart.
std::string padded(const std::string& text, size_t width, bool right) {
  if (text.size() >= width) return text;
  const std::string pad(width - text.size(), ' ');
  return right ? pad + text : text + pad;
}

// The widths 12, 8, 8, 14, 11 and 9 are repeated in the heading that formatEvaluationText writes;
// change both together.
std::string tallyLine(const std::string& name, const Tally& t) {
  return padded(name, 12, false) + padded(std::to_string(t.trueDetections), 8, true) +
         padded(std::to_string(t.misses), 8, true) +
         padded(std::to_string(t.falseAlarms), 14, true) +
         padded(ratioText(precisionOf(t)), 11, true) + padded(ratioText(recallOf(t)), 9, true) +
         "\n";
}

// A name that is not UTF-8 keeps its valid characters, the invalid bytes
// replaced by U+FFFD, so the document stays valid JSON.
std::string jsonString(const std::string& text) {
  // The result includes the surrounding quotes and the escapes. With its default handler dump
  // would throw on invalid UTF-8.
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string tallyJson(const Tally& t) {
  return "{\"true_detections\": " + std::to_string(t.trueDetections) +
         ", \"misses\": " + std::to_string(t.misses) +
         ", \"false_alarms\": " + std::to_string(t.falseAlarms) +
         ", \"precision\": " + ratioJson(precisionOf(t)) +
         ", \"recall\": " + ratioJson(recallOf(t)) + "}";
}

// The cast comes before the division, since 3 / 4 in integers would be 0 rather than 0.75. A whole
// of zero gives no value, which the JSON shows as null.
std::optional<double> share(int64_t part, int64_t whole) {
  if (whole == 0) return std::nullopt;
  return static_cast<double>(part) / static_cast<double>(whole);
}

// Both colours summed, for the overall line of the stage table.
ColourStages bothColours(const std::array<ColourStages, kColourCount>& stages) {
  // Adds up counts and leaves ratios to be formed from the sums. With 1 of 2 found in one colour
  // and 9 of 10 in the other, the overall share is 10 / 12 = 0.83, not the mean 0.7. A counter
  // added to ColourStages has to be added here too, or the overall line lacks it.
  ColourStages sum;
  for (const ColourStages& s : stages) {
    sum.lights += s.lights;
    sum.underCeiling += s.underCeiling;
    sum.found += s.found;
    sum.shapesKnown += s.shapesKnown;
    sum.shapesRight += s.shapesRight;
    sum.falseAlarms += s.falseAlarms;
    for (int k = 0; k < kFalseAlarmKindCount; ++k) sum.falseAlarmsByKind[k] += s.falseAlarmsByKind[k];
    for (int k = 0; k < kScaleCount; ++k) {
      sum.falseAlarmsByScale[k] += s.falseAlarmsByScale[k];
      sum.foundByScale[k] += s.foundByScale[k];
    }
  }
  return sum;
}

// One row of the stage table. Its widths have to match those of the heading in formatStageText.
std::string stageLine(const std::string& name, const ColourStages& s, int64_t photographs) {
  std::string line = padded(name, 8, false) + padded(std::to_string(s.lights), 7, true) +
                     padded(std::to_string(s.underCeiling), 9, true) +
                     padded(std::to_string(s.found), 7, true) +
                     padded(ratioText(share(s.found, s.underCeiling)), 15, true) +
                     padded(ratioText(share(s.shapesRight, s.shapesKnown)), 14, true) +
                     padded(std::to_string(s.falseAlarms), 14, true);
  for (int k = 0; k < kFalseAlarmKindCount; ++k) {
    // The same choice of 9, 19 and 20 characters by kind stands in the heading; a column here has
    // to be as wide as its title there.
    line += padded(std::to_string(s.falseAlarmsByKind[k]), k == 0 ? 9 : k == 1 ? 19 : 20, true);
  }
  // False alarms per photograph is a rate and may exceed 1: 30 over 20 photographs give 1.5.
  // Precision is formed from found lights and false alarms, so 60 found with 20 false alarms give
  // 0.75.
  line += padded(ratioText(share(s.falseAlarms, photographs)), 16, true) +
          padded(ratioText(share(s.found, s.found + s.falseAlarms)), 11, true) + "\n";
  return line;
}

// Twenty characters for the name and seven per scale, as in the "by accepting scale" heading.
std::string scaleLine(const std::string& name, const std::array<int64_t, kScaleCount>& counts) {
  std::string line = padded(name, 20, false);
  for (const int64_t n : counts) line += padded(std::to_string(n), 7, true);
  return line + "\n";
}

std::string scaleCountsJson(const std::array<int64_t, kScaleCount>& counts) {
  std::string json = "{";
  for (int k = 0; k < kScaleCount; ++k) {
    // The keys are the scales with two decimals, so scales must differ in those digits to keep
    // keys of their own. The comma goes before each entry but the first.
    json += (k ? ", " : "") + jsonString(formatted("%.2f", verificationScales[k])) + ": " +
            std::to_string(counts[k]);
  }
  return json + "}";
}

// One colour's stages, or the sum of both, on a single line. Shares with nothing to divide by
// become null, so the set of keys is the same for each call.
std::string stagesJson(const ColourStages& s, int64_t photographs) {
  std::string json = "{\"lights\": " + std::to_string(s.lights) +
                     ", \"under_ceiling\": " + std::to_string(s.underCeiling) +
                     ", \"found\": " + std::to_string(s.found) +
                     ", \"found_per_ceiling\": " + ratioJson(share(s.found, s.underCeiling)) +
                     ", \"shapes_known\": " + std::to_string(s.shapesKnown) +
                     ", \"shapes_right\": " + std::to_string(s.shapesRight) +
                     ", \"shapes_right_share\": " + ratioJson(share(s.shapesRight, s.shapesKnown)) +
                     ", \"false_alarms\": " + std::to_string(s.falseAlarms) +
                     ", \"false_alarms_per_photograph\": " +
                     ratioJson(share(s.falseAlarms, photographs)) +
                     ", \"precision\": " + ratioJson(share(s.found, s.found + s.falseAlarms)) +
                     ", \"false_alarms_by_kind\": {";
  // The kinds are keyed by name in the order of kFalseAlarmKindNames, the same order in which the
  // text table has its columns.
  for (int k = 0; k < kFalseAlarmKindCount; ++k) {
    json += (k ? ", " : "") + jsonString(kFalseAlarmKindNames[k]) + ": " +
            std::to_string(s.falseAlarmsByKind[k]);
  }
  json += "}, \"false_alarms_by_scale\": " + scaleCountsJson(s.falseAlarmsByScale) +
          ", \"found_by_scale\": " + scaleCountsJson(s.foundByScale) + "}";
  return json;
}

}  // namespace

std::string formatStageText(const EvaluationRun& run) {
  // Without a trace there is no stage table, and the empty string lets a caller append the result
  // without asking.
  if (!run.traced) return "";
  const StageTable& table = run.stages;
  std::string text;
  // One block per IoU threshold; stages[t] belongs to thresholds[t], so the two must have the same
  // order and length.
  for (size_t t = 0; t < table.thresholds.size(); ++t) {
    text += "\nwhere lights were lost, at IoU " + iouText(table.thresholds[t]) +
            " (ceiling: a Candidate of the colour whose housing reaches it at some scale):\n";
    text += padded("", 8, false) + padded("lights", 7, true) + padded("ceiling", 9, true) +
            padded("found", 7, true) + padded("found/ceiling", 15, true) +
            padded("shapes right", 14, true) + padded("false alarms", 14, true);
    for (int k = 0; k < kFalseAlarmKindCount; ++k) {
      // Right-aligned like the counts below, in the widths stageLine uses.
      text += padded(kFalseAlarmKindNames[k], k == 0 ? 9 : k == 1 ? 19 : 20, true);
    }
    text += padded("per photograph", 16, true) + padded("precision", 11, true) + "\n";
    for (int c = 0; c < kColourCount; ++c) {
      text += stageLine(kColourNames[c], table.stages[t][c], table.photographs);
    }
    // Summed afresh from the two colours for this threshold, as the table holds no overall entry.
    text += stageLine("overall", bothColours(table.stages[t]), table.photographs);
    text += padded("by accepting scale", 20, false);
    for (const float scale : verificationScales) text += padded(formatted("%.2f", scale), 7, true);
    text += "\n";
    // Two rows per colour, found lights above false alarms, so the two counts of one scale stand
    // under each other. There is no overall row here.
    for (int c = 0; c < kColourCount; ++c) {
      text += scaleLine(std::string(kColourNames[c]) + " found", table.stages[t][c].foundByScale);
      text += scaleLine(std::string(kColourNames[c]) + " false",
                        table.stages[t][c].falseAlarmsByScale);
    }
  }
  return text;
}

std::string formatEvaluationText(const EvaluationRun& run) {
  const EvaluationCounts& c = run.counts;
  const TimeSummary times = summariseTimes(run.detectionMilliseconds);
  std::string text;
  text += "photographs: " + std::to_string(run.listedPhotographs) + " listed, " +
          std::to_string(run.evaluatedPhotographs) + " evaluated, " +
          std::to_string(run.unreadableFiles.size()) + " unreadable\n";
  text += "a Detection matches a light at IoU " + iouText(run.iou) + " or more";
  // Said only when it applies: at a zoom of exactly 1 the line ends after the IoU.
  if (run.zoom != 1.0) {
    text += "; photographs and labels enlarged " + formatted("%g", run.zoom) + " times";
  }
  text += "\n";
  // Detections read from a file were not timed here, so the line is left out.
  if (!run.scoredFromFile) {
    text += "detection time per photograph: mean " + formatted("%.1f", times.mean) +
            " ms, median " + formatted("%.1f", times.median) + " ms\n";
  }
  text += "\n";
  text += padded("", 12, false) + padded("true", 8, true) + padded("misses", 8, true) +
          padded("false alarms", 14, true) + padded("precision", 11, true) +
          padded("recall", 9, true) + "\n";
  text += tallyLine("overall", c.overall);
  for (int i = 0; i < kColourCount; ++i) text += tallyLine(kColourNames[i], c.byColour[i]);
  for (int i = 0; i < kShapeCount; ++i) text += tallyLine(kShapeNames[i], c.byShape[i]);
  // Light types count from 1 and the arrays from 0, so type 1 is found at index 0 and type 8 at
  // index 7.
  for (int32_t t = 1; t <= 8; ++t) text += tallyLine(lightTypeName(t), c.byLightType[t - 1]);
  text += "(lights and misses by labelled colour, shape and type, false alarms by detected ones)\n";
  text +=
      "\ndetections on lights of other colours (not counted): " + std::to_string(c.ignoredMatches) +
      "\n";
  text += "\nmatched lights, labelled (rows) by detected (columns):\n";
  text += padded("", 12, false);
  for (int32_t d = 1; d <= 8; ++d) text += padded(lightTypeName(d), 13, true);
  text += "\n";
  for (int32_t l = 1; l <= 8; ++l) {
    // A light labelled 3 and detected as 5 is counted at confusion[2][4]. Matches with the right
    // type lie on the diagonal, and errors between types lie off it.
    text += padded(lightTypeName(l), 12, false);
    for (int32_t d = 1; d <= 8; ++d) {
      text += padded(std::to_string(c.confusion[l - 1][d - 1]), 13, true);
    }
    text += "\n";
  }
  return text;
}

// The document is put together by hand, which fixes the order of the keys and the layout of the
// lines. Names pass through jsonString for quoting; numbers go in as bare tokens. JSON allows no
// comma after a last element, so each loop has to know where it ends.
std::string formatEvaluationJson(const EvaluationRun& run) {
  const EvaluationCounts& c = run.counts;
  const TimeSummary times = summariseTimes(run.detectionMilliseconds);
  std::string json = "{\n";
  json += "  \"photographs\": {\"listed\": " + std::to_string(run.listedPhotographs) +
          ", \"evaluated\": " + std::to_string(run.evaluatedPhotographs) +
          ", \"unreadable\": " + std::to_string(run.unreadableFiles.size()) + "},\n";
  json += "  \"iou\": " + formatted("%g", run.iou) + ",\n";
  json += "  \"zoom\": " + formatted("%g", run.zoom) + ",\n";
  json += "  \"unreadable_files\": [";
  for (size_t i = 0; i < run.unreadableFiles.size(); ++i) {
    // File names may hold quotes, backslashes or bytes that are not UTF-8, so they must not be
    // inserted raw.
    json += (i ? ", " : "") + jsonString(run.unreadableFiles[i]);
  }
  json += "],\n";
  json += "  \"detection_time_ms\": {\"mean\": " + formatted("%.3f", times.mean) +
          ", \"median\": " + formatted("%.3f", times.median) + "},\n";
  json += "  \"overall\": " + tallyJson(c.overall) + ",\n";
  json += "  \"colours\": {\n";
  for (int i = 0; i < kColourCount; ++i) {
    // The last colour gets a line end without a comma; the shapes, light types and confusion rows
    // follow the same rule.
    json += "    " + jsonString(kColourNames[i]) + ": " + tallyJson(c.byColour[i]) +
            (i + 1 < kColourCount ? ",\n" : "\n");
  }
  json += "  },\n  \"shapes\": {\n";
  for (int i = 0; i < kShapeCount; ++i) {
    json += "    " + jsonString(kShapeNames[i]) + ": " + tallyJson(c.byShape[i]) +
            (i + 1 < kShapeCount ? ",\n" : "\n");
  }
  json += "  },\n  \"light_types\": {\n";
  for (int32_t t = 1; t <= 8; ++t) {
    json += "    " + jsonString(lightTypeName(t)) + ": " + tallyJson(c.byLightType[t - 1]) +
            (t < 8 ? ",\n" : "\n");
  }
  json += "  },\n";
  json += "  \"ignored_matches\": " + std::to_string(c.ignoredMatches) + ",\n";
  json += "  \"confusion\": {\n    \"light_types\": [";
  // These names label both the rows and the columns of the matrix that follows, in the order of
  // the type numbers.
  for (int32_t t = 1; t <= 8; ++t) json += (t > 1 ? ", " : "") + jsonString(lightTypeName(t));
  json += "],\n    \"labelled_by_detected\": [\n";
  for (int32_t l = 1; l <= 8; ++l) {
    json += "      [";
    for (int32_t d = 1; d <= 8; ++d) {
      // An inner list is one labelled type, with its matches by detected type from 1 to 8.
      json += (d > 1 ? ", " : "") + std::to_string(c.confusion[l - 1][d - 1]);
    }
    json += l < 8 ? "],\n" : "]\n";
  }
  // Ends without a comma or line break, because the stages may or may not follow.
  json += "    ]\n  }";
  if (run.traced) {
    // Brings its own leading comma, so the document is valid with and without this part.
    json += ",\n  \"stages\": {\n";
    const std::vector<double>& thresholds = run.stages.thresholds;
    for (size_t t = 0; t < thresholds.size(); ++t) {
      json += "    " + jsonString(iouText(thresholds[t])) + ": {\n";
      // Inside this loop c is the colour index and hides the counts of the same name from the top
      // of the function.
      for (int c = 0; c < kColourCount; ++c) {
        // The comma can be unconditional, as "overall" follows the last colour.
        json += "      " + jsonString(kColourNames[c]) + ": " +
                stagesJson(run.stages.stages[t][c], run.stages.photographs) + ",\n";
      }
      json += "      \"overall\": " +
              stagesJson(bothColours(run.stages.stages[t]), run.stages.photographs) + "\n";
      // Closes the object of this threshold, with a comma unless it is the last.
      json += t + 1 < thresholds.size() ? "    },\n" : "    }\n";
    }
    json += "  }";
  }
  json += "\n}\n";
  return json;
}

}  // namespace tl
