// A load run against the real host: an installed host folder with Debian's
// Stockfish and the fake engine (as Lc0), many board sessions replaying real
// games and recorded pages, with cancels, supersessions, duplicate request
// ids, observation-only requests, engines killed or hung mid-search, an
// engine that floods its output, and a browser side that stops reading for
// seconds. Every frame the host writes is checked against what was sent.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tarn::load {

// One reporting interval of a long run.
struct Interval {
  double elapsedSeconds = 0;
  int requestsSent = 0;
  int answers = 0;  // final answers and refusals of scene requests
  double p50Ms = 0, p90Ms = 0, p99Ms = 0, maxMs = 0;
  long hostRssKb = 0;
};

struct LoadPlan {
  std::uint64_t seed = 1;
  int sessions = 6;
  // Scene requests to send; with a duration, requests are sent until it has passed.
  int requests = 300;
  std::chrono::milliseconds duration{0};
  // How the browser side ends the run: it waits for every answer and then
  // closes the host's input, or, while requests are still outstanding, it
  // sends "shutdown" or closes the input.
  enum class Ending { AfterLastAnswer, ShutdownMidway, InputClosedMidway };
  Ending ending = Ending::AfterLastAnswer;
  // Scene requests sent but not answered yet, at most.
  int maxOutstanding = 24;
  // Faults, one every so many scene requests (0: never).
  int engineKillEvery = 80;
  int engineHangEvery = 150;
  int readerStallEvery = 100;
  std::chrono::milliseconds readerStall{2000};
  // Longest wait for the host to end once its input closed or it was told to stop.
  std::chrono::milliseconds endBound{30000};
  std::chrono::milliseconds reportEvery{0};
  std::function<void(const Interval&)> onInterval;
};

struct LoadReport {
  std::uint64_t seed = 0;
  LoadPlan::Ending ending = LoadPlan::Ending::AfterLastAnswer;
  // What was sent.
  int requests = 0, observationOnly = 0, superseding = 0, duplicates = 0, lc0Requests = 0;
  int cancels = 0, statuses = 0;
  // What came back for scene requests.
  int results = 0, cancelled = 0, refused = 0, outstandingAtEnd = 0;
  std::map<std::string, int> errorCodes;  // other final errors and refusals, by code
  // Engine faults the host went through.
  int enginesKilled = 0, enginesHung = 0, floodedSearches = 0, readerStalls = 0;
  int engineResults = 0;  // results that carry an engine's analysis
  // How the host ended.
  int exitCode = -1;
  double endSeconds = 0;  // from the input closing or the shutdown to the host's exit
  int enginesLeft = 0;
  std::vector<double> latenciesMs;
  // Every broken rule, in words; empty when the run held.
  std::vector<std::string> violations;

  std::string summary() const;
};

// Runs one host through the plan; throws only when the host cannot start.
LoadReport runLoad(const LoadPlan& plan);

// The p-th percentile (0..100) of `values`, 0 when empty.
double percentile(std::vector<double> values, double p);

// The resident set of a process in kB, 0 when it is gone.
long residentKb(int pid);

}  // namespace tarn::load
