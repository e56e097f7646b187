#include "load/load_run.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "json/json.h"
#include "scene/request_fixture.h"
#include "support/installed_engines.h"
#include "tools/native_client.h"

namespace tarn::load {
namespace {

using Clock = std::chrono::steady_clock;
using testing_support::withMember;

const std::string kOrigin = "chrome-extension://" TARN_EXTENSION_ID "/";
const json::Limits kLimits{1 << 22, 1 << 22, 1 << 16, 1 << 16, 64};
const std::set<std::string> kRefusals = {"duplicate_request", "queue_full", "host_stopping"};

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// One board session's messages in the order a page sends them: scene.compute
// messages whose ids and engine settings are filled in when sent.
struct Script {
  std::string name;
  bool game = false;
  std::vector<json::Value> messages;
};

// The games of games.txt, one observation per ply from the start position.
std::vector<Script> gameScripts() {
  std::vector<Script> scripts;
  std::ifstream in(std::string(TARN_LOAD_DATA_DIR) + "/games.txt");
  if (!in) throw std::runtime_error("games.txt is missing");
  std::string line, title;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == '#') {
      title = line.substr(std::min<std::size_t>(2, line.size()));
      continue;
    }
    Script script{title, true, {}};
    chess::Position position = chess::parseFen(chess::kStartFen);
    script.messages.push_back(
        testing_support::observationMessage("", "", 0, std::string(chess::kStartFen), {}, std::nullopt));
    std::istringstream words(line);
    for (std::string san; words >> san;) {
      san = san.substr(san.find('.') == std::string::npos ? 0 : san.find('.') + 1);
      std::optional<chess::Move> played;
      for (const chess::Move& m : chess::legalMoves(position)) {
        if (chess::toSan(position, m) == san) played = m;
      }
      if (!played) throw std::runtime_error(title + ": " + san + " is not a legal move");
      const std::string uci = chess::moveToUci(*played);
      position = chess::applyMove(position, *played);
      script.messages.push_back(testing_support::observationMessage(
          "", "", static_cast<int>(script.messages.size()), chess::toFen(position), {uci.substr(0, 2), uci.substr(2, 2)},
          std::nullopt));
    }
    scripts.push_back(std::move(script));
  }
  return scripts;
}

// The recorded pages of the tracking tests: real games as pages showed them,
// with premoves, animation frames, missed plies and reloads.
std::vector<Script> pageScripts() {
  std::vector<Script> scripts;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(TARN_TEST_DATA_DIR) + "/tracking")) {
    if (entry.path().extension() == ".jsonl") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    Script script{file.filename().string(), false, {}};
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
      json::Value message = json::parse(line, kLimits);
      const json::Value* type = json::find(message, "type");
      if (type && type->isString() && type->asString() == "scene.compute") script.messages.push_back(message);
    }
    if (!script.messages.empty()) scripts.push_back(std::move(script));
  }
  return scripts;
}

std::string member(const json::Value& v, const char* key) {
  const json::Value* m = json::find(v, key);
  if (m == nullptr) return "";
  return m->isString() ? m->asString() : json::stringify(*m);
}

// Processes running an executable from `folder`: the engines a host started.
std::vector<int> enginePids(const std::filesystem::path& folder) {
  std::vector<int> pids;
  const std::string prefix = folder.string() + "/";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    std::error_code linkError;
    const std::string exe = std::filesystem::read_symlink(entry.path() / "exe", linkError).string();
    if (!linkError && exe.rfind(prefix, 0) == 0) pids.push_back(std::stoi(name));
  }
  return pids;
}

enum class Kind { Hello, Compute, Cancel, Status, Shutdown };

// What was sent under one messageId, and what came back for it.
struct Entry {
  Kind kind = Kind::Compute;
  std::string requestId;
  Clock::time_point sentAt;
  int session = -1;  // the board session of a scene request
  bool lc0 = false;
  bool afterShutdown = false;
  bool previews = false;
  bool answered = false;  // final answer or refusal; for status and cancel: any reply
};

Entry entry(Kind kind, std::string requestId = "", int session = -1, bool lc0 = false, bool afterShutdown = false) {
  Entry e;
  e.kind = kind;
  e.requestId = std::move(requestId);
  e.session = session;
  e.lc0 = lc0;
  e.afterShutdown = afterShutdown;
  return e;
}

