#include "core/risk/risk.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velk::core {
namespace {

struct RiskCase {
    std::string command;
    bool powershell;
    RiskLevel expected;
};

TEST(Risk, ClassifiesByTheDialectsPatterns) {
    const std::vector<RiskCase> cases = {
        {"rm -rf /tmp/build", false, RiskLevel::Critical},
        {"rm -rf ./build", false, RiskLevel::High},
        {"RM -RF /", false, RiskLevel::Critical},
        {"Rm -Rf /", false, RiskLevel::Critical},
        {"CHOWN -r user dir", false, RiskLevel::High},
        {"sudo apt install nginx", false, RiskLevel::Medium},
        {"apt-get install nginx", false, RiskLevel::Low},
        {"echo x > /dev/sda", false, RiskLevel::Critical},
        {"echo x >/dev/sda", false, RiskLevel::Low},
        {"sudo systemctl restart nginx && rm -rf /var/www", false, RiskLevel::Critical},
        {"dd if=/dev/zero of=disk.img", false, RiskLevel::Critical},
        {"cat /etc/sudoers", false, RiskLevel::High},
        {"docker compose up -d", false, RiskLevel::Medium},
        {"ls -laht", false, RiskLevel::Low},
        {"Format-Volume -DriveLetter D", false, RiskLevel::Low},
        {"rm -rf /", true, RiskLevel::Low},
        {"Format-Volume -DriveLetter D", true, RiskLevel::Critical},
        {"clear-disk -Number 1", true, RiskLevel::Critical},
        {"Remove-Item -Recurse -Force C:\\temp", true, RiskLevel::High},
        {"Remove-Item C:\\temp -Recurse -Force", true, RiskLevel::Low},
        {"remove-item -r -fo x", true, RiskLevel::High},
        {"Restart-Service Spooler", true, RiskLevel::Medium},
        {"Stop-Service Spooler", true, RiskLevel::High},
        {"Restart-Service a; Stop-Service b", true, RiskLevel::High},
        {"ICACLS C:\\data /grant x:F", true, RiskLevel::High},
        {"Get-ChildItem -Force", true, RiskLevel::Low},
        {"", false, RiskLevel::Low},
        {"", true, RiskLevel::Low},
    };
    for (const auto& [command, powershell, expected] : cases) {
        EXPECT_EQ(assess_risk(command, powershell), expected)
            << command << (powershell ? " (PowerShell)" : " (Linux shell)");
    }
}

TEST(Risk, LookAlikeCapitalsDoNotDodgeThePatterns) {
    // The Kelvin sign lower-cases to a plain "k".
    EXPECT_EQ(assess_risk("M\u212AFS.ext4 /dev/sdb1", false), RiskLevel::Critical);
    EXPECT_EQ(assess_risk("Stop-Service \u212Aeyiso", true), RiskLevel::High);
    EXPECT_EQ(assess_risk("Format-Dis\u212A 1", true), RiskLevel::Critical);
    // Accented capitals elsewhere in the command change nothing.
    EXPECT_EQ(assess_risk("\u00c9CHO \u00d1 && RM -RF ./x", false), RiskLevel::High);
}

TEST(Risk, WarningMatchesTheLevelByteForByte) {
    const std::string medium =
        "MEDIO: Este comando modifica servicios o paquetes del sistema. Aseg\xc3\xba"
        "rate de entender el impacto.";
    const std::string high =
        "ALTO: Este comando puede modificar configuraci\xc3\xb3n cr\xc3\xadtica o eliminar datos. "
        "Revisa cuidadosamente antes de ejecutar.";
    const std::string critical =
        "CRITICAL: Este comando puede causar da\xc3\xb1o irreversible al sistema. No ejecutar sin "
        "respaldo y validaci\xc3\xb3n completa.";
    ASSERT_EQ(medium.size(), 97u);
    ASSERT_EQ(high.size(), 117u);
    ASSERT_EQ(critical.size(), 115u);

    EXPECT_EQ(risk_warning("mkfs.ext4 /dev/sdb1", false), critical);
    EXPECT_EQ(risk_warning("docker run -it ubuntu", false), medium);
    EXPECT_EQ(risk_warning("userdel bob", false), high);
    EXPECT_EQ(risk_warning("Clear-EventLog System", true), high);
    EXPECT_EQ(risk_warning("", false), std::nullopt);
    EXPECT_EQ(risk_warning("ls", true), std::nullopt);
}

TEST(Risk, LevelsCompareInTheOrderOfTheDangerTheyClassify) {
    for (const bool powershell : {false, true}) {
        const std::vector<std::string> rising =
            powershell ? std::vector<std::string>{"Get-ChildItem", "Restart-Service Spooler",
                                                  "Remove-Item -Recurse -Force C:\\temp",
                                                  "Format-Volume -DriveLetter D"}
                       : std::vector<std::string>{"ls -la", "sudo apt install nginx",
                                                  "rm -rf ./build", "rm -rf /"};
        for (std::size_t i = 1; i < rising.size(); ++i) {
            EXPECT_LT(assess_risk(rising[i - 1], powershell), assess_risk(rising[i], powershell))
                << rising[i];
        }
    }
}

TEST(Risk, LevelNames) {
    EXPECT_EQ(risk_level_name(RiskLevel::Low), "Low");
    EXPECT_EQ(risk_level_name(RiskLevel::Medium), "Medium");
    EXPECT_EQ(risk_level_name(RiskLevel::High), "High");
    EXPECT_EQ(risk_level_name(RiskLevel::Critical), "Critical");
}

}  // namespace
}  // namespace velk::core
