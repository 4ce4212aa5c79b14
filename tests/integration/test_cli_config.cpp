/*
 * Runs the real velk config and provider commands against a throwaway user home and checks three
 * things: the exact text of show and list, what set writes to the config file along with its
 * permissions, and that a refused or impossible write leaves the file as it was. UserHome supplies
 * the environment for each run and the config file's location, writes and reads that file, and
 * reports file modes. Within a test, every run shares one home, so the steps of
 * SetChangesOneSettingAndKeepsTheRest build on the file that earlier steps wrote.
 */
#include <gtest/gtest.h>

#include "cli_support.hpp"
#include "user_home.hpp"

namespace velk::test {
namespace {

// Passed as the API endpoint to every run in this file; no test here looks at requests or answers
// from it.
const std::string k_nowhere = "http://127.0.0.1:9";

// Runs with the user's environment, so the config path and the file that set writes resolve inside
// that temporary home.
ProcessResult velk(const UserHome& user, const std::vector<std::string>& args) {
    return run_velk(args, k_nowhere, user.env());
}

TEST(CliConfig, ShowAndListWithoutAFileShowTheBuiltInConfiguration) {
    UserHome user;
    const auto shown = velk(user, {"config", "show"});
    EXPECT_EQ(shown.err, "");
    EXPECT_EQ(shown.out,
              "\nVELK Config\n\n"
              "  Provider: gemini\n"
              "  Safe mode: enabled\n"
              "\n  [providers.ollama]\n"
              "    endpoint: http://127.0.0.1:11434\n"
              "    model: llama3.2\n"
              "\n  [providers.gemini]\n"
              "    endpoint: https://generativelanguage.googleapis.com/v1beta\n"
              "    model: gemini-2.0-flash\n"
              "\n  [providers.velk-cloud]\n"
              "    endpoint: http://127.0.0.1:8080/v1\n"
              "    model: auto\n"
              "\n");
    const auto listed = velk(user, {"provider", "list"});
    EXPECT_EQ(listed.err, "");
    EXPECT_EQ(listed.out,
              "\nVELK Providers\n\n"
              "  Activo: gemini\n\n"
              "    ollama\n"
              "      endpoint: http://127.0.0.1:11434\n"
              "      model: llama3.2\n\n"
              "   \u25CFgemini\n"
              "      endpoint: https://generativelanguage.googleapis.com/v1beta\n"
              "      model: gemini-2.0-flash\n\n"
              "    velk-cloud\n"
              "      endpoint: http://127.0.0.1:8080/v1\n"
              "      model: auto\n\n"
              "\n");
    // Neither show, list nor path creates the file: path only prints where it would live, and the
    // check below confirms it is still absent.
    const auto path = velk(user, {"config", "path"});
    EXPECT_EQ(path.out, user.config_file().string() + "\n");
    EXPECT_FALSE(std::filesystem::exists(user.config_file()));
}

TEST(CliConfig, KeysAreMaskedAndOllamaShowsNoKeyInConfigShow) {
    UserHome user;
    user.write_config(
        "[provider]\nactive = \"mine\"\n"
        "[providers.ollama]\nendpoint = \"http://o\"\napi_key = \"ollama-secret-key\"\n"
        "[providers.custom]\nendpoint = \"http://c\"\napi_key = \"short\"\n");
    // Show leaves out ollama's api_key entirely. Custom's five-character key "short" is masked to
    // just "****".
    const auto shown = velk(user, {"config", "show"});
    EXPECT_EQ(shown.out,
              "\nVELK Config\n\n"
              "  Provider: mine\n"
              "  Safe mode: enabled\n"
              "\n  [providers.ollama]\n"
              "    endpoint: http://o\n"
              "\n  [providers.custom]\n"
              "    endpoint: http://c\n"
              "    api_key: ****\n"
              "\n");
    // The list shows every key, ollama's too; a name no entry carries gets no marker.
    const auto listed = velk(user, {"provider", "list"});
    // Unlike show, list keeps the first three and the last four characters of a long key. For
    // example, "ollama-secret-key" becomes "oll" + "****" + "-key", and "sk-1234567890abcd"
    // further down becomes "sk-****abcd".
    EXPECT_EQ(listed.out,
              "\nVELK Providers\n\n"
              "  Activo: mine\n\n"
              "    ollama\n"
              "      endpoint: http://o\n"
              "      api_key: oll****-key\n\n"
              "    custom\n"
              "      endpoint: http://c\n"
              "      api_key: ****\n\n"
              "\n");
}

TEST(CliConfig, SetChangesOneSettingAndKeepsTheRest) {
    UserHome user;
    struct Step {
        std::vector<std::string> args;
        std::string out;
        std::string err;
    };
    // The steps run in order on one home that starts with no file, so each set reads what the
    // previous one wrote. The file check after the loop sees all five changes at once.
    const Step steps[] = {
        {{"config", "set", "safety", "off"}, "OK: safety = off\n", ""},
        // Kept, since velk-api answers any name; but said, since a typo looks like this.
        {{"config", "set", "provider", "cualquiera"},
         "OK: provider = cualquiera\n",
         "Warn: 'cualquiera' no es un proveedor conocido (ollama, custom, gemini, velk-cloud): "
         "velk-api respondera con su tabla de respuestas integrada.\n"},
        {{"config", "set", "ollama.model", "qwen"}, "OK: ollama.model = qwen\n", ""},
        {{"config", "set", "custom.api_key", "sk-1234567890abcd"},
         "OK: custom.api_key = sk-****abcd\n",
         ""},
        {{"config", "set", "velk-cloud.endpoint", ""}, "OK: velk-cloud.endpoint = \n", ""},
    };
    for (const Step& step : steps) {
        const auto result = velk(user, step.args);
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.err, step.err) << step.args[2];
        EXPECT_EQ(result.out, step.out);
    }
    // Starting from the built-in configuration (no file): the built-in ollama entry keeps its
    // endpoint and gets the new model; custom is created with its creation endpoint.
    EXPECT_EQ(
        UserHome::read(user.config_file()),
        "[provider]\nactive = \"cualquiera\"\n\n"
        "[providers.ollama]\nendpoint = \"http://127.0.0.1:11434\"\nmodel = \"qwen\"\n\n"
        "[providers.custom]\nendpoint = \"http://127.0.0.1:8000/v1\"\n"
        "api_key = \"sk-1234567890abcd\"\n\n"
        "[providers.velk-cloud]\nendpoint = \"\"\nmodel = \"auto\"\n\n"
        "[providers.gemini]\nendpoint = \"https://generativelanguage.googleapis.com/v1beta\"\n"
        "model = \"gemini-2.0-flash\"\n\n"
        "[safety]\nenabled = false\n");
    // After set creates them, the file is readable only by its owner (0600) and the folder only by
    // its owner (0700).
    EXPECT_EQ(UserHome::mode_of(user.config_file()), 0600u);
    EXPECT_EQ(UserHome::mode_of(user.config_dir()), 0700u);
}

TEST(CliConfig, RefusedSetsLeaveTheFileAsItWas) {
    UserHome user;
    const std::string original = "[provider]\nactive = \"ollama\"\n";
    user.write_config(original);
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::string keys =
        "Claves: provider, safety, ollama.*, custom.*, gemini.*, velk-cloud.*\n";
    // Keys and values are matched case-sensitively: "Provider" is an unknown key, and "TRUE" is
    // refused although "true" is accepted. safe_mode gets a value error, not a key error.
    // "ollama." names an empty field, and velk_cloud with an underscore matches no provider
    // prefix.
    const Case cases[] = {
        {{"config", "set", "ollama.port", "1"}, "Error: Campo desconocido: port\n"},
        // A value that names no state never switches safety off.
        {{"config", "set", "safety", "yes"},
         "Error: Valor no valido para safety: yes\n"
         "Valores: on, true, enabled, off, false, disabled\n"},
        {{"config", "set", "safe_mode", "TRUE"},
         "Error: Valor no valido para safe_mode: TRUE\n"
         "Valores: on, true, enabled, off, false, disabled\n"},
        {{"config", "set", "ollama.", "1"}, "Error: Campo desconocido: \n"},
        {{"config", "set", "Provider", "x"}, "Error: Clave desconocida: Provider\n" + keys},
        {{"config", "set", "velk_cloud.model", "x"},
         "Error: Clave desconocida: velk_cloud.model\n" + keys},
    };
    // Every refusal still exits with status 0, prints nothing on stdout, and leaves the file
    // byte-for-byte as originally written.
    for (const Case& c : cases) {
        const auto result = velk(user, c.args);
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(UserHome::read(user.config_file()), original);
    }
}

TEST(CliConfig, SetNeverWritesOverAFileItCannotRead) {
    UserHome user;
    // The unclosed table header makes the file fail to parse. Set must report that and leave the
    // file exactly as it is.
    const std::string broken = "[provider\nactive = 1\n";
    user.write_config(broken);
    const auto result = velk(user, {"config", "set", "provider", "ollama"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("Error: failed to parse config: ", 0), 0u) << result.err;
    EXPECT_EQ(UserHome::read(user.config_file()), broken);
    // Readers treat the same file as missing.
    EXPECT_NE(velk(user, {"config", "show"}).out.find("Provider: gemini"), std::string::npos);
}

TEST(CliConfig, NoConfigurationFolderIsReported) {
    // With HOME and XDG_CONFIG_HOME both empty, no config folder can be determined. Path and set
    // each report this on stderr with their own message and print nothing on stdout.
    const Env nowhere{{"HOME", ""}, {"XDG_CONFIG_HOME", ""}};
    const auto path = run_velk({"config", "path"}, k_nowhere, nowhere);
    EXPECT_EQ(path.out, "");
    EXPECT_EQ(path.err, "Error: No se pudo determinar la ruta.\n");
    const auto set = run_velk({"config", "set", "provider", "x"}, k_nowhere, nowhere);
    EXPECT_EQ(set.out, "");
    EXPECT_EQ(set.err, "Error: failed to write config: unable to determine config directory\n");
}

}  // namespace
}  // namespace velk::test
