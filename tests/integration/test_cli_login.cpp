#include <gtest/gtest.h>

#include "cli_support.hpp"
#include "user_home.hpp"

namespace velk::test {
namespace {

const std::string k_nowhere = "http://127.0.0.1:9";

std::string confirmation(const std::string& masked, const UserHome& user) {
    return "\nVELK Login\n\nToken guardado: " + masked +
           "\nArchivo:        " + user.credentials_file().string() + "\n\nAutenticacion exitosa.\n";
}

TEST(CliLogin, StoresTheTokenOwnerOnlyAndMasksIt) {
    const struct {
        std::vector<std::string> args;
        std::string stdin_text;
        std::string stored;
        std::string masked;
    } cases[] = {
        {{"login", "--token", "12345678"}, "", "12345678", "****"},
        {{"login", "--token", "abcdefghijklmnopqrst"}, "", "abcdefghijklmnopqrst", "abc****qrst"},
        {{"login", "--token", "  spaced token  "}, "", "  spaced token  ", "  s****en  "},
        {{"login"}, " \t typed-token-1 \r\n", "typed-token-1", "typ****en-1"},
    };
    for (const auto& c : cases) {
        UserHome user;  // the configuration folder does not exist yet
        const auto result = run_velk(c.args, k_nowhere, user.env(), c.stdin_text);
        EXPECT_EQ(result.err, "");
        const std::string prompt = c.args.size() == 1 ? "VELK Token: " : "";
        EXPECT_EQ(result.out, prompt + confirmation(c.masked, user));
        EXPECT_EQ(UserHome::read(user.credentials_file()),
                  "# VELK Credentials\n"
                  "# Este archivo contiene tokens sensibles. No compartir.\n"
                  "\n"
                  "[auth]\n"
                  "token = \"" +
                      c.stored + "\"\n");
        EXPECT_EQ(UserHome::mode_of(user.credentials_file()), 0600u);
        EXPECT_EQ(UserHome::mode_of(user.config_dir()), 0700u);
    }
}

TEST(CliLogin, RefusedTokensSaveNothing) {
    const std::string empty_lines =
        "Token vacio. Uso: velk login --token <tu_token>\n"
        "\n"
        "Device login todavia no implementado.\n"
        "Usa: velk login --token <token>\n";
    const std::string too_short = "Token demasiado corto. Verifica tu token.\n";
    const struct {
        std::vector<std::string> args;
        std::string stdin_text;
        std::string err;
    } cases[] = {
        {{"login", "--token", "1234567"}, "", too_short},
        {{"login", "--token="}, "", too_short},
        {{"login"}, "", empty_lines},
        {{"login"}, "   \n", empty_lines},
        {{"login"}, "short\n", too_short},
        {{"login"},
         "caf\xff-not-utf8\n",
         "Error leyendo el token: la entrada no es texto UTF-8 "
         "valido.\n"},
    };
    for (const auto& c : cases) {
        UserHome user;
        const auto result = run_velk(c.args, k_nowhere, user.env(), c.stdin_text);
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.err, c.err);
        EXPECT_FALSE(std::filesystem::exists(user.credentials_file()));
    }
    const auto nowhere = run_velk({"login", "--token", "12345678"}, k_nowhere,
                                  {{"HOME", ""}, {"XDG_CONFIG_HOME", ""}});
    EXPECT_EQ(nowhere.out, "");
    EXPECT_EQ(nowhere.err,
              "Error guardando credenciales: no se pudo determinar directorio de config\n");
}

TEST(CliLogin, TheServerAcceptsExactlyTheStoredToken) {
    // Quotes, backslashes and a control character survive the trip through the file.
    const std::string token = "a\"b\\c\td'e";
    UserHome user;
    ASSERT_EQ(run_velk({"login", "--token", token}, k_nowhere, user.env()).err, "");

    ApiServer server(ApiServer::Options{"[provider]\nactive = \"velk-cloud\"\n",
                                        UserHome::read(user.credentials_file()),
                                        {{"VELK_REQUIRE_AUTH", "true"}}});
    const auto ask = [&](const std::string& bearer) {
        return run_process({"curl", "-s", "-H", "content-type: application/json", "-H",
                            "authorization: Bearer " + bearer, "-d", R"({"message":"disco"})",
                            server.endpoint() + "/v1/ask"});
    };
    const auto accepted = ask(token);
    const auto refused = ask(token + "x");
    EXPECT_NE(accepted.out.find("\"summary\""), std::string::npos) << accepted.out;
    EXPECT_EQ(accepted.out.find("Unauthorized"), std::string::npos) << accepted.out;
    EXPECT_NE(refused.out.find("Unauthorized"), std::string::npos) << refused.out;
}

}  // namespace
}  // namespace velk::test
