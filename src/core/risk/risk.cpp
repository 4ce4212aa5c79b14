#include "core/risk/risk.hpp"

#include "core/text/unicode.hpp"

#include <array>
#include <span>

namespace velk::core {
namespace {

struct PatternList {
    RiskLevel level;
    std::span<const std::string_view> patterns;
};

constexpr std::array<std::string_view, 5> k_linux_critical = {"rm -rf /", "rm -rf /*",
                                                              "dd if=", "mkfs.", "> /dev/sda"};
constexpr std::array<std::string_view, 10> k_linux_high = {
    "chmod 777", "chown -R", "rm -rf",       "firewall-cmd", "ufw allow",
    "ufw deny",  "visudo",   "/etc/sudoers", "userdel",      "groupdel"};
constexpr std::array<std::string_view, 8> k_linux_medium = {
    "systemctl restart", "systemctl stop", "apt install",    "apt remove",
    "dnf install",       "dnf remove",     "docker compose", "docker run"};

constexpr std::array<std::string_view, 3> k_powershell_critical = {"Format-Volume", "Format-Disk",
                                                                   "Clear-Disk"};
constexpr std::array<std::string_view, 10> k_powershell_high = {"Remove-Item -Recurse -Force",
                                                                "Remove-Item -r -fo",
                                                                "Clear-EventLog",
                                                                "Stop-Service",
                                                                "Set-ExecutionPolicy",
                                                                "Disable-NetAdapter",
                                                                "Remove-LocalUser",
                                                                "New-LocalUser",
                                                                "Set-Acl",
                                                                "icacls"};
constexpr std::array<std::string_view, 6> k_powershell_medium = {
    "Restart-Service",  "Stop-Process",        "Install-Module",
    "Uninstall-Module", "New-NetFirewallRule", "Remove-NetFirewallRule"};

// Highest level first: any hit in a level decides, whatever lower levels would find.
constexpr std::array<PatternList, 3> k_linux = {{{RiskLevel::Critical, k_linux_critical},
                                                 {RiskLevel::High, k_linux_high},
                                                 {RiskLevel::Medium, k_linux_medium}}};
constexpr std::array<PatternList, 3> k_powershell = {{{RiskLevel::Critical, k_powershell_critical},
                                                      {RiskLevel::High, k_powershell_high},
                                                      {RiskLevel::Medium, k_powershell_medium}}};

constexpr std::string_view k_medium_warning =
    "MEDIO: Este comando modifica servicios o paquetes del sistema. Aseg\u00farate de entender "
    "el impacto.";
constexpr std::string_view k_high_warning =
    "ALTO: Este comando puede modificar configuraci\u00f3n cr\u00edtica o eliminar datos. Revisa "
    "cuidadosamente antes de ejecutar.";
constexpr std::string_view k_critical_warning =
    "CRITICAL: Este comando puede causar da\u00f1o irreversible al sistema. No ejecutar sin "
    "respaldo y validaci\u00f3n completa.";

}  // namespace

RiskLevel assess_risk(std::string_view command, bool powershell) {
    const std::string lowered = to_lower(command);
    for (const PatternList& list : powershell ? k_powershell : k_linux) {
        for (const std::string_view pattern : list.patterns) {
            if (lowered.find(to_lower(pattern)) != std::string::npos) {
                return list.level;
            }
        }
    }
    return RiskLevel::Low;
}

std::optional<std::string> risk_warning(std::string_view command, bool powershell) {
    switch (assess_risk(command, powershell)) {
        case RiskLevel::Low:
            return std::nullopt;
        case RiskLevel::Medium:
            return std::string(k_medium_warning);
        case RiskLevel::High:
            return std::string(k_high_warning);
        case RiskLevel::Critical:
            return std::string(k_critical_warning);
    }
    return std::nullopt;
}

std::string_view risk_level_name(RiskLevel level) {
    switch (level) {
        case RiskLevel::Low:
            return "Low";
        case RiskLevel::Medium:
            return "Medium";
        case RiskLevel::High:
            return "High";
        case RiskLevel::Critical:
            return "Critical";
    }
    return "Low";
}

}  // namespace velk::core
