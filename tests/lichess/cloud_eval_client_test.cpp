/*
 * Tests CloudEvalClient against a local HTTPS CloudServer, which replays queued or default Reply
 * values and records each request, while a FakeClock lets cache lifetimes and breaker windows pass
 * without waiting. The cache, the rate-limit breaker and the transport breaker belong to the
 * process, so the fixture resets that state around every test. Many tests call newClient for a
 * fresh client to show that this state is shared. Real time is measured only where curl's timeouts
 * and cancellation are under test. Helpers build replies, find a port where nothing listens, and
 * make enough distinct positions to overflow the cache.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "lichess/cloud_eval.h"
#include "lichess/cloud_fixtures.h"
#include "support/cloud_server.h"

namespace tarn::lichess {
namespace {

using namespace fixtures;
using namespace std::chrono_literals;
using testing_support::Reply;

// A steady clock that moves only when told to.
class FakeClock {
 public:
  // Each returned Clock captures the shared offset, so advance moves every clock already handed to
  // a client. The atomic lets client threads read the offset while the test changes it. Time
  // starts at a fixed point 1000 h after the steady_clock epoch.
  CloudEvalClient::Clock clock() const {
    return [offset = offset_] {
      return std::chrono::steady_clock::time_point(1000h) + std::chrono::nanoseconds(offset->load());
    };
  }
  void advance(std::chrono::nanoseconds by) { *offset_ += by.count(); }

 private:
  // Nanoseconds added to the base time. It is held by shared_ptr so that clocks copied into
  // clients keep reading it.
  std::shared_ptr<std::atomic<std::int64_t>> offset_ = std::make_shared<std::atomic<std::int64_t>>(0);
};

Reply ok(std::string body) {
  Reply reply;
  reply.body = std::move(body);
  return reply;
}
// Builds a reply with no body and the given status; ok leaves the status at Reply's default, which
// these tests see reported as 200.
Reply status(int code, std::vector<std::pair<std::string, std::string>> headers = {}) {
  Reply reply;
  reply.status = code;
  reply.headers = std::move(headers);
  return reply;
}

// A port on 127.0.0.1 where nothing listens.
int closedPort() {
  // Port 0 in the zeroed address lets the kernel pick a loopback port, and getsockname reads that
  // number back. The socket is closed without listening, so connections to the port are refused.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Lone-rook, lone-knight and lone-bishop positions with Black to move: far
// more distinct positions than the cache holds.
std::string distinctPosition(int n) {
  // n must stay below 186, since n / 62 indexes the three-entry pieces array. n % 62 picks the
  // square. For example, n = 64 puts a knight on square 3 (rank 0, file 3); the white king is
  // always on square 0 and the black king on 63.
  const char pieces[] = {'R', 'N', 'B'};
  const int square = 1 + n % 62;  // 1..62, never a1 or h8
  std::string board[8];
  for (int rank = 0; rank < 8; ++rank) {
    for (int file = 0; file < 8; ++file) {
      const int s = rank * 8 + file;
      board[rank] += s == 0 ? 'K' : s == 63 ? 'k' : s == square ? pieces[n / 62] : '1';
    }
  }
  std::string placement;
  // Writes FEN ranks from the eighth down, turning runs of empty squares into digits. For example,
  // rank 0 holding K, two empties, R and four empties becomes K2R4.
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (char c : board[rank]) {
      if (c == '1') {
        ++empty;
        continue;
      }
      if (empty) placement += std::to_string(empty);
      empty = 0;
      placement += c;
    }
    if (empty) placement += std::to_string(empty);
    if (rank) placement += '/';
  }
  // Black to move, with no castling rights, no en passant square, a halfmove clock of 0 and
  // fullmove 1.
  return placement + " b - - 0 1";
}

class CloudEvalClientTest : public ::testing::Test {
 protected:
  // Clears the process-wide cache and breakers before and after each test, so no test depends on
  // another's order or leftovers.
  void SetUp() override { resetCloudEvalState(); }
  void TearDown() override { resetCloudEvalState(); }

  // Empty arguments mean the fixture server's URL and CA file; every client reads the same fake
  // clock.
  std::unique_ptr<CloudEvalClient> newClient(std::string baseUrl = "", std::string caFile = "") {
    return std::make_unique<CloudEvalClient>(baseUrl.empty() ? server.baseUrl() : baseUrl,
                                             caFile.empty() ? server.caFile() : caFile, clock.clock());
  }
  std::size_t sent() { return server.requests().size(); }

  testing_support::CloudServer server;
  FakeClock clock;
  // Built after server and clock, which are declared first, so newClient can already use them.
  std::unique_ptr<CloudEvalClient> client = newClient();
};

TEST_F(CloudEvalClientTest, FoundEvaluationComesFromTheService) {
  server.queue({ok(kStartAnswer)});
  const CloudEvalResult result = client->evaluate(request(kStart, 2));
  EXPECT_EQ(result.kind, CloudEvalKind::Found);
  EXPECT_EQ(result.httpStatus, 200u);
  EXPECT_EQ(result.message, "Lichess cloud evaluation cache hit");
  ASSERT_TRUE(result.output && result.provider);
  EXPECT_EQ(*result.provider, cloudEvalProvider());
  EXPECT_EQ(result.output->lines.size(), 2u);
  EXPECT_EQ(result.output->bestMove, "e2e4");
  EXPECT_FALSE(result.retryAfterSeconds);

  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  // The FEN is percent-encoded in the query (slashes as %2F, spaces as %20), and multiPv carries
  // the requested line count.
  EXPECT_EQ(seen[0].path,
            "/api/cloud-eval?fen=rnbqkbnr%2Fpppppppp%2F8%2F8%2F8%2F8%2FPPPPPPPP%2FRNBQKBNR%20w%20KQkq%20-%200%201"
            "&multiPv=2&variant=standard");
  EXPECT_EQ(seen[0].userAgent, "tarn/5.29.0");
  EXPECT_EQ(seen[0].accept, "application/json");
}

TEST_F(CloudEvalClientTest, EveryStatusHasItsKindAndText) {
  struct Case {
    Reply reply;
    CloudEvalKind kind;
    std::uint32_t httpStatus;
    std::string message;
    std::optional<std::int64_t> retryAfter;
  } cases[] = {
      {status(404), CloudEvalKind::NoneStored, 404, "No Lichess cloud evaluation is available for this position", {}},
      {status(429, {{"Retry-After", "30"}}), CloudEvalKind::RateLimited, 429, "Lichess Cloud Eval rate limit is active",
       60},
      {status(429, {{"rEtRy-AfTeR", "100"}}), CloudEvalKind::RateLimited, 429,
       "Lichess Cloud Eval rate limit is active", 100},
      {status(500), CloudEvalKind::NotAnswered, 500, "Lichess Cloud Eval returned HTTP 500", {}},
      {status(503, {{"Retry-After", "100"}}),
       CloudEvalKind::NotAnswered,
       503,
       "Lichess Cloud Eval returned HTTP 503",
       {}},
      {status(503), CloudEvalKind::NotAnswered, 503, "Lichess Cloud Eval returned HTTP 503", {}},
      {status(301, {{"Location", "/api/cloud-eval?fen=x"}}),
       CloudEvalKind::NotAnswered,
       301,
       "Lichess Cloud Eval returned HTTP 301",
       {}},
      {status(204), CloudEvalKind::NotAnswered, 204, "Lichess Cloud Eval returned HTTP 204", {}},
      {ok(""), CloudEvalKind::Failure, 200, "Invalid Cloud Eval JSON: ", {}},
      {ok("{\"fen\":"), CloudEvalKind::Failure, 200, "Invalid Cloud Eval JSON: ", {}},
  };
  // Each case resets the state, so an earlier 429's breaker or a cached 404 cannot answer in the
  // server's place. A Retry-After below 60 is raised to 60 (30 → 60), a larger one is kept (100),
  // and the header name is matched without regard to case. Retry-After is reported for 429 only,
  // not for 503.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    resetCloudEvalState();
    server.queue({c.reply});
    const CloudEvalResult result = client->evaluate(request(kStart));
    EXPECT_EQ(result.kind, c.kind);
    EXPECT_EQ(result.httpStatus, c.httpStatus);
    // starts_with, because the JSON failures add parser detail after the colon.
    EXPECT_TRUE(result.message.starts_with(c.message)) << result.message;
    EXPECT_EQ(result.retryAfterSeconds, c.retryAfter);
    EXPECT_FALSE(result.output);
    EXPECT_FALSE(result.provider);
  }
  // One request per case, so the 301's Location was never fetched.
  EXPECT_EQ(sent(), std::size(cases)) << "a redirect is not followed";
}

TEST_F(CloudEvalClientTest, RefusedAnswersAreFailuresWithTheirText) {
  // Each fixture pairs a 200 body with the exact message the client must refuse it with.
  for (const RefusedAnswer& c : refusedAnswers()) {
    SCOPED_TRACE(c.body.substr(0, 200));
    server.queue({ok(c.body)});
    const CloudEvalResult result = client->evaluate(request(c.fen));
    EXPECT_EQ(result.kind, CloudEvalKind::Failure);
    EXPECT_EQ(result.message, c.message);
    EXPECT_FALSE(result.output);
  }
  // Nothing refused is cached, so every refused answer costs one request.
  EXPECT_EQ(sent(), refusedAnswers().size()) << "a refused answer is never cached";
}

TEST_F(CloudEvalClientTest, RequestsRefusedBeforeAnythingIsSent) {
  struct Case {
    AnalysisRequest asked;
    CloudEvalKind kind;
    std::string message;
  };
  std::vector<Case> cases;
  AnalysisRequest restricted = request(kStart);
  restricted.searchmoves = {"e2e4"};
  // searchmoves is checked before the FEN: the next case has an invalid FEN, yet it gets the
  // searchmoves message.
  cases.push_back(
      {restricted, CloudEvalKind::NotAnswered, "Lichess Cloud Eval cannot satisfy a restricted searchmoves request"});
  restricted.fen = "not a fen";
  cases.push_back(
      {restricted, CloudEvalKind::NotAnswered, "Lichess Cloud Eval cannot satisfy a restricted searchmoves request"});
  // Malformed FENs: plain text, an empty string, missing clocks, a doubled space, a trailing
  // space, no kings, and an unknown side letter.
  for (const char* fen : {"not a fen", "", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
                          "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w  KQkq - 0 1",
                          "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 ", "8/8/8/8/8/8/8/8 w - - 0 1",
                          "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1"}) {
    cases.push_back({request(fen), CloudEvalKind::Failure, "Invalid Cloud Eval FEN"});
  }
  // Halfmove clocks of 90 and 150 count as too near the fifty-move rule. The check at the end
  // sends 89, so 90 is where the cut lies.
  for (const char* fen : {"4k3/8/8/8/8/8/8/4K2R w K - 90 80", "4k3/8/8/8/8/8/8/4K2R b K - 150 80"}) {
    cases.push_back(
        {request(fen), CloudEvalKind::NotAnswered, "Lichess Cloud Eval skipped near the fifty-move-rule boundary"});
  }
  // 0, 6 and INT32_MIN all fall outside 1..5. INT32_MIN is written as -2147483647 - 1 because
  // 2147483648 does not fit in an int literal.
  for (std::int32_t multiPv : {0, 6, -2147483647 - 1}) {
    cases.push_back({request(kStart, multiPv), CloudEvalKind::Failure, "Cloud Eval multiPv must be between 1 and 5"});
  }
  // kStart has White to move, so both Black and the out-of-range color 2 mismatch its FEN.
  for (const chess::Color side : {chess::kBlack, chess::Color{2}}) {
    AnalysisRequest wrongSide = request(kStart);
    wrongSide.sideToMove = side;
    cases.push_back({wrongSide, CloudEvalKind::Failure, "Cloud Eval request side-to-move does not match its FEN"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked.fen + " / " + std::to_string(c.asked.sideToMove));
    const CloudEvalResult result = client->evaluate(c.asked);
    EXPECT_EQ(result.kind, c.kind);
    // httpStatus 0 marks a result decided without any HTTP exchange.
    EXPECT_EQ(result.httpStatus, 0u);
    EXPECT_EQ(result.message, c.message);
  }
  EXPECT_EQ(sent(), 0u);

  // One move short of the boundary the service is still asked.
  server.queue({status(404)});
  EXPECT_EQ(client->evaluate(request("4k3/8/8/8/8/8/8/4K2R w K - 89 80")).kind, CloudEvalKind::NoneStored);
  EXPECT_EQ(sent(), 1u);
}

TEST_F(CloudEvalClientTest, CacheIgnoresTheClocksButNotTheLineCount) {
  server.queue({ok(kStartAnswer), status(404)});
  AnalysisRequest first = request(kStart, 2);
  ASSERT_EQ(client->evaluate(first).kind, CloudEvalKind::Found);

  // Same placement, side, castling and en passant as kStart, but with other clocks: the cache key
  // leaves the halfmove and fullmove numbers out.
  AnalysisRequest later = request("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 7 30", 2);
  later.historyRootFen = std::string(kStart);
  const CloudEvalResult hit = newClient()->evaluate(later);  // the cache belongs to the process
  EXPECT_EQ(hit.kind, CloudEvalKind::Found);
  EXPECT_EQ(hit.message, "Lichess cloud evaluation cache hit");
  ASSERT_TRUE(hit.output);
  EXPECT_EQ(hit.output->fen, later.fen) << "a hit answers the request that asked";
  EXPECT_EQ(hit.output->historyRootFen, kStart);
  EXPECT_EQ(hit.output->lines.size(), 2u);
  EXPECT_EQ(sent(), 1u);

  // multiPv is part of the key. Three lines miss the cache and are asked for; the 404 for three
  // lines is then cached alongside the two-line hit.
  EXPECT_EQ(client->evaluate(request(kStart, 3)).kind, CloudEvalKind::NoneStored);
  EXPECT_EQ(sent(), 2u) << "three lines are another question than two";
  EXPECT_EQ(client->evaluate(request(kStart, 3)).kind, CloudEvalKind::NoneStored);
  EXPECT_EQ(client->evaluate(request(kStart, 2)).kind, CloudEvalKind::Found);
  EXPECT_EQ(sent(), 2u);
}

TEST_F(CloudEvalClientTest, CachedAnswersExpire) {
  struct Case {
    Reply reply;
    CloudEvalKind kind;
    std::chrono::seconds lifetime;
  } cases[] = {
      {ok(kStartAnswer), CloudEvalKind::Found, 24h},
      {status(404), CloudEvalKind::NoneStored, 10min},
  };
  std::size_t expected = 0;
  for (const Case& c : cases) {
    resetCloudEvalState();
    // Two copies are queued: the second answers the request made after expiry.
    server.queue({c.reply, c.reply});
    EXPECT_EQ(client->evaluate(request(kStart, 2)).kind, c.kind);
    // One second before its lifetime the entry still serves without a request, and at exactly the
    // lifetime it has expired. Found answers live 24 h and 404s live 10 min.
    clock.advance(c.lifetime - 1s);
    EXPECT_EQ(client->evaluate(request(kStart, 2)).kind, c.kind);
    EXPECT_EQ(sent(), expected += 1);
    clock.advance(1s);
    EXPECT_EQ(client->evaluate(request(kStart, 2)).kind, c.kind);
    EXPECT_EQ(sent(), expected += 1) << "expired at its lifetime";
  }
}

TEST_F(CloudEvalClientTest, FailuresAreAskedAgain) {
  // Neither a 5xx nor an unusable 200 body is cached, so all four calls reach the server.
  server.queue({status(500), ok("[]"), status(502), ok(kStartAnswer)});
  EXPECT_EQ(client->evaluate(request(kStart, 2)).kind, CloudEvalKind::NotAnswered);
  EXPECT_EQ(client->evaluate(request(kStart, 2)).kind, CloudEvalKind::Failure);
  EXPECT_EQ(client->evaluate(request(kStart, 2)).kind, CloudEvalKind::NotAnswered);
  EXPECT_EQ(client->evaluate(request(kStart, 2)).kind, CloudEvalKind::Found);
  EXPECT_EQ(sent(), 4u);
}

TEST_F(CloudEvalClientTest, CacheKeepsThe128MostRecentlyUsed) {
  server.byDefault(status(404));
  // Fills the cache with 128 cached 404s for distinct positions.
  for (int n = 0; n < 128; ++n) {
    ASSERT_EQ(client->evaluate(request(distinctPosition(n))).kind, CloudEvalKind::NoneStored) << distinctPosition(n);
  }
  ASSERT_EQ(sent(), 128u);
  EXPECT_EQ(client->evaluate(request(distinctPosition(0))).kind, CloudEvalKind::NoneStored);  // now the most recent
  // Position 128 is the 129th entry and evicts the least recently used one. That is position 1,
  // because 0 was just touched.
  EXPECT_EQ(client->evaluate(request(distinctPosition(128))).kind, CloudEvalKind::NoneStored);
  EXPECT_EQ(sent(), 129u);
  // 0 and 2 are still cached, so nothing is sent.
  client->evaluate(request(distinctPosition(0)));
  client->evaluate(request(distinctPosition(2)));
  EXPECT_EQ(sent(), 129u);
  // 1 was evicted and must be asked for again.
  client->evaluate(request(distinctPosition(1)));
  EXPECT_EQ(sent(), 130u) << "the least recently used entry made room";
}

TEST_F(CloudEvalClientTest, RateLimitBlocksRequestsForItsWindow) {
  struct Case {
    std::optional<std::string> retryAfter;
    std::int64_t blockSeconds;
  } cases[] = {
      {"30", 60}, {"120", 120}, {"soon", 60}, {std::nullopt, 60}, {" 90\t", 90}, {"-5", 60}, {"", 60},
  };
  std::size_t expected = 0;
  // Retry-After is read after trimming whitespace (" 90\t" → 90). A missing, empty, non-numeric or
  // negative value falls back to 60, and smaller values are raised to 60.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.retryAfter.value_or("(none)"));
    resetCloudEvalState();
    Reply limited = status(429);
    if (c.retryAfter) limited.headers = {{"Retry-After", *c.retryAfter}};
    server.queue({limited, status(404)});
    const CloudEvalResult first = client->evaluate(request(kStart));
    EXPECT_EQ(first.kind, CloudEvalKind::RateLimited);
    EXPECT_EQ(first.httpStatus, 429u);
    EXPECT_EQ(first.message, "Lichess Cloud Eval rate limit is active");
    EXPECT_EQ(first.retryAfterSeconds, c.blockSeconds);
    EXPECT_EQ(sent(), expected += 1);

    struct Step {
      std::chrono::milliseconds at;
      std::int64_t retryAfter;
    };
    // The remaining time is rounded up to whole seconds. At 500 ms in, the whole window is
    // reported; at 1000 ms, one second less; anywhere in the last second, 1.
    const std::chrono::milliseconds window = std::chrono::seconds(c.blockSeconds);
    std::chrono::milliseconds now{0};
    for (Step step : {Step{500ms, c.blockSeconds}, Step{1000ms, c.blockSeconds - 1}, Step{window - 800ms, 1},
                      Step{window - 1ms, 1}}) {
      clock.advance(step.at - now);
      now = step.at;
      // A fresh client asking about another position is still blocked, since the breaker belongs
      // to the process.
      const CloudEvalResult blocked = newClient()->evaluate(request(kAfterE4));
      EXPECT_EQ(blocked.kind, CloudEvalKind::RateLimited);
      EXPECT_EQ(blocked.httpStatus, 429u);
      EXPECT_EQ(blocked.message, "Lichess Cloud Eval rate-limit breaker is active");
      EXPECT_EQ(blocked.retryAfterSeconds, step.retryAfter) << step.at.count() << " ms into the window";
    }
    EXPECT_EQ(sent(), expected) << "nothing is sent while blocked";
    // Advancing to exactly the end of the window lifts the block.
    clock.advance(window - now);
    EXPECT_EQ(client->evaluate(request(kStart)).kind, CloudEvalKind::NoneStored) << "the block ends on time";
    EXPECT_EQ(sent(), expected += 1);
  }
}

TEST_F(CloudEvalClientTest, CachedAnswersAreServedDuringABlock) {
  // A Retry-After of INT64_MAX seconds must not overflow when added to the clock; the full value
  // is reported back.
  server.queue({ok(kStartAnswer), status(429, {{"Retry-After", "9223372036854775807"}})});
  ASSERT_EQ(client->evaluate(request(kStart, 2)).kind, CloudEvalKind::Found);
  const CloudEvalResult limited = client->evaluate(request(kAfterE4));
  EXPECT_EQ(limited.kind, CloudEvalKind::RateLimited);
  EXPECT_EQ(limited.retryAfterSeconds, 9223372036854775807);
  clock.advance(1h);
  const CloudEvalResult blocked = client->evaluate(request(kAfterE4));
  EXPECT_EQ(blocked.kind, CloudEvalKind::RateLimited);
  EXPECT_GT(blocked.retryAfterSeconds.value_or(0), 1'000'000'000) << "the longest block stays in the future";
  // kStart at two lines was cached before the block, so the cache answers without a request.
  EXPECT_EQ(client->evaluate(request(kStart, 2)).kind, CloudEvalKind::Found);
  EXPECT_EQ(sent(), 2u);
}

TEST_F(CloudEvalClientTest, BodiesAreLimitedWhileTheyArrive) {
  // Exactly 65536 bytes: the answer padded with trailing spaces, which the parser accepts.
  const std::string fitting = kStartAnswer + std::string(65536 - kStartAnswer.size(), ' ');
  Reply oversized = ok("");
  oversized.bodyBytes = 1 << 20;
  Reply largeNotFound = status(404);
  // A large 404 body is not kept, so it does not trip the limit.
  largeNotFound.bodyBytes = 1 << 20;
  server.queue({oversized, ok(fitting + " "), ok(fitting), largeNotFound});
  for (const char* label : {"a megabyte", "one byte over"}) {
    const CloudEvalResult result = client->evaluate(request(kStart, 2));
    EXPECT_EQ(result.kind, CloudEvalKind::Failure) << label;
    EXPECT_EQ(result.message, "Cloud Eval response exceeded its body limit") << label;
  }
  EXPECT_EQ(client->evaluate(request(kStart, 2)).kind, CloudEvalKind::Found) << "exactly the limit";
  EXPECT_EQ(client->evaluate(request(kAfterE4)).kind, CloudEvalKind::NoneStored) << "other bodies are not kept";
  EXPECT_EQ(sent(), 4u);
}

TEST_F(CloudEvalClientTest, StalledAnswersFailWithinTheTimeLimits) {
  Reply stalledBody = ok(kStartAnswer);
  // The body stops after 20 bytes for 6 s, longer than a whole request may last.
  stalledBody.stallAfter = 20;
  stalledBody.stallSeconds = 6;
  Reply stalledHeaders = ok(kStartAnswer);
  stalledHeaders.delaySeconds = 6;
  Reply drippingBody = ok(kStartAnswer);  // a byte every 50 ms: far longer than the whole request may take
  drippingBody.dripSeconds = 0.05;
  server.queue({stalledBody, stalledHeaders, drippingBody, ok(kStartAnswer)});
  for (const char* label : {"body", "headers", "dripping body"}) {
    resetCloudEvalState();  // lifts the transport breaker the last one opened
    const auto start = std::chrono::steady_clock::now();
    const CloudEvalResult result = client->evaluate(request(kStart, 2));
    EXPECT_EQ(result.kind, CloudEvalKind::Failure) << label;
    // curl error 28 is a timeout.
    EXPECT_TRUE(result.message.starts_with("curl_multi_perform failed (curl error 28: ")) << result.message;
    // Under 5 s, though each fault would last 6 s or more: one overall deadline applies, not a
    // separate wait per stall.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << label << ": one deadline for the whole request";
  }
  resetCloudEvalState();
  EXPECT_EQ(client->evaluate(request(kStart, 2)).kind, CloudEvalKind::Found) << "the client recovers";
}

// Only a 200's body is read: any other status counts as soon as its headers
// are in, however slowly its body would come.
TEST_F(CloudEvalClientTest, ASlowBodyOfAnotherStatusIsNotWaitedFor) {
  // Sends one byte of a 200-byte body, then stalls for 6 s.
  auto slow = [](Reply reply) {
    reply.bodyBytes = 200;
    reply.stallAfter = 1;
    reply.stallSeconds = 6;
    return reply;
  };
  Reply dripping = status(404);
  dripping.bodyBytes = 200;
  dripping.dripSeconds = 1;
  // Used in order: the 429, then the 404s for kStart and kAfterE4 (the second one dripping), then
  // the 503.
  server.queue({slow(status(429, {{"Retry-After", "90"}})), slow(status(404)), dripping, slow(status(503))});

  const CloudEvalResult limited = client->evaluate(request(kStart));
  EXPECT_EQ(limited.kind, CloudEvalKind::RateLimited);
  EXPECT_EQ(limited.retryAfterSeconds, 90);
  const CloudEvalResult blocked = client->evaluate(request(kAfterE4));
  EXPECT_EQ(blocked.message, "Lichess Cloud Eval rate-limit breaker is active") << "the 429 opened the breaker";
  EXPECT_EQ(sent(), 1u);

  resetCloudEvalState();
  for (const char* fen : {kStart.data(), kAfterE4.data()}) {
    EXPECT_EQ(client->evaluate(request(fen)).kind, CloudEvalKind::NoneStored) << fen;
    // The 404s are cached even though their bodies were never read.
    EXPECT_EQ(client->evaluate(request(fen)).kind, CloudEvalKind::NoneStored) << fen << ": from the cache";
  }
  // The 503 comes back promptly with its status despite its stalled body.
  EXPECT_EQ(client->evaluate(request(distinctPosition(1))).message, "Lichess Cloud Eval returned HTTP 503");
  EXPECT_EQ(sent(), 4u);
}

// No answer at all opens the transport breaker, whose window starts at 5 s
// and doubles with each failure in a row; any answer closes it.
TEST_F(CloudEvalClientTest, TransportFailuresHoldBackRequestsForAGrowingWindow) {
  // Connections to the closed port are refused, which counts as no answer at all.
  auto unreachable = newClient("https://127.0.0.1:" + std::to_string(closedPort()));
  int position = 0;
  // The window doubles from 5 s and stays at 120 s once doubling would pass it (80 → 120 rather
  // than 160).
  for (std::int64_t window : {5, 10, 20, 40, 80, 120, 120}) {
    SCOPED_TRACE(window);
    const CloudEvalResult failed = unreachable->evaluate(request(distinctPosition(position++)));
    EXPECT_EQ(failed.kind, CloudEvalKind::Failure);
    EXPECT_TRUE(failed.message.starts_with("curl_multi_perform failed (curl error 7: ")) << failed.message;
    // At the start of a window its full length is reported; one second before its end, 1. Each
    // check uses a new client and a new position, so no cache entry answers.
    for (std::int64_t at : {std::int64_t{0}, window - 1}) {
      clock.advance(std::chrono::seconds(at));
      const CloudEvalResult blocked = newClient()->evaluate(request(distinctPosition(position++)));
      EXPECT_EQ(blocked.kind, CloudEvalKind::RateLimited);
      EXPECT_EQ(blocked.httpStatus, 0u);
      EXPECT_EQ(blocked.message, "Lichess Cloud Eval transport breaker is active");
      EXPECT_EQ(blocked.retryAfterSeconds, at == 0 ? window : 1);
    }
    // Passes the end of the window, so the next unreachable call is tried again and fails, which
    // opens a longer window.
    clock.advance(1s);
  }
  EXPECT_EQ(sent(), 0u) << "the working service is held back too: the breaker belongs to the process";

  // A 404 from the working server is an answer: it closes the breaker and resets the window to 5
  // s.
  server.queue({status(404)});
  EXPECT_EQ(client->evaluate(request(kStart)).kind, CloudEvalKind::NoneStored);
  // Tried at once, since the breaker is closed. Its failure opens a 5 s window, not a doubled 10 s
  // one, so the call after 5 s is tried rather than blocked.
  EXPECT_EQ(unreachable->evaluate(request(kAfterE4)).kind, CloudEvalKind::Failure);
  clock.advance(5s);
  EXPECT_EQ(unreachable->evaluate(request(kAfterE4)).kind, CloudEvalKind::Failure) << "an answer reset the window";
}

// A hung service: whatever the fault, each breaker window costs one timeout,
// however many positions are asked meanwhile.
TEST_F(CloudEvalClientTest, EachFaultCostsOneTimeoutPerWindow) {
  Reply hungHeaders = ok(kStartAnswer);
  hungHeaders.delaySeconds = 6;
  Reply drippingBody = ok(kStartAnswer);
  drippingBody.dripSeconds = 0.05;
  std::size_t expected = 0;
  // A hung response and a body slower than the deadline must each open the transport breaker after
  // a single request.
  for (const Reply& fault : {hungHeaders, drippingBody}) {
    resetCloudEvalState();
    server.byDefault(fault);
    for (int n = 0; n < 5; ++n) {
      const CloudEvalResult result = client->evaluate(request(distinctPosition(n)));
      // Only the first position costs a timeout; the four after it are answered by the breaker.
      EXPECT_EQ(result.kind, n == 0 ? CloudEvalKind::Failure : CloudEvalKind::RateLimited) << n;
    }
    EXPECT_EQ(sent(), expected += 1);
    // Once the first window has passed, the next position is sent and times out again.
    clock.advance(CloudEvalClient::kFirstUnreachableWindow);
    EXPECT_EQ(client->evaluate(request(distinctPosition(9))).kind, CloudEvalKind::Failure) << "the next window";
    EXPECT_EQ(sent(), expected += 1);
  }
}

TEST_F(CloudEvalClientTest, TransportFailuresAreReported) {
  struct Case {
    std::string baseUrl;
    std::string caFile;
    std::string messageStart;
  } cases[] = {
      {"https://127.0.0.1:" + std::to_string(closedPort()), server.caFile(),
       "curl_multi_perform failed (curl error 7: "},
      {server.baseUrl(), "/nonexistent/ca.pem", "curl_multi_perform failed (curl error 77: "},
      // The server's certificate is trusted by nobody else, and names 127.0.0.1 only.
      {server.baseUrl(), server.unrelatedCaFile(), "curl_multi_perform failed (curl error 60: "},
      {"https://localhost:" + std::to_string(server.port()), server.caFile(),
       "curl_multi_perform failed (curl error 60: "},
      {"http://127.0.0.1:" + std::to_string(server.port()), server.caFile(),
       "curl_multi_perform failed (curl error 1: "},
  };
  // curl codes: 7 means no connection; 77 means the CA file could not be read; 60 means the
  // certificate failed verification (an untrusted CA, or a host name it does not cover); 1 means
  // an unsupported protocol, here for the plain http URL.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baseUrl + " " + c.caFile);
    auto other = newClient(c.baseUrl, c.caFile);
    for (int attempt = 0; attempt < 2; ++attempt) {  // the client stays usable
      // Resets before each attempt, so the transport breaker opened by the previous failure does
      // not answer instead.
      resetCloudEvalState();
      const CloudEvalResult result = other->evaluate(request(kStart));
      EXPECT_EQ(result.kind, CloudEvalKind::Failure);
      EXPECT_EQ(result.httpStatus, 0u);
      EXPECT_TRUE(result.message.starts_with(c.messageStart)) << result.message;
    }
  }
  // No case delivers a request to the server.
  EXPECT_EQ(sent(), 0u);
}

TEST_F(CloudEvalClientTest, OneConnectionServesConsecutiveRequests) {
  server.byDefault(status(404));
  for (int n = 0; n < 4; ++n) client->evaluate(request(distinctPosition(n)));
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 4u);
  // Every request came over the first request's connection, so the client reuses it across calls.
  for (const auto& r : seen) EXPECT_EQ(r.connection, seen[0].connection);
  EXPECT_EQ(server.connections(), 1);
}

TEST_F(CloudEvalClientTest, ConcurrentCallersAreServedOneAtATime) {
  Reply slow = status(404);
  // The 100 ms delay makes the four calls overlap in time unless they are serialized.
  slow.delaySeconds = 0.1;
  server.byDefault(slow);
  std::vector<CloudEvalKind> kinds(4);
  std::vector<std::thread> callers;
  for (int n = 0; n < 4; ++n) {
    callers.emplace_back([&, n] { kinds[n] = newClient()->evaluate(request(distinctPosition(n))).kind; });
  }
  for (std::thread& t : callers) t.join();
  for (CloudEvalKind kind : kinds) EXPECT_EQ(kind, CloudEvalKind::NoneStored);
  // At most one request was in flight, though each thread used its own client: calls are
  // serialized across the process.
  EXPECT_EQ(server.maxInFlight(), 1);
  EXPECT_EQ(sent(), 4u);
}

// Waits until the server has seen `count` requests.
void awaitRequests(testing_support::CloudServer& server, std::size_t count) {
  // Polls every 5 ms for up to 10 s. On timeout, ASSERT_LT returns only from this helper, so the
  // test is marked failed but goes on.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (server.requests().size() < count) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the request never reached the server";
    std::this_thread::sleep_for(5ms);
  }
}

// The time limits end a request 1.5 s after it began; a cancel ends it at
// once, whether the caller's own request hangs or it waits for another's.
TEST_F(CloudEvalClientTest, ACancelEndsTheWaitAtOnce) {
  Reply hung = ok(kStartAnswer);
  hung.delaySeconds = 6;
  server.byDefault(hung);
  std::atomic<bool> cancelOwn{false}, cancelWaiter{false};
  CloudEvalResult own, waiter;
  std::atomic<std::int64_t> ownEnded{0}, waiterEnded{0};
  auto nowMs = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  std::thread first([&] {
    // This request hangs 6 s at the server, and its CancelToken polls cancelOwn.
    own = client->evaluate(request(kStart), CancelToken([&] { return cancelOwn.load(); }));
    ownEnded = nowMs();
  });
  // Waits until the first request is in flight, so the second caller must wait its turn.
  awaitRequests(server, 1);
  std::thread second([&] {
    waiter = newClient()->evaluate(request(kAfterE4), CancelToken([&] { return cancelWaiter.load(); }));
    waiterEnded = nowMs();
  });
  // Gives the second caller time to start waiting before it is cancelled.
  std::this_thread::sleep_for(50ms);
  const std::int64_t waiterCancelled = nowMs();
  // The waiter is cancelled first, while the first request still holds the turn.
  cancelWaiter = true;
  second.join();
  const std::int64_t ownCancelled = nowMs();
  cancelOwn = true;
  first.join();

  // Both end NotAnswered with status 0, whether cancelled in flight or while waiting.
  for (const CloudEvalResult* result : {&own, &waiter}) {
    EXPECT_EQ(result->kind, CloudEvalKind::NotAnswered);
    EXPECT_EQ(result->httpStatus, 0u);
    EXPECT_EQ(result->message, "Lichess Cloud Eval request was canceled");
  }
  // Far below the 1.5 s a request may take: the waits ended with the cancels.
  EXPECT_LT(waiterEnded - waiterCancelled, 700);
  EXPECT_LT(ownEnded - ownCancelled, 700);
  EXPECT_EQ(sent(), 1u) << "the waiter sent nothing";

  server.byDefault(status(404));
  EXPECT_EQ(client->evaluate(request(kStart)).kind, CloudEvalKind::NoneStored)
      << "a cancelled request is no transport failure: no breaker holds the next one back";
}

// Callers that wait while the one request in flight times out do not pay a
// timeout of their own: the breaker it opened answers them.
TEST_F(CloudEvalClientTest, WaitersOfAFailedRequestAreAnsweredByTheBreaker) {
  Reply hung = ok(kStartAnswer);
  hung.delaySeconds = 6;
  server.byDefault(hung);
  std::vector<CloudEvalResult> results(3);
  // This request hangs for 6 s, times out and opens the transport breaker.
  std::thread first([&] { results[0] = client->evaluate(request(distinctPosition(0))); });
  awaitRequests(server, 1);
  std::vector<std::thread> waiters;
  // Started once the first request is in flight, these wait behind it. When it fails they find the
  // breaker open and send nothing.
  for (int n = 1; n < 3; ++n) {
    waiters.emplace_back([&, n] { results[n] = newClient()->evaluate(request(distinctPosition(n))); });
  }
  first.join();
  for (std::thread& t : waiters) t.join();
  EXPECT_EQ(results[0].kind, CloudEvalKind::Failure);
  for (int n = 1; n < 3; ++n) EXPECT_EQ(results[n].message, "Lichess Cloud Eval transport breaker is active") << n;
  EXPECT_EQ(sent(), 1u);
}

}  // namespace
}  // namespace tarn::lichess
