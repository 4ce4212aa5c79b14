#include "cli/help_formatter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli.hpp"

namespace velk::cli {
namespace {

std::string help_of(const std::vector<std::string>& path, HelpKind kind) {
    auto root = build_cli_command();
    const CLI::App* app = root.get();
    for (const auto& name : path) {
        app = app->get_subcommand(name);
    }
    return help_formatter_of(*root).help(*app, kind);
}

TEST(HelpFormatter, RootShortHelp) {
    EXPECT_EQ(help_of({}, HelpKind::Short),
              "VELK\n"
              "Tu asistente seguro para operar Linux y PowerShell sin salir de la consola.\n"
              "\n"
              "Usage: velk <COMMAND>\n"
              "\n"
              "Commands:\n"
              "  ask          Pregunta algo en lenguaje natural\n"
              "  cmd          Pide un comando específico\n"
              "  explain      Explica un comando\n"
              "  explain-log  Explica un archivo de log\n"
              "  powershell   Consulta especifica para PowerShell\n"
              "  doctor       Diagnostico del entorno\n"
              "  edit         Abre archivo en editor y procesa marcadores VELK al guardar\n"
              "  review       Analiza un archivo con un prompt especifico\n"
              "  status       Estado del servicio VELK\n"
              "  login        Autenticacion con token\n"
              "  init         Integracion inline para shells\n"
              "  completions  Genera script de autocompletado para tu shell\n"
              "  config       Gestion de configuracion\n"
              "  provider     Gestion de proveedores\n"
              "  watch        Monitorea archivos para asistencia inline en cualquier editor\n"
              "  help         Print this message or the help of the given subcommand(s)\n"
              "\n"
              "Options:\n"
              "  -h, --help     Print help ('--help' shows more)\n"
              "  -V, --version  Print version\n"
              "\n"
              "Usa 'velk <comando> --help' para ver ayuda de cada subcomando.\n");
}

TEST(HelpFormatter, SubcommandShortHelpListsArgumentsWithDefaults) {
    EXPECT_EQ(help_of({"explain-log"}, HelpKind::Short),
              "Explica un archivo de log\n"
              "\n"
              "Usage: velk explain-log [OPTIONS] [FILE]\n"
              "\n"
              "Arguments:\n"
              "  [FILE]  Ruta al archivo de log (o - para stdin) [default: -]\n"
              "\n"
              "Options:\n"
              "  -l, --lines <LINES>  Numero maximo de lineas a enviar [default: 50]\n"
              "  -h, --help           Print help ('--help' shows more)\n");
    EXPECT_EQ(help_of({"ask"}, HelpKind::Short),
              "Pregunta algo en lenguaje natural\n"
              "\n"
              "Usage: velk ask [OPTIONS] <MESSAGE>\n"
              "\n"
              "Arguments:\n"
              "  <MESSAGE>  Tu pregunta en lenguaje natural\n"
              "\n"
              "Options:\n"
              "      --raw              Solo output: codigo/comandos sin formato ni explicacion\n"
              "  -o, --output <OUTPUT>  Escribir output directo a un archivo\n"
              "  -h, --help             Print help ('--help' shows more)\n");
}

TEST(HelpFormatter, LongHelpPutsTheLongAboutFirstAndKeepsTheRest) {
    const std::string long_help = help_of({"status"}, HelpKind::Long);
    EXPECT_EQ(long_help,
              "Consulta el estado de la API VELK.\n"
              "\n"
              "Requiere que la API este corriendo.\n"
              "\n"
              "Ejemplo:\n"
              "velk status\n"
              "\n"
              "Usage: velk status\n"
              "\n"
              "Options:\n"
              "  -h, --help  Print help\n");
    // Nested commands have no long about: both helps show the about.
    EXPECT_EQ(help_of({"config", "show"}, HelpKind::Long).substr(0, 34),
              "Muestra la configuración actual\n\n");
    const std::string root_long = help_of({}, HelpKind::Long);
    EXPECT_EQ(root_long.rfind("VELK\n\nVELK es un asistente Linux-first", 0), 0u);
    EXPECT_NE(root_long.find("VELK_PROVIDER_TIMEOUT  Timeout del provider en segundos (default: "
                             "30)\n\nUsage: velk <COMMAND>\n"),
              std::string::npos);
    EXPECT_EQ(root_long.substr(root_long.size() - 64),
              "\nUsa 'velk <comando> --help' para ver ayuda de cada subcomando.\n");
}

// Byte lengths of the about and long about of every subcommand: a changed letter or blank in
// any of these user-facing texts shows here.
TEST(HelpFormatter, AboutTextsKeepTheirExactLength) {
    struct Lengths {
        std::vector<std::string> path;
        std::size_t about;
        std::size_t long_about;  // 0: none of its own
    };
    const std::vector<Lengths> table = {
        {{"ask"}, 33, 271},
        {{"cmd"}, 27, 249},
        {{"explain"}, 18, 258},
        {{"explain-log"}, 25, 318},
        {{"powershell"}, 35, 260},
        {{"doctor"}, 23, 177},
        {{"edit"}, 59, 434},
        {{"review"}, 43, 411},
        {{"status"}, 24, 93},
        {{"init"}, 30, 393},
        {{"completions"}, 45, 224},
        {{"config"}, 24, 653},
        {{"provider"}, 22, 208},
        {{"watch"}, 61, 566},
        {{"login"}, 23, 0},
        {{"config", "show"}, 32, 0},
        {{"config", "path"}, 45, 0},
        {{"config", "set"}, 36, 0},
        {{"provider", "list"}, 30, 0},
        {{"provider", "test"}, 40, 0},
    };
    auto root = build_cli_command();
    const HelpFormatter& formatter = help_formatter_of(*root);
    for (const auto& row : table) {
        const CLI::App* app = root.get();
        for (const auto& name : row.path) {
            app = app->get_subcommand(name);
        }
        EXPECT_EQ(app->get_description().size(), row.about) << row.path.back();
        if (row.long_about != 0) {
            EXPECT_EQ(formatter.long_about(*app).size(), row.long_about) << row.path.back();
        }
    }
    EXPECT_EQ(root->get_footer().size(), 62u);
    EXPECT_NE(formatter.long_about(*root->get_subcommand("login"))
                  .find("\nvelk login --token vlk_tu_token\nvelk login"),
              std::string::npos);
}

TEST(HelpFormatter, UsageLinesFollowTheArguments) {
    auto root = build_cli_command("velk.exe");
    const HelpFormatter& formatter = help_formatter_of(*root);
    const std::vector<std::pair<std::vector<std::string>, std::string>> table = {
        {{}, "Usage: velk.exe <COMMAND>"},
        {{"review"}, "Usage: velk.exe review [OPTIONS] <FILE> <PROMPT>"},
        {{"doctor"}, "Usage: velk.exe doctor"},
        {{"login"}, "Usage: velk.exe login [OPTIONS]"},
        {{"config"}, "Usage: velk.exe config <COMMAND>"},
        {{"config", "set"}, "Usage: velk.exe config set <KEY> <VALUE>"},
        {{"help"}, "Usage: velk.exe help [COMMAND]..."},
    };
    for (const auto& [path, usage] : table) {
        const CLI::App* app = root.get();
        for (const auto& name : path) {
            app = app->get_subcommand(name);
        }
        EXPECT_EQ(formatter.usage(*app), usage);
    }
}

}  // namespace
}  // namespace velk::cli
