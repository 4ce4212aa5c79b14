#include "api/builtin.hpp"

#include <array>
#include <initializer_list>
#include <string>

#include "core/risk/risk.hpp"
#include "core/text/unicode.hpp"

namespace velk::api {

namespace {

struct Row {
    std::initializer_list<std::string_view> keywords;
    std::string_view command;
    std::string_view explanation;
};

constexpr std::string_view k_default_explanation =
    "Respuesta mock. Configura un proveedor de IA para respuestas reales.";

const std::array<Row, 4> k_powershell_rows{{
    {{"servicios", "services"},
     "Get-Service | Where-Object { $_.Status -eq 'Stopped' } | Select-Object Name, DisplayName, "
     "Status",
     "Lista servicios de Windows detenidos."},
    {{"procesos", "memoria", "memory"},
     "Get-Process | Sort-Object WorkingSet -Descending | Select-Object -First 10 Name, Id, "
     "@{N='MB';E={[math]::Round($_.WorkingSet/1MB,1)}}",
     "Lista los 10 procesos que mas memoria consumen."},
    {{"puertos", "ports", "conexiones"},
     "Get-NetTCPConnection -State Listen | Select-Object LocalPort, OwningProcess",
     "Muestra puertos en escucha y procesos asociados."},
    {{"archivos", "files", "carpetas"},
     "Get-ChildItem -Force",
     "Lista archivos y carpetas incluyendo ocultos."},
}};

const Row k_powershell_default{
    {}, "Write-Host 'VELK: conecta un proveedor de IA'", k_default_explanation};

const std::array<Row, 4> k_linux_rows{{
    {{"archivos ocultos", "hidden files"},
     "ls -laht",
     "Lista archivos incluyendo ocultos, ordenados por fecha."},
    {{"puertos", "ports"}, "ss -tulnp", "Lista sockets TCP/UDP en escucha."},
    {{"disco", "disk", "espacio"}, "df -h", "Muestra uso de disco en formato legible."},
    {{"procesos", "process"},
     "ps aux --sort=-%mem | head -20",
     "Lista procesos ordenados por memoria."},
}};

const Row k_linux_default{
    {}, "echo 'VELK: conecta un proveedor de IA para respuestas completas'", k_default_explanation};

const Row& choose_row(std::string_view message, bool powershell) {
    const std::string lowered = core::to_lower(message);
    const auto& rows = powershell ? k_powershell_rows : k_linux_rows;
    for (const Row& row : rows) {
        for (const std::string_view keyword : row.keywords) {
            if (lowered.find(keyword) != std::string::npos) {
                return row;
            }
        }
    }
    return powershell ? k_powershell_default : k_linux_default;
}

}  // namespace

core::AskResponse builtin_answer(std::string_view message, bool powershell) {
    const Row& row = choose_row(message, powershell);
    const core::RiskLevel risk = core::assess_risk(row.command, powershell);
    core::AskResponse answer;
    answer.answer_type = "command_suggestion";
    answer.risk = risk;
    answer.summary = "Respuesta para: " + std::string(message);
    answer.commands.push_back(core::CommandSuggestion{
        std::string(row.command), std::string(row.explanation), false, false, risk});
    return answer;
}

}  // namespace velk::api