// The ledger shared by the sending thread and the reading thread.
class Ledger {
 public:
  void add(const std::string& messageId, Entry entry) {
    std::lock_guard lock(mutex_);
    if (entry.kind == Kind::Compute || entry.kind == Kind::Status) ++outstanding_;
    if (entry.kind == Kind::Compute && !entry.afterShutdown) ++sessionOutstanding_[entry.session];
    entries_.emplace(messageId, std::move(entry));
  }

  void violation(std::string text) {
    std::lock_guard lock(mutex_);
    violations_.push_back(std::move(text));
  }

  // Checks one frame from the host against what was sent.
  void take(const std::string& payload) {
    std::optional<json::Value> parsed;
    try {
      parsed = json::parse(payload, kLimits);
    } catch (const std::exception& e) {
      violation("a frame that does not parse (" + std::string(e.what()) + "): " + payload.substr(0, 80));
      return;
    }
    const json::Value& frame = *parsed;
    const std::string type = member(frame, "type"), messageId = member(frame, "messageId");
    const std::string requestId = member(frame, "requestId"), code = member(frame, "code");
    const auto now = Clock::now();
    std::lock_guard lock(mutex_);
    lastFrameAt_ = now;
    auto it = entries_.find(messageId);
    if (it == entries_.end()) {
      violations_.push_back("a frame for a message never sent: " + payload.substr(0, 160));
      return;
    }
    Entry& e = it->second;
    const std::string about = type + " for " + messageId + " (" + e.requestId + ")";
    switch (e.kind) {
      case Kind::Hello:
      case Kind::Shutdown:
        violations_.push_back("unexpected " + about);
        return;
      case Kind::Status:
        if (type != "status.result" || e.answered) violations_.push_back("unexpected or second " + about);
        if (!e.answered) --outstanding_;
        e.answered = true;
        changed_.notify_all();
        return;
      case Kind::Cancel:
        if (type != "error" || code != "request_not_active" || requestId != e.requestId || e.answered) {
          violations_.push_back("unexpected reply to a cancel: " + payload.substr(0, 160));
        }
        e.answered = true;
        return;
      case Kind::Compute:
        break;
    }
    if (e.afterShutdown) violations_.push_back(about + ", sent after the shutdown");
    if (requestId != e.requestId) violations_.push_back(about + " names request " + requestId);
    if (type == "scene.preview" || type == "scene.progress") {
      if (e.answered) violations_.push_back(about + " after its final answer " + finalAnswers_[messageId]);
      e.previews = true;
      if (type == "scene.progress") lastProgressAt_ = now;
      return;
    }
    if (type != "scene.result" && type != "error") {
      violations_.push_back("unexpected " + about);
      return;
    }
    const std::string answer = type == "error" ? code : type;
    if (e.answered) {
      violations_.push_back("a second final answer " + answer + " to " + messageId + " (" + e.requestId +
                            ") after " + finalAnswers_[messageId]);
      return;
    }
    e.answered = true;
    finalAnswers_[messageId] = answer;
    --outstanding_;
    --sessionOutstanding_[e.session];
    ++intervalAnswers_;
    changed_.notify_all();
    if (kRefusals.count(code)) {
      ++report_.refused;
      ++report_.errorCodes[code];
      if (e.previews) violations_.push_back("refusal " + code + " of " + messageId + " after its previews");
      if (code == "duplicate_request" && !duplicateIds_.count(messageId)) {
        violations_.push_back(messageId + " refused as a duplicate, but its requestId was never sent before");
      }
      return;
    }
    const double latency = millisecondsBetween(e.sentAt, now);
    report_.latenciesMs.push_back(latency);
    intervalLatencies_.push_back(latency);
    if (type == "scene.result") {
      ++report_.results;
      const json::Value* scene = json::find(frame, "scene");
      const json::Value* runtime = scene ? json::find(*scene, "runtime") : nullptr;
      const json::Value* depth = runtime ? json::find(*runtime, "engineDepth") : nullptr;
      if (depth && depth->isInteger() && depth->asInteger() > 0) {
        ++report_.engineResults;
        if (e.lc0) ++report_.floodedSearches;
        if (!e.lc0) lastEngineResultAt_ = now;
      }
    } else if (code == "CANCELLED") {
      ++report_.cancelled;
    } else {
      ++report_.errorCodes[code];
    }
  }

  // Marks `messageId` as a repeat of a requestId already sent.
  void markDuplicate(const std::string& messageId) {
    std::lock_guard lock(mutex_);
    duplicateIds_.insert(messageId);
  }

