#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli_support.hpp"
#include "harness.hpp"

namespace velk::test {
namespace {

TEST(CliExplain, LocalBlockComesFirstEvenWithoutAServer) {
    const std::string nobody = refused_url();
    const auto result = run_velk({"explain", "rm -rf /tmp/x"}, nobody);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out,
              "\nVELK Explain\n\n  Comando: rm -rf /tmp/x\n\n  ADVERTENCIA: CRITICAL: Este "
              "comando puede causar daño irreversible al sistema. No ejecutar sin respaldo y "
              "validación completa.\n  Riesgo local: Critical\n  Dialecto: Linux shell\n\n");
    EXPECT_EQ(result.err.rfind("Error: error sending request", 0), 0u) << result.err;
}

TEST(CliExplain, AsksTheFixedQuestion) {
    FakeApi api({200, ask_response_json("borra", "rm -rf /tmp/x"), "application/json", false});
    const auto result =
        run_velk({"explain", "rm -rf /tmp/x"}, api.endpoint(), {{"SHELL", "/bin/bash"}});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_NE(result.out.find("Comando sugerido:\n  rm -rf /tmp/x\n"), std::string::npos);
    ASSERT_EQ(api.requests().size(), 1u);
    const auto body = nlohmann::json::parse(api.requests()[0].body);
    EXPECT_EQ(body["message"], "Explica este comando en detalle: rm -rf /tmp/x");
    EXPECT_NE(body["context"]["command_dialect"], "powershell");
}

}  // namespace
}  // namespace velk::test
