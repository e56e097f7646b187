// The load of the Load tests, for as long as asked, with a line of figures
// every minute: requests per second, answer latency percentiles and the
// host's resident memory.
//   tarn-load [minutes] [seed]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "load/load_run.h"

int main(int argc, char** argv) {
  using namespace tarn::load;
  const double minutes = argc > 1 ? std::atof(argv[1]) : 10;
  LoadPlan plan;
  plan.seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : std::random_device{}();
  plan.sessions = 8;
  plan.duration = std::chrono::milliseconds(static_cast<long long>(minutes * 60000));
  plan.reportEvery = std::chrono::seconds(60);
  plan.engineKillEvery = 400;
  plan.engineHangEvery = 1500;
  plan.readerStallEvery = 500;
  std::vector<long> rss;
  double reportedUpTo = 0;
  plan.onInterval = [&](const Interval& i) {
    const double seconds = std::max(i.elapsedSeconds - reportedUpTo, 1e-3);
    reportedUpTo = i.elapsedSeconds;
    std::printf("%6.1f min  %6.1f requests/s  answers %5d  latency ms p50 %7.1f p90 %7.1f p99 %7.1f max %7.1f  "
                "host RSS %ld kB\n",
                i.elapsedSeconds / 60, i.requestsSent / seconds, i.answers, i.p50Ms, i.p90Ms, i.p99Ms, i.maxMs,
                i.hostRssKb);
    std::fflush(stdout);
    if (i.hostRssKb > 0) rss.push_back(i.hostRssKb);
  };
  std::printf("soak: %.1f minutes, seed %llu\n", minutes, static_cast<unsigned long long>(plan.seed));
  const LoadReport report = runLoad(plan);
  std::printf("%s", report.summary().c_str());
  if (rss.size() >= 4) {
    // Growth over the second half of the run, against the first minute.
    const long first = rss.front(), middle = rss[rss.size() / 2], last = rss.back();
    const double growth = 100.0 * static_cast<double>(last - middle) / static_cast<double>(middle);
    std::printf("RSS: minute 1 %ld kB, middle %ld kB, end %ld kB; second half %+.1f%% (%s)\n", first, middle, last,
                growth, growth < 5 ? "levels off" : "still growing");
  }
  return report.violations.empty() ? 0 : 1;
}