  // Waits until fewer than `limit` requests are unanswered and some of the
  // `sessions` has none unanswered (or, unless `idleOnly`, fewer than
  // `perSession`); those sessions, or none when the host has sent nothing
  // for `silence` while requests were waiting.
  std::vector<int> waitForRoom(int limit, int sessions, int perSession, bool idleOnly,
                               std::chrono::milliseconds silence, const std::function<void()>& tick) {
    std::unique_lock lock(mutex_);
    auto open = [&] {
      std::vector<int> found;
      for (int i = 0; i < sessions && outstanding_ < limit; ++i) {
        const int waiting = sessionOutstanding_[i];
        if (waiting == 0 || (!idleOnly && waiting < perSession)) found.push_back(i);
      }
      return found;
    };
    for (std::vector<int> found = open(); found.empty(); found = open()) {
      changed_.wait_for(lock, std::chrono::milliseconds(200));
      if (Clock::now() - lastFrameAt_ > silence) {
        violations_.push_back("the host sent nothing for " + std::to_string(silence.count() / 1000) + " s with " +
                              std::to_string(outstanding_) + " requests unanswered" + unansweredSample());
        return {};
      }
      lock.unlock();
      tick();
      lock.lock();
    }
    return open();
  }

  bool recentlySearching(std::chrono::milliseconds within) {
    std::lock_guard lock(mutex_);
    return Clock::now() - lastProgressAt_ < within;
  }
  int outstanding() {
    std::lock_guard lock(mutex_);
    return outstanding_;
  }
  // Unanswered scene requests sent before the shutdown, and their ids.
  std::vector<std::string> unansweredRequests() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> ids;
    for (const auto& [id, e] : entries_) {
      if (e.kind == Kind::Compute && !e.afterShutdown && !e.answered) ids.push_back(id);
    }
    return ids;
  }
  std::optional<Clock::time_point> lastEngineResult() {
    std::lock_guard lock(mutex_);
    return lastEngineResultAt_;
  }
  std::pair<int, std::vector<double>> takeInterval() {
    std::lock_guard lock(mutex_);
    std::pair<int, std::vector<double>> taken{intervalAnswers_, std::move(intervalLatencies_)};
    intervalAnswers_ = 0;
    intervalLatencies_.clear();
    return taken;
  }
  // The counts and violations gathered so far, merged into `report`.
  void fill(LoadReport& report) {
    std::lock_guard lock(mutex_);
    report.results = report_.results;
    report.cancelled = report_.cancelled;
    report.refused = report_.refused;
    report.errorCodes = report_.errorCodes;
    report.engineResults = report_.engineResults;
    report.floodedSearches = report_.floodedSearches;
    report.latenciesMs = report_.latenciesMs;
    report.violations.insert(report.violations.end(), violations_.begin(), violations_.end());
  }

 private:
  std::string unansweredSample() const {
    std::string text;
    int n = 0;
    for (const auto& [id, e] : entries_) {
      if ((e.kind == Kind::Compute || e.kind == Kind::Status) && !e.answered && n++ < 5) text += " " + id;
    }
    return text.empty() ? "" : ", such as" + text;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Entry> entries_;
  std::map<std::string, std::string> finalAnswers_;
  std::map<int, int> sessionOutstanding_;
  std::set<std::string> duplicateIds_;
  int outstanding_ = 0;
  Clock::time_point lastFrameAt_ = Clock::now();
  Clock::time_point lastProgressAt_;
  std::optional<Clock::time_point> lastEngineResultAt_;
  LoadReport report_;
  std::vector<std::string> violations_;
  int intervalAnswers_ = 0;
  std::vector<double> intervalLatencies_;
};

// One board session: a script, how far it has been sent, and the last
// message sent (for repeats of the same observation).
struct Session {
  int index = 0;
  int generation = 0;
  const Script* script = nullptr;
  std::size_t cursor = 0;
  std::optional<json::Value> last;
  std::string id() const { return "s" + std::to_string(index) + "." + std::to_string(generation); }
};

