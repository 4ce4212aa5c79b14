#include "api/builtin.hpp"

#include <gtest/gtest.h>

namespace velk::api {
namespace {

TEST(ApiBuiltin, FirstMatchingRowOfTheDialectWins) {
    const struct {
        const char* message;
        bool powershell;
        const char* command;
    } cases[] = {
        {"¿Qué PUERTOS están abiertos?", false, "ss -tulnp"},
        {"procesos que usan disco", false, "df -h"},
        {"listar archivos ocultos y puertos", false, "ls -laht"},
        {"archivos", false, "echo 'VELK: conecta un proveedor de IA para respuestas completas'"},
        {"archivos  ocultos", false,
         "echo 'VELK: conecta un proveedor de IA para respuestas completas'"},
        {"reports", false, "ss -tulnp"},
        {"HIDDEN FILES", false, "ls -laht"},
        {"memory leak", true,
         "Get-Process | Sort-Object WorkingSet -Descending | Select-Object -First 10 Name, Id, "
         "@{N='MB';E={[math]::Round($_.WorkingSet/1MB,1)}}"},
        {"archivos ocultos", true, "Get-ChildItem -Force"},
        {"reports", true,
         "Get-NetTCPConnection -State Listen | Select-Object LocalPort, OwningProcess"},
        {"SERVICIOS", true,
         "Get-Service | Where-Object { $_.Status -eq 'Stopped' } | Select-Object Name, "
         "DisplayName, Status"},
        {"", true, "Write-Host 'VELK: conecta un proveedor de IA'"},
        // The Kelvin sign lower-cases to a plain "k".
        {"DIS\u212A", false, "df -h"},
    };
    for (const auto& c : cases) {
        const auto answer = builtin_answer(c.message, c.powershell);
        ASSERT_EQ(answer.commands.size(), 1u) << c.message;
        EXPECT_EQ(answer.commands[0].command, c.command) << c.message;
    }
}

TEST(ApiBuiltin, AnswerCarriesTheMessageAndALocalRisk) {
    const auto answer = builtin_answer("Ver Disco", false);
    EXPECT_EQ(answer.answer_type, "command_suggestion");
    EXPECT_EQ(answer.summary, "Respuesta para: Ver Disco");
    EXPECT_EQ(answer.risk, core::RiskLevel::Low);
    const auto& command = answer.commands.at(0);
    EXPECT_EQ(command.explanation, "Muestra uso de disco en formato legible.");
    EXPECT_EQ(command.risk, core::RiskLevel::Low);
    EXPECT_FALSE(command.requires_sudo);
    EXPECT_FALSE(command.requires_admin);
    EXPECT_TRUE(answer.warnings.empty());
    EXPECT_TRUE(answer.validation_steps.empty());
    EXPECT_TRUE(answer.rollback_steps.empty());
    EXPECT_EQ(builtin_answer("", false).summary, "Respuesta para: ");
}

}  // namespace
}  // namespace velk::api
