#include "api/logging.hpp"

#include <spdlog/cfg/helpers.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <string>
#include <string_view>

#include "core/text/visible_controls.hpp"
#include "platform/console.hpp"

namespace velk::api {

namespace {

// Upper-case level words, the way log readers and filters expect them ("INFO", "WARN").
class LevelWord : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& message, const std::tm&,
                spdlog::memory_buf_t& dest) override {
        const std::string_view word = level_word(message.level);
        dest.append(word.data(), word.data() + word.size());
    }

    std::unique_ptr<custom_flag_formatter> clone() const override {
        return std::make_unique<LevelWord>();
    }

private:
    static std::string_view level_word(spdlog::level::level_enum level) {
        switch (level) {
            case spdlog::level::trace:
                return "TRACE";
            case spdlog::level::debug:
                return "DEBUG";
            case spdlog::level::info:
                return " INFO";
            case spdlog::level::warn:
                return " WARN";
            case spdlog::level::err:
            case spdlog::level::critical:
                return "ERROR";
            default:
                return "";
        }
    }
};

// The message in core's visible form, line feeds included: a provider's body, a model name or
// an address inside it can neither start a line of its own (a forged event) nor steer the
// operator's terminal.
class VisibleMessage : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& message, const std::tm&,
                spdlog::memory_buf_t& dest) override {
        const std::string visible = core::make_controls_visible_on_one_line(
            std::string_view(message.payload.data(), message.payload.size()));
        dest.append(visible.data(), visible.data() + visible.size());
    }

    std::unique_ptr<custom_flag_formatter> clone() const override {
        return std::make_unique<VisibleMessage>();
    }
};

}  // namespace

std::shared_ptr<spdlog::logger> install_logger(const EnvLookup& env) {
    const auto no_color = env("NO_COLOR");
    // A log kept in a file or read by another program holds no escape codes.
    const bool colours = !(no_color && !no_color->empty()) && platform::is_terminal(stdout);
    const auto mode = colours ? spdlog::color_mode::always : spdlog::color_mode::never;
    auto sink = std::make_shared<spdlog::sinks::stdout_color_sink_mt>(mode);
    auto logger = std::make_shared<spdlog::logger>(k_logger_name, std::move(sink));

    auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc);
    formatter->add_flag<LevelWord>('*').add_flag<VisibleMessage>('&').set_pattern(
        "%Y-%m-%dT%H:%M:%S.%fZ %^%*%$ %n: %&");
    logger->set_formatter(std::move(formatter));
    logger->set_level(spdlog::level::err);
    logger->flush_on(spdlog::level::trace);

    spdlog::drop(k_logger_name);
    spdlog::register_logger(logger);
    if (const auto filter = env("VELK_LOG"); filter && !filter->empty()) {
        spdlog::cfg::helpers::load_levels(*filter);
    }
    return logger;
}

}  // namespace velk::api