class Run {
 public:
  explicit Run(const LoadPlan& plan)
      : plan_(plan), rng_(plan.seed), folder_("load"), games_(gameScripts()), pages_(pageScripts()) {
    if (testing_support::stockfishPath().empty()) throw std::runtime_error(testing_support::kMissingStockfish);
    folder_.copy(TARN_HOST_PATH, "tarn-host");
    folder_.stockfish();
    folder_.fakeEngine("lc0", "lc0");
    folder_.write("engines/lc0-network.pb.gz", "a stand-in network\n");
    folder_.fakeModes("flood hang-once");
    disarmHang();
    for (int i = 0; i < plan.sessions; ++i) {
      Session s;
      s.index = i;
      s.script = pickScript(i % 2 == 0);
      sessions_.push_back(s);
    }
    report_.seed = plan.seed;
    report_.ending = plan.ending;
  }

  LoadReport run() {
    // The host's standard error passes through: a sanitizer's report lands in the test's output.
    client_ = std::make_unique<tools::NativeClient>((folder_.path() / "tarn-host").string(),
                                                    std::vector<std::string>{kOrigin}, true);
    hostPid_ = client_->pid();
    handshake();
    started_ = Clock::now();
    lastReport_ = started_;
    std::thread reader([this] { readFrames(); });
    const bool healthy = sendLoad();
    if (healthy) midway() ? waitForSearch() : drain();
    report_.outstandingAtEnd = ledger_.outstanding();
    Clock::time_point endFrom;
    if (healthy && plan_.ending == LoadPlan::Ending::ShutdownMidway) {
      endFrom = shutDown();
    } else {
      endFrom = Clock::now();
      ended_ = true;
      client_->closeInput();
    }
    finish(reader, endFrom);
    if (!midway()) {
      for (const std::string& id : ledger_.unansweredRequests()) report_.violations.push_back("no answer to " + id);
    }
    if (report_.enginesKilled + report_.enginesHung > 0 && !midway()) {
      const auto last = ledger_.lastEngineResult();
      if (!last || *last < lastFaultAt_) {
        report_.violations.push_back("no engine-backed result after the last engine fault");
      }
    }
    ledger_.fill(report_);
    return report_;
  }

 private:
  bool midway() const { return plan_.ending != LoadPlan::Ending::AfterLastAnswer; }

  const Script* pickScript(bool game) {
    const auto& from = game ? games_ : pages_;
    return &from[rng_() % from.size()];
  }
  bool chance(int percent) { return static_cast<int>(rng_() % 100) < percent; }

  void handshake() {
    const std::string hello =
        R"({"version":2,"type":"hello","messageId":"hello","clientVersion":"load","protocolMin":2,"protocolMax":2})";
    client_->send(hello);
    auto reply = client_->receive(60000);
    if (!reply || member(json::parse(*reply, kLimits), "type") != "hello.ok") {
      throw std::runtime_error("the host did not answer hello");
    }
  }

  void readFrames() {
    while (!stopReading_) {
      if (const int stall = stallMs_.exchange(0)) std::this_thread::sleep_for(std::chrono::milliseconds(stall));
      auto frame = client_->receive(100);
      if (frame) {
        ledger_.take(*frame);
      } else if (client_->closed()) {
        break;
      }
    }
    std::lock_guard lock(readerMutex_);
    readerDone_ = true;
    readerEnded_.notify_all();
  }

  std::string nextMessageId() { return "m" + std::to_string(++messages_); }

  void send(const std::string& messageId, Entry sent, const std::string& payload) {
    sent.sentAt = Clock::now();
    ledger_.add(messageId, std::move(sent));
    if (!client_->send(payload) && !ended_) ledger_.violation("the host stopped reading at " + messageId);
  }

  // The engine settings of one request: the real Stockfish at a low depth,
  // or the fake Lc0 with a node limit.
  json::Value tune(json::Value m, bool lc0, bool observationOnly) {
    const std::vector<std::string> engine = {"request", "preferences", "engine"};
    auto set = [&](std::vector<std::string> path, json::Value v) { m = withMember(std::move(m), path, std::move(v)); };
    auto setEngine = [&](const std::string& key, json::Value v) {
      std::vector<std::string> path = engine;
      path.push_back(key);
      set(path, std::move(v));
    };
    setEngine("nativeEngine", json::Value(lc0 ? "lc0" : "stockfish"));
    setEngine("useLichessCloudEval", json::Value(false));
    setEngine("depth", json::Value(static_cast<std::int64_t>(5 + rng_() % 4)));
    setEngine("lc0NodeLimit", json::Value(static_cast<std::int64_t>(lc0 ? 100 + rng_() % 300 : 0)));
    setEngine("multiPv", json::Value(static_cast<std::int64_t>(1 + rng_() % 2)));
    setEngine("hashMb", json::Value(16));
    setEngine("moveTimeMs", json::Value(0));
    setEngine("timeoutMs", json::Value(lc0 ? 5000 : 30000));
    setEngine("threads", json::Value(1));
    set({"request", "preferences", "showBlunderDetection"}, json::Value(!lc0 && chance(20)));
    set({"request", "interaction", "observationOnly"}, json::Value(observationOnly));
    return m;
  }

