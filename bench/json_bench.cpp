// JSON parse and stringify throughput: our library beside nlohmann-json and
// RapidJSON on the same bytes.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "json/json.h"

namespace {

const tarn::json::Limits kLimits{1 << 24, 1 << 24, 1 << 20, 1 << 20, 64};

const std::string& sceneMessage() {
  static const std::string text = [] {
    std::ifstream in(std::string(TARN_BENCH_DATA_DIR) + "/scene_compute.json", std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
  }();
  return text;
}

// About 200 KB: twenty scene messages and a table of evaluations.
const std::string& largeDocument() {
  static const std::string text = [] {
    std::string doc = "{\"scenes\":[";
    for (int i = 0; i < 18; ++i) doc += (i ? "," : "") + sceneMessage();
    doc += "],\"evaluations\":[";
    for (int i = 0; i < 2000; ++i) {
      doc += (i ? "," : "") + std::string("{\"cp\":") + std::to_string(i * 7 - 5000) +
             ",\"wdl\":[0.25,0.5," + std::to_string(i / 3000.0) + "],\"san\":\"Nf3\u00e9\"}";
    }
    return doc + "]}";
  }();
  return text;
}

template <typename Parse>
void parseBench(benchmark::State& state, const std::string& text, Parse parse) {
  for (auto _ : state) benchmark::DoNotOptimize(parse(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["bytes"] = static_cast<double>(text.size());
}

auto tarnParse = [](const std::string& t) { return tarn::json::parse(t, kLimits); };
auto nlohmannParse = [](const std::string& t) { return nlohmann::json::parse(t); };
auto rapidParse = [](const std::string& t) {
  rapidjson::Document d;
  d.Parse(t.data(), t.size());
  return d.HasParseError();
};

void BM_ParseScene_Tarn(benchmark::State& s) { parseBench(s, sceneMessage(), tarnParse); }
void BM_ParseScene_Nlohmann(benchmark::State& s) { parseBench(s, sceneMessage(), nlohmannParse); }
void BM_ParseScene_RapidJson(benchmark::State& s) { parseBench(s, sceneMessage(), rapidParse); }
void BM_Parse200K_Tarn(benchmark::State& s) { parseBench(s, largeDocument(), tarnParse); }
void BM_Parse200K_Nlohmann(benchmark::State& s) { parseBench(s, largeDocument(), nlohmannParse); }
void BM_Parse200K_RapidJson(benchmark::State& s) { parseBench(s, largeDocument(), rapidParse); }

template <typename Doc, typename Write>
void writeBench(benchmark::State& state, const Doc& doc, Write write) {
  std::size_t size = 0;
  for (auto _ : state) {
    auto out = write(doc);
    size = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

std::string rapidWrite(const rapidjson::Document& d) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  d.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

void stringifyBenches(benchmark::State& s, const std::string& text, int which) {
  if (which == 0) {
    auto doc = tarn::json::parse(text, kLimits);
    writeBench(s, doc, [](const auto& d) { return tarn::json::stringify(d); });
  } else if (which == 1) {
    auto doc = nlohmann::json::parse(text);
    writeBench(s, doc, [](const auto& d) { return d.dump(); });
  } else {
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    writeBench(s, doc, rapidWrite);
  }
}

void BM_StringifyScene_Tarn(benchmark::State& s) { stringifyBenches(s, sceneMessage(), 0); }
void BM_StringifyScene_Nlohmann(benchmark::State& s) { stringifyBenches(s, sceneMessage(), 1); }
void BM_StringifyScene_RapidJson(benchmark::State& s) { stringifyBenches(s, sceneMessage(), 2); }
void BM_Stringify200K_Tarn(benchmark::State& s) { stringifyBenches(s, largeDocument(), 0); }
void BM_Stringify200K_Nlohmann(benchmark::State& s) { stringifyBenches(s, largeDocument(), 1); }
void BM_Stringify200K_RapidJson(benchmark::State& s) { stringifyBenches(s, largeDocument(), 2); }

BENCHMARK(BM_ParseScene_Tarn);
BENCHMARK(BM_ParseScene_Nlohmann);
BENCHMARK(BM_ParseScene_RapidJson);
BENCHMARK(BM_Parse200K_Tarn);
BENCHMARK(BM_Parse200K_Nlohmann);
BENCHMARK(BM_Parse200K_RapidJson);
BENCHMARK(BM_StringifyScene_Tarn);
BENCHMARK(BM_StringifyScene_Nlohmann);
BENCHMARK(BM_StringifyScene_RapidJson);
BENCHMARK(BM_Stringify200K_Tarn);
BENCHMARK(BM_Stringify200K_Nlohmann);
BENCHMARK(BM_Stringify200K_RapidJson);

}  // namespace
