// Reads a 1 MiB AskResponse text many times with our one-pass reader and with a DOM parser that
// then fills the same record (the fair comparison: both end with the record), and prints both
// median times per read and their ratio (reference / ours: above 1.0 means ours is faster).
//
//   json_reader [reads]    (default 60)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/json/writer.hpp"
#include "core/wire/records.hpp"

namespace {

using velk::core::AskResponse;
using velk::core::CommandSuggestion;
using velk::core::RiskLevel;

constexpr std::size_t k_target_size = 1024 * 1024;

std::string long_text(std::size_t seed, std::size_t length) {
    static const std::string pieces[] = {
        "Lista los archivos del directorio ",
        "con detalles de permisos y tama\xc3\xb1o; ",
        "usa \"sudo\" s\xc3\xb3lo si hace falta.\n",
        "Ruta: C:\\Users\\demo\\tmp\t",
        "/var/log/",
    };
    std::string text;
    for (std::size_t i = seed; text.size() < length; ++i) {
        text += pieces[i % std::size(pieces)];
    }
    return text;
}

// Commands with long texts, and unknown keys with nested values of every kind.
std::string build_text() {
    std::string text = R"({"answer_type":"command_suggestion","risk":"high","summary":)";
    velk::core::append_json_string(text, long_text(0, 2000));
    text += R"(,"model":{"id":"x","usage":{"prompt":[1,2,3,{"deep":[[[null,true,false]]]}]}},)";
    text += R"("commands":[)";
    const char* risks[] = {"low", "medium", "high", "critical"};
    for (std::size_t i = 0; text.size() < k_target_size; ++i) {
        if (i > 0) {
            text += ',';
        }
        text += R"({"command":)";
        velk::core::append_json_string(text, "find /var/log -name '*.log' -mtime +" +
                                                 std::to_string(i) + " -exec ls -la {} \\;");
        text += R"(,"explanation":)";
        velk::core::append_json_string(text, long_text(i, 400 + i % 300));
        text += R"(,"requires_sudo":)";
        text += i % 3 == 0 ? "true" : "false";
        if (i % 5 == 0) {
            text += R"(,"confidence":0.875,"tags":["fs","logs",{"weight":-12.5e-1}])";
        }
        text += R"(,"requires_admin":false,"risk":)";
        text += i % 7 == 0 ? std::string(R"({"medium":null})")
                           : "\"" + std::string(risks[i % 4]) + "\"";
        text += '}';
    }
    text += R"(],"warnings":[)";
    for (int i = 0; i < 20; ++i) {
        text += (i > 0 ? "," : "");
        velk::core::append_json_string(text, long_text(static_cast<std::size_t>(i), 300));
    }
    text += R"(],"validation_steps":["ls -la","df -h"],"rollback_steps":[],"trailer":)";
    text += R"({"a":{"b":{"c":[1.5,2,"\u00e9\ud83d\ude00"]}}}})";
    return text;
}

RiskLevel risk_from_dom(const nlohmann::json& value) {
    std::string name;
    if (value.is_string()) {
        name = value.get<std::string>();
    } else if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
        name = value.begin().key();
    } else {
        throw std::runtime_error("bad risk");
    }
    auto level = velk::core::risk_level_from_name(name);
    if (!level) {
        throw std::runtime_error(level.error());
    }
    return *level;
}

std::vector<std::string> texts_from_dom(const nlohmann::json& object, const char* key) {
    std::vector<std::string> texts;
    const auto found = object.find(key);
    if (found == object.end()) {
        return texts;
    }
    for (const auto& element : found->get_ref<const nlohmann::json::array_t&>()) {
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

bool flag_from_dom(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->get<bool>();
}

AskResponse read_with_dom(const std::string& text) {
    const nlohmann::json dom = nlohmann::json::parse(text);
    AskResponse response;
    response.answer_type = dom.at("answer_type").get<std::string>();
    response.risk = risk_from_dom(dom.at("risk"));
    response.summary = dom.at("summary").get<std::string>();
    if (const auto commands = dom.find("commands"); commands != dom.end()) {
        for (const auto& element : commands->get_ref<const nlohmann::json::array_t&>()) {
            CommandSuggestion command;
            command.command = element.at("command").get<std::string>();
            command.explanation = element.at("explanation").get<std::string>();
            command.requires_sudo = flag_from_dom(element, "requires_sudo");
            command.requires_admin = flag_from_dom(element, "requires_admin");
            command.risk = risk_from_dom(element.at("risk"));
            response.commands.push_back(std::move(command));
        }
    }
    response.warnings = texts_from_dom(dom, "warnings");
    response.validation_steps = texts_from_dom(dom, "validation_steps");
    response.rollback_steps = texts_from_dom(dom, "rollback_steps");
    return response;
}

AskResponse read_with_ours(const std::string& text) {
    auto read = velk::core::parse_ask_response(text);
    if (!read) {
        throw std::runtime_error(read.error().text());
    }
    return std::move(read).value();
}

template <typename Read>
double seconds_of(Read read, const std::string& text, std::size_t& commands) {
    const auto start = std::chrono::steady_clock::now();
    const AskResponse response = read(text);
    const auto stop = std::chrono::steady_clock::now();
    commands += response.commands.size();
    return std::chrono::duration<double>(stop - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int reads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const std::string text = build_text();
    const AskResponse expected = read_with_ours(text);
    if (!(read_with_dom(text) == expected)) {
        std::fprintf(stderr, "json_reader: the two readers disagree\n");
        return 1;
    }
    std::vector<double> ours;
    std::vector<double> reference;
    std::size_t commands = 0;
    for (int i = 0; i < reads; ++i) {  // interleaved, so both see the same machine load
        ours.push_back(seconds_of(read_with_ours, text, commands));
        reference.push_back(seconds_of(read_with_dom, text, commands));
    }
    const double mib = static_cast<double>(text.size()) / (1024.0 * 1024.0);
    const double ours_median = median(ours);
    const double reference_median = median(reference);
    std::printf("text: %.2f MiB, %zu commands, %d reads each\n", mib, expected.commands.size(),
                reads);
    std::printf("ours:          %8.3f ms per read  %8.1f MiB/s\n", ours_median * 1e3,
                mib / ours_median);
    std::printf("nlohmann+fill: %8.3f ms per read  %8.1f MiB/s\n", reference_median * 1e3,
                mib / reference_median);
    std::printf("ratio (nlohmann / ours): %.2f\n", reference_median / ours_median);
    return commands > 0 ? 0 : 1;
}