  // Sends one scene request of `session`, and returns its messageId.
  void sendCompute(json::Value message, const Session& session, bool lc0, bool afterShutdown = false) {
    const std::string messageId = nextMessageId();
    const std::string requestId = "r" + std::to_string(messages_);
    message = withMember(std::move(message), {"messageId"}, json::Value(messageId));
    message = withMember(std::move(message), {"request", "requestId"}, json::Value(requestId));
    message = withMember(std::move(message), {"request", "sessionId"}, json::Value(session.id()));
    recent_.emplace_back(session.index, message);
    if (recent_.size() > 32) recent_.pop_front();
    send(messageId, entry(Kind::Compute, requestId, session.index, lc0, afterShutdown), json::stringify(message));
    if (!afterShutdown) {
      unanswered_.push_back(requestId);
      if (unanswered_.size() > 48) unanswered_.pop_front();
    }
  }

  // The session's next observation; a new page with a new session id once
  // the script has run out.
  void advance(Session& s, bool lc0, bool observationOnly) {
    if (s.cursor >= s.script->messages.size()) {
      s.script = pickScript(s.script->game);
      s.cursor = 0;
      ++s.generation;
    }
    json::Value m = tune(s.script->messages[s.cursor++], lc0, observationOnly);
    s.last = m;
    sendCompute(m, s, lc0);
  }

  // The session's last observation again, with another interaction: older
  // waiting requests of it are superseded, a running one may be cancelled.
  void supersede(Session& s) {
    if (!s.last) return advance(s, false, false);
    json::Value m = *s.last;
    const json::Value* request = json::find(m, "request");
    const json::Value* observation = json::find(*request, "observation");
    const json::Array& pieces = json::find(*observation, "pieces")->asArray();
    const std::string square = pieces.empty() ? "e4" : member(pieces[rng_() % pieces.size()], "square");
    const char* key = chance(50) ? "selectedSquare" : "hoveredSquare";
    m = withMember(std::move(m), {"request", "interaction", key}, json::Value(square));
    m = withMember(std::move(m), {"request", "interaction", "observationOnly"}, json::Value(chance(15)));
    ++report_.superseding;
    sendCompute(m, s, false);
  }

  // A message sent before, again under a new messageId with its old requestId.
  void duplicate() {
    if (recent_.empty()) return;
    auto [session, m] = recent_[rng_() % recent_.size()];
    const std::string messageId = nextMessageId();
    m = withMember(std::move(m), {"messageId"}, json::Value(messageId));
    const std::string requestId = member(*json::find(m, "request"), "requestId");
    ledger_.markDuplicate(messageId);
    const std::string engine =
        member(*json::find(*json::find(*json::find(m, "request"), "preferences"), "engine"), "nativeEngine");
    ++report_.duplicates;
    send(messageId, entry(Kind::Compute, requestId, session, engine == "lc0"), json::stringify(m));
  }

  void cancel() {
    if (unanswered_.empty()) return;
    const std::string target = unanswered_[rng_() % unanswered_.size()];
    const std::string messageId = nextMessageId();
    const bool preserve = chance(50);
    ++report_.cancels;
    send(messageId, entry(Kind::Cancel, target),
         R"({"version":2,"type":"scene.cancel","messageId":")" + messageId + R"(","requestId":")" + target +
             R"(","preserveObservation":)" + (preserve ? "true" : "false") + "}");
  }

  void status() {
    const std::string messageId = nextMessageId();
    ++report_.statuses;
    send(messageId, entry(Kind::Status), R"({"version":2,"type":"status","messageId":")" + messageId + "\"}");
  }

  // Kills the engine in the middle of a search, by its process id.
  void killEngine() {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
      if (ledger_.recentlySearching(std::chrono::milliseconds(100))) {
        for (int pid : enginePids(folder_.engines())) {
          if (::kill(pid, SIGKILL) == 0) {
            ++report_.enginesKilled;
            lastFaultAt_ = Clock::now();
            return;
          }
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // The next search of the fake Lc0 hangs: silent, deaf to "stop" and "quit".
  void disarmHang() { folder_.write("engines/fake-engine.hung", "disarmed\n"); }
  void armHang() {
    countHang();
    std::filesystem::remove(folder_.engines() / "fake-engine.hung");
    hangArmed_ = true;
  }
  void countHang() {
    if (hangArmed_ && std::filesystem::exists(folder_.engines() / "fake-engine.hung")) {
      ++report_.enginesHung;
      lastFaultAt_ = Clock::now();
      hangArmed_ = false;
    }
  }

  void reportInterval(bool force = false) {
    if (plan_.reportEvery.count() <= 0 || !plan_.onInterval) return;
    const auto now = Clock::now();
    if (!force && now - lastReport_ < plan_.reportEvery) return;
    auto [answers, latencies] = ledger_.takeInterval();
    Interval i;
    i.elapsedSeconds = std::chrono::duration<double>(now - started_).count();
    i.requestsSent = report_.requests - requestsAtLastReport_;
    i.answers = answers;
    i.p50Ms = percentile(latencies, 50);
    i.p90Ms = percentile(latencies, 90);
    i.p99Ms = percentile(latencies, 99);
    i.maxMs = percentile(latencies, 100);
    i.hostRssKb = residentKb(hostPid_);
    requestsAtLastReport_ = report_.requests;
    lastReport_ = now;
    plan_.onInterval(i);
  }

  bool more(int n) const {
    if (plan_.duration.count() > 0) return Clock::now() - started_ < plan_.duration;
    return n < plan_.requests;
  }
  // Faults stay clear of the end of a counted run, so that the host shows it
  // recovered from the last one.
  bool faultsAllowed(int n) const { return plan_.duration.count() > 0 || n < plan_.requests - 20; }

  // The load itself; false when the host stopped answering.
  bool sendLoad() {
    const auto silence = std::chrono::seconds(90);
    for (int n = 0; more(n); ++n) {
      // Mostly a session whose last request is answered, as pages do while
      // nobody moves fast; sometimes one still waiting, which hurries it.
      const bool idleOnly = !chance(20);
      const std::vector<int> open = ledger_.waitForRoom(plan_.maxOutstanding, plan_.sessions, kPerSession, idleOnly,
                                                        silence, [this] { reportInterval(); });
      if (open.empty()) return false;
      reportInterval();
      const bool faults = faultsAllowed(n);
      const bool closing = !faults && !midway() && plan_.requests - n <= 5;
      if (faults && n > 0 && plan_.engineKillEvery > 0 && n % plan_.engineKillEvery == 0) killEngine();
      if (faults && n > 0 && plan_.readerStallEvery > 0 && n % plan_.readerStallEvery == 0) {
        stallMs_ = static_cast<int>(plan_.readerStall.count() / 2 + rng_() % plan_.readerStall.count());
        ++report_.readerStalls;
      }
      const bool hang = faults && n > 0 && plan_.engineHangEvery > 0 && n % plan_.engineHangEvery == 0;
      if (hang) armHang();
      countHang();

      ++report_.requests;
      if (closing) {
        Session& s = sessions_[static_cast<std::size_t>(2 * (n % ((plan_.sessions + 1) / 2)))];
        advance(s, false, false);
        continue;
      }
      Session& s = sessions_[static_cast<std::size_t>(open[rng_() % open.size()])];
      const int kind = static_cast<int>(rng_() % 100);
      if (kind < 10) {
        supersede(s);
      } else if (kind < 15 && !hang) {
        duplicate();
      } else {
        const bool lc0 = hang || (hangArmed_ && chance(50)) || chance(10);
        const bool observationOnly = !hang && chance(15);
        report_.lc0Requests += lc0;
        report_.observationOnly += observationOnly;
        advance(s, lc0, observationOnly);
      }
      if (!closing && chance(12)) cancel();
      if (chance(3)) status();
    }
    return true;
  }

  void drain() {
    ledger_.waitForRoom(1, plan_.sessions, kPerSession, false, std::chrono::seconds(90), [this] { reportInterval(); });
    countHang();
    reportInterval(true);
  }

  // An abrupt end comes in the middle of a search when there is one.
  void waitForSearch() {
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < deadline && !ledger_.recentlySearching(std::chrono::milliseconds(50))) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // Sends "shutdown", then a few more frames the host must never answer.
  Clock::time_point shutDown() {
    const auto at = Clock::now();
    ended_ = true;
    send("bye", entry(Kind::Shutdown), R"({"version":2,"type":"shutdown","messageId":"bye"})");
    for (int i = 0; i < 3; ++i) {
      Session& s = sessions_[0];
      if (s.last) sendCompute(*s.last, s, false, true);
    }
    return at;
  }

  void finish(std::thread& reader, Clock::time_point endFrom) {
    {
      std::unique_lock lock(readerMutex_);
      readerEnded_.wait_for(lock, plan_.endBound, [this] { return readerDone_; });
    }
    stopReading_ = true;
    reader.join();
    if (auto code = client_->exitCode(1000)) {
      report_.exitCode = *code;
      report_.endSeconds = std::chrono::duration<double>(Clock::now() - endFrom).count();
      if (*code != 0) report_.violations.push_back("the host ended with exit code " + std::to_string(*code));
    } else {
      report_.violations.push_back("the host did not end within " + std::to_string(plan_.endBound.count()) + " ms");
    }
    if (!client_->pendingBytes().empty()) {
      report_.violations.push_back("a torn frame at the end: " + std::to_string(client_->pendingBytes().size()) +
                                   " bytes");
    }
    client_.reset();
    // Engines die with the host; give the kernel a moment to deliver that.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    std::vector<int> left = enginePids(folder_.path());
    while (!left.empty() && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      left = enginePids(folder_.path());
    }
    report_.enginesLeft = static_cast<int>(left.size());
    for (int pid : left) {
      report_.violations.push_back("engine process " + std::to_string(pid) + " outlived the host");
      ::kill(pid, SIGKILL);
    }
  }

  // Unanswered scene requests of one session, at most (repeats aside): a
  // page sends its next observation while the last one is still analysed.
  static constexpr int kPerSession = 2;

  const LoadPlan& plan_;
  std::mt19937_64 rng_;
  testing_support::HostFolder folder_;
  std::vector<Script> games_, pages_;
  std::vector<Session> sessions_;
  std::unique_ptr<tools::NativeClient> client_;
  int hostPid_ = 0;
  Ledger ledger_;
  LoadReport report_;
  int messages_ = 0;
  std::deque<std::pair<int, json::Value>> recent_;
  std::deque<std::string> unanswered_;
  bool hangArmed_ = false;
  bool ended_ = false;
  Clock::time_point lastFaultAt_;
  Clock::time_point started_, lastReport_;
  int requestsAtLastReport_ = 0;
  std::atomic<int> stallMs_{0};
  std::atomic<bool> stopReading_{false};
  std::mutex readerMutex_;
  std::condition_variable readerEnded_;
  bool readerDone_ = false;
};

}  // namespace

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(values.size())));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

long residentKb(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

std::string LoadReport::summary() const {
  std::ostringstream out;
  out << "seed " << seed << ": " << requests << " scene requests (" << observationOnly << " observation-only, "
      << superseding << " superseding, " << duplicates << " duplicate ids, " << lc0Requests << " on the fake Lc0), "
      << cancels << " cancels, " << statuses << " status\n";
  out << "  answers: " << results << " results (" << engineResults << " with engine analysis), " << cancelled
      << " CANCELLED, " << refused << " refused";
  for (const auto& [code, n] : errorCodes) out << ", " << code << " " << n;
  out << "\n  faults: " << enginesKilled << " engines killed mid-search, " << enginesHung << " hung, "
      << floodedSearches << " flooded searches answered, " << readerStalls << " reader stalls\n";
  out << "  latency ms p50 " << percentile(latenciesMs, 50) << " p90 " << percentile(latenciesMs, 90) << " p99 "
      << percentile(latenciesMs, 99) << " max " << percentile(latenciesMs, 100) << "\n";
  const char* end = ending == LoadPlan::Ending::ShutdownMidway    ? "shutdown"
                    : ending == LoadPlan::Ending::InputClosedMidway ? "input closed midway"
                                                                    : "input closed after the last answer";
  out << "  host ended " << endSeconds << " s after the " << end << " with exit code " << exitCode << "; "
      << outstandingAtEnd << " requests outstanding then; " << enginesLeft << " engines left\n";
  for (const std::string& v : violations) out << "  VIOLATION: " << v << "\n";
  return out.str();
}

LoadReport runLoad(const LoadPlan& plan) { return Run(plan).run(); }

}  // namespace tarn::load
